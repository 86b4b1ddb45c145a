/*
 * Builds the built-in voice list by scanning espeak-ng's "lang" folder and turning each file that
 * names a language into one LocalVoice, keyed by "espeak-" plus that language in lower case. The
 * list is cached per data folder behind a mutex. The uid helpers look only at the prefix. The
 * version check splits espeak-ng's reported version to decide whether Chinese voices need a newer
 * release.
 */
#include "voices/builtinvoices.h"

#include "common/qt_osdirs.h"
#include "voices/voicelabels.h"

#include <espeak-ng/speak_lib.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kPrefix = "espeak-";

// The first "name" and "language" lines of an espeak-ng voice file.
bool readVoiceFile(const fs::path& file, std::string& name, std::string& language) {
    std::ifstream in(file);
    std::string line;
    // Stops at the end of the file or once both are found; a key that appears again after its
    // first value is ignored.
    while (std::getline(in, line) && (name.empty() || language.empty())) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "name" && name.empty()) {
            // The name is the rest of the line and may hold several words; the language is only
            // the first word after its key.
            std::getline(words >> std::ws, name);
        } else if (key == "language" && language.empty()) {
            words >> language;
        }
    }
    return !language.empty();
}

std::vector<LocalVoice> readBuiltinVoices(const std::string& dataPath) {
    std::vector<fs::path> files;
    std::error_code ec;
    // An error opening or advancing the iterator ends the walk quietly and keeps the files found
    // so far.
    for (fs::recursive_directory_iterator it(fs::u8path(dataPath) / "lang", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc)) {
            files.push_back(it->path());
        }
    }
    // Sorted so that when two files give the same language, emplace below keeps the first one in
    // path order.
    std::sort(files.begin(), files.end());
    std::map<std::string, LocalVoice> byUid;
    for (const fs::path& file : files) {
        std::string name;
        std::string language;
        if (!readVoiceFile(file, name, language)) {
            continue;
        }
        // Lowercased so "en-US" and "en-us" both become "espeak-en-us" and collapse into one
        // voice.
        language = QString::fromStdString(language).toLower().toStdString();
        LocalVoice voice;
        voice.uid = kPrefix + language;
        voice.spk = 0;
        voice.lang = language;
        voice.eng = languageDisplayName(language, name.empty() ? language : name);
        voice.native = voice.eng;
        voice.name = "Basic offline voice";
        voice.quality = 0;
        voice.dir = fs::u8path(dataPath);
        byUid.emplace(voice.uid, std::move(voice));
    }
    std::vector<LocalVoice> voices;
    for (auto& entry : byUid) {
        voices.push_back(std::move(entry.second));
    }
    // byUid yields voices in uid order, so voices whose shown names compare equal stay in uid
    // order.
    std::stable_sort(voices.begin(), voices.end(), [](const LocalVoice& a, const LocalVoice& b) {
        return QString::localeAwareCompare(QString::fromStdString(a.eng), QString::fromStdString(b.eng)) < 0;
    });
    return voices;
}

} // namespace

bool isBuiltinVoiceUid(const std::string& uid) {
    // At least one character must follow the prefix, so "espeak-" alone is not a built-in uid.
    return uid.size() > kPrefix.size() && uid.compare(0, kPrefix.size(), kPrefix) == 0;
}

std::string builtinEspeakVoice(const std::string& uid) {
    return isBuiltinVoiceUid(uid) ? uid.substr(kPrefix.size()) : std::string();
}

std::vector<LocalVoice> builtinVoices() {
    static std::mutex mutex;
    static std::map<std::string, std::vector<LocalVoice>> byDataPath;
    // The first call for a path scans the folder while holding the lock, so concurrent callers
    // wait; an empty result is cached too.
    const std::string dataPath = eSpeakDataPath();
    std::lock_guard<std::mutex> lock(mutex);
    auto it = byDataPath.find(dataPath);
    if (it == byDataPath.end()) {
        it = byDataPath.emplace(dataPath, readBuiltinVoices(dataPath)).first;
    }
    return it->second;
}

bool findBuiltinVoice(const std::string& uid, int spk, LocalVoice& voice) {
    if (!isBuiltinVoiceUid(uid) || spk != 0) {
        return false;
    }
    for (const LocalVoice& builtin : builtinVoices()) {
        if (builtin.uid == uid) {
            // Only seq survives the copy; every other field comes from the cached voice.
            const int32_t seq = voice.seq;
            voice = builtin;
            voice.seq = seq;
            return true;
        }
    }
    return false;
}

std::string espeakVersion() {
    const char* version = espeak_Info(nullptr);
    return version ? version : "";
}

bool chineseNeedsNewerEspeak(const std::string& lang) {
    const QString code = QString::fromStdString(lang).toLower();
    // "zh" counts only whole or before "_" or "-", so "zha" is not Chinese; "cmn" and "yue" match
    // as prefixes.
    const bool chinese = code == QLatin1String("zh") || code.startsWith(QLatin1String("zh_")) ||
                         code.startsWith(QLatin1String("zh-")) || code.startsWith(QLatin1String("cmn")) ||
                         code.startsWith(QLatin1String("yue"));
    if (!chinese) {
        return false;
    }
    const QStringList parts = QString::fromStdString(espeakVersion()).split(QLatin1Char('.'));
    // Missing or non-numeric parts read as 0: "1.51" returns true, "1.52.1" false, an empty
    // version true.
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return major < 1 || (major == 1 && minor < 52);
}
