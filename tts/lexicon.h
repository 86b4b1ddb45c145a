#pragma once
// Pronunciation lexicon: replaces words and phrases of a text before it is spoken. Entries apply to
// voices of their language (or to all); the project's entries win over the user's for the same word.
// Matching ignores the inside of markup, prefers the longest match at a place, and never matches its
// own replacements again.

#include "project/lexiconentry.h"
#include "project/projecttypes.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Whether an entry of language `entryLang` ("en", "en_US", "" for all) applies to a voice of
// `voiceLang` ("en_US", "en-GB"): equal, or the entry names the voice's language without region.
bool lexiconLangApplies(const std::string& entryLang, const std::string& voiceLang);

// The project's entries, then those of the user's whose word the project does not have.
std::vector<LexiconEntry> mergeLexicons(const std::vector<LexiconEntry>& project,
                                        const std::vector<LexiconEntry>& user);

// A replacement that is phonemes, "[[ ... ]]" and nothing else.
bool isPhonemeReplacement(const std::string& replacement);

// The entries that apply to one language, compiled for matching. Immutable: safe to share between
// threads.
class LexiconMatcher {
public:
    LexiconMatcher(const std::vector<LexiconEntry>& entries, const std::string& lang);
    ~LexiconMatcher();

    bool empty() const;
    // The text with every match replaced.
    std::string apply(const std::string& text) const;
    // True when any entry matches somewhere in the text.
    bool matches(const std::string& text) const;
    // How many entries apply.
    size_t size() const;
    // Positions in the matcher's entry list (as given to the constructor) of the entries that replace
    // something in the text.
    std::vector<size_t> usedEntries(const std::string& text) const;

private:
    struct Compiled;
    // Calls onMatch(entry index, begin, end) for each match in the code points of one text span, until
    // it returns false.
    template <typename OnMatch> void scan(const std::u32string& text, OnMatch onMatch) const;
    template <typename OnMatch> void scanText(const std::string& text, OnMatch onMatch) const;
    // The child of `node` for `key`; 0 when there is none.
    size_t child(size_t node, char32_t key) const;
    // A trie over the folded patterns; runs of white space are one U' ' edge.
    struct Node {
        std::vector<std::pair<char32_t, size_t>> children; // sorted by code point
        std::vector<size_t> ends; // entries whose pattern ends here, in the order given
    };
    std::vector<Compiled> entries_;
    std::vector<Node> nodes_;
    bool midWord_ = false;       // some entry can match starting inside a word
    size_t rootAscii_[128] = {}; // the root's children for ASCII code points; 0: none
};

// Matchers per language, made on first use.
class LexiconMatchers {
public:
    explicit LexiconMatchers(std::vector<LexiconEntry> entries) : entries_(std::move(entries)) {}
    const LexiconMatcher& forLang(const std::string& lang);
    const std::vector<LexiconEntry>& entries() const { return entries_; }

private:
    std::vector<LexiconEntry> entries_;
    std::unordered_map<std::string, std::unique_ptr<LexiconMatcher>> byLang_;
};

// The segments whose spoken text differs between two lexicons: only segments that an added, changed
// or removed entry matches are prepared twice and compared.
std::vector<int> lexiconChangedSegs(const std::vector<ProjectSeg>& segs,
                                    const std::function<std::string(int voiceId)>& langOf,
                                    const std::vector<LexiconEntry>& before,
                                    const std::vector<LexiconEntry>& after);
