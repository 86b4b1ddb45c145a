// Schema versions: new projects carry the current one, projects made before versions were kept open and
// are brought up to date, and a project of a newer version is refused without a byte changed.
#include "project/projectdb.h"
#include "project/projectschema.h"
#include "tests/project/rawdb.h"
#include "tests/support/testfiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The tables exactly as the first released version made them, with no user_version.
const char kFirstReleaseSchema[] = R"(
create table seg (id INTEGER PRIMARY KEY AUTOINCREMENT, sort INTEGER NOT NULL DEFAULT 0,
    voice_id INTEGER NOT NULL, srate REAL, text TEXT, modified INTEGER NOT NULL DEFAULT 0,
    converted INTEGER NOT NULL DEFAULT 0, seconds REAL, sentences INTEGER);
create index idx_seg_sort on seg(sort);
create index idx_seg_voice on seg(voice_id);
create table voice (id INTEGER PRIMARY KEY AUTOINCREMENT, uid VARCHAR NOT NULL, spk INTEGER NOT NULL,
    name VARCHAR, color VARCHAR, lang VARCHAR, eng VARCHAR, native VARCHAR, quality INTEGER,
    sex INTEGER, srate REAL NOT NULL DEFAULT 0);
create index idx_voice_uid_spk on voice(uid, spk);
insert into voice (id, uid, spk, name) values (0, 'v', 0, 'Voice');
insert into seg (sort, voice_id, srate, text) values (1, 0, 1.0, 'First.'), (2, 0, 1.0, 'Second.');
PRAGMA journal_mode=WAL;
)";

class ProjectSchemaTest : public ::testing::Test {
protected:
    std::string path() const { return dir.filePath("ttsdata").toStdString(); }
    QTemporaryDir dir;
};

TEST_F(ProjectSchemaTest, NewProjectCarriesTheCurrentVersion) {
    {
        ProjectDb db;
        ASSERT_TRUE(db.open(path())) << db.lastError();
    }
    RawDb raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), projectSchemaVersion());
}

TEST_F(ProjectSchemaTest, ProjectOfTheFirstReleaseOpensWithItsSegments) {
    ASSERT_TRUE(RawDb::create(path(), kFirstReleaseSchema));
    std::vector<std::string> texts;
    {
        ProjectDb db;
        ASSERT_TRUE(db.open(path())) << db.lastError();
        ASSERT_TRUE(db.segs([&](const ProjectSeg& seg) { texts.push_back(seg.text); }));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"First.", "Second."}));
    RawDb raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), projectSchemaVersion());
}

// A project of the version before keeps its segments and can keep named values (the last export's
// choices) once opened.
TEST_F(ProjectSchemaTest, ProjectOfThePreviousVersionGainsItsSettings) {
    ASSERT_TRUE(RawDb::create(path(), std::string(kFirstReleaseSchema) + "PRAGMA user_version=1;"));
    ProjectDb db;
    ASSERT_TRUE(db.open(path())) << db.lastError();
    std::string value = "left over";
    ASSERT_TRUE(db.setting("export_choices", value)) << db.lastError();
    EXPECT_EQ(value, "");
    ASSERT_TRUE(db.setSetting("export_choices", "{\"audio_type\":\"MP3\"}")) << db.lastError();
    ASSERT_TRUE(db.setSetting("export_choices", "{\"audio_type\":\"AAC\"}")) << db.lastError();
    ASSERT_TRUE(db.setting("export_choices", value));
    EXPECT_EQ(value, "{\"audio_type\":\"AAC\"}");
    int segs = 0;
    ASSERT_TRUE(db.segs([&](const ProjectSeg&) { ++segs; }));
    EXPECT_EQ(segs, 2);
    RawDb raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), projectSchemaVersion());
}

TEST_F(ProjectSchemaTest, NewerProjectIsRefusedAndLeftUnchanged) {
    ASSERT_TRUE(RawDb::create(path(), kFirstReleaseSchema));
    {
        RawDb raw(path());
        ASSERT_EQ(raw.exec("PRAGMA user_version=" + std::to_string(projectSchemaVersion() + 1)), "");
        ASSERT_EQ(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "");
    }
    const std::string before = readFileBytes(path());
    ProjectDb db;
    EXPECT_FALSE(db.open(path()));
    EXPECT_NE(db.lastError().find("newer version"), std::string::npos) << db.lastError();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(readFileBytes(path()), before);
}

} // namespace
