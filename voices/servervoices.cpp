/*
 * Serves the catalogue lists and samples from one of two sources. Each public function first
 * checks catalogServerChosen and hands over to the Piper-collection functions when no catalogue
 * server is set. Otherwise it asks the catalogue server through fetchCatalog and maps the JSON
 * answer into records. Languages arrive as an array of objects, and voices as a table of column
 * names plus rows. Samples are stored in the user's cache under a file name built from uid and
 * speaker.
 */
#include "voices/servervoices.h"

#include "common/jsonobject.h"
#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/stringformat.h"
#include "common/threadutil.h"
#include "voices/cancelhook.h"
#include "voices/downloadutil.h"
#include "voices/pipercatalog.h"
#include "voices/serverurls.h"

#include <filesystem>
#include <map>

namespace {

// GET base + path and return the body; false with helper's error when nothing came back.
bool fetchCatalog(const std::string& path, std::string& body, std::string& err, ServerCanceler* canceler) {
    CURLHelper2 curl;
    CancelHook hook(canceler, [&curl] { curl.cancelled = true; });
    const std::string url = catalogBaseUrl() + path;
    if (curl.request(url, std::string(), {})) {
        body = curl.response();
    }
    // An empty body counts as failure even when the request itself succeeded; the helper's errMsg
    // may then be empty, which the log shows as "empty answer".
    if (body.empty()) {
        err = curl.errMsg;
        qCWarning(lcVoices) << "catalogue request" << url.c_str()
                            << "failed:" << (err.empty() ? "empty answer" : err.c_str());
        return false;
    }
    return true;
}

} // namespace

bool serverVoiceLangs(std::vector<ServerVoiceLang>& out, std::string& err, ServerCanceler* canceler) {
    if (!catalogServerChosen()) {
        return piperVoiceLangs(out, err, canceler);
    }
    std::string body;
    if (!fetchCatalog("langs.php", body, err, canceler)) {
        return false;
    }
    const JSONObject list = JSONObject::parse(body);
    const int count = list.size();
    // Records are appended to out, which is not cleared first; seq counts from 1 in the server's
    // order.
    for (int i = 0; i < count; ++i) {
        const JSONObject item = list.at(i);
        ServerVoiceLang lang;
        lang.seq = i + 1;
        lang.lang = item.get("lang").asString();
        lang.name = item.get("name").asString();
        lang.native = item.get("native").asString();
        out.push_back(std::move(lang));
    }
    return true;
}

bool serverVoices(const std::string& lang, std::vector<ServerVoice>& out, std::string& err,
                  ServerCanceler* canceler) {
    if (!catalogServerChosen()) {
        return piperVoices(lang, out, err, canceler);
    }
    std::string body;
    if (!fetchCatalog("voices.php?lang=" + lang, body, err, canceler)) {
        return false;
    }
    const JSONObject table = JSONObject::parse(body);
    // An answer that is not an object is taken as an empty list and reported as success.
    if (!table.isObject()) {
        return true;
    }
    // Columns are looked up by name, so the server may put them in any order; a name listed twice
    // keeps its later position.
    std::map<std::string, int> columns;
    const JSONObject cols = table.get("cols");
    const int count = cols.size();
    for (int i = 0; i < count; ++i) {
        columns[cols.at(i).asString()] = i;
    }
    const JSONObject rows = table.get("rows");
    const int rowCount = rows.size();
    for (int r = 0; r < rowCount; ++r) {
        const JSONObject row = rows.at(r);
        // A column the table lacks yields an empty JSONObject, and the field is read from that
        // instead of from the row.
        auto cell = [&](const char* column) {
            const auto it = columns.find(column);
            return it == columns.end() ? JSONObject() : row.at(it->second);
        };
        ServerVoice v;
        // Like languages, voices are numbered from 1 in row order.
        v.seq = r + 1;
        v.uid = cell("uid").asString();
        v.lang = cell("lang").asString();
        v.eng = cell("eng").asString();
        v.native = cell("native").asString();
        v.spk = cell("spk").asInt();
        v.name = cell("name").asString();
        v.user_name = cell("user_name").asString();
        v.sex = cell("sex").asInt();
        v.quality = cell("quality").asInt();
        v.downloaded = cell("downloaded").asInt();
        v.clicked = cell("clicked").asInt();
        v.fav_amount = cell("fav_amount").asInt();
        v.fav_persons = cell("fav_persons").asInt();
        v.size = cell("size").asInt64();
        out.push_back(std::move(v));
    }
    return true;
}

std::string voiceSamplePath(const std::string& uid, int spk) {
    const std::string cache = cacheDir();
    if (cache.empty()) {
        return std::string();
    }
    // Example: uid "en_x" with spk 2 gives "parlona_voice_en_x-spk2.mp3" in the cache folder.
    return (std::filesystem::path(cache) / string_format("parlona_voice_%s-spk%d.mp3", uid.c_str(), spk))
        .string();
}

std::string downloadServerVoiceSample(const std::string& uid, int spk, std::string& err,
                                      ServerCanceler* canceler) {
    if (!catalogServerChosen()) {
        return downloadPiperVoiceSample(uid, spk, err, canceler);
    }
    // The uid is checked before it becomes part of a file name and a query string.
    if (!isSafeVoiceUid(uid)) {
        err = "Invalid voice uid. " + uid;
        return std::string();
    }
    const std::string dest = voiceSamplePath(uid, spk);
    if (dest.empty()) {
        err = "The cache folder cannot be made.";
        qCWarning(lcVoices) << "sample of" << uid.c_str() << "not fetched:" << err.c_str();
        return std::string();
    }
    DownloadContext ctx;
    CancelHook hook(canceler, [&ctx] { ctx.curl.cancelled = true; });
    const std::string url =
        catalogBaseUrl() + string_format("voice_sample.php?uid=%s&spk=%d", uid.c_str(), spk);
    // On success the caller gets the path of the file written; on failure, "" with err from the
    // download.
    return downloadFile(ctx, url, dest, std::string(), err) ? dest : std::string();
}
