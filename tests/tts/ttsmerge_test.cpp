/*
 * Tests tts_merge, which joins the sample data of several WAV files under one new header and
 * reports the total seconds. On failure it gives the system error and the path that caused it. The
 * fixture writes mono 22050 Hz test files of one repeated value into a temporary folder, so each
 * input's samples can be found again in the output.
 */
#include "tts/ttsconverter.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/testaudio.h"
#include "tests/support/testfiles.h"
#include "tests/tts/wavtestutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

class TTSMergeTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string wav(const std::string& name, size_t samples, int16_t value) {
        const std::string p = path(name);
        writeTestWav(p, std::vector<int16_t>(samples, value), 22050, 1);
        return p;
    }

    QTemporaryDir dir_;
};

TEST_F(TTSMergeTest, ConcatenatesDataWithACorrectHeader) {
    const std::string a = wav("a.wav", 1000, 1);
    const std::string b = wav("b.wav", 0, 0);
    const std::string c = wav("c.wav", 22050, 3);
    // Shorter than a header: contributes nothing.
    std::ofstream(path("short.wav"), std::ios::binary) << "RIFF";
    double seconds = -1;
    std::string error;
    // a contributes 1000 samples, b and the short file none, c 22050, then a again 1000: 24050 in
    // all.
    ASSERT_TRUE(tts_merge({a, b, path("short.wav"), c, a}, path("out.wav"), seconds, error)) << error;
    const WavFile out = readWav(path("out.wav"));
    EXPECT_TRUE(out.isSystemFormatAndComplete());
    ASSERT_EQ(out.samples.size(), 24050u);
    // Index 999 is the last of the first a, 1000 the first of c, 23049 the last of c, and 23050
    // the start of the repeated a.
    EXPECT_EQ(out.samples[999], 1);
    EXPECT_EQ(out.samples[1000], 3);
    EXPECT_EQ(out.samples[23049], 3);
    EXPECT_EQ(out.samples[23050], 1);
    // 24050 / 22050 is about 1.091 seconds.
    EXPECT_DOUBLE_EQ(seconds, 24050 / 22050.0);
}

TEST_F(TTSMergeTest, EmptyListGivesHeaderOnly) {
    double seconds = -1;
    std::string error;
    ASSERT_TRUE(tts_merge({}, path("out.wav"), seconds, error));
    const WavFile out = readWav(path("out.wav"));
    EXPECT_TRUE(out.isSystemFormatAndComplete());
    EXPECT_EQ(out.fileBytes, 44u);
    EXPECT_EQ(seconds, 0);
}

TEST_F(TTSMergeTest, FailuresNameTheFile) {
    const std::string a = wav("a.wav", 100, 1);
    const std::string missing = path("missing.wav");
    const std::string folder = path("folder");
    QDir(QString::fromStdString(path(""))).mkpath(QStringLiteral("folder"));
    const struct {
        std::vector<std::string> inputs;
        std::string output;
        std::string error;
    } cases[] = {
        {{a, missing}, path("out.wav"), std::string(std::strerror(ENOENT)) + "(" + missing + ")"},
        // A folder opens but cannot be read: the copy ends with an error instead of looping.
        {{a, folder}, path("out.wav"), std::string(std::strerror(EISDIR)) + "(" + folder + ")"},
        {{a},
         path("no/such/out.wav"),
         std::string(std::strerror(ENOENT)) + "(" + path("no/such/out.wav") + ")"},
    };
    for (const auto& c : cases) {
        double seconds = 0;
        std::string error;
        // Each case must fail and name the file at fault, whether input or output.
        EXPECT_FALSE(tts_merge(c.inputs, c.output, seconds, error));
        EXPECT_EQ(error, c.error);
    }
    // Nothing half-written is left where the caller would look for the audio.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("out.wav"))));
    // The .tmp file beside the output is checked as well, so neither a finished nor a partial file
    // remains.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("out.wav.tmp"))));
}

// A write that fails part-way (a full disk) keeps the previous output whole and reports the error.
TEST_F(TTSMergeTest, FullDiskKeepsThePreviousOutput) {
    // The earlier out.wav is also the merge target, so a failed merge must leave its bytes
    // unchanged.
    const std::string previous = wav("out.wav", 10, 7);
    const std::string before = readFileBytes(previous);
    const std::string big = wav("big.wav", 300000, 1);
    const std::string small = wav("small.wav", 100, 1);
    // A small piece stays in the stream buffer: its failure shows only when the buffer is flushed.
    for (const auto& inputs : {std::vector<std::string>{big}, std::vector<std::string>{small}}) {
        double seconds = -1;
        std::string error;
        {
            // The big input's 600000 data bytes exceed 100000; the small one's 44 + 200 bytes
            // exceed 100.
            const FileSizeLimit limit(inputs[0] == big ? 100000 : 100);
            EXPECT_FALSE(tts_merge(inputs, previous, seconds, error));
        }
        EXPECT_EQ(error, std::string(std::strerror(EFBIG)) + "(" + previous + ")");
        EXPECT_EQ(readFileBytes(previous), before);
        // The temporary file is removed after the failure too.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(previous + ".tmp")));
    }
}

} // namespace
