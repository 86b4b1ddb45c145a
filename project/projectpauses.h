#pragma once
// The silences a project puts between what it speaks: after a sentence, after a segment (a paragraph)
// and around a chapter's title. Play-all and every export read the same values, so what is heard is
// what is exported. Kept in the project's info table in milliseconds.

#include <string>

class ProjectDb;

struct ProjectPauses {
    int sentenceMs = 300;
    int segmentMs = 700;
    int chapterMs = 2000;
};

// Keys of the info table.
extern const char* const kPauseSentenceKey;
extern const char* const kPauseSegmentKey;
extern const char* const kPauseChapterKey;

// Longest pause accepted anywhere (a minute); longer or malformed stored values read as the default.
constexpr int kMaxPauseMs = 60000;

// The project's pauses; the defaults for keys it does not have (or when the database cannot be read).
ProjectPauses projectPauses(ProjectDb& db);
// Stores all three; false with the database's lastError() on failure.
bool setProjectPauses(ProjectDb& db, const ProjectPauses& pauses);

// Parses a stored pause; false for anything but a whole number of milliseconds in [0, kMaxPauseMs].
bool parsePauseMs(const std::string& text, int& ms);
