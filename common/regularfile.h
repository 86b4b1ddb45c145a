#pragma once
// Reading files that may be anything: a FIFO, a device or a socket under a file's name would block
// a reader for ever or never end, so only regular files are opened, without waiting on anything.

#include <string>

// True when `path` (following symbolic links) names a regular file.
bool isRegularFile(const std::string& path);

// Reads the whole file when it is a regular file. False with the system's error text followed by
// "(" + path + ")", or "Not a regular file(" + path + ")" for anything else.
bool readRegularFile(const std::string& path, std::string& bytes, std::string& error);
