#pragma once
// Conversions between numbers and text that ignore the process locale: Qt sets it from the user's
// environment, and a decimal comma must not change how "2.5" reads or how 2.5 is written.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// The leading number of text, as strtol/strtod read it: white space and a '+' may precede it, anything
// may follow it. False when there is no number or it does not fit.
bool parseLeadingNumber(const std::string& text, int& value);
bool parseLeadingNumber(const std::string& text, int64_t& value);
bool parseLeadingNumber(const std::string& text, double& value);

// The value in fixed notation with six decimals, as "%f" writes it in the C locale.
std::string fixedText(double value);

// Truncates toward zero; false when d is not finite or its integer part does not fit T (casting such
// a double is undefined).
template <typename T> bool truncateDouble(double d, T& value) {
    if (!std::isfinite(d)) {
        return false;
    }
    const double t = std::trunc(d);
    if (t < static_cast<double>(std::numeric_limits<T>::min()) ||
        t >= -static_cast<double>(std::numeric_limits<T>::min())) {
        return false;
    }
    value = static_cast<T>(t);
    return true;
}
