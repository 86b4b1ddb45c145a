/*
 * Gives tests a bare SQLite connection beside ProjectDb. A RawDb opens an existing file
 * read-write, runs scripts with exec, and reads results through column. text takes column's first
 * value, and number parses text. create stands apart: it makes a file from a script and closes it
 * at once.
 */
#include "tests/project/rawdb.h"

#include <sqlite3.h>

RawDb::RawDb(const std::string& path) {
    // Without SQLITE_OPEN_CREATE, a missing file is not made. The destructor closes db_ either
    // way.
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
}

bool RawDb::create(const std::string& path, const std::string& script) {
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

RawDb::~RawDb() {
    sqlite3_close_v2(db_);
}

std::string RawDb::exec(const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    // sqlite3_exec may leave message null on failure, so "error" keeps a failure from reading as
    // an empty, successful result.
    std::string error = rc == SQLITE_OK ? "" : (message ? message : "error");
    sqlite3_free(message);
    return error;
}

std::vector<std::string> RawDb::column(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* value = sqlite3_column_text(stmt, 0);
            values.push_back(value ? reinterpret_cast<const char*>(value) : "");
        }
    }
    sqlite3_finalize(stmt);
    return values;
}

std::string RawDb::text(const std::string& sql) {
    const auto values = column(sql);
    return values.empty() ? std::string() : values.front();
}

int64_t RawDb::number(const std::string& sql) {
    const std::string value = text(sql);
    // No row and a NULL value both read as 0.
    return value.empty() ? 0 : std::stoll(value);
}
