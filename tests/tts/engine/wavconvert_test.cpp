/*
 * Tests the float-to-PCM step of the engine. appendPcm16 scales model output into 16-bit samples
 * added to a buffer, isAudioShape accepts the tensor shapes a model may return, and pp_wavheader
 * builds the 44-byte header that goes ahead of the samples; le16 and le32 read its fields back by
 * byte offset.
 */
#include "tts/engine/piperhelper.h"
#include "tts/engine/wavconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(WavConvertTest, ScalesToFullLevelUnlessQuiet) {
    struct Case {
        std::vector<float> in;
        std::vector<int16_t> out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Gain maps the peak to 32767 and truncates toward zero: with a peak of 0.5, -0.25 gives
    // -16383.5, stored as -16383. Peaks below 0.01 get the gain of a 0.01 peak, so 0.005 becomes
    // 16383 rather than full scale. NaN and infinity become 0 and do not set the peak.
    const std::vector<Case> cases{
        {{0.5f, -0.25f, 0.0f}, {32767, -16383, 0}},
        {{-2.0f, 1.0f}, {-32767, 16383}},
        {{0.005f, -0.0025f}, {16383, -8191}}, // gain of a 0.01 peak
        {{0.0f, 0.0f}, {0, 0}},
        {{nan, 0.5f, INFINITY}, {0, 32767, 0}},
        {{}, {}},
    };
    for (const Case& k : cases) {
        // The buffer starts with a 7, so each case also shows that earlier samples are kept, not
        // overwritten.
        std::vector<int16_t> out{7};
        appendPcm16(k.in, out);
        std::vector<int16_t> expected{7};
        expected.insert(expected.end(), k.out.begin(), k.out.end());
        EXPECT_EQ(out, expected);
    }
}

// Sentence after sentence lands in one buffer: it must grow geometrically, or a long request spends
// its time copying what it already has.
TEST(WavConvertTest, AppendingSentencesReallocatesRarely) {
    const std::vector<float> sentence(100, 0.25f);
    std::vector<int16_t> out;
    int reallocations = 0;
    for (int i = 0; i < 10000; ++i) {
        const size_t capacity = out.capacity();
        appendPcm16(sentence, out);
        reallocations += out.capacity() != capacity;
    }
    EXPECT_EQ(out.size(), 1000000u);
    // Reaching 1,000,000 samples by doubling from 100 takes about 14 reallocations; growing by
    // each append's size would take 10,000.
    EXPECT_LT(reallocations, 64);
}

TEST(WavConvertTest, AcceptsThePiperOutputShapes) {
    // Leading dimensions must all be 1, with at most four dimensions; the last one holds the
    // samples.
    EXPECT_TRUE(isAudioShape({1, 1, 1, 100}));
    EXPECT_TRUE(isAudioShape({1, 1, 100}));
    EXPECT_TRUE(isAudioShape({1, 100}));
    EXPECT_FALSE(isAudioShape({2, 100}));
    EXPECT_FALSE(isAudioShape({1, 2, 100}));
    EXPECT_FALSE(isAudioShape({}));
    EXPECT_FALSE(isAudioShape({1, 1, 1, 1, 100}));
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

uint16_t le16(const std::string& s, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

TEST(WavConvertTest, WavHeaderIsCanonicalPcm) {
    // The arguments are rate, bytes per sample, channels and frames. 1000 mono frames of 2 bytes
    // give a 2000-byte data chunk, a RIFF size of 36 + 2000, and a byte rate of 22050 × 2 = 44100.
    const std::string h = pp_wavheader(22050, 2, 1, 1000);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(h, 4), 36u + 2000u);
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(h, 16), 16u);
    EXPECT_EQ(le16(h, 20), 1u);
    EXPECT_EQ(le16(h, 22), 1u);
    EXPECT_EQ(le32(h, 24), 22050u);
    EXPECT_EQ(le32(h, 28), 44100u);
    EXPECT_EQ(le16(h, 32), 2u);
    EXPECT_EQ(le16(h, 34), 16u);
    EXPECT_EQ(h.substr(36, 4), "data");
    EXPECT_EQ(le32(h, 40), 2000u);

    const std::string stereo = pp_wavheader(16000, 2, 2, 10);
    // Two channels double the block to 4 bytes, so the byte rate is 16000 × 4 and 10 frames take
    // 40 bytes.
    EXPECT_EQ(le32(stereo, 28), 64000u);
    EXPECT_EQ(le16(stereo, 32), 4u);
    EXPECT_EQ(le32(stereo, 40), 40u);
    EXPECT_EQ(le32(pp_wavheader(22050, 2, 1, 0), 40), 0u);
}

} // namespace
