// The index of the public voice collection, as a server (or anyone in between) could send it.
#include "voices/piperindex.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PiperIndex index;
    std::string err;
    parsePiperIndex(std::string(reinterpret_cast<const char*>(data), size), index, err);
    return 0;
}
