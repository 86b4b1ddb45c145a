// The key-value facts of ProjectDb.
#include "project/projectdb.h"

#include "project/sqlite3cursor.h"
#include "project/sqlite3sql.h"

// Clears both outputs first, so a missing key or a failed query leaves an empty value and found
// false. found tells a key stored with an empty value apart from a key that has no row, which
// value alone cannot.
bool ProjectDb::info(const std::string& key, std::string& value, bool* found) {
    std::lock_guard<std::mutex> lock(mu_);
    value.clear();
    if (found) {
        *found = false;
    }
    Sqlite3Sql sql("select value from info where key=?");
    sql.addTextParam(key);
    Sqlite3Cursor cursor;
    if (!cursor.init(db_.connection, &sql)) {
        return fail();
    }
    if (cursor.next()) {
        value = cursor.getText("value");
        if (found) {
            *found = true;
        }
    }
    // Succeeds unless stepping the cursor failed; fail() then keeps SQLite's message and supplies
    // the false.
    return !cursor.failed() || fail();
}

bool ProjectDb::setInfo(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mu_);
    // One statement whether or not the key exists: a second call with the same key replaces the
    // value instead of failing on the key.
    Sqlite3Sql sql(
        "insert into info (key, value) values (?, ?) on conflict(key) do update set value=excluded.value");
    sql.addTextParam(key);
    sql.addTextParam(value);
    return db_.execute(&sql) || fail();
}

// A key that is not stored deletes no row and still succeeds.
bool ProjectDb::removeInfo(const std::string& key) {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Sql sql("delete from info where key=?");
    sql.addTextParam(key);
    return db_.execute(&sql) || fail();
}
