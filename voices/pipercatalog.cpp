/*
 * Serves voice languages, voice lists, samples and installs from the index returned by
 * currentPiperIndex. Every operation asks for that index first, except a sample that is already
 * cached. Files are looked up by uid in the index's files map and fetched with downloadFile below
 * voicesBaseUrl(). A CancelHook ties the canceler to the curl context's cancelled flag. An install
 * fills a staging folder under the store's ".tmp" and renames it to voiceDir only after both files
 * have arrived, so voiceDir never holds just one of them.
 */
#include "voices/pipercatalog.h"

#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "voices/cancelhook.h"
#include "voices/downloadutil.h"
#include "voices/failure.h"
#include "voices/serverurls.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const PiperVoiceFiles* findFiles(const PiperIndex& index, const std::string& uid) {
    const auto it = index.files.find(uid);
    return it == index.files.end() ? nullptr : &it->second;
}

std::string notInIndex(const std::string& uid) {
    return "The voice " + uid + " is not in the voice collection's index.";
}

// One file of a voice into folder, checked by its size and MD5; a bad file is removed, a cut-off one
// stays to be continued.
bool downloadVoiceFile(const PiperVoiceFile& file, const fs::path& folder, const InstallProgress& progress,
                       int64_t base, int64_t total, ServerCanceler* canceler, std::string& err) {
    DownloadContext ctx;
    ctx.progress = progress;
    ctx.progressBase = base;
    ctx.progressTotal = total;
    // Resuming is requested only when the index lists an MD5 for the file.
    ctx.resume = !file.md5.empty();
    ctx.expectedSize = file.size;
    CancelHook hook(canceler, [&ctx] { ctx.curl.cancelled = true; });
    // This is the part after the last '/'. With no '/', rfind gives npos, npos + 1 wraps to 0, and
    // the whole path is kept.
    const std::string name = file.path.substr(file.path.rfind('/') + 1);
    return downloadFile(ctx, voicesBaseUrl() + curlPathEncode(file.path), (folder / name).string(), file.md5,
                        err);
}

} // namespace

bool piperVoiceLangs(std::vector<ServerVoiceLang>& out, std::string& err, ServerCanceler* canceler) {
    const std::shared_ptr<const PiperIndex> index = currentPiperIndex(err, canceler);
    if (!index) {
        return false;
    }
    // This appends, so whatever out held before stays in front.
    out.insert(out.end(), index->langs.begin(), index->langs.end());
    return true;
}

bool piperVoices(const std::string& lang, std::vector<ServerVoice>& out, std::string& err,
                 ServerCanceler* canceler) {
    const std::shared_ptr<const PiperIndex> index = currentPiperIndex(err, canceler);
    if (!index) {
        return false;
    }
    const auto it = index->voices.find(lang);
    // A language with no voices is not an error: nothing is added and the result is still true.
    if (it != index->voices.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return true;
}

std::string downloadPiperVoiceSample(const std::string& uid, int spk, std::string& err,
                                     ServerCanceler* canceler) {
    const std::string what = "sample of " + uid;
    // The uid is checked before it becomes part of a cache path and an address.
    if (!isSafeVoiceUid(uid)) {
        fail(err, what, "Invalid voice uid. " + uid);
        return std::string();
    }
    const std::string dest = voiceSamplePath(uid, spk);
    if (dest.empty()) {
        fail(err, what, "The cache folder cannot be made.");
        return std::string();
    }
    std::error_code ec;
    // A cached sample plays offline, without the index.
    if (tsfsys::exists(dest, ec)) {
        return dest;
    }
    const std::shared_ptr<const PiperIndex> index = currentPiperIndex(err, canceler);
    if (!index) {
        return std::string();
    }
    const PiperVoiceFiles* files = findFiles(*index, uid);
    if (!files) {
        fail(err, what, notInIndex(uid));
        return std::string();
    }
    DownloadContext ctx;
    CancelHook hook(canceler, [&ctx] { ctx.curl.cancelled = true; });
    // folder ends with '/', so "a/b/" with spk 3 gives "a/b/samples/speaker_3.mp3". The empty MD5
    // passed below means the sample is not checked by digest.
    const std::string url =
        voicesBaseUrl() + curlPathEncode(files->folder + string_format("samples/speaker_%d.mp3", spk));
    return downloadFile(ctx, url, dest, std::string(), err) ? dest : std::string();
}

bool fetchPiperVoice(const std::string& uid, const fs::path& voiceDir, std::string& err,
                     const InstallProgress& progress, ServerCanceler* canceler) {
    const std::shared_ptr<const PiperIndex> index = currentPiperIndex(err, canceler);
    if (!index) {
        return false;
    }
    const std::string what = "installing " + uid;
    const PiperVoiceFiles* files = findFiles(*index, uid);
    if (!files) {
        return fail(err, what, notInIndex(uid));
    }
    // Filled beside the store and renamed into place whole, like an unpacked package.
    const fs::path staging = voiceDir.parent_path() / ".tmp" / (uid + ".download");
    std::error_code ec;
    tsfsys::createDirectories(staging, ec);
    // Progress counts the voice's own files together, the small configuration first.
    const bool sizesKnown = files->config.size >= 0 && files->model.size >= 0;
    // For example, a 5000-byte configuration and a 60000000-byte model give a total of 60005000,
    // and the model's progress starts at base 5000. If either size is unknown, total is -1 and
    // each file reports from 0.
    const int64_t total = sizesKnown ? files->config.size + files->model.size : -1;
    int64_t base = 0;
    for (const PiperVoiceFile* file : {&files->config, &files->model}) {
        if (canceled(canceler)) {
            return false;
        }
        const bool ok =
            downloadVoiceFile(*file, staging, progress, sizesKnown ? base : 0, total, canceler, err);
        // An unknown size (-1) adds nothing. base is only passed on when every size is known.
        base += std::max<int64_t>(file->size, 0);
        if (!ok) {
            // A refused file was removed: nothing of this voice is kept then. A cancelled or cut-off
            // one stays, and the next attempt continues it.
            const std::string name = file->path.substr(file->path.rfind('/') + 1);
            if (!canceled(canceler) && !fs::exists(staging / (name + ".downloading"), ec)) {
                tsfsys::removeAll(staging, ec);
            }
            return false;
        }
    }
    // On failure, why is saved before removeAll reuses ec. The staging folder is removed, so the
    // next attempt downloads both files again.
    tsfsys::rename(staging, voiceDir, ec);
    if (ec) {
        const std::string why = ec.message();
        tsfsys::removeAll(staging, ec);
        return fail(err, what, "Moving the voice into the store failed. " + why);
    }
    return true;
}
