// JSON value access: any text, read leniently and strictly, every conversion of every value.
#include "common/jsonobject.h"
#include "common/jsonstrict.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void walk(const JSONObject& value, int depth) {
    (void)value.asInt();
    (void)value.asInt64();
    (void)value.asDouble();
    (void)value.asBool();
    (void)value.asString();
    (void)value.keys();
    (void)value.toString();
    if (depth > 8) {
        return;
    }
    for (const auto& member : value.asMap()) {
        walk(member.second, depth + 1);
    }
    for (int i = 0; i < value.size() && i < 64; ++i) {
        walk(value.at(i), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const JSONObject lenient = JSONObject::parse(text);
    walk(lenient, 0);
    const JSONObject strict = parseJsonStrict(text);
    walk(strict, 0);
    // What the strict reader takes, the lenient one takes too, with the same value.
    if (!strict.isNull() && strict.toString() != lenient.toString()) {
        __builtin_trap();
    }
    return 0;
}
