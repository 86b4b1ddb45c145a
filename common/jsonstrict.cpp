/*
 * Checks a text with a strict json-c tokenizer and, only when it holds one complete value with
 * nothing but white space after it, returns the lenient parse of the same text.
 */
#include "common/jsonstrict.h"

#include <json-c/json.h>

#include <cctype>

JSONObject parseJsonStrict(const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        return JSONObject();
    }
    json_tokener* tok = json_tokener_new();
    if (!tok) {
        return JSONObject();
    }
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT);
    json_object* value = json_tokener_parse_ex(tok, text.data(), static_cast<int>(text.size()));
    const bool complete = json_tokener_get_error(tok) == json_tokener_success;
    size_t end = json_tokener_get_parse_end(tok);
    json_tokener_free(tok);
    if (value) {
        json_object_put(value);
    }
    // Only white space may follow where the tokenizer stopped: "[1] x" fails, "[1] \n" passes.
    while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    // The lenient reader takes every text the strict one does, with the same value.
    return complete && end == text.size() ? JSONObject::parse(text) : JSONObject();
}
