// The pronunciation lexicon of ProjectDb, and marking segments whose speech it changes.
#include "project/projectdb.h"

#include "project/sqlite3cursor.h"
#include "project/sqlite3row.h"
#include "project/sqlite3sql.h"

namespace {

// The columns shared by new and replaced entries; the two flags are stored as 0 or 1.
Sqlite3Row entryRow(const LexiconEntry& entry) {
    Sqlite3Row row;
    row["word"] = Sqlite3Variant::fromText(entry.word);
    row["replacement"] = Sqlite3Variant::fromText(entry.replacement);
    row["whole_word"] = Sqlite3Variant::fromInt(entry.wholeWord ? 1 : 0);
    row["match_case"] = Sqlite3Variant::fromInt(entry.matchCase ? 1 : 0);
    row["lang"] = Sqlite3Variant::fromText(entry.lang);
    return row;
}

} // namespace

// Clears the vector first, then reads every entry in id order, converting the stored 0 or 1 back
// to bool.
bool ProjectDb::lexicon(std::vector<LexiconEntry>& entries) {
    std::lock_guard<std::mutex> lock(mu_);
    entries.clear();
    Sqlite3Cursor cursor;
    if (!db_.query("select * from lexicon order by id", cursor)) {
        return fail();
    }
    while (cursor.next()) {
        LexiconEntry e;
        e.id = cursor.getInt("id");
        e.word = cursor.getText("word");
        e.replacement = cursor.getText("replacement");
        e.wholeWord = cursor.getInt("whole_word") != 0;
        e.matchCase = cursor.getInt("match_case") != 0;
        e.lang = cursor.getText("lang");
        entries.push_back(std::move(e));
    }
    return !cursor.failed() || fail();
}

// One transaction for the whole save, so a failure anywhere rolls back every entry change,
// deletion and segment mark together. Entries with an id are written over their row; entries
// without one are inserted and receive their new id. The listed segments get modified set to now,
// so the lexicon change counts as an edit of each of them.
bool ProjectDb::saveLexicon(std::vector<LexiconEntry>& changed, const std::vector<int>& removed,
                            const std::vector<int>& staleSegs, int64_t now) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!beginLocked()) {
        return false;
    }
    bool ok = true;
    for (LexiconEntry& entry : changed) {
        Sqlite3Row row = entryRow(entry);
        Sqlite3Sql sql;
        if (entry.id > 0) {
            row["id"] = Sqlite3Variant::fromInt(entry.id);
            // "replace into" removes any row with the same id and writes this one, so an id no
            // longer in the table is inserted under that id.
            row.insertSql(sql, "lexicon", {}, "replace into");
        } else {
            row.insertSql(sql, "lexicon", {}, "INSERT INTO");
        }
        // After the first failure the && skips every later statement, so fail() keeps the first
        // error's message for finishLocked's rollback.
        ok = ok && (db_.execute(&sql) || fail());
        if (ok && entry.id <= 0) {
            entry.id = static_cast<int>(db_.lastInsertRowId());
        }
    }
    for (int id : removed) {
        Sqlite3Sql sql("delete from lexicon where id=?");
        sql.addIntParam(id);
        ok = ok && (db_.execute(&sql) || fail());
    }
    for (int id : staleSegs) {
        // Plain now: unlike updateSegLocked, there is no max with converted here.
        Sqlite3Sql sql("update seg set modified=? where id=?");
        sql.addInt64Param(now);
        sql.addIntParam(id);
        ok = ok && (db_.execute(&sql) || fail());
    }
    return finishLocked(ok);
}
