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

// Each test gets its own temporary folder. path() names the database file inside it, so ProjectDb
// and RawDb open the same file.
class ProjectSchemaTest : public ::testing::Test {
protected:
    std::string path() const { return dir.filePath("ttsdata").toStdString(); }
    QTemporaryDir dir;
};

TEST_F(ProjectSchemaTest, NewProjectCarriesTheCurrentVersion) {
    {
        // The ProjectDb closes at the end of this block, before RawDb reads the version, so the
        // check sees what reached the file.
        ProjectDb db;
        ASSERT_TRUE(db.open(path())) << db.lastError();
    }
    RawDb raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), projectSchemaVersion());
}

TEST_F(ProjectSchemaTest, ProjectOfTheFirstReleaseOpensWithItsSegments) {
    // The file is built as the first release left it: no user_version (so 0), voice 0 and two
    // segments. Open must therefore upgrade it.
    ASSERT_TRUE(RawDb::create(path(), kFirstReleaseSchema));
    std::vector<std::string> texts;
    {
        ProjectDb db;
        ASSERT_TRUE(db.open(path())) << db.lastError();
        // Upgraded rows take the chapter column's default, so no old segment reads as a chapter.
        ASSERT_TRUE(db.segs([&](const ProjectSeg& seg) {
            texts.push_back(seg.text);
            EXPECT_FALSE(seg.chapter);
        }));
        // What later versions added works on the upgraded file.
        ASSERT_TRUE(db.setInfo("title", "Old book")) << db.lastError();
        std::vector<ProjectSeg> more(1);
        more[0].text = "Chapter";
        more[0].chapter = true;
        more[0].chapterTitle = "Chapter";
        // Inserting a chapter segment writes the chapter and chapter_title columns, which exist
        // only after the upgrade.
        ASSERT_TRUE(db.insertSegsAfter(0, more, 0, 0)) << db.lastError();
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"First.", "Second."}));
    RawDb raw(path());
    EXPECT_EQ(raw.number("PRAGMA user_version"), projectSchemaVersion());
}

TEST_F(ProjectSchemaTest, FailedUpgradeLeavesTheProjectAsItWas) {
    ASSERT_TRUE(RawDb::create(path(), kFirstReleaseSchema));
    {
        RawDb raw(path());
        // A table in the way of the upgrade's own makes its step fail half way.
        ASSERT_EQ(raw.exec("create table info (x); PRAGMA wal_checkpoint(TRUNCATE);"), "");
    }
    ProjectDb db;
    EXPECT_FALSE(db.open(path()));
    EXPECT_FALSE(db.lastError().empty());
    RawDb raw(path());
    // The version is still 0 and seg has no chapter column, so the steps that ran before the
    // failing one were rolled back with it.
    EXPECT_EQ(raw.number("PRAGMA user_version"), 0);
    EXPECT_EQ(raw.number("select count(*) from pragma_table_info('seg') where name='chapter'"), 0);
}

// A project of the version before the lexicon gains an empty lexicon that keeps entries, and marking
// segments stale through it touches only the segments named.
TEST_F(ProjectSchemaTest, ProjectOfThePreviousVersionGainsALexicon) {
    ASSERT_TRUE(RawDb::create(path(), kFirstReleaseSchema));
    {
        RawDb raw(path());
        // This hand-builds version 2, with the chapter columns and the info table but no lexicon
        // table, so open has to add the lexicon.
        ASSERT_EQ(raw.exec("alter table seg add column chapter INTEGER NOT NULL DEFAULT 0; alter table "
                           "seg add column chapter_title TEXT; create table info (key TEXT PRIMARY KEY "
                           "NOT NULL, value TEXT); PRAGMA user_version=2"),
                  "");
    }
    ProjectDb db;
    ASSERT_TRUE(db.open(path())) << db.lastError();
    std::vector<LexiconEntry> entries;
    ASSERT_TRUE(db.lexicon(entries)) << db.lastError();
    EXPECT_TRUE(entries.empty());

    std::vector<ProjectSeg> segs;
    ASSERT_TRUE(db.segs([&](const ProjectSeg& seg) { segs.push_back(seg); }));
    ASSERT_EQ(segs.size(), 2u);
    std::vector<LexiconEntry> changed(2);
    changed[0].word = "NASA";
    changed[0].replacement = "[[ nˈæsə ]]";
    changed[1].word = "Dr.";
    changed[1].replacement = "Doctor";
    changed[1].wholeWord = false;
    changed[1].matchCase = true;
    changed[1].lang = "en";
    // The arguments are entries to save, ids to delete, segment ids to mark and a modified time.
    // New entries get their ids written back in order, and only the second segment is marked, at
    // 1000.
    ASSERT_TRUE(db.saveLexicon(changed, {}, {segs[1].id}, 1000)) << db.lastError();
    ASSERT_GT(changed[0].id, 0);
    ASSERT_GT(changed[1].id, changed[0].id);

    changed[1].replacement = "Doktor";
    std::vector<LexiconEntry> edited{changed[1]};
    // The Dr. entry is updated through its id and NASA is deleted by id. No segments are named, so
    // no modified time changes and segment 1 keeps 1000.
    ASSERT_TRUE(db.saveLexicon(edited, {changed[0].id}, {}, 2000)) << db.lastError();
    ASSERT_TRUE(db.lexicon(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, changed[1].id);
    EXPECT_EQ(entries[0].word, "Dr.");
    EXPECT_EQ(entries[0].replacement, "Doktor");
    EXPECT_FALSE(entries[0].wholeWord);
    EXPECT_TRUE(entries[0].matchCase);
    EXPECT_EQ(entries[0].lang, "en");

    std::vector<ProjectSeg> after;
    ASSERT_TRUE(db.segs([&](const ProjectSeg& seg) { after.push_back(seg); }));
    // The segment not named keeps its original modified value.
    EXPECT_EQ(after[0].modified, segs[0].modified);
    EXPECT_EQ(after[1].modified, 1000);
}

TEST_F(ProjectSchemaTest, NewerProjectIsRefusedAndLeftUnchanged) {
    ASSERT_TRUE(RawDb::create(path(), kFirstReleaseSchema));
    {
        RawDb raw(path());
        // One above the current version marks the file as made by a newer build. The checkpoint
        // folds the WAL into the main file, so the byte snapshot below covers everything.
        ASSERT_EQ(raw.exec("PRAGMA user_version=" + std::to_string(projectSchemaVersion() + 1)), "");
        ASSERT_EQ(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "");
    }
    const std::string before = readFileBytes(path());
    ProjectDb db;
    EXPECT_FALSE(db.open(path()));
    EXPECT_NE(db.lastError().find("newer version"), std::string::npos) << db.lastError();
    // The refused database is left closed, and the bytes match the snapshot, so the attempt wrote
    // nothing.
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(readFileBytes(path()), before);
}

} // namespace
