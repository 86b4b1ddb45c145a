#pragma once
// Text to phonemes to model ids, the way Piper voices were trained.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct PhonemeConfig;

// Starts espeak-ng with the data folder (unset: the library's own default) and selects the voice.
// A voice is found by name (the voice file, e.g. "cmn" or "en-gb-x-rp") or, like the espeak-ng
// program does, by language ("en-gb", "zh"). espeak-ng is process-global and not thread safe: it is
// initialised once and every call here is serialised; a different data folder restarts it.
bool espeakPrepare(const std::optional<std::filesystem::path>& dataPath, const std::string& voice,
                   std::string& err);

// IPA phonemes per sentence, as the espeak-ng program writes them for each clause, in Unicode NFD and
// without its language-switch marks. After each clause comes the punctuation Piper adds for the way
// espeak-ng ended it (". ? !" end a sentence; ", " ": " "; " do not; other marks add nothing).
bool espeakPhonemes(const std::string& text, const std::string& voice, std::vector<std::u32string>& sentences,
                    std::string& err);

// phoneme_type "text": the text's code points, lower-cased and in Unicode NFD, as one sentence.
std::u32string textPhonemes(const std::string& text);

// The phonemes of one sentence with phoneme_map applied, then ^ _ (ids _)... $; unknown phonemes
// are skipped.
std::vector<int64_t> phonemesToIds(const std::u32string& phonemes, const PhonemeConfig& config);

// All of the above for one text: the ids of each of its sentences.
bool phonemizeToIds(const std::string& text, const PhonemeConfig& config,
                    std::vector<std::vector<int64_t>>& ids, std::string& err);

// The rate of espeak-ng's own speech, in Hz.
constexpr int kEspeakSpeechRate = 22050;

// espeak-ng's own speech for text with a voice chosen as espeakPrepare does, at wordsPerMinute (80 to
// 450; espeak-ng's normal is 175): mono samples at kEspeakSpeechRate, appended to samples.
bool espeakSpeak(const std::optional<std::filesystem::path>& dataPath, const std::string& voice,
                 const std::string& text, int wordsPerMinute, std::vector<int16_t>& samples,
                 std::string& err);
