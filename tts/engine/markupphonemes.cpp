/*
 * Turns marked-up text into model inputs and silences. markupToSpeech walks the pieces from
 * parseMarkup: text is phonemized by espeak-ng or taken as its own code points, [[ ]] phonemes are
 * appended as written, and a SpeechBuilder holds the open sentence's phonemes until a sentence end
 * or a pause turns them into ids. Two flags carry over from one piece to the next: whether the
 * piece follows phonemes and whether white space precedes it.
 */
#include "tts/engine/markupphonemes.h"

#include "tts/engine/clauseend.h"
#include "tts/engine/markup.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"

#include <unicode/uchar.h>

namespace {

bool isSpace(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isWordCharacter(char32_t c) {
    const UChar32 u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || u_isdigit(u);
}

class SpeechBuilder {
public:
    SpeechBuilder(const PhonemeConfig& config, std::vector<SpeechPart>& parts)
        : config_(config), parts_(parts) {}

    // Empty phonemes add nothing, not even a space. When spaced, one space is added only if the
    // open text does not already end in white space, so "həlˈoʊ" then "wˈɜːld" gives "həlˈoʊ
    // wˈɜːld".
    void join(const std::u32string& phonemes, bool spaced) {
        if (phonemes.empty()) {
            return;
        }
        if (spaced && !open_.empty() && !isSpace(open_.back())) {
            open_.push_back(U' ');
        }
        open_ += phonemes;
    }

    void endSentence() {
        // An empty sentence yields no part, so repeated ends never make an empty model call.
        if (!open_.empty()) {
            parts_.push_back({phonemesToIds(open_, config_), 0});
        }
        open_.clear();
    }

    void pause(int ms) {
        endSentence();
        // A zero-length pause such as "{{0.4ms}}" still ends the sentence but adds no silence
        // part.
        if (ms > 0) {
            parts_.push_back({{}, ms});
        }
    }

private:
    const PhonemeConfig& config_;
    std::vector<SpeechPart>& parts_;
    std::u32string open_;
};

bool phonemizeText(const std::string& text, const PhonemeConfig& config,
                   std::vector<std::u32string>& sentences, std::string& err) {
    sentences.clear();
    if (config.textPhonemes) {
        sentences.push_back(textPhonemes(text));
        return true;
    }
    return espeakPhonemes(text, config.espeakVoice, sentences, err);
}

void collectMissing(const std::u32string& phonemes, const PhonemeConfig& config,
                    std::set<char32_t>& missing) {
    // Mirrors phonemesToIds: each symbol is replaced by its phonemeMap entry when it has one, and
    // any resulting symbol without an id is recorded, since phonemesToIds skips it.
    for (char32_t p : phonemes) {
        const auto mapped = config.phonemeMap.find(p);
        const std::u32string used = mapped == config.phonemeMap.end() ? std::u32string(1, p) : mapped->second;
        for (char32_t q : used) {
            if (config.idMap.find(q) == config.idMap.end()) {
                missing.insert(q);
            }
        }
    }
}

} // namespace

bool markupToSpeech(const std::string& text, const PhonemeConfig& config, std::vector<SpeechPart>& parts,
                    std::set<char32_t>& missing, std::string& err) {
    // `missing` is not cleared, so symbols gather across calls.
    parts.clear();
    SpeechBuilder speech(config, parts);
    bool afterPhonemes = false;
    bool spaceBefore = true; // white space in the text before the next piece
    for (const MarkupPiece& piece : parseMarkup(text)) {
        switch (piece.kind) {
        case MarkupPiece::Kind::Pause:
            speech.pause(piece.pauseMs);
            afterPhonemes = false;
            spaceBefore = true;
            break;
        case MarkupPiece::Kind::Phonemes: {
            const std::u32string phonemes = utf8ToU32(piece.text);
            collectMissing(phonemes, config, missing);
            // Glued to the preceding text when no white space came before it, so "Bat[[mæn]]"
            // forms one word.
            speech.join(phonemes, spaceBefore);
            afterPhonemes = true;
            spaceBefore = false;
            break;
        }
        case MarkupPiece::Kind::Text: {
            std::u32string u = utf8ToU32(piece.text);
            size_t start = 0;
            while (start < u.size() && isSpace(u[start])) {
                ++start;
            }
            const bool leadingSpace = start > 0;
            if (afterPhonemes) {
                // Marks right after phonemes end their clause as they would end a word's.
                size_t marks = start;
                while (marks < u.size() && !isSpace(u[marks]) && !isWordCharacter(u[marks])) {
                    ++marks;
                }
                if (marks > start) {
                    // The "a" gives clauseEnd a letter before the marks, without which it never
                    // ends a clause. For example, "[[x]]?! Yes" reads "a?!", a question, so "?" is
                    // added and the sentence closes before "Yes".
                    const ClauseEnd end = clauseEnd(U"a" + u.substr(start, marks - start), false);
                    speech.join(std::u32string(end.punctuation), false);
                    if (end.endsSentence) {
                        speech.endSentence();
                    }
                    start = marks;
                }
            }
            const std::u32string rest = u.substr(start);
            std::vector<std::u32string> sentences;
            if (!phonemizeText(u32ToUtf8(rest), config, sentences, err)) {
                return false;
            }
            for (size_t i = 0; i < sentences.size(); ++i) {
                if (i > 0) {
                    speech.endSentence();
                }
                // The first sentence continues the open one, with a space only if the text began
                // with white space or marks; every later sentence starts afresh.
                speech.join(sentences[i], i > 0 || leadingSpace || start > 0);
            }
            // espeakPhonemes does not say whether its last sentence ended, so the text's own end
            // decides; "Hello. [[x]]" closes the sentence before x.
            if (clauseEnd(rest, false).endsSentence) {
                speech.endSentence();
            }
            afterPhonemes = false;
            // Only trailing white space lets the next phonemes start a new word.
            spaceBefore = !u.empty() && isSpace(u.back());
            break;
        }
        }
    }
    speech.endSentence();
    return true;
}

std::set<char32_t> missingMarkupPhonemes(const std::string& text, const PhonemeConfig& config) {
    std::set<char32_t> missing;
    for (const MarkupPiece& piece : parseMarkup(text)) {
        if (piece.kind == MarkupPiece::Kind::Phonemes) {
            collectMissing(utf8ToU32(piece.text), config, missing);
        }
    }
    return missing;
}

bool phonemesForDisplay(const std::string& text, const PhonemeConfig& config, std::string& phonemes,
                        std::string& err) {
    std::vector<std::u32string> sentences;
    if (!phonemizeText(text, config, sentences, err)) {
        return false;
    }
    std::u32string joined;
    for (const std::u32string& s : sentences) {
        // Sentences are joined with a single space, and trailing white space is dropped below.
        if (!joined.empty() && !isSpace(joined.back())) {
            joined.push_back(U' ');
        }
        joined += s;
    }
    while (!joined.empty() && isSpace(joined.back())) {
        joined.pop_back();
    }
    phonemes = u32ToUtf8(joined);
    return true;
}
