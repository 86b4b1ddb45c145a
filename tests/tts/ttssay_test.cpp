/*
 * Runs the program as a separate process with --say and checks the WAV it leaves. Covered are
 * sentence splitting, speaker selection, speed, the lexicon and inline markup, and built-in
 * espeak-ng voices. Bad arguments must give their messages and exit code 1. Each test generates
 * its voices under its own TempHome, so runs share neither installed voices nor output.
 */
#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tests/tts/wavtestutil.h"
#include "tests/tts/workerprocess.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TTSSay, SpeaksTextThroughWorkersIntoOneFile) {
    TempHome home;
    TestVoiceSpec spec;
    spec.uid = "v";
    spec.sampleRate = 16000;
    spec.speakers = 2;
    std::string err;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    const QString out = QString::fromStdString(home.path() + "/said.wav");
    const QString first = QString::fromStdString(home.path() + "/first.wav");

    // v:1 selects speaker 1 of voice v, and the run's output reports how many sentences it split
    // the text into.
    const WorkerRun both =
        runParlona({"--say", "Hello there. How are you today?", "--voice", "v:1", "--out", out});
    ASSERT_EQ(both.exitCode, 0) << both.err.constData();
    EXPECT_TRUE(both.out.contains("2 sentences")) << both.out.constData();
    const WorkerRun one =
        runParlona({"--say", "Hello there. ", "--voice", "v:1", "--speed", "1", "--out", first});
    ASSERT_EQ(one.exitCode, 0) << one.err.constData();

    const WavFile whole = readWav(out.toStdString());
    const WavFile part = readWav(first.toStdString());
    EXPECT_TRUE(whole.isSystemFormatAndComplete());
    EXPECT_TRUE(part.isSystemFormatAndComplete());
    // The second sentence adds more than half a second, so the whole file cannot be just its first
    // sentence.
    EXPECT_GT(whole.seconds(), part.seconds() + 0.5);
    // Only the result is left behind.
    EXPECT_EQ(
        QDir(QString::fromStdString(home.path())).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
        (QStringList{"first.wav", "said.wav", "tmp"}));

    // Each bad input must exit with code 1 and put its reason on standard error. The cases are an
    // unknown voice or speaker, a speed out of range or not a number, a speaker that is not a
    // number, a missing option, empty text, and an output folder that does not exist.
    const struct {
        QStringList args;
        std::string message;
    } failures[] = {
        {{"--say", "Hi.", "--voice", "nope:3", "--out", out}, "Voice nope:3 is not installed."},
        {{"--say", "Hi.", "--voice", "v", "--speed", "9", "--out", out}, "Invalid speed 9"},
        {{"--say", "Hi.", "--voice", "v", "--speed", "nan", "--out", out}, "Invalid speed nan"},
        {{"--say", "Hi.", "--voice", "v", "--speed", "-1000", "--out", out}, "Invalid speed -1000"},
        {{"--say", "Hi.", "--voice", "v:x", "--out", out}, "Invalid speaker number"},
        {{"--say", "Hi.", "--voice", "v"}, "--say, --voice and --out are required."},
        {{"--say", "", "--voice", "v", "--out", out}, "There is no text to speak."},
        {{"--say", "Hi.", "--voice", "v", "--out", QString::fromStdString(home.path() + "/no/such/x.wav")},
         "No such file or directory"},
    };
    for (const auto& f : failures) {
        const WorkerRun run = runParlona(f.args);
        EXPECT_EQ(run.exitCode, 1) << f.message;
        EXPECT_TRUE(run.err.contains(f.message.c_str())) << run.err.constData();
    }
    // A failed run leaves the earlier result alone.
    EXPECT_TRUE(readWav(out.toStdString()).isSystemFormatAndComplete());
}

// Text that ended espeak-ng 1.51 inside the worker ("stack smashing detected"): an abbreviation
// followed by a long run of Chinese characters without a space.
TEST(TTSSay, SpeaksTextThatOnceCrashedThePhonemizer) {
    TempHome home;
    TestVoiceSpec spec;
    spec.uid = "v";
    std::string err;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    // The abbreviation and 98 copies of the same character follow each other with no space between
    // them.
    std::string text = "Meeting at 9 a.m";
    for (int i = 0; i < 98; ++i) {
        text += "\u4E2D";
    }
    const QString out = QString::fromStdString(home.path() + "/crash.wav");
    const WorkerRun run = runParlona({"--say", QString::fromStdString(text), "--voice", "v", "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const WavFile wav = readWav(out.toStdString());
    EXPECT_TRUE(wav.isSystemFormatAndComplete());
    // Over a second of audio shows the text was spoken, not dropped.
    EXPECT_GT(wav.seconds(), 1.0);
}

// With a voice that returns its input ids, the file shows what the lexicon and the markup made of
// the text: the entry's phonemes, the pause as silence, then the phonemes written in the text.
TEST(TTSSay, AppliesTheLexiconAndTheMarkup) {
    TempHome home;
    TestVoiceSpec spec;
    spec.uid = "echo";
    spec.echoIds = true;
    std::string err;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    const QString lexicon = QString::fromStdString(home.path() + "/names.tsv");
    QFile file(lexicon);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // NASA maps to phoneme m plus one the voice lacks, so the run must warn about it and speak
    // only m.
    file.write("# names\nNASA\t[[ m\xE2\x98\x83 ]]\n");
    file.close();
    const QString out = QString::fromStdString(home.path() + "/said.wav");

    const WorkerRun run = runParlona(
        {"--say", "nasa {{100ms}} [[ b ]]", "--voice", "echo", "--lexicon", lexicon, "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Warning: the voice has no phonemes \xE2\x98\x83")) << run.err.constData();
    const WavFile wav = readWav(out.toStdString());
    ASSERT_TRUE(wav.isSystemFormatAndComplete());
    // Each model call starts with a full-scale sample, then id / 256 per id: ^ _ m _ $, silence, ^ _ b _ $.
    std::vector<int> ids;
    size_t silence = 0;
    for (int16_t s : wav.samples) {
        // Zeros right after an end id (2) are the pause; zeros anywhere else are pad ids inside a
        // call.
        if (s == 0 && !ids.empty() && ids.back() == 2) {
            ++silence;
        } else {
            // A sample is decoded back to an id as s × 256 / 32767, rounded, and a full-scale
            // sample marks the start of a call.
            ids.push_back(s == 32767 ? -1 : static_cast<int>(std::lround(s * 256.0 / 32767.0)));
        }
    }
    EXPECT_EQ(ids, (std::vector<int>{-1, 1, 0, 25, 0, 2, -1, 1, 0, 15, 0, 2}));
    // 100 ms at 22050 Hz is 2205 samples.
    EXPECT_EQ(silence, 2205u);

    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("NASA [[ m ]]\n");
    file.close();
    const WorkerRun bad = runParlona({"--say", "Hi.", "--voice", "echo", "--lexicon", lexicon, "--out", out});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains("Line 1: no tab")) << bad.err.constData();
}

// Built-in voices speak with no voice installed at all: espeak-ng's own synthesis, in the system
// format, any language espeak-ng has, faster at a higher speed.
TEST(TTSSay, BuiltInVoicesSpeakWithNothingInstalled) {
    TempHome home;
    struct Case {
        const char* voice;
        const char* text;
        const char* speed;
    };
    // The same English text at speeds 1 and 2 lets the durations be compared; German checks a
    // second espeak-ng language.
    const Case cases[] = {
        {"espeak-en-us", "Hello there. This is a basic voice that works offline.", "1"},
        {"espeak-en-us", "Hello there. This is a basic voice that works offline.", "2"},
        {"espeak-de", "Guten Tag. Diese Stimme braucht keinen Download.", "1"},
    };
    std::vector<WavFile> made;
    for (const Case& c : cases) {
        const QString out = QString::fromStdString(home.path() + "/" + c.voice + "-" + c.speed + ".wav");
        const WorkerRun run =
            runParlona({"--say", c.text, "--voice", c.voice, "--speed", c.speed, "--out", out});
        ASSERT_EQ(run.exitCode, 0) << c.voice << ": " << run.err.constData();
        made.push_back(readWav(out.toStdString()));
        const WavFile& wav = made.back();
        EXPECT_TRUE(wav.isSystemFormatAndComplete()) << c.voice;
        EXPECT_GT(wav.seconds(), 1.0) << c.voice;
        int peak = 0;
        for (int16_t sample : wav.samples) {
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        // A peak above 3000 rules out a silent file of the right length.
        EXPECT_GT(peak, 3000) << c.voice << ": speech, not silence";
    }
    EXPECT_LT(made[1].seconds(), made[0].seconds() * 0.7) << "speed 2 speaks faster";

    const QString out = QString::fromStdString(home.path() + "/x.wav");
    // An unknown espeak-ng language and a speaker number on a built-in voice are both reported as
    // not installed.
    for (const char* voice : {"espeak-xx-nowhere", "espeak-en-us:1"}) {
        const WorkerRun run = runParlona({"--say", "Hi.", "--voice", voice, "--out", out});
        EXPECT_EQ(run.exitCode, 1) << voice;
        EXPECT_TRUE(run.err.contains("is not installed")) << run.err.constData();
    }
}

} // namespace
