#pragma once
// Strict reading of JSON for messages between processes: files keep the lenient reading of
// JSONObject::parse, so that nothing a user already has stops opening.

#include "common/jsonobject.h"

#include <string>

// The value when the text is exactly one JSON value (white space around it allowed): no junk after
// it, no NUL byte, no trailing comma. Absent otherwise.
JSONObject parseJsonStrict(const std::string& text);
