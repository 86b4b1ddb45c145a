/*
 * Holds a typed SQLite value as raw bytes: numbers as their in-memory representation, text and
 * blobs as they are. Each to* method reads the bytes back according to kind, returning the
 * fallback when the byte count does not match the type or the text does not parse.
 */
#include "project/sqlite3variant.h"

#include "common/numbertext.h"

#include <cstring>

namespace {

template <typename T> std::string numberBytes(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

template <typename T> bool readNumber(const std::string& bytes, T& value) {
    // A size mismatch, such as empty bytes under a numeric kind, sends every caller to its
    // fallback instead of reading past the data.
    if (bytes.size() != sizeof(T)) {
        return false;
    }
    std::memcpy(&value, bytes.data(), sizeof(T));
    return true;
}

} // namespace

Sqlite3Variant Sqlite3Variant::fromInt(int value) {
    return Sqlite3Variant(Int, numberBytes(value));
}

Sqlite3Variant Sqlite3Variant::fromInt64(int64_t value) {
    return Sqlite3Variant(Int64, numberBytes(value));
}

Sqlite3Variant Sqlite3Variant::fromDouble(double value) {
    return Sqlite3Variant(Double, numberBytes(value));
}

Sqlite3Variant Sqlite3Variant::fromText(const std::string& text) {
    // Copying through c_str() ends the text at its first NUL byte, so "ab\0c" is stored as "ab";
    // fromBlob keeps every byte.
    return Sqlite3Variant(Text, std::string(text.c_str()));
}

Sqlite3Variant Sqlite3Variant::fromBlob(std::string bytes) {
    return Sqlite3Variant(Blob, std::move(bytes));
}

int Sqlite3Variant::toInt(int fallback) const {
    int i = 0;
    int64_t l = 0;
    double d = 0;
    switch (kind) {
    case Int:
        return readNumber(bytes, i) ? i : fallback;
    case Int64:
        // This keeps the low 32 bits instead of falling back, so 4294967297 (2^32+1) becomes 1.
        return readNumber(bytes, l) ? static_cast<int>(static_cast<uint32_t>(l)) : fallback;
    case Double:
        // When truncateDouble reports failure, the fallback is returned.
        return readNumber(bytes, d) && truncateDouble(d, i) ? i : fallback;
    case Blob:
    case Text:
        return !bytes.empty() && parseLeadingNumber(bytes, i) ? i : fallback;
    default:
        return fallback;
    }
}

int64_t Sqlite3Variant::toInt64(int64_t fallback) const {
    int i = 0;
    int64_t l = 0;
    double d = 0;
    switch (kind) {
    case Int:
        return readNumber(bytes, i) ? i : fallback;
    case Int64:
        return readNumber(bytes, l) ? l : fallback;
    case Double:
        return readNumber(bytes, d) && truncateDouble(d, l) ? l : fallback;
    case Blob:
    case Text:
        if (bytes.empty()) {
            return 0;
        }
        return parseLeadingNumber(bytes, l) ? l : fallback;
    default:
        return fallback;
    }
}

double Sqlite3Variant::toDouble(double fallback) const {
    int i = 0;
    int64_t l = 0;
    double d = 0;
    switch (kind) {
    case Int:
        return readNumber(bytes, i) ? i : fallback;
    case Int64:
        return readNumber(bytes, l) ? static_cast<double>(l) : fallback;
    case Double:
        return readNumber(bytes, d) ? d : fallback;
    case Blob:
    case Text:
        if (bytes.empty()) {
            return 0.0;
        }
        return parseLeadingNumber(bytes, d) ? d : fallback;
    default:
        return fallback;
    }
}

std::string Sqlite3Variant::toText() const {
    int i = 0;
    int64_t l = 0;
    double d = 0;
    switch (kind) {
    case Int:
        return std::to_string(readNumber(bytes, i) ? i : 0);
    case Int64:
        return std::to_string(readNumber(bytes, l) ? l : 0);
    case Double:
        // Doubles are formatted by fixedText; in every numeric case, unreadable bytes print as 0.
        return fixedText(readNumber(bytes, d) ? d : 0.0);
    case Blob:
    case Text:
        return bytes;
    default:
        return std::string();
    }
}
