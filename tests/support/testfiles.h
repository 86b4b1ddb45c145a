#pragma once
// Whole-file reads and writes for test fixtures.

#include <string>

// The whole content of a file; empty when it cannot be read.
std::string readFileBytes(const std::string& path);
// Replaces the file's content; false when it cannot be written completely.
bool writeFileBytes(const std::string& path, const std::string& bytes);
