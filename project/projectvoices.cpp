// The voice operations of ProjectDb.
#include "project/projectdb.h"

#include "project/sqlite3cursor.h"
#include "project/sqlite3row.h"
#include "project/sqlite3sql.h"

namespace {

// The columns copied from an installed voice into a voice row.
Sqlite3Row voiceRow(const ProjectVoice& voice, const std::string& color) {
    // Id and srate are left unset here. setDefaultVoice adds id 0 and the speed. insertVoice
    // leaves the id to the database so that lastInsertRowId reports the new row.
    Sqlite3Row row;
    row["uid"] = Sqlite3Variant::fromText(voice.uid);
    row["spk"] = Sqlite3Variant::fromInt(voice.spk);
    row["name"] = Sqlite3Variant::fromText(voice.name);
    row["color"] = Sqlite3Variant::fromText(color);
    row["lang"] = Sqlite3Variant::fromText(voice.lang);
    row["eng"] = Sqlite3Variant::fromText(voice.eng);
    row["native"] = Sqlite3Variant::fromText(voice.native);
    row["quality"] = Sqlite3Variant::fromInt(voice.quality);
    row["sex"] = Sqlite3Variant::fromInt(voice.sex);
    return row;
}

// Each column is read by name, so the order of columns in the result does not matter; srate is
// read as a double and narrowed to float.
ProjectVoice readVoice(Sqlite3Cursor& cursor) {
    ProjectVoice voice;
    voice.id = cursor.getInt("id");
    voice.uid = cursor.getText("uid");
    voice.spk = cursor.getInt("spk");
    voice.name = cursor.getText("name");
    voice.color = cursor.getText("color");
    voice.lang = cursor.getText("lang");
    voice.eng = cursor.getText("eng");
    voice.native = cursor.getText("native");
    voice.quality = cursor.getInt("quality");
    voice.sex = cursor.getInt("sex");
    voice.srate = static_cast<float>(cursor.getDouble("srate"));
    return voice;
}

} // namespace

bool ProjectDb::setDefaultVoice(const ProjectVoice& voice, float speed, const std::string& color) {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Row row = voiceRow(voice, color);
    // Id 0 is the default voice's row: findVoiceExceptDefault skips it, and segSpeed looks it up
    // under 0.
    row["id"] = Sqlite3Variant::fromInt(0);
    // In this row srate carries the default speed, which readVoice reads back into
    // ProjectVoice::srate and segSpeed treats as a speed.
    row["srate"] = Sqlite3Variant::fromDouble(speed);
    Sqlite3Sql sql;
    row.insertSql(sql, "voice", {}, "replace into");
    // One transaction: a new default voice with segments still marked current would keep stale audio.
    if (!beginLocked()) {
        return false;
    }
    // The segment update runs only if the voice row was written, because && short-circuits;
    // finishLocked receives whether both steps succeeded.
    return finishLocked((db_.execute(&sql) || fail()) && updateDefaultVoiceSegsModifiedLocked());
}

int ProjectDb::findVoiceExceptDefault(const ProjectVoice& voice) {
    std::lock_guard<std::mutex> lock(mu_);
    // The uid and speaker number identify a voice, and id 0 is excluded so the default voice's
    // copy is never matched. The result is 0 when nothing matches and -1 on a database error.
    Sqlite3Sql sql("select id from voice where uid=? and spk=? and id <> 0");
    sql.addTextParam(voice.uid);
    sql.addIntParam(voice.spk);
    Sqlite3Cursor cursor;
    if (!cursor.init(db_.connection, &sql)) {
        fail();
        return -1;
    }
    const int id = cursor.next() ? cursor.getInt("id") : 0;
    if (cursor.failed()) {
        fail();
        return -1;
    }
    return id;
}

int ProjectDb::lastVoiceId() {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Cursor cursor;
    if (!db_.query("select max(id) from voice", cursor)) {
        fail();
        return -1;
    }
    // The column is read under its expression text, max(id), because the query gives it no alias.
    const int id = cursor.next() ? cursor.getInt("max(id)") : 0;
    if (cursor.failed()) {
        fail();
        return -1;
    }
    return id;
}

int ProjectDb::insertVoice(const ProjectVoice& voice, const std::string& color) {
    std::lock_guard<std::mutex> lock(mu_);
    Sqlite3Sql sql;
    // A plain insert gives the row a new id, which is read back at once under the same lock so
    // that no other ProjectDb call can insert in between.
    voiceRow(voice, color).insertSql(sql, "voice", {}, "INSERT INTO");
    if (!db_.execute(&sql)) {
        fail();
        // Failure is reported as 0 here, not the -1 that the lookup methods return.
        return 0;
    }
    return static_cast<int>(db_.lastInsertRowId());
}

// An id below 0 lists every voice; otherwise only that row is listed, and a missing row means no
// callbacks but still a true result.
bool ProjectDb::voices(const std::function<void(const ProjectVoice&)>& callback, int id) {
    std::vector<ProjectVoice> rows;
    {
        std::lock_guard<std::mutex> lock(mu_);
        Sqlite3Sql sql(id >= 0 ? "select * from voice where id=?" : "select * from voice");
        if (id >= 0) {
            sql.addIntParam(id);
        }
        Sqlite3Cursor cursor;
        if (!cursor.init(db_.connection, &sql)) {
            return fail();
        }
        while (cursor.next()) {
            rows.push_back(readVoice(cursor));
        }
        if (cursor.failed()) {
            return fail();
        }
    }
    // The callbacks run only after the lock is released, so a callback can call back into
    // ProjectDb without deadlocking on the non-recursive mu_.
    for (const auto& voice : rows) {
        callback(voice);
    }
    return true;
}
