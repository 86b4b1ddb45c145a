/*
 * Inserts spaces into UTF-8 text so that no run without white space grows too long, and clamps a
 * position that espeak-ng hands back to the text it read. espeakSafeText reads one sequence at a
 * time through sequenceAt, resets its byte count at white space, and gives combining marks a
 * larger allowance so that they stay with their letter.
 */
#include "tts/engine/espeaklimits.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace {

// Length of the UTF-8 sequence at `i` and its code point; a malformed byte is one unit on its own.
size_t sequenceAt(const std::string& text, size_t i, UChar32& cp) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    // Example: 0xC3 0xA9 gives length 2 and cp ((0xC3 & 0x1F) << 6) | 0x29 = 0xE9. Continuation
    // bytes, 0xC0, 0xC1 and leads of 0xF8 and up count as one byte.
    if (lead >= 0xF0 && lead < 0xF8) {
        len = 4;
    } else if (lead >= 0xE0) {
        len = lead < 0xF0 ? 3 : 1;
    } else if (lead >= 0xC2) {
        len = 2;
    }
    if (i + len > text.size()) {
        len = 1;
    }
    cp = len == 1 ? static_cast<UChar32>(lead) : static_cast<UChar32>(lead & (0x7F >> len));
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = static_cast<UChar32>(lead);
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // A lone byte of 0x80 or more counts as U+FFFD, which is neither white space nor a mark.
    if (len == 1 && lead >= 0x80) {
        cp = 0xFFFD;
    }
    return len;
}

bool joinsPrevious(UChar32 cp) {
    const int8_t type = u_charType(cp);
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
           cp == 0x200D;
}

} // namespace

std::string espeakSafeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / kEspeakMaxRunBytes + 1);
    size_t run = 0;
    for (size_t i = 0; i < text.size();) {
        UChar32 cp = 0;
        const size_t len = sequenceAt(text, i, cp);
        if (u_isUWhiteSpace(cp)) {
            run = 0;
        } else {
            // A mark stays with its letter unless a run of marks alone grows far too long.
            const size_t limit = joinsPrevious(cp) ? kEspeakMaxRunBytes + 32 : kEspeakMaxRunBytes;
            // The run > 0 test means no space is ever added before the first character of a run.
            // Example: after 80 ASCII bytes the next letter gives 81 > 80 and gets a space before
            // it, while a combining mark may carry the run up to 112 bytes.
            if (run > 0 && run + len > limit) {
                out.push_back(' ');
                run = 0;
            }
            run += len;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

const char* espeakClauseEnd(const char* start, const char* end, const void* position) {
    const auto at = reinterpret_cast<uintptr_t>(position);
    if (!position || at < reinterpret_cast<uintptr_t>(start) || at > reinterpret_cast<uintptr_t>(end)) {
        return end;
    }
    return static_cast<const char*>(position);
}
