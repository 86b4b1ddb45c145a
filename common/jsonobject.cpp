/*
 * Wraps a json-c value with reference counting. Each non-null JSONObject owns one reference: it
 * takes one with json_object_get when it wraps or copies a value and releases it with
 * json_object_put in the destructor. adopt instead takes over a reference the caller already owns,
 * as parse and the new* factories do. Reads don't fail: a missing member, a wrong type or a bad
 * index gives a null JSONObject, and the as* methods coerce scalars with 0, an empty string or
 * false as defaults. Setters hand the container a reference of its own.
 */
#include "common/jsonobject.h"

#include "common/numbertext.h"
#include "common/regularfile.h"

#include <json-c/json.h>

#include <cctype>

// Takes its own reference, so values borrowed from json_object_object_get or
// json_object_array_get_idx stay valid after their parent is released.
JSONObject::JSONObject(json_object* value) : value_(value ? json_object_get(value) : nullptr) {}

JSONObject::JSONObject(const JSONObject& other)
    : value_(other.value_ ? json_object_get(other.value_) : nullptr) {}

// Leaves other null so that its destructor releases nothing.
JSONObject::JSONObject(JSONObject&& other) noexcept : value_(other.value_) {
    other.value_ = nullptr;
}

// The parameter is a copy or a moved value. Swapping hands the old value to it for release, which
// also makes self-assignment harmless.
JSONObject& JSONObject::operator=(JSONObject other) noexcept {
    std::swap(value_, other.value_);
    return *this;
}

JSONObject::~JSONObject() {
    if (value_) {
        json_object_put(value_);
    }
}

// No extra reference is taken; the wrapper now owns the caller's only one.
JSONObject JSONObject::adopt(json_object* value) {
    JSONObject o;
    o.value_ = value;
    return o;
}

// Text that json-c cannot parse gives a null object.
JSONObject JSONObject::parse(const std::string& text) {
    return adopt(json_tokener_parse(text.c_str()));
}

// An unreadable file also gives a null object, and the read error is dropped.
JSONObject JSONObject::parseFile(const std::string& path) {
    std::string text;
    std::string error;
    if (!readRegularFile(path, text, error)) {
        return JSONObject();
    }
    return parse(text);
}

bool JSONObject::isObject() const {
    return value_ && json_object_get_type(value_) == json_type_object;
}

bool JSONObject::isArray() const {
    return value_ && json_object_get_type(value_) == json_type_array;
}

JSONObject JSONObject::get(const char* name) const {
    if (!isObject()) {
        return JSONObject();
    }
    return JSONObject(json_object_object_get(value_, name));
}

JSONObject JSONObject::at(int index) const {
    // A negative index is rejected before the cast to size_t, where it would turn into a huge
    // index.
    if (!isArray() || index < 0) {
        return JSONObject();
    }
    return JSONObject(json_object_array_get_idx(value_, static_cast<size_t>(index)));
}

// Scalars and null count as size 0.
int JSONObject::size() const {
    if (isArray()) {
        return static_cast<int>(json_object_array_length(value_));
    }
    if (isObject()) {
        return json_object_object_length(value_);
    }
    return 0;
}

// Coerces the value: true becomes 1, a double goes through truncateDouble and a string through
// parseLeadingNumber. Anything they reject, and null, objects and arrays, gives 0.
int JSONObject::asInt() const {
    if (!value_) {
        return 0;
    }
    switch (json_object_get_type(value_)) {
    case json_type_boolean:
        return json_object_get_boolean(value_) ? 1 : 0;
    case json_type_double: {
        int v = 0;
        return truncateDouble(json_object_get_double(value_), v) ? v : 0;
    }
    case json_type_int:
        return json_object_get_int(value_);
    case json_type_string: {
        int v = 0;
        return parseLeadingNumber(json_object_get_string(value_), v) ? v : 0;
    }
    default:
        return 0;
    }
}

int64_t JSONObject::asInt64() const {
    if (!value_) {
        return 0;
    }
    switch (json_object_get_type(value_)) {
    case json_type_boolean:
        return json_object_get_boolean(value_) ? 1 : 0;
    case json_type_double: {
        int64_t v = 0;
        return truncateDouble(json_object_get_double(value_), v) ? v : 0;
    }
    case json_type_int:
        return json_object_get_int64(value_);
    case json_type_string: {
        int64_t v = 0;
        return parseLeadingNumber(json_object_get_string(value_), v) ? v : 0;
    }
    default:
        return 0;
    }
}

double JSONObject::asDouble() const {
    if (!value_) {
        return 0;
    }
    switch (json_object_get_type(value_)) {
    case json_type_boolean:
        return json_object_get_boolean(value_) ? 1.0 : 0.0;
    case json_type_double:
        return json_object_get_double(value_);
    case json_type_int:
        return json_object_get_int(value_);
    case json_type_string: {
        double v = 0;
        return parseLeadingNumber(json_object_get_string(value_), v) ? v : 0;
    }
    default:
        return 0;
    }
}

std::string JSONObject::asString() const {
    if (!value_) {
        return std::string();
    }
    switch (json_object_get_type(value_)) {
    case json_type_boolean:
        return json_object_get_boolean(value_) ? "true" : "false";
    case json_type_double:
        // Doubles are formatted by fixedText rather than by json-c's own text.
        return fixedText(json_object_get_double(value_));
    case json_type_int:
        return std::to_string(json_object_get_int(value_));
    case json_type_string:
        // The stored length is used, so a string with an embedded NUL is copied whole.
        return std::string(json_object_get_string(value_),
                           static_cast<size_t>(json_object_get_string_len(value_)));
    default:
        return std::string();
    }
}

// A string is false only when it reads "false" in any letter case or "0": "False" is false, while
// "no" and the empty string are true.
bool JSONObject::asBool() const {
    if (!value_) {
        return false;
    }
    switch (json_object_get_type(value_)) {
    case json_type_boolean:
        return json_object_get_boolean(value_);
    case json_type_double:
        return json_object_get_double(value_) != 0;
    case json_type_int:
        return json_object_get_int64(value_) != 0;
    case json_type_string: {
        std::string s = json_object_get_string(value_);
        for (char& c : s) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return s != "false" && s != "0";
    }
    default:
        return false;
    }
}

// Each member is wrapped with its own reference, so the map stays valid after this object is
// released.
std::map<std::string, JSONObject> JSONObject::asMap() const {
    std::map<std::string, JSONObject> out;
    if (!isObject()) {
        return out;
    }
    json_object_object_foreach(value_, key, val) {
        out.emplace(key, JSONObject(val));
    }
    return out;
}

std::vector<std::string> JSONObject::keys() const {
    std::vector<std::string> names;
    if (isObject()) {
        json_object_object_foreach(value_, key, val) {
            (void)val;
            names.emplace_back(key);
        }
    }
    return names;
}

JSONObject JSONObject::newObject() {
    return adopt(json_object_new_object());
}

JSONObject JSONObject::newArray() {
    return adopt(json_object_new_array());
}

JSONObject::Type JSONObject::type() const {
    if (!value_) {
        return Type::Null;
    }
    switch (json_object_get_type(value_)) {
    case json_type_boolean:
        return Type::Bool;
    case json_type_int:
        return Type::Int;
    case json_type_double:
        return Type::Double;
    case json_type_string:
        return Type::String;
    case json_type_object:
        return Type::Object;
    case json_type_array:
        return Type::Array;
    default:
        return Type::Null;
    }
}

// Takes ownership of value. An object stores it, replacing any member of the same name, and a null
// value becomes a JSON null member. Any other target releases the value at once so it does not
// leak.
JSONObject& JSONObject::setValue(const std::string& name, json_object* value) {
    if (isObject()) {
        json_object_object_add(value_, name.c_str(), value);
    } else if (value) {
        json_object_put(value);
    }
    return *this;
}

JSONObject& JSONObject::appendValue(json_object* value) {
    if (isArray()) {
        json_object_array_add(value_, value);
    } else if (value) {
        json_object_put(value);
    }
    return *this;
}

// Adds a reference, so both trees share one json-c value and a change made through one shows in
// the other.
JSONObject& JSONObject::set(const std::string& name, const JSONObject& value) {
    return setValue(name, value.value_ ? json_object_get(value.value_) : nullptr);
}

JSONObject& JSONObject::set(const std::string& name, const std::string& value) {
    return setValue(name, json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

JSONObject& JSONObject::set(const std::string& name, const char* value) {
    // A null pointer is stored as an empty string.
    return set(name, std::string(value ? value : ""));
}

JSONObject& JSONObject::set(const std::string& name, int value) {
    return setValue(name, json_object_new_int(value));
}

JSONObject& JSONObject::set(const std::string& name, int64_t value) {
    return setValue(name, json_object_new_int64(value));
}

JSONObject& JSONObject::set(const std::string& name, double value) {
    return setValue(name, json_object_new_double(value));
}

JSONObject& JSONObject::set(const std::string& name, bool value) {
    return setValue(name, json_object_new_boolean(value));
}

JSONObject& JSONObject::append(const JSONObject& value) {
    return appendValue(value.value_ ? json_object_get(value.value_) : nullptr);
}

JSONObject& JSONObject::append(const std::string& value) {
    return appendValue(json_object_new_string_len(value.data(), static_cast<int>(value.size())));
}

JSONObject& JSONObject::append(int value) {
    return appendValue(json_object_new_int(value));
}

std::string JSONObject::toString() const {
    // A null wrapper prints as an empty string, not as "null".
    const char* s = value_ ? json_object_to_json_string(value_) : nullptr;
    return s ? s : std::string();
}
