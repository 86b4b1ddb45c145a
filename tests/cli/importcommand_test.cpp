/*
 * Runs the program's import command as a child process on documents placed in a temporary home,
 * then inspects the projects it creates. SetUp installs two generated voices, one English and one
 * German, and makes the Documents folder; put writes a file there and returns its path. run
 * prefixes --import, waits up to 120 s, and splits stdout into non-empty lines, one new project
 * path per line. segments and voiceOf reopen such a project to read its segments and its voice
 * uid. One test covers mixed successes and failures plus the --voice, --lines and --speed options;
 * the other kills imports at random moments and checks the project list.
 */
#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "project/ttsproject.h"
#include "tests/import/docfixtures.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "tests/support/testvoices.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// out keeps each non-empty stdout line, which the tests treat as one created project path per
// line; err keeps stderr whole for substring checks.
struct Result {
    int exitCode = -1;
    QStringList out;
    QString err;
};

class ImportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        installVoice("cli-en", "en_US");
        installVoice("cli-de", "de_DE");
        ASSERT_TRUE(QDir().mkpath(docs()));
    }

    // ASSERT_TRUE in a helper ends only this function, so SetUp carries on after a failed voice;
    // gtest still records the failure.
    void installVoice(const std::string& uid, const std::string& lang) {
        TestVoiceSpec spec;
        spec.uid = uid;
        spec.lang = lang;
        std::string err;
        ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    }

    QString docs() const { return QString::fromStdString(home.path()) + QStringLiteral("/Documents"); }
    QString put(const QString& name, const QByteArray& bytes) const {
        const QString path = docs() + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFileBytes(q2str(path), bytes.toStdString()));
        return path;
    }

    static Result run(const QStringList& args) {
        QProcess process;
        process.start(QStringLiteral(PARLONA_EXECUTABLE), QStringList{QStringLiteral("--import")} + args);
        // The exit code and output are read even if the wait timed out; the EXPECT records the
        // timeout.
        EXPECT_TRUE(process.waitForFinished(120000));
        Result r;
        r.exitCode = process.exitCode();
        r.out =
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    static std::vector<ProjectSeg> segments(const std::string& path) {
        TTSProject project;
        EXPECT_TRUE(project.open(path)) << project.lastError();
        std::vector<ProjectSeg> segs;
        project.db.segs([&](const ProjectSeg& s) { segs.push_back(s); });
        return segs;
    }

    static std::string voiceOf(const std::string& path) {
        TTSProject project;
        EXPECT_TRUE(project.open(path));
        std::string uid;
        // The callback overwrites uid for each voice listed, so the last one listed is returned,
        // and an empty string if there is none.
        project.db.voices([&](const ProjectVoice& v) { uid = v.uid; }, 0);
        return uid;
    }

    TempHome home;
};

TEST_F(ImportCommandTest, PrintsEachNewProjectAndNamesEachFailure) {
    const std::vector<FixtureChapter> chapters = {
        {QStringLiteral("Eins"), {QStringLiteral("Erster Text.")}},
        {QStringLiteral("Zwei"), {QStringLiteral("Zweiter Text.")}}};
    const QString epub =
        put(QStringLiteral("buch.epub"), makeEpub(QStringLiteral("Buch"), QStringLiteral("Autorin"),
                                                  QStringLiteral("de-DE"), chapters, true, {}));
    const QString text = put(QStringLiteral("notes.txt"), "first line\nsecond line\n");
    const QString broken = put(QStringLiteral("broken.pdf"), "%PDF-1.4 nothing here");
    // The epub and the text import while the missing and broken files fail. The run therefore
    // exits with 1 yet prints two paths, and the test expects the epub's path first.
    const Result r = run({epub, QStringLiteral("missing.md"), text, broken});

    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.out.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("“missing.md” cannot be read"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("“broken.pdf” cannot be read"))) << r.err.toStdString();
    const std::vector<ProjectSeg> book = segments(q2str(r.out[0]));
    // Two chapters of one paragraph each give four segments, with chapter marks on the first and
    // on the third, whose title is the second chapter's.
    ASSERT_EQ(book.size(), 4u);
    EXPECT_TRUE(book[0].chapter);
    EXPECT_EQ(book[2].chapterTitle, "Zwei");
    EXPECT_EQ(voiceOf(q2str(r.out[0])), "cli-de"); // the book's language picks the voice
    EXPECT_EQ(segments(q2str(r.out[1])).size(), 2u);
    EXPECT_FALSE(voiceOf(q2str(r.out[1])).empty()); // a text without a language: an installed voice

    // --voice wins over the language; --lines keeps one segment per line of a wrapped text.
    QByteArray wrapped;
    // Each repetition is one paragraph of three physical lines followed by a blank line. Joined,
    // the six paragraphs give 6 segments; with --lines they give 6 × 3 = 18.
    for (int i = 0; i < 6; ++i) {
        wrapped += "This is a line of a hard-wrapped book that runs on to the next one\n"
                   "and again it runs on, until the paragraph ends with a short line.\nLike this.\n\n";
    }
    const QString book2 = put(QStringLiteral("wrapped.txt"), wrapped);
    Result joined = run({book2, QStringLiteral("--voice"), QStringLiteral("cli-en:0")});
    ASSERT_EQ(joined.exitCode, 0) << joined.err.toStdString();
    ASSERT_EQ(joined.out.size(), 1);
    EXPECT_EQ(segments(q2str(joined.out[0])).size(), 6u);
    EXPECT_EQ(voiceOf(q2str(joined.out[0])), "cli-en");
    Result lines = run({book2, QStringLiteral("--lines"), QStringLiteral("--speed"), QStringLiteral("1.5")});
    ASSERT_EQ(lines.exitCode, 0) << lines.err.toStdString();
    EXPECT_EQ(segments(q2str(lines.out[0])).size(), 18u);

    // An unknown voice, a speed that is not a number and an empty argument list each end with
    // status 1.
    EXPECT_EQ(run({book2, QStringLiteral("--voice"), QStringLiteral("nobody")}).exitCode, 1);
    EXPECT_EQ(run({book2, QStringLiteral("--speed"), QStringLiteral("fast")}).exitCode, 1);
    EXPECT_EQ(run({}).exitCode, 1);
}

// A killed import must never leave a listed project that is not complete; what it leaves in the staging
// area goes at the next start.
TEST_F(ImportCommandTest, AKilledImportLeavesNothingListed) {
    QByteArray text;
    int lines = 0;
    // The file grows to at least 6 MiB of numbered lines, and lines ends as their count, which is
    // the segment count a complete --lines import must have.
    while (text.size() < 6 * 1024 * 1024) {
        text += "Line " + QByteArray::number(lines++) + " of a long file that is imported and killed.\n";
    }
    const QString file = put(QStringLiteral("long.txt"), text);
    const QStringList args{QStringLiteral("--import"), file, QStringLiteral("--lines")};
    // A fixed seed makes the kill delays, 50 to 2549 ms, repeat from run to run, so a failure can
    // be reproduced.
    std::mt19937 rng(22);
    int completed = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        QProcess process;
        process.start(QStringLiteral(PARLONA_EXECUTABLE), args);
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(50 + rng() % 2500);
        process.kill();
        process.waitForFinished();
        std::vector<TTSProjectInfo> listed;
        ttsprojects(listed);
        // Any project listed after a kill must hold every line; a half-written one would show
        // fewer segments.
        for (const TTSProjectInfo& project : listed) {
            EXPECT_EQ(segments(project.path).size(), static_cast<size_t>(lines)) << project.path;
        }
        // completed is overwritten on each attempt, so it ends as the number listed after the last
        // kill, the base for the final count check.
        completed = static_cast<int>(listed.size());
    }
    // The next start clears what the killed ones left.
    const Result r = run({put(QStringLiteral("small.txt"), "small")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const fs::path staging = fs::path(projectsDir()) / ".importing";
    std::error_code ec;
    EXPECT_FALSE(fs::exists(staging, ec)) << "left in the staging area";
    std::vector<TTSProjectInfo> listed;
    ttsprojects(listed);
    EXPECT_EQ(static_cast<int>(listed.size()), completed + 1);
}

} // namespace
