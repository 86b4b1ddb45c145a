// A voice's ".onnx.json": what "Add voice from files" accepts must be what the engine can speak with.
#include "common/jsonobject.h"
#include "tts/engine/voiceconfig.h"
#include "voices/voiceconfigcheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const JSONObject root = JSONObject::parse(std::string(reinterpret_cast<const char*>(data), size));
    VoiceConfig config;
    std::string err;
    const bool engineTakesIt = parseVoiceConfig(root, config, err);
    const bool accepted = voiceConfigProblem(root, "voice.onnx.json").empty();
    if (accepted && !engineTakesIt) {
        __builtin_trap();
    }
    return 0;
}
