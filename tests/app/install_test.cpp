// `cmake --install` lays out a copy that runs from its own folder: it finds its phoneme data and ONNX
// Runtime in Resources and speaks, and the desktop knows it by its entry and icon.

#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 when the process timed out, failed to start or crashed, so any check for 0
// fails in those cases as well.
struct Outcome {
    int exitCode = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    // Merging the channels puts standard error into output, so the messages printed with failed
    // assertions show both streams.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Outcome result;
    if (p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit) {
        result.exitCode = p.exitCode();
    }
    // Output is read even after a timeout, to show what the process had printed up to that point.
    result.output = QString::fromUtf8(p.readAll());
    return result;
}

} // namespace

TEST(InstallTest, AnInstalledCopyRunsAndIsKnownToTheDesktop) {
    TempHome home;
    const QString prefix = QString::fromStdString(home.path()) + "/opt/parlona";
    // The install goes into a prefix under the temporary home, so only the test's folder receives
    // files.
    const Outcome install = run(PARLONA_CMAKE, {"--install", PARLONA_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();

    const QString exe = prefix + "/bin/parlona";
    const Outcome version = run(exe, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.output.contains("3.1.2"));

    TestVoiceSpec spec;
    spec.uid = "v";
    std::string err;
    // A voice with uid v is made so that --voice v has something to load.
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    const QString wav = QString::fromStdString(home.path()) + "/said.wav";
    const Outcome say = run(exe, {"--say", "Hello from the installed copy.", "--voice", "v", "--out", wav});
    EXPECT_EQ(say.exitCode, 0) << say.output.toStdString();
    // A file larger than 44 bytes has audio after its header; a header-only file would mean
    // nothing was spoken.
    EXPECT_GT(QFileInfo(wav).size(), 44);

    const QString entry = prefix + "/share/applications/parlona.desktop";
    QFile desktop(entry);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(desktop.readAll());
    // Exec must name the installed executable itself, matched as a whole line.
    EXPECT_TRUE(text.contains("\nExec=" + exe + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nIcon=parlona\n"));
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing (scripts/setup installs it)";
    const Outcome valid = run(validator, {entry});
    EXPECT_EQ(valid.exitCode, 0) << valid.output.toStdString();

    // One icon is expected per hicolor size; a missing file loads as a null image, whose size
    // fails the check.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(QString("%1/share/icons/hicolor/%2x%2/apps/parlona.png").arg(prefix).arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    }
}
