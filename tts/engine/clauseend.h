#pragma once
// How espeak-ng ended a clause, told from the text it read for it, and the punctuation Piper voices
// were trained to see after the clause's phonemes.

#include <string_view>

struct ClauseEnd {
    std::u32string_view punctuation; // "." "?" "!" ", " ": " "; " or nothing
    bool endsSentence = false;
};

// `clause` is the text espeak-ng consumed for one clause, without the character it read ahead;
// `atTextEnd` when no text follows it.
ClauseEnd clauseEnd(std::u32string_view clause, bool atTextEnd);
