// Text to phonemes to ids through espeak-ng, as the engine does for every sentence. The first byte
// picks the espeak-ng voice, so that several languages' rules are reached.
#include "common/jsonobject.h"
#include "tts/engine/espeaklimits.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/voiceconfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kVoices[] = {"en-us", "de", "cmn", "ru", "ar", "vi", "fr", "ja"};

PhonemeConfig& config() {
    static PhonemeConfig* c = [] {
        auto* made = new PhonemeConfig;
        VoiceConfig voice;
        std::string err;
        // Every phoneme id map has the framing symbols; a few more exercise phoneme_map.
        const JSONObject root = JSONObject::parse(
            "{\"phoneme_id_map\": {\"^\": [1], \"_\": [0], \"$\": [2], \"a\": [3], \"ə\": [4, 5]},"
            " \"phoneme_map\": {\"b\": [\"a\", \"ə\"]}}");
        if (!parseVoiceConfig(root, voice, err)) {
            std::abort();
        }
        *made = voice.phonemes;
        return made;
    }();
    return *c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) {
        return 0;
    }
    const std::string voice = kVoices[data[0] % (sizeof(kVoices) / sizeof(kVoices[0]))];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string err;
    if (!espeakPrepare(std::nullopt, voice, err)) {
        std::abort(); // the data folder of the system's espeak-ng is missing
    }
    std::vector<std::u32string> sentences;
    espeakPhonemes(text, voice, sentences, err);
    for (const std::u32string& s : sentences) {
        (void)phonemesToIds(s, config());
    }
    (void)phonemesToIds(textPhonemes(text), config());
    const std::string safe = espeakSafeText(text);
    if (safe.size() < text.size()) {
        __builtin_trap();
    }
    return 0;
}
