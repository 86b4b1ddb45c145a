/*
 * Checks a parsed voice configuration in a fixed order and returns the first problem it finds. The
 * configuration must be an object with a non-empty phoneme_id_map, in which every value is a
 * non-empty array of integers and "^", "_" and "$" are all present. phoneme_type must be absent,
 * "espeak" or "text". A sample rate, when given, must be an integer from 8000 to 192000.
 */
#include "voices/voiceconfigcheck.h"

#include "common/jsonobject.h"

namespace {

// One or more integer ids.
bool isIdList(const JSONObject& value) {
    // An empty list is rejected: it would map a phoneme to no id at all.
    if (!value.isArray() || value.size() == 0) {
        return false;
    }
    for (int i = 0; i < value.size(); ++i) {
        if (value.at(i).type() != JSONObject::Type::Int) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string voiceConfigProblem(const JSONObject& config, const std::string& name) {
    if (!config.isObject()) {
        return name + " is not a voice configuration: it is not JSON.";
    }
    const JSONObject ids = config.get("phoneme_id_map");
    if (!ids.isObject() || ids.size() == 0) {
        return name + " has no phoneme_id_map, so it is not a Piper voice configuration.";
    }
    for (const auto& [phoneme, value] : ids.asMap()) {
        if (!isIdList(value)) {
            return name + " is damaged: its phoneme_id_map gives \"" + phoneme +
                   "\" something other than a list of ids.";
        }
    }
    // Only presence is tested here, since every value's list was already checked above.
    for (const char* symbol : {"^", "_", "$"}) {
        if (ids.get(symbol).isNull()) {
            return name + " is damaged: its phoneme_id_map lacks the symbol \"" + symbol + "\".";
        }
    }
    const std::string type = config.get("phoneme_type").asString();
    // A missing phoneme_type reads as "" and is accepted.
    if (!type.empty() && type != "espeak" && type != "text") {
        return name + " uses the phoneme type \"" + type + "\", which this version cannot speak.";
    }
    const JSONObject rate = config.get("audio").get("sample_rate");
    // Example: 22050 passes; 4000 fails the range test, and a non-integer value such as 22050.5
    // fails the type test.
    if (!rate.isNull() &&
        (rate.type() != JSONObject::Type::Int || rate.asInt() < 8000 || rate.asInt() > 192000)) {
        return name + " gives a sample rate of " + rate.asString() + " Hz, which no voice model has.";
    }
    return std::string();
}
