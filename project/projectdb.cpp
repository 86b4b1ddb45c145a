// Opening, closing and the transaction and error plumbing of ProjectDb.
#include "project/projectdb.h"

#include "common/logging.h"
#include "common/tsfsys.h"
#include "project/projectschema.h"
#include "project/sqlite3cursor.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

const char kTuning[] = "PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16000;";

// Another reader (a backup tool, the sqlite3 program, a second window) may hold the lock for a moment:
// an edit waits this long for it before failing.
constexpr int kBusyTimeoutMs = 2000;

// The database as a read-only URI that needs no side files: a full disk cannot hold the shared-memory
// file a write-ahead-log database needs even for reading.
std::string readOnlyUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    return uri + "?immutable=1";
}

// Whether an open failed for want of room (a full disk, a file-size limit) rather than a bad file.
bool isOutOfRoom(int systemErrno) {
    return systemErrno == ENOSPC || systemErrno == EFBIG || systemErrno == EDQUOT;
}

void removeDatabaseFiles(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        tsfsys::remove(path + suffix, ec);
    }
}

} // namespace

ProjectDb::~ProjectDb() {
    std::lock_guard<std::mutex> lock(mu_);
    if (db_.connection) {
        sqlite3_wal_checkpoint(db_.connection, nullptr);
    }
    db_.close();
}

bool ProjectDb::isOpen() const {
    std::lock_guard<std::mutex> lock(mu_);
    return db_.connection != nullptr;
}

std::string ProjectDb::lastError() const {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
}

bool ProjectDb::fail() {
    lastError_ = db_.errorMessage();
    qCWarning(lcProject) << "database" << db_.path.c_str() << "refused:" << lastError_.c_str();
    return false;
}

bool ProjectDb::open(const std::string& path) {
    std::lock_guard<std::mutex> lock(mu_);
    return openLocked(path);
}

bool ProjectDb::openLocked(const std::string& path) {
    if (db_.connection) {
        sqlite3_wal_checkpoint(db_.connection, nullptr);
        db_.close();
    }
    db_.path = path;
    std::error_code ec;
    const auto type = tsfsys::status(path, ec).type();
    const bool exists =
        type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;

    readOnlyReason_.clear();
    const int flags = exists ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.c_str(), &db_.connection, flags, nullptr) != SQLITE_OK) {
        fail();
        db_.close();
        return false;
    }
    sqlite3_busy_timeout(db_.connection, kBusyTimeoutMs);
    if (exists) {
        // SQLite opens any file lazily; refuse one that is not ours before anything writes to it.
        if (!checkSchema()) {
            const int systemErrno = sqlite3_system_errno(db_.connection);
            db_.close();
            return isOutOfRoom(systemErrno) && openReadOnlyLocked(path, systemErrno);
        }
        std::string error;
        if (!upgradeProjectSchema(db_, error)) {
            lastError_ = error;
            qCWarning(lcProject) << "cannot open database" << path.c_str() << ":" << error.c_str();
            db_.close();
            return false;
        }
    } else {
        std::string error;
        if (!createProjectSchema(db_, error)) {
            lastError_ = error;
            qCWarning(lcProject) << "cannot create database" << path.c_str() << ":" << error.c_str();
            db_.close();
            removeDatabaseFiles(path);
            return false;
        }
    }
    tune();
    return true;
}

bool ProjectDb::openReadOnlyLocked(const std::string& path, int systemErrno) {
    const std::string why = std::strerror(systemErrno);
    if (sqlite3_open_v2(readOnlyUri(path).c_str(), &db_.connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK ||
        !checkSchema()) {
        lastError_ = "Invalid database. " + why;
        db_.close();
        return false;
    }
    std::string error;
    if (!upgradeProjectSchema(db_, error)) {
        lastError_ = error.empty() ? why : error;
        db_.close();
        return false;
    }
    readOnlyReason_ = why + ": the project opens for reading only and cannot be edited until there is "
                            "room on the disk again.";
    qCWarning(lcProject) << "opened" << path.c_str() << "read-only:" << why.c_str();
    return true;
}

std::string ProjectDb::readOnlyReason() const {
    std::lock_guard<std::mutex> lock(mu_);
    return readOnlyReason_;
}

void ProjectDb::tune() {
    // Inserting in the middle rewrites every later row and its index entry. In WAL mode NORMAL still
    // never corrupts the file (a power cut may drop the last commits, an application crash loses
    // nothing) and spares an fsync per edit; the larger cache keeps a 10,000-segment project in memory.
    db_.exec(kTuning, nullptr);
}

bool ProjectDb::checkSchema() {
    static const char* const probes[] = {
        "select id, sort, voice_id, srate, text, modified, converted, seconds, sentences from seg limit 0",
        "select id, uid, spk, name, color, lang, eng, native, quality, sex, srate from voice limit 0",
    };
    for (const char* probe : probes) {
        Sqlite3Cursor cursor;
        if (!db_.query(probe, cursor)) {
            lastError_ = "Invalid database. " + db_.errorMessage();
            qCWarning(lcProject) << "refusing" << db_.path.c_str() << ":" << lastError_.c_str();
            return false;
        }
    }
    return true;
}

bool ProjectDb::beginLocked() {
    if (db_.exec("BEGIN IMMEDIATE", nullptr) != SQLITE_OK) {
        return fail();
    }
    return true;
}

bool ProjectDb::finishLocked(bool ok) {
    if (ok) {
        if (db_.exec("COMMIT", nullptr) == SQLITE_OK) {
            return true;
        }
        fail();
    }
    // A failed statement may already have ended the transaction; the error of this call is not news.
    db_.exec("ROLLBACK", nullptr);
    return false;
}
