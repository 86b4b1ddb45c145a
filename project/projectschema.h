#pragma once
// The project database's schema: the script that makes a new one, and the upgrades that bring an older
// one to the current version. The version lives in SQLite's `PRAGMA user_version`; projects made before
// versions were kept read 0 and have the first schema.

#include <string>

class Sqlite3DB;

// The version a database made or upgraded by this build carries.
int projectSchemaVersion();

// Creates the current schema in an empty database, with its version.
bool createProjectSchema(Sqlite3DB& db, std::string& error);

// Brings a database of an older version to the current one in one transaction: a failed step leaves it
// as it was. A database of a newer version is refused and never changed. No-op when already current.
bool upgradeProjectSchema(Sqlite3DB& db, std::string& error);
