// The whole road of the editor, from the real window: the application (with its walking hook, see
// editorroad_app.cpp) runs in a temporary home with a generated voice and SDL's silent driver, creates
// a project from the home page, types two paragraphs, previews, plays all, seeks, stops and exports MP3
// with an HTML transcript. Then the files are checked: the MP3 is as long as the segments together, the
// transcript holds both paragraphs and no sentence files are left behind.

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "project/projectpauses.h"
#include "project/ttsproject.h"
#include "tests/support/catalogueserver.h"
#include "tests/support/temphome.h"
#include "tests/support/testaudio.h"
#include "tests/support/testfiles.h"
#include "tests/support/testvoices.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* const kFirst = "First paragraph. It has two sentences.";
const char* const kSecond = "Second paragraph follows here.";

// Seconds of a canonical 22050 Hz mono 16-bit WAV file.
double wavSeconds(const std::string& path) {
    const std::string bytes = readFileBytes(path);
    return bytes.size() < 44 ? 0 : static_cast<double>(bytes.size() - 44) / (22050 * 2);
}

} // namespace

TEST(EditorRoad, FromTheHomePageToTheExportedFiles) {
    TempHome home;
    std::string err;
    TestVoiceSpec voice;
    voice.uid = "road-voice";
    voice.name = "Road";
    ASSERT_TRUE(makeTestVoice(voicesRoot(), voice, err)) << err;
    const QString exportDir = QString::fromStdString(home.path()) + QStringLiteral("/exported");
    ASSERT_TRUE(QDir().mkpath(exportDir));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    // The voice selector never reaches the network.
    env.insert(QStringLiteral("PARLONA_VOICES_INDEX_URL"), QString::fromStdString(deadCatalogueUrl()));
    env.insert(QStringLiteral("PARLONA_E2E_EXPORT_DIR"), exportDir);
    env.insert(QStringLiteral("PARLONA_E2E_TEXT"),
               QString::fromUtf8(kFirst) + QLatin1Char('\n') + QString::fromUtf8(kSecond));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(PARLONA_E2E_APP), QStringList());
    ASSERT_TRUE(app.waitForStarted(10000));
    ASSERT_TRUE(app.waitForFinished(170000)) << "the road took too long";
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    std::fputs(out.toUtf8().constData(), stdout);
    ASSERT_EQ(app.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(app.exitCode(), 0) << out.toStdString();
    for (const char* step : {"home", "project", "split", "previewed", "played", "exported", "done"}) {
        EXPECT_TRUE(out.contains(QStringLiteral("STEP ") + QLatin1String(step))) << step;
    }
    EXPECT_TRUE(out.contains(QStringLiteral("MSGBOX Export completed!")));

    // The one project made, with its two segments converted.
    const QStringList projects = QDir(str2q(projectsDir())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(projects.size(), 1);
    TTSProject project;
    ASSERT_TRUE(project.open(q2str(QDir(str2q(projectsDir())).filePath(projects.first()))));
    std::vector<ProjectSeg> segs;
    ASSERT_TRUE(project.db.segs([&segs](const ProjectSeg& s) { segs.push_back(s); }));
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].text, kFirst);
    EXPECT_EQ(segs[1].text, kSecond);
    double total = 0;
    for (const ProjectSeg& s : segs) {
        EXPECT_GT(s.seconds, 0.2);
        EXPECT_NEAR(s.seconds, wavSeconds(project.segWav(s.id).string()), 0.001);
        total += s.seconds;
    }
    // The combined file has the project's pauses between sentences and between segments.
    const ProjectPauses pauses = projectPauses(project.db);
    for (size_t i = 0; i < segs.size(); ++i) {
        total += (segs[i].sentences - 1) * pauses.sentenceMs / 1000.0;
        total += i + 1 < segs.size() ? pauses.segmentMs / 1000.0 : 0;
    }
    for (const auto& entry : fs::directory_iterator(project.audioDir())) {
        EXPECT_EQ(entry.path().filename().string().find("-sentences"), std::string::npos)
            << "left behind: " << entry.path();
    }

    // The exported files, and the folder handed to the desktop.
    const QString target = exportDir + QStringLiteral("/parlona_text2speech_export_") +
                           QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_TRUE(out.contains(QStringLiteral("OPEN ") + QUrl::fromLocalFile(target).toString()));
    EXPECT_EQ(QDir(target).entryList(QDir::Files),
              (QStringList{QStringLiteral("audio.mp3"), QStringLiteral("text.html")}));
    const std::string decoded = home.path() + "/decoded.wav";
    ASSERT_TRUE(convertWithFfmpeg(q2str(target + QStringLiteral("/audio.mp3")), decoded,
                                  {"-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le"}));
    // MP3 frames pad the end by less than one frame (1152 samples).
    EXPECT_NEAR(wavSeconds(decoded), total, 0.06);
    const std::string html = readFileBytes(q2str(target + QStringLiteral("/text.html")));
    EXPECT_NE(html.find(kFirst), std::string::npos);
    EXPECT_NE(html.find(kSecond), std::string::npos);
}
