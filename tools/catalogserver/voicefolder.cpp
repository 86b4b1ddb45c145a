/*
 * Finds Piper voice models under a folder and turns each into a CatalogVoice for the server.
 * scanVoiceFolder walks the tree collecting ".onnx" files, sorts them and reads each with the
 * ".onnx.json" config beside it. An optional "uid.catalog.json" side file in the same folder
 * overrides the described fields. Models that cannot be read, have an unusable uid or repeat a uid
 * become warnings instead of voices.
 */
#include "tools/catalogserver/voicefolder.h"

#include "common/jsonobject.h"
#include "voices/piperconfig.h"

#include <algorithm>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

const std::string kModelSuffix = ".onnx";

std::string defaultSampleText(const std::string& lang) {
    static const std::map<std::string, std::string> texts{
        {"de", "Hallo, so klingt meine Stimme."}, {"en", "Hello, this is how my voice sounds."},
        {"es", "Hola, así suena mi voz."},        {"fr", "Bonjour, voici ma voix."},
        {"it", "Ciao, questa è la mia voce."},    {"nl", "Hallo, zo klinkt mijn stem."},
        {"pt", "Olá, esta é a minha voz."},       {"pl", "Cześć, tak brzmi mój głos."},
    };
    // Keyed by the first two characters of the language, so "pt_BR" uses "pt"; any other language
    // falls back to the English text.
    const auto it = texts.find(lang.substr(0, 2));
    return it == texts.end() ? texts.at("en") : it->second;
}

// Side-file members replace what the Piper configuration says (or lacks).
void applySideFile(const JSONObject& side, CatalogVoice& voice) {
    voice.lang = jsonTextOr(side.get("lang"), voice.lang);
    voice.eng = jsonTextOr(side.get("eng"), voice.eng);
    voice.native = jsonTextOr(side.get("native"), voice.native);
    voice.name = jsonTextOr(side.get("name"), voice.name);
    if (!side.get("quality").isNull()) {
        voice.quality = side.get("quality").asInt();
    }
    const JSONObject perSpeaker = side.get("speakers");
    for (CatalogSpeaker& s : voice.speakers) {
        const JSONObject own = perSpeaker.get(std::to_string(s.spk));
        // Top-level values apply to every speaker first, then the "speakers" entry named by the
        // speaker number overrides them. {"sex": 1, "speakers": {"2": {"sex": 2}}} gives speaker 2
        // sex 2 and all others sex 1.
        for (const JSONObject& source : {side, own}) {
            s.userName = jsonTextOr(source.get("user_name"), s.userName);
            s.sampleText = jsonTextOr(source.get("sample_text"), s.sampleText);
            if (!source.get("sex").isNull()) {
                s.sex = source.get("sex").asInt();
            }
        }
    }
}

// Fails only when the config is not a JSON object; the name handed to piperConfigVoice is the
// model file name without ".onnx".
bool readVoice(const fs::path& model, const fs::path& config, CatalogVoice& voice) {
    const JSONObject conf = JSONObject::parseFile(config.string());
    if (!conf.isObject()) {
        return false;
    }
    const std::string file = model.filename().string();
    const ServerVoice described = piperConfigVoice(conf, file.substr(0, file.size() - kModelSuffix.size()));
    voice.uid = described.uid;
    voice.modelPath = model;
    voice.configPath = config;
    voice.lang = described.lang;
    voice.eng = described.eng;
    voice.native = described.native;
    voice.name = described.name;
    voice.quality = described.quality;

    // A speaker count below 1 is taken as 1, which also makes the voice single-speaker.
    const int count = std::max(1, conf.get("num_speakers").asInt());
    voice.multiSpeaker = count > 1;
    for (const auto& speaker : piperSpeakers(count, conf.get("speaker_id_map"), voice.name)) {
        CatalogSpeaker s;
        s.spk = speaker.first;
        s.userName = speaker.second;
        s.sampleText = defaultSampleText(voice.lang);
        voice.speakers.push_back(s);
    }
    // The side file is named after the uid from the config, not after the model file.
    const fs::path side = model.parent_path() / (voice.uid + ".catalog.json");
    std::error_code ec;
    if (fs::exists(side, ec)) {
        applySideFile(JSONObject::parseFile(side.string()), voice);
    }
    return true;
}

} // namespace

const CatalogSpeaker* CatalogVoice::speaker(int spk) const {
    for (const CatalogSpeaker& s : speakers) {
        if (s.spk == spk) {
            return &s;
        }
    }
    return nullptr;
}

// Letters, digits, '.', '_' and '-' only, and never "." or "..". Such a uid can serve as a single
// path component and matches the package route.
bool isServableUid(const std::string& uid) {
    if (uid.empty() || uid == "." || uid == "..") {
        return false;
    }
    return std::all_of(uid.begin(), uid.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
               c == '_' || c == '-';
    });
}

std::vector<CatalogVoice> scanVoiceFolder(const fs::path& folder, const fs::path& skip,
                                          std::vector<std::string>& warnings) {
    std::vector<fs::path> models;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // The skip folder is pruned without descending into it, so nothing under it is ever picked
        // up.
        if (it->is_directory(ec) && !skip.empty() && fs::equivalent(it->path(), skip, ec)) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        // The name must be longer than ".onnx", so a file named just ".onnx" is ignored.
        if (it->is_regular_file(ec) && name.size() > kModelSuffix.size() &&
            name.compare(name.size() - kModelSuffix.size(), kModelSuffix.size(), kModelSuffix) == 0) {
            models.push_back(it->path());
        }
    }
    // An error ends the walk; the models found before it are still read.
    if (ec) {
        warnings.push_back("cannot read " + folder.string() + ": " + ec.message());
    }
    // Sorting makes the result stable, and for duplicate uids the first path in sorted order wins.
    std::sort(models.begin(), models.end());

    std::vector<CatalogVoice> voices;
    std::set<std::string> seen;
    for (const fs::path& model : models) {
        // The config is the model path plus ".json", e.g. "a/b.onnx" gives "a/b.onnx.json".
        const fs::path config = model.string() + ".json";
        CatalogVoice voice;
        if (!fs::exists(config, ec) || !readVoice(model, config, voice)) {
            warnings.push_back("skipped " + model.string() + ": no readable .onnx.json beside it");
        } else if (!isServableUid(voice.uid)) {
            warnings.push_back("skipped " + model.string() + ": its name is not a usable uid");
        } else if (!seen.insert(voice.uid).second) {
            warnings.push_back("skipped " + model.string() + ": uid " + voice.uid + " already served");
        } else {
            voices.push_back(std::move(voice));
        }
    }
    return voices;
}
