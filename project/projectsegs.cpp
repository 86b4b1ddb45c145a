// The segment operations of ProjectDb.
#include "project/projectdb.h"

#include "common/stringformat.h"
#include "project/sqlite3cursor.h"
#include "project/sqlite3row.h"
#include "project/sqlite3sql.h"

#include <algorithm>
#include <chrono>

namespace {

// Whole seconds since the epoch. An edit and a conversion in the same second get equal times,
// which the max() guards below handle.
int64_t now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads columns by name; sort is not copied into the record.
ProjectSeg readSeg(Sqlite3Cursor& cursor) {
    ProjectSeg seg;
    seg.id = cursor.getInt("id");
    seg.voice_id = cursor.getInt("voice_id");
    seg.srate = static_cast<float>(cursor.getDouble("srate"));
    seg.text = cursor.getText("text");
    seg.modified = cursor.getInt64("modified");
    seg.converted = cursor.getInt64("converted");
    seg.seconds = cursor.getDouble("seconds");
    seg.sentences = cursor.getInt("sentences");
    seg.chapter = cursor.getInt("chapter") != 0;
    seg.chapterTitle = cursor.getText("chapter_title");
    return seg;
}

// The non-blank lines of text, trimmed.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = trim_text(text.substr(begin, end - begin));
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        begin = end + 1;
    }
    return lines;
}

} // namespace

// Rows are copied while the lock is held and handed over after it is released, so the callback can
// call this ProjectDb again without deadlocking on mu_. On a failure the callback is never called.
bool ProjectDb::segs(const std::function<void(const ProjectSeg&)>& callback) {
    std::vector<ProjectSeg> rows;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Sqlite3Cursor cursor;
        if (!db_.query("select * from seg order by sort asc, id asc", cursor)) {
            return fail();
        }
        while (cursor.next()) {
            rows.push_back(readSeg(cursor));
        }
        if (cursor.failed()) {
            return fail();
        }
    }
    for (const auto& seg : rows) {
        callback(seg);
    }
    return true;
}

bool ProjectDb::insertSegsAfter(int anchorId, std::vector<ProjectSeg>& segs, int start, int count) {
    std::lock_guard<std::mutex> lock(mu_);
    if (start < 0 || start >= static_cast<int>(segs.size())) {
        return true;
    }
    // Keeps the records from start onward, so that after a rollback the ids and modified times
    // written into them are put back.
    const std::vector<ProjectSeg> before(segs.begin() + start, segs.end());
    if (!beginLocked()) {
        return false;
    }
    if (finishLocked(insertSegsLocked(anchorId, segs, start, count, now()))) {
        return true;
    }
    std::copy(before.begin(), before.end(), segs.begin() + start);
    return false;
}

bool ProjectDb::insertSegsLocked(int anchorId, std::vector<ProjectSeg>& segs, int start, int count,
                                 int64_t time) {
    // Example with five records and start 1: count 0 or 9 gives n = 4, and count 2 gives n = 2.
    int n = static_cast<int>(segs.size()) - start;
    if (count >= 1 && count < n) {
        n = count;
    }
    if (start < 0 || n <= 0) {
        return true;
    }

    int first = 0;
    if (anchorId >= 1) {
        Sqlite3Sql find("select sort from seg where id=?");
        find.addIntParam(anchorId);
        Sqlite3Cursor cursor;
        if (!cursor.init(db_.connection, &find)) {
            return fail();
        }
        // An unknown anchor reads as sort 0, and the rows are then appended at the end.
        const int anchorSort = cursor.next() ? cursor.getInt("sort") : 0;
        if (cursor.failed()) {
            return fail();
        }
        if (anchorSort > 0) {
            // Opens a gap of n after the anchor. Example: with anchor sort 3 and n = 2, the sorts
            // 4 and 5 become 6 and 7, and the new rows take 4 and 5.
            Sqlite3Sql shift(string_format("update seg set sort=sort+%d where sort > ?", n));
            shift.addIntParam(anchorSort);
            if (!db_.execute(&shift)) {
                return fail(); // read here: the anchor cursor's reset on return clears the message
            }
            first = anchorSort + 1;
        }
    }
    if (first == 0) {
        Sqlite3Cursor cursor;
        if (!db_.query("select sort from seg order by sort desc limit 1", cursor)) {
            return fail();
        }
        // Appends after the largest sort, or starts at 1 in an empty table.
        first = cursor.next() ? cursor.getInt("sort") + 1 : 1;
        if (cursor.failed()) {
            return fail();
        }
    }

    for (int i = 0; i < n; ++i) {
        ProjectSeg& seg = segs[start + i];
        // The caller's record is stamped before its row is written, so the record and the row
        // carry the same time.
        seg.modified = time;
        Sqlite3Row row;
        row["sort"] = Sqlite3Variant::fromInt(first + i);
        row["voice_id"] = Sqlite3Variant::fromInt(seg.voice_id);
        row["srate"] = Sqlite3Variant::fromDouble(seg.srate);
        row["text"] = Sqlite3Variant::fromText(seg.text);
        row["modified"] = Sqlite3Variant::fromInt64(seg.modified);
        row["chapter"] = Sqlite3Variant::fromInt(seg.chapter ? 1 : 0);
        row["chapter_title"] = Sqlite3Variant::fromText(seg.chapterTitle);
        Sqlite3Sql insert;
        row.insertSql(insert, "seg", {}, "INSERT INTO");
        if (!db_.execute(&insert)) {
            return fail();
        }
        seg.id = static_cast<int>(db_.lastInsertRowId());
    }
    return true;
}

bool ProjectDb::updateSeg(ProjectSeg& seg) {
    std::lock_guard<std::mutex> lock(mu_);
    return updateSegLocked(seg, now());
}

bool ProjectDb::updateSegLocked(ProjectSeg& seg, int64_t time) {
    // Times are whole seconds: an edit in the second of the last conversion still makes the audio stale.
    Sqlite3Sql sql("update seg set voice_id=?, srate=?, text=?, modified=max(?, converted) where id=?");
    sql.addIntParam(seg.voice_id);
    sql.addDoubleParam(seg.srate);
    sql.addTextParam(seg.text);
    sql.addInt64Param(time);
    sql.addIntParam(seg.id);
    if (!db_.execute(&sql)) {
        return fail();
    }
    // Mirrors the SQL's max using the caller's converted value, so the record need not be read
    // back.
    seg.modified = std::max(time, seg.converted);
    return true;
}

// Works out the parts before taking the lock. Each non-blank line becomes a copy of edited with
// that text and seconds zeroed. Only the first part keeps the chapter mark and the id, so it
// updates the edited row, and the rest are inserted right after it. Example: "One\n\nTwo" updates
// the row to "One" and inserts "Two" after it. Text with no non-blank line leaves one empty
// segment.
bool ProjectDb::updateAndSplitSeg(const ProjectSeg& edited, const std::string& text,
                                  std::vector<ProjectSeg>& out) {
    out.clear();
    for (auto& line : splitLines(text)) {
        ProjectSeg seg = edited;
        seg.text = std::move(line);
        seg.seconds = 0;
        if (!out.empty()) {
            seg.chapter = false; // the chapter starts where it started, not at each part
            seg.chapterTitle.clear();
        }
        out.push_back(std::move(seg));
    }
    if (out.empty()) {
        ProjectSeg seg = edited;
        seg.text.clear();
        seg.seconds = 0;
        out.push_back(std::move(seg));
    }

    std::lock_guard<std::mutex> lock(mu_);
    if (!beginLocked()) {
        out.clear();
        return false;
    }
    const int64_t time = now();
    bool ok = false;
    // An id of 0 means the segment was never stored, so every part is appended at the end.
    if (edited.id == 0) {
        ok = insertSegsLocked(0, out, 0, 0, time);
    } else {
        ok = updateSegLocked(out[0], time) && insertSegsLocked(edited.id, out, 1, 0, time);
    }
    if (finishLocked(ok)) {
        return true;
    }
    // On failure out is emptied, so the caller is never given ids from inserts that were rolled
    // back.
    out.clear();
    return false;
}

bool ProjectDb::removeSegLocked(int id) {
    Sqlite3Sql sql("delete from seg where id=?");
    sql.addIntParam(id);
    return db_.execute(&sql) || fail();
}

// A single delete that needs no transaction. The callback runs after the lock is released.
bool ProjectDb::removeSeg(int id, const std::function<void(int)>& removed) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!removeSegLocked(id)) {
            return false;
        }
    }
    if (removed) {
        removed(id);
    }
    return true;
}

bool ProjectDb::mergeSegs(ProjectSeg& kept, int mergedId, const std::string& mergedText,
                          const std::function<void(int)>& removed) {
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A copy taken so that kept's text and modified can be restored when the transaction rolls
        // back.
        const ProjectSeg before = kept;
        if (!beginLocked()) {
            return false;
        }
        // Example: "Hello" and "world" give "Hello world"; an empty kept text gives just the
        // merged text, since the trim drops the joining space.
        kept.text = trim_text(kept.text + " " + mergedText);
        // The delete and the update commit together, so neither one can happen without the other.
        if (!finishLocked(removeSegLocked(mergedId) && updateSegLocked(kept, now()))) {
            kept = before;
            return false;
        }
    }
    // After the commit, so a merge that was undone never deletes the merged segment's audio.
    if (removed) {
        removed(mergedId);
    }
    return true;
}

bool ProjectDb::updateConverted(ProjectSeg& seg, double seconds, int sentences) {
    std::lock_guard<std::mutex> lock(mu_);
    // A conversion in the second of the last edit (a fresh import converted at once) is still current.
    const int64_t time = std::max(now(), seg.modified + 1);
    Sqlite3Sql sql("update seg set converted=max(?, modified+1), seconds=?, sentences=? where id=?");
    sql.addInt64Param(time);
    sql.addDoubleParam(seconds);
    sql.addIntParam(sentences);
    sql.addIntParam(seg.id);
    if (!db_.execute(&sql)) {
        return fail();
    }
    seg.converted = time;
    seg.seconds = seconds;
    seg.sentences = sentences;
    return true;
}

// Clearing the mark always stores an empty title, whatever title is passed.
bool ProjectDb::setChapter(int id, bool chapter, const std::string& title) {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Sql sql("update seg set chapter=?, chapter_title=? where id=?");
    sql.addIntParam(chapter ? 1 : 0);
    sql.addTextParam(chapter ? title : std::string());
    sql.addIntParam(id);
    return db_.execute(&sql) || fail();
}

bool ProjectDb::updateDefaultVoiceSegsModified() {
    std::lock_guard<std::mutex> lock(mu_);
    return updateDefaultVoiceSegsModifiedLocked();
}

// Voice id 0 is the default voice's row, so these are the segments that follow the project's
// default. modified never drops below converted, as in updateSegLocked.
bool ProjectDb::updateDefaultVoiceSegsModifiedLocked() {
    Sqlite3Sql sql("update seg set modified=max(?, converted) where voice_id=0");
    sql.addInt64Param(now());
    return db_.execute(&sql) || fail();
}
