/*
 * Reads and writes whole files in binary mode, so bytes pass through unchanged.
 */
#include "tests/support/testfiles.h"

#include <fstream>
#include <iterator>

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file yields an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed flush also counts as failure.
    return !out.fail();
}
