#pragma once
// A marked-up text (tts/engine/markup.h) as the model calls and silences that speak it.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct PhonemeConfig;

struct SpeechPart {
    std::vector<int64_t> ids; // one model call; empty for a pause
    int pauseMs = 0;
};

// Text between markup goes through espeak-ng (or the text's own code points); phonemes in [[ ]] join
// the sentence around them without splitting it, and clause punctuation right after them gets
// Piper's treatment. Symbols of [[ ]] that the voice's map lacks are skipped and added to `missing`.
bool markupToSpeech(const std::string& text, const PhonemeConfig& config, std::vector<SpeechPart>& parts,
                    std::set<char32_t>& missing, std::string& err);

// The symbols of the text's [[ ]] markup that the voice's map lacks.
std::set<char32_t> missingMarkupPhonemes(const std::string& text, const PhonemeConfig& config);

// The phonemes espeak-ng gives a plain text, sentences joined by a space (for showing to a person).
bool phonemesForDisplay(const std::string& text, const PhonemeConfig& config, std::string& phonemes,
                        std::string& err);
