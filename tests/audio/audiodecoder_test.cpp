/*
 * Tests decodeAudioFile by opening files through AudioPlayerFile and checking the AudioSound it
 * fills: sample rate, channel count, float samples scaled from 16-bit values, length and loudness.
 * Fixtures are WAV files written into a per-test temporary directory, some converted with ffmpeg
 * into other formats under misleading names. Failure cases cover bad content, a read error partway
 * through and a preset cancel flag, and each must return false, give a message and leave no
 * samples.
 */
#include "audio/audiodecoder.h"
#include "audio/audioplayerfile.h"
#include "audio/audiosound.h"

#include "tests/support/testaudio.h"
#include "tests/support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Each test gets its own temporary directory, and a name reused inside one test overwrites the
// earlier file.
class AudioDecoderTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    // An open failure gets its own message, so a test can tell it apart from a decoding error.
    bool decode(const std::string& file, AudioSound& sound, std::string& error) {
        AudioPlayerFile f;
        f.setFileName(QString::fromStdString(file));
        if (!f.open()) {
            error = "open failed";
            return false;
        }
        return decodeAudioFile(f, sound, error);
    }

    // Root mean square over every stored value, whatever the channel count. For example, {0.5,
    // -0.5} gives sqrt((0.25 + 0.25) / 2) = 0.5, and an empty sound gives 0 instead of dividing by
    // zero.
    static double rms(const AudioSound& s) {
        double sum = 0;
        for (float v : s.samples) {
            sum += static_cast<double>(v) * v;
        }
        return s.samples.empty() ? 0.0 : std::sqrt(sum / s.samples.size());
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(AudioDecoderTest, PcmWavSamplesArriveUnchanged) {
    // Mono covers zero, ±1, half scale and both extremes; stereo is interleaved left/right pairs,
    // so 6 values make 3 frames.
    const std::vector<int16_t> mono = {0, 1, -1, 16384, -16384, 32767, -32768};
    const std::vector<int16_t> stereo = {100, -100, 200, -200, 32767, -32768};
    struct Case {
        const std::vector<int16_t>* samples;
        int rate;
        int channels;
    };
    for (const Case& c : {Case{&mono, 22050, 1}, Case{&stereo, 48000, 2}}) {
        const std::string file = path("pcm.wav");
        ASSERT_TRUE(writeTestWav(file, *c.samples, c.rate, c.channels));
        AudioSound sound;
        std::string error;
        ASSERT_TRUE(decode(file, sound, error)) << error;
        EXPECT_EQ(sound.sampleRate, c.rate);
        EXPECT_EQ(sound.channels, c.channels);
        // The samples hold every channel's value, so the count equals the number of 16-bit values
        // written, not the number of frames.
        ASSERT_EQ(sound.samples.size(), c.samples->size());
        for (size_t i = 0; i < sound.samples.size(); ++i) {
            // The expected scale is a division by 32768: 16384 gives 0.5, -32768 gives -1.0 and
            // 32767 gives about 0.99997.
            EXPECT_FLOAT_EQ(sound.samples[i], (*c.samples)[i] / 32768.0f) << "sample " << i;
        }
    }
}

// Formats are recognised by content: every fixture carries a misleading extension.
TEST_F(AudioDecoderTest, CompressedFormatsAreRecognisedByContent) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int channels;
    };
    // The 5.1 case expects 2 channels, so six-channel input must come out as stereo; every case
    // expects the source rate of 44100 Hz.
    const Case cases[] = {
        {"mp3", {"-f", "mp3", "-c:a", "libmp3lame", "-b:a", "128k"}, 1},
        {"ogg", {"-f", "ogg", "-c:a", "libvorbis"}, 1},
        {"flac", {"-f", "flac"}, 1},
        {"stereo mp3", {"-f", "mp3", "-c:a", "libmp3lame", "-ac", "2"}, 2},
        {"5.1 wav", {"-f", "wav", "-ac", "6"}, 2},
    };
    // The source is decoded once as a loudness reference for the converted copies.
    const std::string source = path("tone.wav");
    ASSERT_TRUE(writeTestWav(source, testTone(1.0, 44100, 440.0, 0.5), 44100, 1));
    AudioSound reference;
    std::string error;
    ASSERT_TRUE(decode(source, reference, error)) << error;
    for (const Case& c : cases) {
        const std::string file = path("fixture.wav.txt");
        ASSERT_TRUE(convertWithFfmpeg(source, file, c.args)) << c.name;
        AudioSound sound;
        ASSERT_TRUE(decode(file, sound, error)) << c.name << ": " << error;
        EXPECT_EQ(sound.sampleRate, 44100) << c.name;
        EXPECT_EQ(sound.channels, c.channels) << c.name;
        // 0.06 s either way is up to 2646 frames at 44100 Hz.
        EXPECT_NEAR(sound.lengthSeconds(), 1.0, 0.06) << c.name;
        // Loudness within half to one and a half times the reference catches silence or a wrong
        // scale without requiring exact values from lossy codecs.
        EXPECT_GT(rms(sound), 0.5 * rms(reference)) << c.name;
        EXPECT_LT(rms(sound), 1.5 * rms(reference)) << c.name;
    }
}

TEST_F(AudioDecoderTest, ContentWithoutPlayableAudioIsRejected) {
    const std::string source = path("tone.wav");
    ASSERT_TRUE(writeTestWav(source, testTone(0.5, 22050, 440.0, 0.5), 22050, 1));
    const std::string aac = path("aac.m4a");
    ASSERT_TRUE(convertWithFfmpeg(source, aac, {"-c:a", "aac"}));
    const std::string headerOnly = path("empty.wav");
    ASSERT_TRUE(writeTestWav(headerOnly, {}, 22050, 1));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QFile aacFile(QString::fromStdString(aac));
    ASSERT_TRUE(aacFile.open(QIODevice::ReadOnly));
    QFile headerFile(QString::fromStdString(headerOnly));
    ASSERT_TRUE(headerFile.open(QIODevice::ReadOnly));
    // The bytes are fixed, not random, so a failure reproduces; each byte lies between 0 and 250.
    QByteArray noise(64 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    }
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"text", QByteArray("Hello, this is not a sound at all.\nSecond line.\n").repeated(50)},
        {"wav header without data", headerFile.readAll()},
        {"noise", noise},
        {"aac in mp4", aacFile.readAll()},
    };
    for (const Case& c : cases) {
        // Every case, including the AAC in MP4, is written under a .wav name, so rejection cannot
        // depend on the extension.
        const std::string file = path("bad.wav");
        ASSERT_TRUE(writeFileBytes(file, c.bytes.toStdString())) << c.name;
        AudioSound sound;
        std::string error;
        EXPECT_FALSE(decode(file, sound, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_TRUE(sound.samples.empty()) << c.name;
    }
}

TEST_F(AudioDecoderTest, TruncatedWavGivesTheFramesPresent) {
    const std::string file = path("cut.wav");
    ASSERT_TRUE(writeTestWav(file, testTone(1.0, 22050, 440.0, 0.5), 22050, 1));
    // One second of 16-bit mono at 22050 Hz is 44100 data bytes, so keeping 22050 of them leaves
    // 11025 frames, 0.5 s.
    ASSERT_TRUE(QFile::resize(QString::fromStdString(file), 44 + 22050)); // half of the data
    AudioSound sound;
    std::string error;
    ASSERT_TRUE(decode(file, sound, error)) << error;
    // The decoder returns the frames that are present instead of failing.
    EXPECT_NEAR(sound.lengthSeconds(), 0.5, 0.01);
}

// A file whose reads fail past a point, as on a damaged disk or a vanished network share.
class FailingFile : public AudioPlayerFile {
public:
    explicit FailingFile(int64_t failFrom) : failFrom_(failFrom) {}
    // Reads at or past failFrom_ return -1. A read that crosses the limit is shortened to end on
    // it, so it succeeds first and the next read fails. For example, at position 98000 a request
    // for 4096 bytes reads 2000.
    int64_t read(unsigned char* dst, int64_t bytes) override {
        if (pos() >= failFrom_) {
            return -1;
        }
        return AudioPlayerFile::read(dst, std::min(bytes, failFrom_ - pos()));
    }

private:
    int64_t failFrom_;
};

TEST_F(AudioDecoderTest, AReadErrorMidwayFailsInsteadOfEndingEarly) {
    const std::string file = path("tone.wav");
    // Longer than the decoder's read buffer, so the error comes after audio has been decoded.
    ASSERT_TRUE(writeTestWav(file, testTone(4.0, 22050, 440.0, 0.5), 22050, 1));
    // At 44100 bytes a second, the failure comes about 2.3 s into the 4 s tone.
    FailingFile f(100000);
    f.setFileName(QString::fromStdString(file));
    ASSERT_TRUE(f.open());
    AudioSound sound;
    std::string error;
    // This calls decodeAudioFile directly, because the fixture's decode helper would open a plain
    // AudioPlayerFile.
    EXPECT_FALSE(decodeAudioFile(f, sound, error));
    EXPECT_NE(error.find("Can not read file"), std::string::npos) << error;
    // No partial sound is kept after the failure.
    EXPECT_TRUE(sound.samples.empty());
}

TEST_F(AudioDecoderTest, CanceledDecodeFails) {
    const std::string file = path("tone.wav");
    ASSERT_TRUE(writeTestWav(file, testTone(1.0, 22050, 440.0, 0.5), 22050, 1));
    AudioPlayerFile f;
    f.setFileName(QString::fromStdString(file));
    ASSERT_TRUE(f.open());
    // The flag is already true when decoding starts; the result must be a failure with no samples,
    // not a shortened sound.
    std::atomic<bool> cancel{true};
    AudioSound sound;
    std::string error;
    EXPECT_FALSE(decodeAudioFile(f, sound, error, &cancel));
    EXPECT_TRUE(sound.samples.empty());
}
