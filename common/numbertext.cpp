/*
 * Reads and writes numbers with std::from_chars and std::to_chars, which never consult the locale,
 * after trimming the lead that strtol and strtod accept but from_chars does not.
 */
#include "common/numbertext.h"

#include <charconv>

namespace {

// Start of the leading number: white space skipped, a '+' dropped (from_chars takes only '-').
const char* numberStart(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    // Space and '\t' through '\r' are the C locale's white space.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
        ++p;
    }
    // "+-5" keeps its '+', so from_chars fails on it as strtol does.
    if (p < end && *p == '+' && p + 1 < end && *(p + 1) != '-') {
        ++p;
    }
    return p;
}

template <typename T> bool parseLeading(const std::string& text, T& value) {
    const char* end = text.c_str() + text.size();
    const auto result = std::from_chars(numberStart(text), end, value);
    // from_chars stops at the first character that is not part of the number, so "12abc" gives 12;
    // no digits or an out-of-range value set ec.
    return result.ec == std::errc();
}

} // namespace

bool parseLeadingNumber(const std::string& text, int& value) {
    return parseLeading(text, value);
}

bool parseLeadingNumber(const std::string& text, int64_t& value) {
    return parseLeading(text, value);
}

bool parseLeadingNumber(const std::string& text, double& value) {
    return parseLeading(text, value);
}

std::string fixedText(double value) {
    // The largest double has 309 integer digits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0.000000");
}
