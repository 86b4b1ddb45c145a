/*
 * Runs the program's --audiobook command end to end inside a temporary home that holds a
 * one-speaker test voice and two small books, one plain text and one HTML. SetUp builds the voice
 * store and the books for each test, and audiobook() adds the voice, the store and the output
 * folder to every call. The tests read back the printed summary lines, the audio through ffprobe,
 * and the project folders kept under out/parlona-projects. Later runs reuse those projects, so a
 * rerun converts only the segments that are missing or stale.
 */
#include "tests/cli/clitestsupport.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "tests/support/testvoices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Truncates and rewrites in binary mode, so a later call replaces the earlier content of a book
// entirely.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class AudiobookTest : public ::testing::Test {
protected:
    // Every test starts from the same state: voice uid "v" in root/voices, the two books, and an
    // output folder that does not exist yet.
    void SetUp() override {
        root = fs::path(home.path());
        voices = (root / "voices").string();
        TestVoiceSpec spec;
        spec.uid = "v";
        std::string err;
        ASSERT_TRUE(makeTestVoice(voices, spec, err)) << err;
        fs::create_directories(root / "books");
        writeFile(root / "books/first.txt",
                  "Chapter one.\nIt was a dark night. The wind blew.\n\nThe end.\n");
        writeFile(root / "books/second.html",
                  "<html><body><h1>Second</h1><p>A short story.</p><p>Nothing more.</p></body></html>");
        out = root / "out";
    }

    // The books come first and the extra options last, so each test adds only what differs, such
    // as --format or --speed.
    CommandRun audiobook(const QStringList& books, const QStringList& extra = {}) {
        return runCommand(QStringList{"--audiobook"} + books +
                          QStringList{"--voice", "v", "--voices-dir", QString::fromStdString(voices), "--out",
                                      QString::fromStdString(out.string())} +
                          extra);
    }

    QString book(const std::string& name) const {
        return QString::fromStdString((root / "books" / name).string());
    }

    TempHome home;
    fs::path root;
    std::string voices;
    fs::path out;
};

// The summary lines are matched as exact substrings, including the spacing after "OK", the arrow
// and the counts in parentheses.
TEST_F(AudiobookTest, ConvertsEachBookAndARerunFinishesOnlyWhatIsMissing) {
    const CommandRun first = audiobook({book("first.txt"), book("second.html")}, {"--format", "mp3"});
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    EXPECT_NE(first.out.find("OK      " + book("first.txt").toStdString() + " -> " +
                             (out / "first.mp3").string() + " (3 segments converted, 0 kept)"),
              std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("2 of 2 books done, 0 failed."), std::string::npos) << first.out;
    EXPECT_NE(first.err.find("Projects are kept in " + (out / "parlona-projects").string()),
              std::string::npos);
    const ProbedAudio mp3 = probeAudio((out / "first.mp3").string());
    EXPECT_EQ(mp3.format, "mp3");
    EXPECT_GT(mp3.seconds, 1.0);
    EXPECT_GT(probeAudio((out / "second.mp3").string()).seconds, 0.5);
    std::vector<fs::path> projects;
    for (const auto& entry : fs::directory_iterator(out / "parlona-projects")) {
        projects.push_back(entry.path());
    }
    // Exactly two entries are expected, so any temporary or partial folder left beside the
    // projects fails the test.
    ASSERT_EQ(projects.size(), 2u) << "one kept project per book, nothing half-made beside them";

    // A re-run after a crash that lost one segment's audio converts that segment alone.
    fs::path firstProject;
    // The project of first.txt is found by the "first-" prefix of its folder name, which rfind(…,
    // 0) tests without scanning the whole name.
    for (const fs::path& p : projects) {
        if (p.filename().string().rfind("first-", 0) == 0) {
            firstProject = p;
        }
    }
    ASSERT_FALSE(firstProject.empty());
    fs::path lost;
    // Directory order is unspecified, so whichever "seg" file the loop sees last is deleted. The
    // expected "1 segments converted, 2 kept" holds whichever one it is.
    for (const auto& entry : fs::directory_iterator(firstProject / "audio")) {
        if (entry.path().filename().string().rfind("seg", 0) == 0) {
            lost = entry.path();
        }
    }
    ASSERT_FALSE(lost.empty());
    fs::remove(lost);
    fs::remove(out / "first.mp3");
    const CommandRun rerun = audiobook({book("first.txt"), book("second.html")}, {"--format", "mp3"});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_NE(rerun.out.find("first.mp3 (1 segments converted, 2 kept, project reused)"), std::string::npos)
        << rerun.out;
    EXPECT_NE(rerun.out.find("second.mp3 (0 segments converted, 3 kept, project reused)"), std::string::npos)
        << rerun.out;
    EXPECT_GT(probeAudio((out / "first.mp3").string()).seconds, 1.0);

    // A changed book is imported afresh; an audiobook container on request, its subtitles beside it.
    writeFile(root / "books/first.txt", "A new first line.\nAnd a second one.\n");
    // No --format is given here and the summary expects first.m4b. With --subtitles vtt a
    // first.vtt must appear that starts with WEBVTT and has one "-->" per cue, two for the two
    // segments of the new text.
    const CommandRun changed = audiobook({book("first.txt")}, {"--subtitles", "vtt"});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_NE(changed.out.find("first.m4b (2 segments converted, 0 kept)"), std::string::npos) << changed.out;
    const ProbedAudio m4b = probeAudio((out / "first.m4b").string());
    EXPECT_NE(m4b.format.find("mp4"), std::string::npos) << m4b.format;
    EXPECT_GT(m4b.seconds, 0.5);
    const std::string cues = readFileBytes((out / "first.vtt").string());
    EXPECT_EQ(cues.rfind("WEBVTT", 0), 0u) << cues;
    size_t cueCount = 0;
    // Each search starts 3 characters past the last match, the length of "-->", so no arrow is
    // counted twice.
    for (size_t at = cues.find("-->"); at != std::string::npos; at = cues.find("-->", at + 3)) {
        ++cueCount;
    }
    EXPECT_EQ(cueCount, 2u) << cues;
    EXPECT_FALSE(fs::exists(out / "first.m4b.exporting"));

    // Another speed makes every segment stale: the book is imported and converted afresh.
    const CommandRun faster = audiobook({book("first.txt")}, {"--speed", "1.5"});
    // The same two-line book at speed 1.5 must give shorter audio than the m4b made at the default
    // speed above.
    ASSERT_EQ(faster.exitCode, 0) << faster.err;
    EXPECT_NE(faster.out.find("first.m4b (2 segments converted, 0 kept)"), std::string::npos) << faster.out;
    EXPECT_LT(probeAudio((out / "first.m4b").string()).seconds, m4b.seconds);
}

TEST_F(AudiobookTest, AFailedBookIsReportedAndTheOthersStillFinish) {
    // The length 12 is passed explicitly because the literal holds NUL bytes, and a plain const
    // char* would stop at the first one.
    writeFile(root / "books/broken.txt", std::string("\x00\x01\x02 binary\x00\x00", 12));
    const CommandRun run = audiobook({book("broken.txt"), book("first.txt")}, {"--format", "mp3"});
    // One failed book makes the exit code 1, yet first.txt after it is still converted and
    // counted.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.out.find("FAILED  " + book("broken.txt").toStdString() +
                           ": Import failed: “broken.txt” is not a text file."),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("1 of 2 books done, 1 failed."), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(out / "first.mp3"));
    EXPECT_FALSE(fs::exists(out / "broken.mp3"));
    // Each project folder left must belong to first.txt, so the failed import keeps no folder at
    // all.
    for (const auto& entry : fs::directory_iterator(out / "parlona-projects")) {
        EXPECT_EQ(entry.path().filename().string().rfind("first-", 0), 0u)
            << "nothing kept of the failed import";
    }
}

TEST_F(AudiobookTest, BadRequestsAreRefusedBeforeAnyWork) {
    fs::create_directories(root / "other");
    writeFile(root / "other/first.txt", "Same name, other folder.");
    // Each case lists its arguments without --out and a substring its stderr must hold. The last
    // case passes two books with the same file name from different folders.
    const struct {
        QStringList args;
        std::string message;
    } refusals[] = {
        {{"--audiobook", book("first.txt"), "--voice", "nope:2", "--voices-dir",
          QString::fromStdString(voices)},
         "Voice nope:2 is not installed in " + voices},
        {{"--audiobook", book("first.txt"), "--voice", "v", "--subtitles", "ass"},
         "Unknown subtitles ass: use srt or vtt."},
        {{"--audiobook", book("first.txt"), "--voice", "v", "--format", "ogg"},
         "Unknown format ogg: use m4b or mp3."},
        {{"--audiobook", book("first.txt"), "--voice", "v", "--speed", "3"}, "Invalid speed 3"},
        {{"--audiobook", "--voice", "v"}, "--audiobook needs at least one book, --voice and --out."},
        {{"--audiobook", book("first.txt"), QString::fromStdString((root / "other/first.txt").string()),
          "--voice", "v", "--voices-dir", QString::fromStdString(voices)},
         "Two books are named"},
    };
    // --out is added to every case so that the final check covers all of them: none of these
    // refusals may create the output folder.
    for (const auto& r : refusals) {
        const CommandRun run =
            runCommand(r.args + QStringList{"--out", QString::fromStdString(out.string())});
        EXPECT_EQ(run.exitCode, 1) << r.message;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(out)) << "a refused request writes nothing";
}

} // namespace
