/*
 * Makes sine-tone samples, writes them as 16-bit PCM WAV files, and converts such files into other
 * formats with the ffmpeg program for tests.
 */
#include "tests/support/testaudio.h"

#include "tests/support/testfiles.h"
#include "tts/engine/piperhelper.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cmath>

std::vector<int16_t> testTone(double seconds, int sampleRate, double frequency, double amplitude) {
    // The length is truncated to whole samples: 0.5 s at 22050 Hz gives 11025 samples.
    return testToneSamples(static_cast<size_t>(seconds * sampleRate), sampleRate, frequency, amplitude);
}

std::vector<int16_t> testToneSamples(size_t count, int sampleRate, double frequency, double amplitude) {
    const double twoPi = 6.28318530717958647692;
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(twoPi * frequency * i / sampleRate)));
    }
    return out;
}

bool writeTestWav(const std::string& path, const std::vector<int16_t>& samples, int sampleRate,
                  int channels) {
    std::string bytes = pp_wavheader(sampleRate, 2, channels,
                                     static_cast<uint32_t>(samples.size() / static_cast<size_t>(channels)));
    bytes.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2); // little-endian host
    return writeFileBytes(path, bytes);
}

bool convertWithFfmpeg(const std::string& input, const std::string& output,
                       const std::vector<std::string>& args) {
    QStringList argv{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"),       QStringLiteral("-i"),        QString::fromStdString(input)};
    for (const std::string& a : args) {
        argv << QString::fromStdString(a);
    }
    argv << QString::fromStdString(output);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), argv);
    // Fails on a 60-second timeout, a crash or a non-zero exit code.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return false;
    }
    // An empty or missing output counts as failure even when ffmpeg exited with 0.
    return QFile(QString::fromStdString(output)).size() > 0;
}
