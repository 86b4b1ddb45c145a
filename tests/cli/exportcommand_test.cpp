/*
 * Runs the program's export command as a child process against a freshly built two-chapter
 * project, then checks what it writes and what it reports. The fixture's SetUp creates a generated
 * voice and a project with four segments, marks the first and third as chapter starts, and stores
 * a book title and author. It also counts the sentences the text splits into. runParlona launches
 * the executable and collects its exit code and both output streams. chapterTitles reads a media
 * file's chapter titles through libavformat, and vttCues counts cue timing lines in a subtitle
 * file. One test exports twice to show that conversion is recorded; the other checks that each
 * refused request ends with status one.
 */
#include "common/qt_osdirs.h"
#include "project/ttsproject.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tts/ttssentences.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// exitCode stays -1 unless the process started, finished in time and exited normally, so a crash
// or a timeout fails any check for 0 or 1.
struct CommandRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CommandRun runParlona(const QStringList& args) {
    CommandRun run;
    QProcess process;
    process.start(QStringLiteral(PARLONA_EXECUTABLE), args);
    // The process gets 10 s to start and 240 s to finish. Both streams are read even when the run
    // failed, so err still holds partial messages for the assertion output.
    if (process.waitForStarted(10000) && process.waitForFinished(240000) &&
        process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Returns an empty list when the file cannot be opened. A chapter without a title entry adds an
// empty string, so each position still matches its chapter index.
std::vector<std::string> chapterTitles(const std::string& path) {
    std::vector<std::string> titles;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return titles;
    }
    for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
        const AVDictionaryEntry* t = av_dict_get(fmt->chapters[i]->metadata, "title", nullptr, 0);
        titles.push_back(t ? t->value : "");
    }
    avformat_close_input(&fmt);
    return titles;
}

size_t vttCues(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    size_t cues = 0;
    while (std::getline(in, line)) {
        // A WebVTT cue timing line holds " --> " between start and end, so a line such as
        // "00:00.000 --> 00:01.200" counts as one cue.
        cues += line.find(" --> ") != std::string::npos;
    }
    return cues;
}

// A book of two chapters spoken by a generated voice, exported from the command line as it stands:
// nothing converted yet.
class ExportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestVoiceSpec spec;
        spec.uid = "v";
        std::string err;
        ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
        ProjectVoice voice;
        voice.uid = "v";
        voice.name = "Test";
        voice.srate = 1.0f;
        projectDir_ = home_.path() + "/book";
        TTSProject project;
        ASSERT_TRUE(project.create(projectDir_, "My Project", voice, 1.0f)) << project.lastError();
        std::vector<ProjectSeg> segs;
        for (const char* text : {"Chapter one", "It was a bright day. The sun was out.", "Chapter two",
                                 "Night fell. Stars came. All slept."}) {
            ProjectSeg seg;
            seg.text = text;
            segs.push_back(seg);
            // The expected cue count comes from the same sentence splitter the program uses rather
            // than a fixed number, so the subtitle check expects one cue per sentence.
            sentences_ += tts_sentences(text).size();
        }
        // The ids passed to setChapter below are read back from segs after this call, so the
        // insert must come before the chapter marks.
        ASSERT_TRUE(project.db.insertSegsAfter(0, segs, 0, -1)) << project.db.lastError();
        // The first and third segments start chapters; their titles become the m4b chapter titles
        // and, in the second export, the per-chapter file names.
        ASSERT_TRUE(project.db.setChapter(segs[0].id, true, "Chapter one"));
        ASSERT_TRUE(project.db.setChapter(segs[2].id, true, "Chapter two"));
        ASSERT_TRUE(project.db.setInfo("book.title", "The Book"));
        ASSERT_TRUE(project.db.setInfo("book.author", "A. Writer"));
        out_ = home_.path() + "/out";
    }

    TempHome home_;
    std::string projectDir_;
    std::string out_;
    size_t sentences_ = 0;
};

TEST_F(ExportCommandTest, ConvertsWhatIsStaleAndWritesTheAudiobook) {
    const CommandRun run = runParlona({"--export", QString::fromStdString(projectDir_), "--format", "m4b",
                                       "--subtitles", "vtt", "--transcript", "readalong", "--loudness",
                                       "audiobook", "--out", QString::fromStdString(out_)});
    // Progress lines are written to stderr, so the checks below search err for the final
    // percentages of both phases.
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Converting: 100%")) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Exporting: 100%")) << run.err.constData();
    // The whole file list is compared, so any extra file written to the output directory also
    // fails the test.
    EXPECT_EQ(QDir(QString::fromStdString(out_)).entryList(QDir::Files),
              (QStringList{"audio.m4b", "audio.vtt", "readalong.html"}));
    EXPECT_EQ(chapterTitles(out_ + "/audio.m4b"), (std::vector<std::string>{"Chapter one", "Chapter two"}));
    EXPECT_EQ(vttCues(out_ + "/audio.vtt"), sentences_);

    // The conversion was recorded: a second export converts nothing and writes one file per chapter.
    TTSProject project;
    ASSERT_TRUE(project.open(projectDir_));
    // Every segment must have a positive converted value after the first run, showing the
    // conversion was stored in the project rather than only used for this export.
    project.db.segs([](const ProjectSeg& s) { EXPECT_GT(s.converted, 0) << s.id; });
    const CommandRun again =
        runParlona({"--export", QString::fromStdString(projectDir_), "--format", "mp3", "--per-chapter",
                    "--transcript", "pdf", "--out", QString::fromStdString(out_ + "/chapters")});
    ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    // The second export must report no conversion phase, because nothing is stale any more.
    EXPECT_FALSE(again.err.contains("Converting: 0%")) << again.err.constData();
    // Per-chapter files are named with a two-digit index and the chapter title; the pdf transcript
    // is written as text.pdf.
    EXPECT_EQ(QDir(QString::fromStdString(out_ + "/chapters")).entryList(QDir::Files),
              (QStringList{"01 Chapter one.mp3", "02 Chapter two.mp3", "text.pdf"}));
}

TEST_F(ExportCommandTest, RefusesWhatItCannotDoWithStatusOne) {
    const QString project = QString::fromStdString(projectDir_);
    const QString out = QString::fromStdString(out_);
    // Each case pairs an argument list with a fragment of its expected error message. The second
    // case omits --out, and the last names a project directory that does not exist.
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--export", project, "--format", "ogg", "--out", out}, "Invalid value for --format: ogg."},
        {{"--export", project, "--format", "wav"}, "--export, --format and --out are required."},
        {{"--export", project, "--format", "m4b", "--per-segment", "--out", out}, "--per-segment writes"},
        {{"--export", project, "--format", "wav", "--loudness", "loud", "--out", out},
         "Invalid value for --loudness"},
        {{"--export", QString::fromStdString(home_.path() + "/none"), "--format", "wav", "--out", out},
         "Cannot open the project"},
    };
    for (const auto& c : cases) {
        const CommandRun run = runParlona(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.message;
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.constData();
    }
    // A voice that is not installed stops it before anything is written.
    fs::remove_all(fs::path(voicesRoot()) / "v");
    const CommandRun run = runParlona({"--export", project, "--format", "wav", "--out", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("is not installed")) << run.err.constData();
    EXPECT_FALSE(fs::exists(out_ + "/audio.wav"));
}

} // namespace
