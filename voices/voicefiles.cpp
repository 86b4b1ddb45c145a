/*
 * Adds a user-chosen Piper model and its configuration to the voice store as a new voice named
 * after the model file. importVoiceFiles first checks both file names, the model file and the
 * configuration, all before touching the store. It then assembles the voice in a staging folder
 * under ".tmp", writes one speaker descriptor per speaker there, and renames the folder into the
 * store. A failure after staging has begun removes the staging folder, so the store never holds a
 * half-built voice.
 */
#include "voices/voicefiles.h"

#include "common/jsonobject.h"
#include "common/qt_osdirs.h"
#include "common/tsfsys.h"
#include "voices/builtinvoices.h"
#include "voices/failure.h"
#include "voices/onnxcheck.h"
#include "voices/piperconfig.h"
#include "voices/servervoices.h"
#include "voices/speakerdescriptor.h"
#include "voices/voiceconfigcheck.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kModelSuffix = ".onnx";

// The text must be strictly longer than the suffix, so a file named just ".onnx" cannot yield an
// empty voice name.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A copy that is complete, or an error. (std::filesystem::copy_file may cut a copy short on a full
// disk without saying so.)
bool copyWhole(const fs::path& from, const fs::path& to, std::string& why) {
    // Copies in 256 KiB chunks. The last short read sets eof and fail, its gcount bytes are still
    // written, and the loop ends. Success requires eof without bad on input, and no failure on
    // output after close, which flushes the last bytes.
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(262144);
    // errno is cleared so that the message shows only an error from this copy; otherwise it falls
    // back to "read error".
    errno = 0;
    while (in && out) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
    }
    const bool readAll = in.eof() && !in.bad();
    out.close();
    if (!readAll || out.fail()) {
        why = "Copying " + from.filename().u8string() + " failed. " +
              (errno != 0 ? std::strerror(errno) : std::string("read error"));
        return false;
    }
    return true;
}

} // namespace

bool importVoiceFiles(const std::string& onnx, const std::string& json, std::string& uid, std::string& err) {
    const std::string what = "adding voice files " + onnx;
    const fs::path modelPath = fs::u8path(onnx);
    const fs::path configPath = fs::u8path(json);
    const std::string modelName = modelPath.filename().u8string();
    if (!endsWith(modelName, kModelSuffix)) {
        return fail(err, what, modelName + " is not a voice model: its name must end in \".onnx\".");
    }
    // Example: "en-x.onnx" requires its configuration to be named exactly "en-x.onnx.json".
    if (configPath.filename().u8string() != modelName + ".json") {
        return fail(err, what,
                    "The configuration must be named " + modelName + ".json, after its model, not " +
                        configPath.filename().u8string() + ".");
    }
    // The voice name is the model name without ".onnx": "en-x.onnx" gives "en-x".
    const std::string name = modelName.substr(0, modelName.size() - kModelSuffix.size());
    if (!isSafeVoiceUid(name) || isBuiltinVoiceUid(name)) {
        return fail(err, what, modelName + " cannot name a voice.");
    }
    const fs::path root = fs::u8path(voicesRoot());
    const fs::path voiceDir = root / fs::u8path(name);
    std::error_code ec;
    // An installed voice of the same name is never overwritten.
    if (tsfsys::exists(voiceDir, ec)) {
        return fail(err, what, "A voice named " + name + " is already installed.");
    }
    std::string why;
    if (!checkPiperModelFile(onnx, why)) {
        return fail(err, what, modelName + " is not a Piper voice model: " + why);
    }
    if (!tsfsys::exists(configPath, ec)) {
        return fail(err, what,
                    modelName + ".json was not found beside " + modelName +
                        ". A Piper voice comes as two files: choose both, or keep them in one folder.");
    }
    const JSONObject config = JSONObject::parseFile(json);
    why = voiceConfigProblem(config, modelName + ".json");
    if (!why.empty()) {
        return fail(err, what, why);
    }

    // Assembled beside the store and renamed into place whole.
    const fs::path staging = root / ".tmp" / fs::u8path(name + ".import");
    tsfsys::removeAll(staging, ec);
    tsfsys::createDirectories(staging / "speakers", ec);
    // Every later failure goes through abandon, which deletes the staging folder before reporting.
    auto abandon = [&](const std::string& text) {
        std::error_code ignored;
        tsfsys::removeAll(staging, ignored);
        return fail(err, what, text);
    };
    if (ec) {
        return abandon("Creating " + staging.u8string() + " failed. " + ec.message());
    }
    if (!copyWhole(modelPath, staging / fs::u8path(modelName), why) ||
        !copyWhole(configPath, staging / fs::u8path(modelName + ".json"), why)) {
        return abandon(why);
    }
    const ServerVoice base = piperConfigVoice(config, name);
    // piperSpeakers yields (id, name) pairs; each one gets a descriptor that copies base, with spk
    // and user_name taken from the pair.
    for (const auto& speaker :
         piperSpeakers(config.get("num_speakers").asInt(), config.get("speaker_id_map"), base.name)) {
        ServerVoice voice = base;
        voice.spk = speaker.first;
        voice.user_name = speaker.second;
        if (!saveSpkConf(descriptorPath(staging, voice.spk), descriptorText(voice), why)) {
            return abandon(why);
        }
    }
    // The rename is the single step that makes the voice appear in the store; on failure, staging
    // is removed and the store is left unchanged.
    tsfsys::rename(staging, voiceDir, ec);
    if (ec) {
        return abandon("Moving the voice into the store failed. " + ec.message());
    }
    // uid is set only on success, so callers must not read it after a false return.
    uid = name;
    return true;
}
