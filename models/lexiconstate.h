#pragma once
// What the lexicon screen reads from and hands to the project editor model.

#include "project/lexiconentry.h"

#include <optional>
#include <string>
#include <vector>

// A change of the lexicons: project entries added (id 0) or changed, project entries removed, and
// the user's whole lexicon when it changes.
struct LexiconEdit {
    std::vector<LexiconEntry> projectChanged;
    std::vector<int> projectRemoved;
    std::optional<std::vector<LexiconEntry>> user;
};

struct LexiconState {
    bool ok = true;
    std::string error;
    std::vector<LexiconEntry> project;
    std::vector<LexiconEntry> user;
    // Segments each entry changes in the open project (a user entry the project overrides: 0).
    std::vector<int> projectSegs;
    std::vector<int> userSegs;
    // Segments the last change marked for conversion.
    int staleSegs = 0;
};
