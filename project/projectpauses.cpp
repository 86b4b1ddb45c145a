/*
 * Reads and writes the three pause lengths as decimal strings in the project's info table. Reading
 * starts from the struct's defaults and replaces a value only when its key is found and parses
 * cleanly, so a read error, a missing key or a bad string all give the default. Writing stores the
 * keys one by one with no transaction around them.
 */
#include "project/projectpauses.h"

#include "project/projectdb.h"

#include <cerrno>
#include <cstdlib>

const char* const kPauseSentenceKey = "pause.sentence";
const char* const kPauseSegmentKey = "pause.segment";
const char* const kPauseChapterKey = "pause.chapter";

bool parsePauseMs(const std::string& text, int& ms) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtol sets errno only on overflow, so it is cleared first; a value beyond long is then
    // rejected.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Rejects trailing text and out-of-range values: "300" gives 300, while "300ms", "-5" and
    // "60001" return false and leave ms unchanged.
    if (errno != 0 || *end != '\0' || value < 0 || value > kMaxPauseMs) {
        return false;
    }
    ms = static_cast<int>(value);
    return true;
}

namespace {

void readPause(ProjectDb& db, const char* key, int& ms) {
    std::string text;
    bool found = false;
    if (db.info(key, text, &found) && found) {
        parsePauseMs(text, ms); // a malformed value keeps the default
    }
}

} // namespace

ProjectPauses projectPauses(ProjectDb& db) {
    ProjectPauses pauses;
    readPause(db, kPauseSentenceKey, pauses.sentenceMs);
    readPause(db, kPauseSegmentKey, pauses.segmentMs);
    readPause(db, kPauseChapterKey, pauses.chapterMs);
    return pauses;
}

bool setProjectPauses(ProjectDb& db, const ProjectPauses& pauses) {
    // The && stops at the first failed write; keys written before it stay stored.
    return db.setInfo(kPauseSentenceKey, std::to_string(pauses.sentenceMs)) &&
           db.setInfo(kPauseSegmentKey, std::to_string(pauses.segmentMs)) &&
           db.setInfo(kPauseChapterKey, std::to_string(pauses.chapterMs));
}
