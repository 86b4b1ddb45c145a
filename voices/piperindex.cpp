/*
 * Builds a PiperIndex from the collection's JSON index. For each voice uid it records the model
 * and configuration files to download, adds one ServerVoice record per speaker under the language
 * code, and collects one named row per language. Entries with an unsafe uid, no matching pair of
 * files or no language code are skipped, so only a top level that is not a JSON object returns
 * false. Language rows are built after all voices, once it is known which English names occur more
 * than once.
 */
#include "voices/piperindex.h"

#include "common/jsonobject.h"
#include "voices/piperconfig.h"

#include <algorithm>
#include <set>

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A path below the base that cannot climb out of it or smuggle anything into an address.
bool isSafeFilePath(const std::string& path) {
    // This refuses absolute paths and any "..". The check below also refuses bytes that would end
    // or change an address: control characters, backslash, '?', which starts a query, and '#',
    // which starts a fragment.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos) {
        return false;
    }
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || c == '\\' || c == '?' || c == '#';
    });
}

// This is 2^40 bytes. Two such sizes add up to 2^41, far inside int64_t.
constexpr int64_t kMaxListedFileBytes = int64_t{1} << 40;

bool readFiles(const JSONObject& files, PiperVoiceFiles& out) {
    for (const std::string& path : files.keys()) {
        // Each key is a file path, and only the model and its configuration are kept. If several
        // keys end the same way, the last one listed wins.
        PiperVoiceFile* slot = endsWith(path, ".onnx.json") ? &out.config
                               : endsWith(path, ".onnx")    ? &out.model
                                                            : nullptr;
        if (!slot || !isSafeFilePath(path)) {
            continue;
        }
        const JSONObject facts = files.get(path);
        slot->path = path;
        const int64_t size = facts.get("size_bytes").isNull() ? -1 : facts.get("size_bytes").asInt64();
        // A size no voice file can have reads as unknown; two of them must add up without overflow.
        slot->size = size >= 0 && size <= kMaxListedFileBytes ? size : -1;
        slot->md5 = facts.get("md5_digest").asString();
    }
    // The configuration must be the model's path plus ".json", for example "x/v.onnx" with
    // "x/v.onnx.json".
    if (out.model.path.empty() || out.config.path.empty() || out.config.path != out.model.path + ".json") {
        return false;
    }
    // The folder keeps its trailing '/'. For a path without any '/' it is empty, because npos + 1
    // wraps to 0.
    out.folder = out.model.path.substr(0, out.model.path.rfind('/') + 1);
    return true;
}

// "English" twice (en_GB, en_US) would be two identical rows: such names get their country.
void nameLanguages(const std::map<std::string, JSONObject>& languages, PiperIndex& out) {
    std::map<std::string, int> uses;
    for (const auto& lang : languages) {
        // Names are counted as they are, empty ones included. So two languages with no English
        // name show their code, and are then also told apart by country.
        ++uses[lang.second.get("name_english").asString()];
    }
    for (const auto& lang : languages) {
        ServerVoiceLang entry;
        // Rows are numbered 1, 2, … in map order, which is sorted by language code.
        entry.seq = static_cast<int32_t>(out.langs.size()) + 1;
        entry.lang = lang.first;
        const std::string english = jsonTextOr(lang.second.get("name_english"), lang.first);
        const std::string country = lang.second.get("country_english").asString();
        entry.name = uses[lang.second.get("name_english").asString()] > 1 && !country.empty()
                         ? english + " (" + country + ")"
                         : english;
        entry.native = jsonTextOr(lang.second.get("name_native"), english);
        out.langs.push_back(std::move(entry));
    }
}

} // namespace

bool parsePiperIndex(const std::string& text, PiperIndex& out, std::string& err) {
    const JSONObject index = JSONObject::parse(text);
    if (!index.isObject()) {
        err = "The voice index is not valid JSON.";
        return false;
    }
    out = PiperIndex();
    std::map<std::string, JSONObject> languages;
    for (const std::string& key : index.keys()) {
        const JSONObject voice = index.get(key);
        PiperVoiceFiles files;
        if (!isSafeVoiceUid(key) || !voice.isObject() || !readFiles(voice.get("files"), files)) {
            continue;
        }
        const JSONObject language = voice.get("language");
        const std::string code = language.get("code").asString();
        if (code.empty()) {
            continue;
        }
        // emplace keeps the first language block seen for a code. Later voices of that code add
        // records but do not change the row.
        languages.emplace(code, language);
        ServerVoice base;
        base.uid = key;
        base.lang = code;
        base.eng = jsonTextOr(language.get("name_english"), code);
        base.native = jsonTextOr(language.get("name_native"), base.eng);
        base.name = jsonTextOr(voice.get("name"), key);
        base.quality = piperQuality(voice.get("quality").asString());
        // The size is 0 when either file's size is unknown.
        base.size =
            files.model.size >= 0 && files.config.size >= 0 ? files.model.size + files.config.size : 0;
        std::vector<ServerVoice>& list = out.voices[code];
        for (const auto& speaker :
             piperSpeakers(voice.get("num_speakers").asInt(), voice.get("speaker_id_map"), base.name)) {
            ServerVoice record = base;
            // seq counts 1, 2, … across all voices of one language, so it is unique within
            // out.voices[code].
            record.seq = static_cast<int32_t>(list.size()) + 1;
            record.spk = speaker.first;
            record.user_name = speaker.second;
            list.push_back(std::move(record));
        }
        out.files.emplace(key, std::move(files));
    }
    nameLanguages(languages, out);
    return true;
}
