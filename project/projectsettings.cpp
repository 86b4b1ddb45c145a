// The named values a project keeps beside its segments (the last export's choices, for example).
#include "project/projectdb.h"

#include "project/sqlite3cursor.h"
#include "project/sqlite3sql.h"

// A key with no row is not an error: the cursor yields no row, so value becomes empty and the call
// returns true, the same as for a key stored with empty text.
bool ProjectDb::setting(const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Sql sql("select value from setting where key=?");
    sql.addTextParam(key);
    Sqlite3Cursor cursor;
    if (!cursor.init(db_.connection, &sql)) {
        return fail();
    }
    value = cursor.next() ? cursor.getText("value") : std::string();
    // fail() runs only when the cursor reports an error, and its return value is what the caller
    // receives.
    return !cursor.failed() || fail();
}

bool ProjectDb::setSetting(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Sql sql("replace into setting (key, value) values (?, ?)");
    sql.addTextParam(key);
    sql.addTextParam(value);
    // The lock is held through the statement, so a concurrent setting() call sees either the old
    // value or the new one.
    return db_.execute(&sql) || fail();
}
