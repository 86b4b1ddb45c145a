#pragma once
// Whole-file writes that either land completely or not at all.

#include <string>

// Writes bytes to a temporary beside path and renames it into place only when every byte reached the
// disk (write, flush, sync and close all succeeded): a full disk or any other write error leaves the
// previous file, or none, and no temporary. False with the system's error text.
bool saveFile(const std::string& path, const std::string& bytes, std::string& error);
