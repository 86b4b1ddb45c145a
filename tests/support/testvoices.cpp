/*
 * Builds the command line for the voice generator script from every field of a TestVoiceSpec and
 * runs it with the system Python, waiting for it to finish. Success means a normal exit with code
 * 0; otherwise err carries a reason or the script's combined output.
 */
#include "tests/support/testvoices.h"

#include <QProcess>
#include <QStringList>

namespace {

QString num(int v) {
    return QString::number(v);
}

QStringList generatorArgs(const std::string& script, const std::string& voicesDir, const TestVoiceSpec& s) {
    // Every spec field is passed explicitly, so the script's own defaults never apply.
    QStringList args{QString::fromStdString(script),
                     QStringLiteral("--voices-dir"),
                     QString::fromStdString(voicesDir),
                     QStringLiteral("--uid"),
                     QString::fromStdString(s.uid),
                     QStringLiteral("--sample-rate"),
                     num(s.sampleRate),
                     QStringLiteral("--speakers"),
                     num(s.speakers),
                     QStringLiteral("--espeak-voice"),
                     QString::fromStdString(s.espeakVoice),
                     QStringLiteral("--phoneme-type"),
                     QString::fromStdString(s.phonemeType),
                     QStringLiteral("--lang"),
                     QString::fromStdString(s.lang),
                     QStringLiteral("--eng"),
                     QString::fromStdString(s.eng),
                     QStringLiteral("--native"),
                     QString::fromStdString(s.native),
                     QStringLiteral("--name"),
                     QString::fromStdString(s.name),
                     QStringLiteral("--user-name"),
                     QString::fromStdString(s.userName),
                     QStringLiteral("--sex"),
                     num(s.sex),
                     QStringLiteral("--quality"),
                     num(s.quality),
                     QStringLiteral("--amplitude"),
                     QString::number(s.amplitude, 'g', 9),
                     QStringLiteral("--output-rank"),
                     num(s.outputRank)};
    QStringList installed;
    for (int spk : s.installed) {
        installed << num(spk);
    }
    // Speaker ids are joined by commas, so {0, 2} gives "0,2"; an empty list still sends the
    // option, with an empty value.
    args << QStringLiteral("--installed") << installed.join(QLatin1Char(','));
    // The two switches are sent only when set.
    if (s.bench) {
        args << QStringLiteral("--bench");
    }
    if (s.echoIds) {
        args << QStringLiteral("--echo-ids");
    }
    return args;
}

} // namespace

bool makeTestVoiceWith(const std::string& script, const std::string& voicesDir, const TestVoiceSpec& spec,
                       std::string& err) {
    QProcess proc;
    // Merged channels put stderr into the same buffer, so a failure message carries both streams.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    // Debian's python3-onnx lives with the system interpreter, not with any python on PATH.
    proc.start(QStringLiteral("/usr/bin/python3"), generatorArgs(script, voicesDir, spec));
    if (!proc.waitForStarted(10000)) {
        err = "voicegen did not start: " + proc.errorString().toStdString();
        return false;
    }
    // Two minutes for generation; on timeout the process is killed and reaped before the failure
    // is reported.
    if (!proc.waitForFinished(120000)) {
        proc.kill();
        proc.waitForFinished(5000);
        err = "voicegen did not finish";
        return false;
    }
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        err = "voicegen failed: " + proc.readAll().toStdString();
        return false;
    }
    // err is cleared on success, so a message from an earlier call does not linger.
    err.clear();
    return true;
}
