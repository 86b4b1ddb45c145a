/*
 * Splits text into plain, phoneme and pause pieces in one left-to-right scan that keeps each
 * piece's byte range in the source, and escapes plain text so that it parses back unchanged.
 * parseMarkup gathers ordinary characters, with escapes resolved, in pending and hands them to
 * appendText when a phoneme or pause piece begins or the text ends. hasMarkup and escapeMarkup
 * follow the same rules.
 */
#include "tts/engine/markup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& s, size_t begin, size_t end) {
    while (begin < end && isBlank(s[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

// "750ms", "2s", "1.5 s": the length in milliseconds, or -1.
int parsePause(const std::string& inner) {
    size_t i = 0;
    std::string number;
    // Only digits and dots form the number, so no sign is read; the unit must be exactly "ms" or
    // "s" with nothing after it, and more than one dot, as in "2.5.1s", gives -1.
    while (i < inner.size() && ((inner[i] >= '0' && inner[i] <= '9') || inner[i] == '.')) {
        number.push_back(inner[i++]);
    }
    while (i < inner.size() && isBlank(inner[i])) {
        ++i;
    }
    const std::string unit = inner.substr(i);
    if (number.empty() || number == "." || number.find('.') != number.rfind('.') ||
        (unit != "ms" && unit != "s")) {
        return -1;
    }
    const double value = std::strtod(number.c_str(), nullptr) * (unit == "s" ? 1000.0 : 1.0);
    // Clamped before rounding: "90s" gives 60000 and "0.4ms" gives 0.
    return static_cast<int>(std::lround(std::min(value, static_cast<double>(kMaxPauseMs))));
}

void appendText(std::vector<MarkupPiece>& pieces, const std::string& text, size_t begin, size_t end) {
    // A text piece whose range starts where the previous text piece ends is merged into it.
    if (!pieces.empty() && pieces.back().kind == MarkupPiece::Kind::Text && pieces.back().end == begin) {
        pieces.back().text += text;
        pieces.back().end = end;
        return;
    }
    MarkupPiece piece;
    piece.text = text;
    piece.begin = begin;
    piece.end = end;
    pieces.push_back(std::move(piece));
}

} // namespace

std::vector<MarkupPiece> parseMarkup(const std::string& text) {
    std::vector<MarkupPiece> pieces;
    size_t i = 0;
    size_t textStart = 0;
    std::string pending; // text since textStart, escapes resolved
    auto flushText = [&](size_t at) {
        if (at > textStart) {
            appendText(pieces, pending, textStart, at);
        }
        pending.clear();
    };
    while (i < text.size()) {
        const bool escape =
            text[i] == '\\' && i + 2 < text.size() &&
            ((text[i + 1] == '[' && text[i + 2] == '[') || (text[i + 1] == '{' && text[i + 2] == '{'));
        if (escape) {
            // Keeps the two opener characters and drops the backslash: "\[[x" reads as "[[x".
            pending.append(text, i + 1, 2);
            i += 3;
            continue;
        }
        const bool twice = i + 1 < text.size() && text[i + 1] == text[i];
        const bool phonemes = twice && text[i] == '[';
        const bool pause = twice && text[i] == '{';
        if (phonemes || pause) {
            // The first closer after the opener ends the piece, so markup does not nest: "[[a
            // [[b]]" gives the phonemes "a [[b".
            const size_t close = text.find(phonemes ? "]]" : "}}", i + 2);
            if (close != std::string::npos) {
                MarkupPiece piece;
                piece.begin = i;
                piece.end = close + 2;
                const std::string inner = trimmed(text, i + 2, close);
                if (phonemes) {
                    piece.kind = MarkupPiece::Kind::Phonemes;
                    piece.text = inner;
                } else {
                    piece.kind = MarkupPiece::Kind::Pause;
                    piece.pauseMs = parsePause(inner);
                }
                // A pause that does not parse falls through: only its first brace becomes text and
                // scanning resumes one byte on, so "{{{2s}}" yields the text "{" and then a 2000
                // ms pause.
                if (piece.kind == MarkupPiece::Kind::Phonemes || piece.pauseMs >= 0) {
                    flushText(i);
                    pieces.push_back(std::move(piece));
                    i = close + 2;
                    textStart = i;
                    continue;
                }
            }
        }
        pending.push_back(text[i++]);
    }
    flushText(text.size());
    return pieces;
}

bool hasMarkup(const std::string& text) {
    // A cheap early rejection; an opener found here may still be escaped or unclosed, so the text
    // is parsed to decide.
    if (text.find("[[") == std::string::npos && text.find("{{") == std::string::npos) {
        return false;
    }
    for (const MarkupPiece& piece : parseMarkup(text)) {
        if (piece.kind != MarkupPiece::Kind::Text) {
            return true;
        }
    }
    return false;
}

std::string escapeMarkup(const std::string& plain) {
    std::string out;
    out.reserve(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const bool opener =
            i + 1 < plain.size() && (plain.compare(i, 2, "[[") == 0 || plain.compare(i, 2, "{{") == 0);
        if (opener) {
            out.push_back('\\');
            out.append(plain, i, 2);
            ++i;
            continue;
        }
        out.push_back(plain[i]);
    }
    return out;
}

std::string phonemeMarkup(const std::string& phonemes) {
    // The spaces inside are removed again by the trim in parseMarkup.
    return "[[ " + phonemes + " ]]";
}
