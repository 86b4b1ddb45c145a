#pragma once
// Keeps text within what espeak-ng 1.51 can hold: it copies each word into a fixed buffer of about
// 160 bytes without checking, so a long run of characters without a space (CJK text, a pasted URL
// or a hash) after an abbreviation smashes its stack.

#include <cstddef>
#include <string>

// Longest run of bytes without white space handed to espeak-ng; a long German compound fits.
constexpr size_t kEspeakMaxRunBytes = 80;

// The text with a space inserted wherever a run without white space would grow beyond
// kEspeakMaxRunBytes, always between two characters and, where possible, not before a combining
// mark. Malformed UTF-8 bytes are kept, each counted as one character.
std::string espeakSafeText(const std::string& text);

// The end of the clause espeak-ng reports through the text position it hands back, within
// [start, end]: a position outside the text (or none) means the clause ran to the end.
const char* espeakClauseEnd(const char* start, const char* end, const void* position);
