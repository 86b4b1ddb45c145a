#pragma once
// A counted handle over one json-c value whose conversions never fail: a missing member or a value
// of another type gives a defined result.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct json_object;

class JSONObject {
public:
    enum class Type { Null, Bool, Int, Double, String, Object, Array };

    JSONObject() = default;
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other) noexcept;
    JSONObject& operator=(JSONObject other) noexcept;
    ~JSONObject();

    // Parses a whole text; the handle is absent when the text is not JSON.
    static JSONObject parse(const std::string& text);
    // Reads and parses a file; absent when it cannot be read or is not JSON.
    static JSONObject parseFile(const std::string& path);

    // A new empty object or array to build a document with.
    static JSONObject newObject();
    static JSONObject newArray();

    bool isNull() const { return value_ == nullptr; }
    Type type() const;
    bool isObject() const;
    bool isArray() const;

    JSONObject get(const char* name) const;
    JSONObject get(const std::string& name) const { return get(name.c_str()); }
    JSONObject at(int index) const;
    int size() const;

    int asInt() const;
    int64_t asInt64() const;
    double asDouble() const;
    std::string asString() const;
    bool asBool() const;
    std::map<std::string, JSONObject> asMap() const;
    std::vector<std::string> keys() const; // an object's member names in document order

    // Builders. set adds or replaces a member of an object, append adds to the end of an array; on
    // any other value they do nothing. An absent value is stored as JSON null.
    JSONObject& set(const std::string& name, const JSONObject& value);
    JSONObject& set(const std::string& name, const std::string& value);
    JSONObject& set(const std::string& name, const char* value);
    JSONObject& set(const std::string& name, int value);
    JSONObject& set(const std::string& name, int64_t value);
    JSONObject& set(const std::string& name, double value);
    JSONObject& set(const std::string& name, bool value);
    JSONObject& append(const JSONObject& value);
    JSONObject& append(const std::string& value);
    JSONObject& append(int value);

    // json-c's default spaced style; empty for an absent value.
    std::string toString() const;

private:
    explicit JSONObject(json_object* value); // takes a new reference
    static JSONObject adopt(json_object* value);
    JSONObject& setValue(const std::string& name, json_object* value);
    JSONObject& appendValue(json_object* value);

    json_object* value_ = nullptr;
};
