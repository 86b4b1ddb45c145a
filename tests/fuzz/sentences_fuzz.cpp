// Sentence splitting of any text a user can type, paste or import.
#include "tts/ttssentences.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> sentences = tts_sentences(text);
    size_t total = 0;
    for (const std::string& s : sentences) {
        total += s.size();
    }
    // The sentences are pieces of the text, never more of it.
    if (total > text.size()) {
        __builtin_trap();
    }
    std::vector<std::string> tokens;
    icuTokens(tokens, text, static_cast<TTSBreakKind>(size % 4));
    return 0;
}
