#include "project/projectschema.h"

#include "project/sqlite3cursor.h"
#include "project/sqlite3db.h"

#include <sqlite3.h>

#include <vector>

namespace {

// Version 1. AUTOINCREMENT stops the ids of deleted rows from being handed out again. Display
// order comes from sort, not from id.
const char kBaseSchema[] = R"(
create table seg (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    sort INTEGER NOT NULL DEFAULT 0,
    voice_id INTEGER NOT NULL,
    srate REAL,
    text TEXT,
    modified INTEGER NOT NULL DEFAULT 0,
    converted INTEGER NOT NULL DEFAULT 0,
    seconds REAL,
    sentences INTEGER
);

create index idx_seg_sort on seg(sort);

create index idx_seg_voice on seg(voice_id);

create table voice (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid VARCHAR NOT NULL,
    spk INTEGER NOT NULL,
    name VARCHAR,
    color VARCHAR,
    lang VARCHAR,
    eng VARCHAR,
    native VARCHAR,
    quality INTEGER,
    sex INTEGER,
    srate REAL NOT NULL DEFAULT 0
);

create index idx_voice_uid_spk on voice(uid, spk);
)";

// kUpgrades[i] takes a database of version i + 1 to version i + 2. Append only: a step that shipped is
// never changed, since projects on users' disks went through it.
const std::vector<const char*> kUpgrades = {
    // Named values kept with the project, such as the choices of its last export.
    "create table setting (key TEXT PRIMARY KEY NOT NULL, value TEXT);",
};

// One more than the number of steps: with the single step below it is 2.
const int kVersion = static_cast<int>(kUpgrades.size()) + 1;

int readVersion(Sqlite3DB& db, std::string& error) {
    Sqlite3Cursor cursor;
    if (!db.query("PRAGMA user_version", cursor) || !cursor.next()) {
        error = db.errorMessage();
        return -1;
    }
    return cursor.getInt("user_version");
}

bool setVersion(Sqlite3DB& db, int version, std::string& error) {
    const std::string pragma = "PRAGMA user_version=" + std::to_string(version);
    return db.exec(pragma.c_str(), &error) == SQLITE_OK;
}

} // namespace

int projectSchemaVersion() {
    return kVersion;
}

bool createProjectSchema(Sqlite3DB& db, std::string& error) {
    if (db.exec("BEGIN IMMEDIATE", &error) != SQLITE_OK) {
        return false;
    }
    bool ok = db.exec(kBaseSchema, &error) == SQLITE_OK;
    for (const char* step : kUpgrades) {
        ok = ok && db.exec(step, &error) == SQLITE_OK;
    }
    ok = ok && setVersion(db, kVersion, error) && db.exec("COMMIT", &error) == SQLITE_OK;
    if (!ok) {
        db.exec("ROLLBACK", nullptr);
        return false;
    }
    // Set after the commit, because SQLite cannot switch to WAL inside a transaction. If this
    // fails, the schema is already committed but false is returned.
    return db.exec("PRAGMA journal_mode=WAL", &error) == SQLITE_OK;
}

bool upgradeProjectSchema(Sqlite3DB& db, std::string& error) {
    const int stored = readVersion(db, error);
    if (stored < 0) {
        return false;
    }
    // Databases from before the version was kept read 0: they have the first schema.
    const int version = stored < 1 ? 1 : stored;
    if (version > kVersion) {
        error = "This project was made by a newer version of the application (project version " +
                std::to_string(version) + ", this version reads up to " + std::to_string(kVersion) +
                "). Open it with the newer version.";
        return false;
    }
    // Compares the stored value, not version: a file that reads 0 still has its version written
    // even when it needs no steps.
    if (stored == kVersion) {
        return true;
    }
    if (db.exec("BEGIN IMMEDIATE", &error) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    // Step index from - 1 takes version from to from + 1. With version 1 and kVersion 2, only
    // kUpgrades[0] runs and creates the setting table.
    for (int from = version; ok && from < kVersion; ++from) {
        ok = db.exec(kUpgrades[static_cast<size_t>(from - 1)], &error) == SQLITE_OK;
    }
    // The new version is written in the same transaction as the steps, so the file never has new
    // tables with an old number, or the reverse.
    ok = ok && setVersion(db, kVersion, error) && db.exec("COMMIT", &error) == SQLITE_OK;
    if (!ok) {
        db.exec("ROLLBACK", nullptr);
    }
    return ok;
}
