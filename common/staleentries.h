#pragma once
// Leftovers of a run that was killed half-way (partial files, unpacked packages, staging folders) are
// found by name and removed once nothing in them has changed for a while, so that a second process
// that is still writing one is never disturbed.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

// Removes the entries of `dir` whose name `isLeftover` selects and in which nothing (the entry, or
// anything below it) changed within `age`. Links are removed as links, never followed. Returns how
// many entries were removed; a missing or unreadable folder gives 0.
int removeStaleEntries(const std::filesystem::path& dir,
                       const std::function<bool(const std::string&)>& isLeftover, std::chrono::seconds age);

bool hasSuffix(const std::string& name, const std::string& suffix);
