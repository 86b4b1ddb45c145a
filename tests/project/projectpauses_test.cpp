/*
 * Checks two small stores of a project: the three pause lengths kept as info values in a
 * ProjectDb, and per-segment sentence lengths kept as a text file. The pause test reads a fresh
 * database, then a stored set of pauses. It then plants raw strings under the sentence key with
 * setInfo to show which ones projectPauses accepts. The sentence test writes lengths and reads
 * them back, feeds malformed files, and counts samples in WAV files from their size.
 */
#include "project/projectdb.h"
#include "project/projectpauses.h"
#include "project/sentencelengths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(ProjectPausesTest, StoredPausesOrTheDefaultsForWhatIsMissingOrMalformed) {
    QTemporaryDir dir;
    ProjectDb db;
    ASSERT_TRUE(db.open(dir.filePath("p.db").toStdString())) << db.lastError();
    const ProjectPauses defaults;
    // A freshly opened database has no pause keys stored, so every field comes back as a
    // default-constructed ProjectPauses holds it.
    ProjectPauses p = projectPauses(db);
    EXPECT_EQ(p.sentenceMs, defaults.sentenceMs);
    EXPECT_EQ(p.segmentMs, defaults.segmentMs);
    EXPECT_EQ(p.chapterMs, defaults.chapterMs);

    // Both ends, 0 and kMaxPauseMs, are stored and read back unchanged, so the accepted range
    // includes its bounds.
    ASSERT_TRUE(setProjectPauses(db, {0, 1250, kMaxPauseMs}));
    p = projectPauses(db);
    EXPECT_EQ(p.sentenceMs, 0);
    EXPECT_EQ(p.segmentMs, 1250);
    EXPECT_EQ(p.chapterMs, kMaxPauseMs);

    // A value written by hand or by a later version that this one cannot read keeps the default.
    const struct {
        const char* stored;
        bool valid;
    } cases[] = {{"500", true},   {"-1", false}, {"60001", false},
                 {"1.5", false},  {"", false},   {"9999999999999", false},
                 {"12abc", false}};
    // Each case overwrites only the sentence key, and the other two pauses stay as set above. For
    // "500" the expected value is atoi("500") = 500. Every other string falls back to the default:
    // negative, fractional, empty, too long, or with trailing letters.
    for (const auto& c : cases) {
        ASSERT_TRUE(db.setInfo(kPauseSentenceKey, c.stored));
        EXPECT_EQ(projectPauses(db).sentenceMs, c.valid ? std::atoi(c.stored) : defaults.sentenceMs)
            << c.stored;
    }
}

TEST(SentenceLengthsTest, WrittenAndReadBackOrEmptyWhenMalformed) {
    QTemporaryDir dir;
    const std::filesystem::path file = dir.filePath("seg1.sentences").toStdString();
    std::string error;
    ASSERT_TRUE(writeSentenceLengths(file, {22050, 0, 4410}, error)) << error;
    // Zero is a valid length and survives the round trip.
    EXPECT_EQ(readSentenceLengths(file), (std::vector<int64_t>{22050, 0, 4410}));
    EXPECT_TRUE(readSentenceLengths(dir.filePath("missing").toStdString()).empty());
    // A single negative or non-numeric entry anywhere empties the whole result instead of yielding
    // the entries read before it.
    for (const char* text : {"12\n-3\n", "12\nx\n", "1 2 three"}) {
        std::ofstream(file, std::ios::trunc) << text;
        EXPECT_TRUE(readSentenceLengths(file).empty()) << text;
    }
    // A sentence file counts its samples after the 44-byte header; a shorter file counts none.
    const std::string wav = dir.filePath("s.wav").toStdString();
    // There are 44 header bytes plus 600 data bytes, and 600 / 2 = 300 samples, so each sample
    // counts as two bytes.
    std::ofstream(wav, std::ios::binary) << std::string(44 + 2 * 300, '\0');
    const std::string stub = dir.filePath("stub.wav").toStdString();
    // The four-byte stub is shorter than the header, and the missing file has no size. Both give 0
    // and keep their place in the result.
    std::ofstream(stub, std::ios::binary) << "RIFF";
    EXPECT_EQ(sentenceFileLengths({wav, stub, dir.filePath("none.wav").toStdString()}),
              (std::vector<int64_t>{300, 0, 0}));
}

} // namespace
