#pragma once
// Where each sentence ends inside a segment's audio. A segment's file is its sentences joined with
// nothing between them; the lengths, kept beside it when it is joined, let an export put pauses
// between sentences and time one subtitle cue per sentence.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Sample counts of the sentence files as they were joined (a file shorter than its header counts 0).
std::vector<int64_t> sentenceFileLengths(const std::vector<std::string>& wavs);

// One count per line; written beside the target and renamed into place.
bool writeSentenceLengths(const std::filesystem::path& path, const std::vector<int64_t>& samples,
                          std::string& error);
// Empty when the file is missing or malformed.
std::vector<int64_t> readSentenceLengths(const std::filesystem::path& path);
