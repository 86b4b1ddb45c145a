/*
 * Splits UTF-8 text with ICU break iterators: the text is converted to UTF-16, cut between
 * consecutive boundaries, and single white-space pieces are skipped. Text with markup takes a
 * separate path. Its markup spans are masked with one-byte letters of equal byte length,
 * boundaries are found on the masked text, and they are mapped back through a table of UTF-8
 * offsets to cut the original text. Conversion or iterator failures are logged and give no pieces.
 */
#include "tts/ttssentences.h"

#include "common/logging.h"
#include "tts/engine/markup.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstring>

namespace {

// Sentence maps to UBRK_SENTENCE, and so does any value the switch does not list.
UBreakIteratorType toIcu(TTSBreakKind kind) {
    switch (kind) {
    case TTSBreakKind::Character:
        return UBRK_CHARACTER;
    case TTSBreakKind::Word:
        return UBRK_WORD;
    case TTSBreakKind::Line:
        return UBRK_LINE;
    case TTSBreakKind::Sentence:
        break;
    }
    return UBRK_SENTENCE;
}

// The first call only measures: with a null buffer, ICU reports U_BUFFER_OVERFLOW_ERROR, which is
// expected here, while invalid UTF-8 fails with a different status. The second call writes length
// + 1 units, so the terminating NUL falls in the string's own terminator slot.
bool toUtf16(const std::string& text, std::u16string& out) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return false;
    }
    out.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), length + 1, nullptr, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    return U_SUCCESS(status);
}

// Same measure-then-write pattern as toUtf16, in the other direction.
bool toUtf8(const UChar* text, int32_t length, std::string& out) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t bytes = 0;
    u_strToUTF8(nullptr, 0, &bytes, text, length, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return false;
    }
    out.assign(static_cast<size_t>(bytes), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), bytes + 1, nullptr, text, length, &status);
    return U_SUCCESS(status);
}

// UTF-8 byte length of each position of a UTF-16 text: offsets[i] is the byte offset of unit i.
std::vector<size_t> utf8Offsets(const std::u16string& units) {
    // Example "aé😀": the units are a, é, a high and a low surrogate, giving offsets 0, 1, 3, 7 and
    // the end offset 7. A surrogate pair counts 4 bytes, and its low unit gets the offset after
    // the pair.
    std::vector<size_t> offsets(units.size() + 1, 0);
    size_t bytes = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        offsets[i] = bytes;
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size()) {
            bytes += 4;
            offsets[++i] = bytes;
            continue;
        }
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    offsets[units.size()] = bytes;
    return offsets;
}

// Sentences of a text with markup: the break iterator sees each phoneme or pause span as one
// capitalised word, so neither the dots of IPA nor a pause split a sentence, and a sentence may start
// with one.
std::vector<std::string> markedSentences(const std::string& text) {
    std::string masked = text;
    for (const MarkupPiece& piece : parseMarkup(text)) {
        if (piece.kind != MarkupPiece::Kind::Text) {
            // Each span becomes as many 'X' bytes as it had, so the byte positions of the masked
            // text equal those of `text`.
            masked.replace(piece.begin, piece.end - piece.begin, piece.end - piece.begin, 'X');
        }
    }
    std::vector<std::string> sentences;
    std::u16string utf16;
    if (!toUtf16(masked, utf16)) {
        qCWarning(lcTts) << "Text to split is not valid UTF-8; nothing to speak";
        return sentences;
    }
    const std::vector<size_t> bytes = utf8Offsets(utf16);
    const UChar* units = reinterpret_cast<const UChar*>(utf16.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // Length -1 makes the iterator read up to the NUL that c_str() supplies.
    UBreakIterator* it = ubrk_open(UBRK_SENTENCE, "", units, -1, &status);
    if (U_FAILURE(status)) {
        qCWarning(lcTts) << "ICU break iterator unavailable:" << u_errorName(status);
        ubrk_close(it);
        return sentences;
    }
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        // A lone white-space unit between boundaries is skipped; longer runs of white space stay
        // in the pieces.
        if (end - start == 1 && u_isspace(units[start])) {
            continue;
        }
        const size_t from = bytes[static_cast<size_t>(start)];
        // The piece is cut from the original text, not the masked one, so the markup comes back
        // intact.
        sentences.push_back(text.substr(from, bytes[static_cast<size_t>(end)] - from));
    }
    ubrk_close(it);
    return sentences;
}

} // namespace

// Appends without clearing `tokens`; a piece that fails to convert back is dropped.
void icuTokens(std::vector<std::string>& tokens, const std::string& text, TTSBreakKind kind) {
    std::u16string utf16;
    if (!toUtf16(text, utf16)) {
        qCWarning(lcTts) << "Text to split is not valid UTF-8; nothing to speak";
        return;
    }
    const UChar* units = reinterpret_cast<const UChar*>(utf16.c_str());
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* it = ubrk_open(toIcu(kind), "", units, -1, &status);
    if (U_FAILURE(status)) {
        qCWarning(lcTts) << "ICU break iterator unavailable:" << u_errorName(status);
        ubrk_close(it);
        return;
    }
    int32_t start = ubrk_first(it);
    for (int32_t end = ubrk_next(it); end != UBRK_DONE; start = end, end = ubrk_next(it)) {
        if (end - start == 1 && u_isspace(units[start])) {
            continue;
        }
        std::string piece;
        if (toUtf8(units + start, end - start, piece)) {
            tokens.push_back(std::move(piece));
        }
    }
    ubrk_close(it);
}

std::vector<std::string> tts_sentences(const std::string& input) {
    // The iterator reads up to a NUL, so the input is cut at its first NUL: "a\0b" is treated as
    // "a".
    const std::string text(input.c_str(), std::strlen(input.c_str()));
    if (hasMarkup(text)) {
        return markedSentences(text);
    }
    std::vector<std::string> sentences;
    icuTokens(sentences, text, TTSBreakKind::Sentence);
    return sentences;
}
