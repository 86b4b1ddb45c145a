// Reading a sound file into a stream piece: the converter's own WAV files are read as they are, any
// other layout goes through the decoder, and both give the same samples from the same frame on.
#include "audio/audiostreampiece.h"

#include "tests/support/testaudio.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

class AudioStreamPieceTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(AudioStreamPieceTest, EveryLayoutGivesTheSamplesFromTheFrameAsked) {
    std::vector<int16_t> mono = testToneSamples(3000, kRate, 440, 0.5);
    mono[0] = -32768;
    mono[1] = 32767;
    std::vector<int16_t> stereo;
    for (const int16_t sample : mono) {
        stereo.push_back(sample);
        stereo.push_back(sample);
    }
    ASSERT_TRUE(writeTestWav(path("plain.wav"), mono, kRate, 1));
    ASSERT_TRUE(writeTestWav(path("stereo.wav"), stereo, kRate, 2));
    ASSERT_TRUE(convertWithFfmpeg(path("plain.wav"), path("tone.flac"), {}));
    for (const char* file : {"plain.wav", "stereo.wav", "tone.flac"}) {
        for (const int64_t skip : {int64_t{0}, int64_t{1}, int64_t{2999}, int64_t{3000}, int64_t{50000}}) {
            std::vector<float> samples;
            QString error;
            ASSERT_TRUE(readStreamPiece(QString::fromStdString(path(file)), kRate, skip, samples, error))
                << file << ": " << error.toStdString();
            const size_t first = static_cast<size_t>(std::min<int64_t>(skip, 3000));
            ASSERT_EQ(samples.size(), mono.size() - first) << file << " from " << skip;
            for (size_t i = 0; i < samples.size(); ++i) {
                ASSERT_EQ(samples[i], static_cast<float>(mono[first + i]) / 32768.0f) << file << " at " << i;
            }
        }
    }
}

TEST_F(AudioStreamPieceTest, WhatCannotPlayIsRefusedWithThePlayersReason) {
    ASSERT_TRUE(writeTestWav(path("slow.wav"), testToneSamples(100, 16000, 440, 0.5), 16000, 1));
    QFile notAudio(QString::fromStdString(path("text.wav")));
    ASSERT_TRUE(notAudio.open(QIODevice::WriteOnly));
    notAudio.write("RIFF and then no audio at all, just some words to fill the header.");
    notAudio.close();
    for (const char* file : {"slow.wav", "text.wav", "missing.wav"}) {
        std::vector<float> samples;
        QString error;
        EXPECT_FALSE(readStreamPiece(QString::fromStdString(path(file)), kRate, 0, samples, error)) << file;
        EXPECT_TRUE(error.startsWith("Can not open WAV File!")) << file << ": " << error.toStdString();
        EXPECT_TRUE(samples.empty()) << file;
    }
}
