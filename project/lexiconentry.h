#pragma once
// One pronunciation entry: a word or phrase and what to say instead.

#include <string>

struct LexiconEntry {
    int id = 0;              // row in the project's lexicon; 0 for the user's own or a new entry
    std::string word;        // word or phrase as written in the text
    std::string replacement; // text to read instead, or phonemes as "[[ ... ]]"
    bool wholeWord = true;   // false: also inside longer words
    bool matchCase = false;
    std::string lang; // language code ("en", "en_US"); empty: every language
};
