#pragma once
// Lexicons as UTF-8 text, one entry per line:
//   word<TAB>replacement[<TAB>options[<TAB>language]]
// The replacement is text, or phonemes in [[ ]]. Options, comma-separated: "case" (match case),
// "part" (match inside longer words too). A line whose first non-blank character is # is a comment.
// The user's own lexicon is such a file in the application data.

#include "project/lexiconentry.h"

#include <string>
#include <vector>

// Reads every valid line; each line that cannot be read adds a problem naming its line number.
void readLexiconTsv(const std::string& content, std::vector<LexiconEntry>& entries,
                    std::vector<std::string>& problems);
std::string writeLexiconTsv(const std::vector<LexiconEntry>& entries);

// A missing file is an empty lexicon. False with `error` when the file cannot be read or has lines
// that cannot be read (the readable entries are still returned).
bool loadLexiconFile(const std::string& path, std::vector<LexiconEntry>& entries, std::string& error);
bool saveLexiconFile(const std::string& path, const std::vector<LexiconEntry>& entries, std::string& error);

// The user's own lexicon, used by every project.
std::string userLexiconPath();
