/*
 * Applies user word replacements to text before synthesis. Entries are filtered by language and
 * compiled into a trie keyed by case-folded code points; scan walks the text left to right, taking
 * at each position the longest entry whose case and whole-word rules hold. apply rewrites only the
 * plain-text pieces of markup, leaving phoneme and pause markup untouched, and matches and
 * usedEntries reuse the same scan. mergeLexicons and lexiconChangedSegs combine and compare whole
 * lexicons, the latter re-running apply on segments a changed entry could affect.
 */
#include "tts/lexicon.h"

#include "tts/engine/markup.h"
#include "tts/engine/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_set>

namespace {

// ASCII answers without ICU: most text is ASCII and these run for every character scanned.
char32_t fold(char32_t c) {
    if (c < 0x80) {
        return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
    }
    // Simple case folding maps one code point to one, so folded text keeps its length and
    // positions.
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool isSpace(char32_t c) {
    if (c < 0x80) {
        // ASCII white space: space plus tab, line feed, vertical tab, form feed and carriage
        // return.
        return c == U' ' || (c >= U'\t' && c <= U'\r');
    }
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isWordCharacter(char32_t c) {
    if (c < 0x80) {
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    }
    const UChar32 u = static_cast<UChar32>(c);
    // Letters, digits and combining marks, so an accent after a letter does not end a word.
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_isdigit(u) || (U_GET_GC_MASK(u) & U_GC_M_MASK) != 0;
}

// Tags compare case-insensitively with - equal to _: "en-GB" becomes "en_gb".
std::string normalLang(std::string lang) {
    for (char& c : lang) {
        c = c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lang;
}

std::u32string trimmedU32(const std::string& text) {
    std::u32string u = utf8ToU32(text);
    size_t begin = 0;
    size_t end = u.size();
    while (begin < end && isSpace(u[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(u[end - 1])) {
        --end;
    }
    return u.substr(begin, end - begin);
}

std::u32string folded(const std::u32string& text) {
    std::u32string out(text);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

} // namespace

// An entry without a language applies everywhere; a bare language applies to its regions, e.g.
// "en" applies to voice "en-GB" because "en_gb" starts with "en_", but "en_us" applies neither to
// "en" nor to "en_gb".
bool lexiconLangApplies(const std::string& entryLang, const std::string& voiceLang) {
    if (entryLang.empty()) {
        return true;
    }
    const std::string entry = normalLang(entryLang);
    const std::string voice = normalLang(voiceLang);
    return entry == voice ||
           (entry.find('_') == std::string::npos && voice.compare(0, entry.size() + 1, entry + "_") == 0);
}

std::vector<LexiconEntry> mergeLexicons(const std::vector<LexiconEntry>& project,
                                        const std::vector<LexiconEntry>& user) {
    // Project entries win: a user entry is added only when no project entry has the same trimmed,
    // folded word and language, whatever the replacements.
    std::set<std::pair<std::u32string, std::string>> own;
    for (const LexiconEntry& e : project) {
        own.emplace(folded(trimmedU32(e.word)), normalLang(e.lang));
    }
    std::vector<LexiconEntry> merged = project;
    for (const LexiconEntry& e : user) {
        if (own.count({folded(trimmedU32(e.word)), normalLang(e.lang)}) == 0) {
            merged.push_back(e);
        }
    }
    return merged;
}

// True only for exactly one phoneme piece with nothing but white-space text around it.
bool isPhonemeReplacement(const std::string& replacement) {
    const std::vector<MarkupPiece> pieces = parseMarkup(replacement);
    size_t phonemes = 0;
    for (const MarkupPiece& p : pieces) {
        if (p.kind == MarkupPiece::Kind::Phonemes) {
            ++phonemes;
        } else if (p.kind != MarkupPiece::Kind::Text || !trimmedU32(p.text).empty()) {
            return false;
        }
    }
    return phonemes == 1;
}

struct LexiconMatcher::Compiled {
    size_t source = 0;      // position in the entries given
    std::u32string pattern; // folded unless matchCase; runs of white space are one space
    std::string replacement;
    bool wholeWord = true;
    bool matchCase = false;
    bool wordStart = false; // the pattern starts with a word character: needs a boundary before it
    bool wordEnd = false;
};

// Node 0 is the root; a child index of 0 means absent, which works because no node points back to
// the root.
LexiconMatcher::LexiconMatcher(const std::vector<LexiconEntry>& entries, const std::string& lang)
    : nodes_(1) {
    for (const LexiconEntry& e : entries) {
        if (!lexiconLangApplies(e.lang, lang)) {
            continue;
        }
        Compiled c;
        for (char32_t ch : trimmedU32(e.word)) {
            if (isSpace(ch)) {
                // Inner white-space runs collapse to one space after trimming, so " New   York "
                // becomes "new york" when not matchCase.
                if (!c.pattern.empty() && c.pattern.back() != U' ') {
                    c.pattern.push_back(U' ');
                }
                continue;
            }
            c.pattern.push_back(e.matchCase ? ch : fold(ch));
        }
        if (c.pattern.empty()) {
            continue;
        }
        // Position of e in the caller's entries, valid because the loop takes entries by
        // reference.
        c.source = static_cast<size_t>(&e - entries.data());
        c.replacement = e.replacement;
        c.wholeWord = e.wholeWord;
        c.matchCase = e.matchCase;
        c.wordStart = isWordCharacter(c.pattern.front());
        c.wordEnd = isWordCharacter(c.pattern.back());
        size_t node = 0;
        for (char32_t ch : c.pattern) {
            // Trie keys are folded even for matchCase entries; scan folds text the same way and
            // spellsExactly checks exact case afterwards.
            const char32_t key = fold(ch);
            size_t next = child(node, key);
            if (next == 0) {
                next = nodes_.size();
                nodes_.emplace_back();
                auto& children = nodes_[node].children;
                // Children stay sorted by key so child can binary search them.
                children.insert(
                    std::lower_bound(children.begin(), children.end(), std::make_pair(key, size_t(0))),
                    {key, next});
            }
            node = next;
        }
        // Set when any entry can start inside a word; while false, scan skips every position that
        // is not at a word start.
        midWord_ = midWord_ || !c.wholeWord || !c.wordStart;
        // Several entries can end at one node, e.g. a case-sensitive and a folded spelling; scan
        // chooses among them.
        nodes_[node].ends.push_back(entries_.size());
        const char32_t first = fold(c.pattern.front());
        if (first < 0x80) {
            // Shortcut for the first step from the root, rewritten with the same value whenever
            // entries share a first character.
            rootAscii_[first] = child(0, first);
        }
        entries_.push_back(std::move(c));
    }
}

LexiconMatcher::~LexiconMatcher() = default;

// Returns 0 when node has no child for key.
size_t LexiconMatcher::child(size_t node, char32_t key) const {
    const auto& children = nodes_[node].children;
    const auto it = std::lower_bound(children.begin(), children.end(), std::make_pair(key, size_t(0)));
    return it != children.end() && it->first == key ? it->second : 0;
}

bool LexiconMatcher::empty() const {
    return entries_.empty();
}

size_t LexiconMatcher::size() const {
    return entries_.size();
}

namespace {

// The text from `begin` to `end` spells the pattern exactly (white space runs against one space).
bool spellsExactly(const std::u32string& pattern, const std::u32string& text, size_t begin, size_t end) {
    size_t k = begin;
    for (char32_t p : pattern) {
        if (p == U' ') {
            while (k < end && isSpace(text[k])) {
                ++k;
            }
        } else if (k >= end || text[k++] != p) {
            return false;
        }
    }
    // The pattern must use the whole range; leftover text means no exact match.
    return k == end;
}

} // namespace

// Greedy: at each position it follows the trie as far as the text allows, keeps the longest entry
// passing its checks, reports it and resumes after it; with no match it moves one code point.
// onMatch returning false stops the scan.
template <typename OnMatch> void LexiconMatcher::scan(const std::u32string& text, OnMatch onMatch) const {
    size_t i = 0;
    while (i < text.size()) {
        const bool atWordStart = i == 0 || !isWordCharacter(text[i - 1]);
        if (!atWordStart && !midWord_) {
            ++i; // only whole words that start with a letter or digit: nothing starts inside a word
            continue;
        }
        size_t bestLength = 0;
        size_t best = 0;
        size_t node = 0;
        size_t k = i;
        while (k < text.size()) {
            char32_t key = fold(text[k]);
            size_t next = k + 1;
            // A white-space run steps the trie once as a single space, so "new   york" matches
            // "new york" and the match covers the whole run.
            if (isSpace(text[k])) {
                key = U' ';
                while (next < text.size() && isSpace(text[next])) {
                    ++next;
                }
            }
            // Root steps for ASCII keys use rootAscii_ instead of a binary search.
            if (node == 0 && key < 0x80) {
                node = rootAscii_[key];
                if (node == 0) {
                    break;
                }
            } else {
                node = child(node, key);
                if (node == 0) {
                    break;
                }
            }
            k = next;
            for (size_t index : nodes_[node].ends) {
                const Compiled& c = entries_[index];
                // Skipped: not longer than the best so far, a whole-word entry starting with a
                // word character found inside a word, one ending with a word character followed by
                // another, or a matchCase entry spelt differently. Among equal lengths the first
                // passing entry wins.
                if (k - i <= bestLength || (c.wholeWord && c.wordStart && !atWordStart) ||
                    (c.wholeWord && c.wordEnd && k < text.size() && isWordCharacter(text[k])) ||
                    (c.matchCase && !spellsExactly(c.pattern, text, i, k))) {
                    continue;
                }
                bestLength = k - i;
                best = index;
            }
        }
        if (bestLength > 0) {
            if (!onMatch(best, i, i + bestLength)) {
                return;
            }
            i += bestLength;
        } else {
            ++i;
        }
    }
}

std::string LexiconMatcher::apply(const std::string& text) const {
    if (entries_.empty()) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (const MarkupPiece& piece : parseMarkup(text)) {
        // piece.begin and piece.end are byte offsets into text.
        const std::string raw = text.substr(piece.begin, piece.end - piece.begin);
        if (piece.kind != MarkupPiece::Kind::Text) {
            out += raw;
            continue;
        }
        const std::u32string u = utf8ToU32(raw);
        size_t copied = 0;
        // Text between matches is copied unchanged and replacements are inserted verbatim.
        scan(u, [&](size_t index, size_t begin, size_t end) {
            out += u32ToUtf8(u.substr(copied, begin - copied));
            out += entries_[index].replacement;
            copied = end;
            return true;
        });
        out += u32ToUtf8(u.substr(copied));
    }
    return out;
}

// Positions given to onMatch are code-point offsets within one text piece, not within text; once
// onMatch returns false, later pieces are not scanned either.
template <typename OnMatch> void LexiconMatcher::scanText(const std::string& text, OnMatch onMatch) const {
    if (entries_.empty()) {
        return;
    }
    bool going = true;
    for (const MarkupPiece& piece : parseMarkup(text)) {
        if (going && piece.kind == MarkupPiece::Kind::Text) {
            scan(utf8ToU32(text.substr(piece.begin, piece.end - piece.begin)),
                 [&](size_t index, size_t begin, size_t end) { return going = onMatch(index, begin, end); });
        }
    }
}

bool LexiconMatcher::matches(const std::string& text) const {
    bool found = false;
    // Stops at the first match.
    scanText(text, [&](size_t, size_t, size_t) {
        found = true;
        return false;
    });
    return found;
}

std::vector<size_t> LexiconMatcher::usedEntries(const std::string& text) const {
    std::set<size_t> used;
    scanText(text, [&](size_t index, size_t, size_t) {
        // Returns positions in the caller's entries list, sorted and without duplicates.
        used.insert(entries_[index].source);
        return true;
    });
    return {used.begin(), used.end()};
}

// Built on first use per language string and cached; the tag is used as given, so "en-GB" and
// "en_gb" get separate matchers that behave alike.
const LexiconMatcher& LexiconMatchers::forLang(const std::string& lang) {
    std::unique_ptr<LexiconMatcher>& matcher = byLang_[lang];
    if (!matcher) {
        matcher = std::make_unique<LexiconMatcher>(entries_, lang);
    }
    return *matcher;
}

namespace {

// Every field that decides what an entry does, as one text.
std::string identity(const LexiconEntry& e) {
    // The language is normalised, so entries differing only in "en-GB" against "en_gb" count as
    // equal.
    return e.word + '\x1f' + e.replacement + '\x1f' + (e.wholeWord ? '1' : '0') + (e.matchCase ? '1' : '0') +
           '\x1f' + normalLang(e.lang);
}

// Entries of `from` that `other` does not have with every field equal.
void appendMissing(const std::vector<LexiconEntry>& from, const std::vector<LexiconEntry>& other,
                   std::vector<LexiconEntry>& out) {
    std::unordered_set<std::string> known;
    for (const LexiconEntry& o : other) {
        known.insert(identity(o));
    }
    for (const LexiconEntry& e : from) {
        if (known.count(identity(e)) == 0) {
            out.push_back(e);
        }
    }
}

} // namespace

std::vector<int> lexiconChangedSegs(const std::vector<ProjectSeg>& segs,
                                    const std::function<std::string(int voiceId)>& langOf,
                                    const std::vector<LexiconEntry>& before,
                                    const std::vector<LexiconEntry>& after) {
    // Entries on only one side, both ways: an edited entry appears in its old and its new form.
    std::vector<LexiconEntry> changed;
    appendMissing(before, after, changed);
    appendMissing(after, before, changed);
    std::vector<int> ids;
    if (changed.empty()) {
        return ids;
    }
    // Only segments some changed entry matches are compared, and then by each lexicon's full
    // apply, since a changed entry can match yet lose to a longer unchanged one and change
    // nothing.
    LexiconMatchers changedMatchers(changed);
    LexiconMatchers beforeMatchers(before);
    LexiconMatchers afterMatchers(after);
    // langOf is called once per voice id.
    std::unordered_map<int, std::string> langs;
    for (const ProjectSeg& seg : segs) {
        auto lang = langs.find(seg.voice_id);
        if (lang == langs.end()) {
            lang = langs.emplace(seg.voice_id, langOf(seg.voice_id)).first;
        }
        // No changed entry matches: neither lexicon can speak this text differently.
        if (!changedMatchers.forLang(lang->second).matches(seg.text)) {
            continue;
        }
        if (beforeMatchers.forLang(lang->second).apply(seg.text) !=
            afterMatchers.forLang(lang->second).apply(seg.text)) {
            ids.push_back(seg.id);
        }
    }
    return ids;
}
