#pragma once
// Pronunciation markup inside the text to speak:
//   [[ bˈætmæn ]]   espeak-ng IPA, handed to the voice's phoneme map unchanged
//   {{750ms}} {{2s}} a pause of that length (at most 60 s)
//   \[[  \{{        the two openers written literally
// An opener without its closer, or braces around anything but a duration, stay ordinary text.

#include <cstddef>
#include <string>
#include <vector>

struct MarkupPiece {
    enum class Kind { Text, Phonemes, Pause };
    Kind kind = Kind::Text;
    std::string text; // Text: what is read (escapes resolved); Phonemes: the IPA, trimmed
    int pauseMs = 0;
    size_t begin = 0; // byte range of the piece in the marked-up text
    size_t end = 0;
};

constexpr int kMaxPauseMs = 60000;

// The pieces of a text in order; adjacent text is one piece.
std::vector<MarkupPiece> parseMarkup(const std::string& text);

// True when the text holds phonemes or a pause.
bool hasMarkup(const std::string& text);

// Plain text with the openers escaped, so that it reads back as itself.
std::string escapeMarkup(const std::string& plain);

// `[[ phonemes ]]` for a phoneme string.
std::string phonemeMarkup(const std::string& phonemes);
