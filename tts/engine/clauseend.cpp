#include "tts/engine/clauseend.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

enum class Mark : uint8_t { Period, Question, Exclamation, Comma, Colon, Semicolon, Ellipsis, Paragraph };

struct MarkRange {
    char32_t first;
    char32_t last;
    Mark mark;
    bool spaceOptional; // ends a clause even when a letter follows it directly
};

// The marks espeak-ng 1.51 ends clauses at, by code point. Dashes end a clause like a semicolon, the
// inverted marks of Spanish like a semicolon that needs no space. Armenian in-word marks are left
// out: they change the intonation but never end a clause.
constexpr MarkRange kMarks[] = {
    {0x0021, 0x0021, Mark::Exclamation, false},   {0x002C, 0x002C, Mark::Comma, false},
    {0x002E, 0x002E, Mark::Period, false},        {0x003A, 0x003A, Mark::Colon, false},
    {0x003B, 0x003B, Mark::Semicolon, false},     {0x003F, 0x003F, Mark::Question, false},
    {0x00A1, 0x00A1, Mark::Semicolon, true},      {0x00BF, 0x00BF, Mark::Semicolon, true},
    {0x037E, 0x037E, Mark::Question, false},      {0x0387, 0x0387, Mark::Semicolon, false},
    {0x055D, 0x055D, Mark::Comma, false},         {0x0589, 0x0589, Mark::Period, true},
    {0x060C, 0x060C, Mark::Comma, false},         {0x061B, 0x061B, Mark::Semicolon, false},
    {0x061F, 0x061F, Mark::Question, false},      {0x06D4, 0x06D4, Mark::Period, false},
    {0x0700, 0x0700, Mark::Paragraph, false},     {0x0701, 0x0701, Mark::Period, false},
    {0x0702, 0x0702, Mark::Comma, false},         {0x0703, 0x0703, Mark::Exclamation, false},
    {0x0704, 0x0704, Mark::Period, false},        {0x0706, 0x0707, Mark::Colon, false},
    {0x0708, 0x0708, Mark::Semicolon, false},     {0x0709, 0x0709, Mark::Question, false},
    {0x07F8, 0x07F8, Mark::Comma, false},         {0x07F9, 0x07F9, Mark::Exclamation, false},
    {0x0964, 0x0964, Mark::Period, true},         {0x0965, 0x0965, Mark::Paragraph, false},
    {0x0DF4, 0x0DF4, Mark::Period, true},         {0x0F0D, 0x0F0D, Mark::Period, true},
    {0x0F0E, 0x0F0E, Mark::Paragraph, false},     {0x0F14, 0x0F14, Mark::Comma, false},
    {0x10FB, 0x10FB, Mark::Paragraph, false},     {0x1362, 0x1362, Mark::Period, false},
    {0x1363, 0x1363, Mark::Comma, false},         {0x1364, 0x1364, Mark::Semicolon, false},
    {0x1365, 0x1366, Mark::Colon, false},         {0x1367, 0x1367, Mark::Question, false},
    {0x1368, 0x1368, Mark::Paragraph, false},     {0x166E, 0x166E, Mark::Period, false},
    {0x1801, 0x1801, Mark::Ellipsis, true},       {0x1802, 0x1802, Mark::Comma, false},
    {0x1803, 0x1803, Mark::Period, false},        {0x1804, 0x1804, Mark::Colon, false},
    {0x1808, 0x1808, Mark::Comma, false},         {0x1809, 0x1809, Mark::Period, false},
    {0x1944, 0x1944, Mark::Exclamation, false},   {0x1945, 0x1945, Mark::Question, false},
    {0x2013, 0x2014, Mark::Semicolon, false},     {0x2026, 0x2026, Mark::Ellipsis, true},
    {0x2029, 0x2029, Mark::Paragraph, false},     {0x203C, 0x203C, Mark::Exclamation, false},
    {0x2047, 0x2047, Mark::Question, false},      {0x204F, 0x204F, Mark::Semicolon, false},
    {0x22EE, 0x22F1, Mark::Ellipsis, true},       {0x2488, 0x249B, Mark::Period, false},
    {0x2753, 0x2754, Mark::Question, false},      {0x2755, 0x2755, Mark::Exclamation, false},
    {0x2757, 0x2757, Mark::Exclamation, false},   {0x2762, 0x2763, Mark::Exclamation, false},
    {0x2982, 0x2982, Mark::Colon, false},         {0x2CF9, 0x2CF9, Mark::Period, false},
    {0x2CFA, 0x2CFB, Mark::Question, false},      {0x2CFE, 0x2CFE, Mark::Period, false},
    {0x2E32, 0x2E32, Mark::Comma, false},         {0x2E33, 0x2E33, Mark::Period, false},
    {0x2E34, 0x2E34, Mark::Comma, false},         {0x2E35, 0x2E35, Mark::Semicolon, false},
    {0x2E3A, 0x2E3B, Mark::Semicolon, false},     {0x2E3C, 0x2E3C, Mark::Period, false},
    {0x2E41, 0x2E41, Mark::Comma, false},         {0x3001, 0x3001, Mark::Comma, true},
    {0x3002, 0x3002, Mark::Period, true},         {0xA4FE, 0xA4FE, Mark::Comma, false},
    {0xA4FF, 0xA4FF, Mark::Period, false},        {0xA60D, 0xA60D, Mark::Comma, false},
    {0xA60E, 0xA60E, Mark::Period, false},        {0xA60F, 0xA60F, Mark::Question, false},
    {0xA6F3, 0xA6F3, Mark::Period, false},        {0xA6F4, 0xA6F4, Mark::Colon, false},
    {0xA6F5, 0xA6F5, Mark::Comma, false},         {0xA6F6, 0xA6F6, Mark::Semicolon, false},
    {0xA6F7, 0xA6F7, Mark::Question, false},      {0xFE10, 0xFE11, Mark::Comma, false},
    {0xFE12, 0xFE12, Mark::Period, false},        {0xFE13, 0xFE13, Mark::Colon, false},
    {0xFE14, 0xFE14, Mark::Semicolon, false},     {0xFE15, 0xFE15, Mark::Exclamation, false},
    {0xFE16, 0xFE16, Mark::Question, false},      {0xFE19, 0xFE19, Mark::Ellipsis, true},
    {0xFE31, 0xFE32, Mark::Semicolon, false},     {0xFE50, 0xFE51, Mark::Comma, false},
    {0xFE52, 0xFE52, Mark::Period, false},        {0xFE54, 0xFE54, Mark::Semicolon, false},
    {0xFE55, 0xFE55, Mark::Colon, false},         {0xFE56, 0xFE56, Mark::Question, false},
    {0xFE57, 0xFE57, Mark::Exclamation, false},   {0xFF01, 0xFF01, Mark::Exclamation, true},
    {0xFF0C, 0xFF0C, Mark::Comma, true},          {0xFF0E, 0xFF0E, Mark::Period, true},
    {0xFF1A, 0xFF1A, Mark::Colon, true},          {0xFF1B, 0xFF1B, Mark::Semicolon, true},
    {0xFF1F, 0xFF1F, Mark::Question, true},       {0xFF61, 0xFF61, Mark::Period, false},
    {0xFF64, 0xFF64, Mark::Comma, false},         {0x11143, 0x11143, Mark::Question, false},
    {0x1144D, 0x1144D, Mark::Comma, false},       {0x12471, 0x12472, Mark::Colon, false},
    {0x16AF5, 0x16AF5, Mark::Period, false},      {0x1BC9F, 0x1BC9F, Mark::Period, false},
    {0x1DA87, 0x1DA87, Mark::Comma, false},       {0x1DA88, 0x1DA88, Mark::Period, false},
    {0x1DA89, 0x1DA89, Mark::Semicolon, false},   {0x1DA8A, 0x1DA8A, Mark::Colon, false},
    {0x1E95E, 0x1E95E, Mark::Exclamation, false}, {0x1E95F, 0x1E95F, Mark::Question, false},
    {0x1F100, 0x1F100, Mark::Period, false},      {0x1F101, 0x1F10A, Mark::Comma, false},
};

const MarkRange* findMark(char32_t c) {
    const auto after = std::upper_bound(std::begin(kMarks), std::end(kMarks), c,
                                        [](char32_t v, const MarkRange& r) { return v < r.first; });
    if (after == std::begin(kMarks)) {
        return nullptr;
    }
    const MarkRange* range = std::prev(after);
    return c <= range->last ? range : nullptr;
}

bool isSpace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLetterOrDigit(char32_t c) {
    const UChar32 u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_isdigit(u);
}

// Piper adds the mark only for espeak-ng's plain clause types; a mark that needs no space after it
// is a different type to espeak-ng, so Piper adds nothing for it (nor for ellipses and paragraphs).
ClauseEnd piperEnd(Mark mark, bool spaceOptional) {
    const bool sentence = mark == Mark::Period || mark == Mark::Question || mark == Mark::Exclamation ||
                          mark == Mark::Paragraph;
    if (spaceOptional) {
        return {{}, sentence};
    }
    switch (mark) {
    case Mark::Period:
        return {U".", true};
    case Mark::Question:
        return {U"?", true};
    case Mark::Exclamation:
        return {U"!", true};
    case Mark::Comma:
        return {U", ", false};
    case Mark::Colon:
        return {U": ", false};
    case Mark::Semicolon:
        return {U"; ", false};
    case Mark::Ellipsis:
    case Mark::Paragraph:
        break;
    }
    return {{}, sentence};
}

} // namespace

ClauseEnd clauseEnd(std::u32string_view clause, bool atTextEnd) {
    size_t end = clause.size();
    int newlines = 0;
    while (end > 0 && isSpace(clause[end - 1])) {
        newlines += clause[end - 1] == U'\n' ? 1 : 0;
        --end;
    }
    // A blank line ends a sentence, even after a comma; Piper adds no mark for it.
    const bool paragraph = newlines >= 2;

    // espeak-ng reads a run of marks as one and the first decides ("?!" is a question); three dots
    // are an ellipsis. A mark before any letter or digit never ends a clause.
    size_t run = end;
    while (run > 0 && findMark(clause[run - 1])) {
        --run;
    }
    if (run < end && std::any_of(clause.begin(), clause.begin() + run, isLetterOrDigit)) {
        if (paragraph) {
            return {{}, true};
        }
        if (clause.substr(run, 3) == U"...") {
            return piperEnd(Mark::Ellipsis, true);
        }
        const MarkRange* first = findMark(clause[run]);
        return piperEnd(first->mark, first->spaceOptional);
    }
    // No mark ended it: the end of the text or a blank line ends the sentence; otherwise the clause
    // was cut because it grew too long.
    return {{}, atTextEnd || paragraph};
}
