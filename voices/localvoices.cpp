/*
 * Reads and removes installed voices below voicesRoot(). Each subfolder counts as a voice when it
 * holds a model and its configuration, and each correctly named file in its "speakers" folder is
 * one usable speaker. localVoices scans everything, findLocalVoice reads one (uid, spk) pair
 * directly, and removeLocalVocie deletes one descriptor and then the voice folder once "speakers"
 * is empty. All three build and read descriptor names through speakerFileName, so whatever is
 * listed is found and removed at the same path. The standard filesystem calls take an error_code,
 * so a failure skips or ends a step instead of throwing.
 */
#include "voices/localvoices.h"

#include "common/jsonobject.h"
#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/regularfile.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "voices/builtinvoices.h"

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string speakerFileName(int spk) {
    return string_format("spk-%d.json", spk);
}

fs::path speakerFile(const fs::path& dir, int spk) {
    return dir / "speakers" / speakerFileName(spk);
}

// The speaker number of a descriptor named exactly as the installer names it ("spk-<number>.json");
// -1 for any other name. Finding and removing a speaker go by this name, so a listed speaker can
// always be used and removed.
int speakerOfFileName(const std::string& name) {
    const std::string prefix = "spk-";
    const std::string suffix = ".json";
    // With at most 9 digits the number always fits in an int, so stoi cannot overflow. "spk-.json"
    // is refused here by the length test.
    if (name.size() <= prefix.size() + suffix.size() || name.size() > prefix.size() + suffix.size() + 9 ||
        name.compare(0, prefix.size(), prefix) != 0 || !endsWith(name, suffix)) {
        return -1;
    }
    const auto first = name.begin() + static_cast<std::ptrdiff_t>(prefix.size());
    const auto last = name.end() - static_cast<std::ptrdiff_t>(suffix.size());
    if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) {
        return -1;
    }
    const int spk = std::stoi(std::string(first, last));
    // The round trip rejects leading zeros: "spk-07.json" parses to 7, 7 names "spk-7.json", and
    // that differs from the name, so the result is -1.
    return speakerFileName(spk) == name ? spk : -1;
}

// file_time_type's clock need not be system_clock, so the time is shifted by the gap between the
// two clocks' present moments. The result is close but not exact, because the two now() calls
// happen at slightly different moments.
int64_t toSystemSeconds(fs::file_time_type fileTime) {
    const auto systemTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        fileTime - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::duration_cast<std::chrono::seconds>(systemTime.time_since_epoch()).count();
}

} // namespace

bool loadVoiceBase(const fs::path& dir, fs::path& modelPath, fs::path& configPath) {
    fs::path model;
    fs::path config;
    std::error_code ec;
    // If a folder holds several models, the last one listed wins, and directory order is not
    // fixed. A ".onnx.json" name never ends with ".onnx", so the two tests never both match.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string full = it->path().string();
        if (endsWith(full, ".onnx")) {
            model = it->path();
        } else if (endsWith(full, ".onnx.json")) {
            config = it->path();
        }
    }
    if (model.empty() || config.empty()) {
        return false;
    }
    modelPath = model;
    configPath = config;
    return true;
}

bool loadSpkInfo(const fs::path& descriptor, LocalVoice& voice) {
    std::string text;
    std::string error;
    if (!readRegularFile(descriptor.string(), text, error)) {
        return false;
    }
    // Anything that is not a JSON object is read as an empty one, which then fails on the missing
    // uid below.
    JSONObject info = JSONObject::parse(text);
    if (!info.isObject()) {
        info = JSONObject();
    }
    const std::string uid = info.get("uid").asString();
    if (uid.empty()) {
        return false;
    }
    voice.uid = uid;
    voice.spk = info.get("spk").asInt();
    voice.lang = info.get("lang").asString();
    voice.eng = info.get("eng").asString();
    voice.native = info.get("native").asString();
    voice.name = info.get("name").asString();
    voice.user_name = info.get("user_name").asString();
    voice.sex = info.get("sex").asInt();
    voice.quality = info.get("quality").asInt();
    voice.downloaded = info.get("downloaded").asInt();
    voice.clicked = info.get("clicked").asInt();
    voice.fav_amount = info.get("fav_amount").asInt();
    voice.fav_persons = info.get("fav_persons").asInt();
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(descriptor, ec);
    // A descriptor whose time cannot be read gets 0 and sorts after every speaker with a real
    // time.
    voice.mtime = ec ? 0 : toSystemSeconds(written);
    return true;
}

void localVoices(std::vector<LocalVoice>& voices) {
    std::error_code ec;
    // Errors end the scan quietly. An unreadable root adds no voices, and an error partway through
    // keeps what was already appended.
    for (fs::directory_iterator it(fs::u8path(voicesRoot()), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_directory(typeEc)) {
            continue;
        }
        const fs::path dir = it->path();
        fs::path modelPath;
        fs::path configPath;
        if (!loadVoiceBase(dir, modelPath, configPath)) {
            continue;
        }
        std::error_code spkEc;
        for (fs::directory_iterator spk(dir / "speakers", spkEc), spkEnd; !spkEc && spk != spkEnd;
             spk.increment(spkEc)) {
            const int number = speakerOfFileName(spk->path().filename().string());
            LocalVoice voice;
            // A file whose name is not in the installer's form is skipped without being read.
            if (number < 0 || !loadSpkInfo(spk->path(), voice)) {
                continue;
            }
            // A descriptor whose "spk" disagrees with its name speaks, and is removed, as its name says.
            voice.spk = number;
            voice.dir = dir;
            voice.modelPath = modelPath;
            voice.configPath = configPath;
            voices.push_back(std::move(voice));
        }
    }
    // std::sort is not stable, so speakers with equal times come out in no fixed order. Entries
    // that were in voices before the call are sorted in with the new ones.
    std::sort(voices.begin(), voices.end(),
              [](const LocalVoice& a, const LocalVoice& b) { return a.mtime > b.mtime; });
}

bool findLocalVoice(const std::string& uid, int spk, LocalVoice& voice) {
    if (isBuiltinVoiceUid(uid)) {
        return findBuiltinVoice(uid, spk, voice);
    }
    // The uid arrives in worker requests: it must name a folder inside the store, never outside it.
    if (uid.empty() || uid == "." || uid == ".." || uid.find('/') != std::string::npos) {
        return false;
    }
    const fs::path dir = fs::u8path(voicesRoot()) / fs::u8path(uid);
    fs::path modelPath;
    fs::path configPath;
    if (!loadVoiceBase(dir, modelPath, configPath)) {
        return false;
    }
    // Working on a copy leaves voice exactly as it was on every false return.
    LocalVoice found = voice;
    if (!loadSpkInfo(speakerFile(dir, spk), found)) {
        return false;
    }
    // spk is taken from the request, which matches the descriptor's file name, just as localVoices
    // uses the name over the "spk" member.
    found.spk = spk;
    found.dir = dir;
    found.modelPath = modelPath;
    found.configPath = configPath;
    voice = std::move(found);
    return true;
}

bool removeLocalVocie(const LocalVoice& voice) {
    const fs::path descriptor = speakerFile(voice.dir, voice.spk);
    std::error_code ec;
    const fs::file_status st = tsfsys::status(descriptor, ec);
    // A descriptor that is already gone, or whose status cannot be read, counts as removed, so
    // removing the same speaker twice still returns true.
    if (ec || !fs::exists(st)) {
        return true;
    }
    if (!tsfsys::remove(descriptor, ec) || ec) {
        qCWarning(lcVoices) << "removing" << descriptor.string().c_str() << "failed:" << ec.message().c_str();
        return false;
    }
    std::error_code listEc;
    fs::directory_iterator rest(voice.dir / "speakers", listEc);
    // A folder we cannot list may still hold speakers: keep the model then.
    if (listEc || rest != fs::directory_iterator()) {
        return true;
    }
    // This runs only when "speakers" lists no entry at all. A failure to remove the folder is not
    // reported, and the call still returns true.
    tsfsys::removeAll(voice.dir, ec);
    return true;
}
