// The stream a playback reads while its audio still arrives: order, seamless piece boundaries, waiting
// at a boundary when the writer is behind, the end, and what is being heard.
#include "audio/audiomixer.h"
#include "audio/audiostream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRate = 22050;

std::vector<float> ramp(int from, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<float>(from + i) / 1000.0f);
    }
    return out;
}

// Reads frames at one source frame per output frame, left channel only, gain 1.
std::vector<float> readLeft(AudioStream& stream, int frames, bool* alive = nullptr) {
    std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
    int produced = 0;
    const bool more = stream.mixInto(out.data(), frames, 1.0, 1.0f, 0.0f, produced);
    if (alive) {
        *alive = more;
    }
    std::vector<float> left;
    for (int i = 0; i < produced; ++i) {
        left.push_back(out[2 * static_cast<size_t>(i)]);
    }
    return left;
}

} // namespace

TEST(AudioStreamTest, PiecesPlayInOrderAndWaitAtABoundaryUntilTheNextArrives) {
    AudioStream stream(kRate);
    EXPECT_TRUE(stream.isWaiting());
    EXPECT_TRUE(readLeft(stream, 4).empty()); // nothing yet: silence, not an underrun
    EXPECT_EQ(stream.underruns(), 0);
    stream.append(7, ramp(0, 3));
    stream.append(7, ramp(3, 2));
    EXPECT_EQ(stream.bufferedFrames(), 5);
    EXPECT_EQ(readLeft(stream, 8), ramp(0, 5)); // both pieces, then dry at the boundary
    EXPECT_TRUE(stream.isWaiting());
    EXPECT_EQ(stream.underruns(), 1);
    EXPECT_TRUE(readLeft(stream, 8).empty());
    EXPECT_EQ(stream.underruns(), 1); // one wait counts once
    stream.append(9, ramp(5, 3), 0);
    EXPECT_FALSE(stream.isWaiting() && stream.bufferedFrames() == 0);
    bool alive = false;
    EXPECT_EQ(readLeft(stream, 2, &alive), ramp(5, 2));
    EXPECT_TRUE(alive);
    stream.finish();
    EXPECT_EQ(readLeft(stream, 8, &alive), ramp(7, 1));
    EXPECT_FALSE(alive); // played out after the finish: the end, not a wait
    EXPECT_EQ(stream.underruns(), 1);
    EXPECT_EQ(stream.playedFrames(), 8);
}

TEST(AudioStreamTest, InterpolationRunsAcrossPieceBoundariesWithoutAGap) {
    // At half a source frame per output frame the output between two pieces is the midpoint of the
    // last sample of one and the first of the next, exactly as within one piece.
    const std::vector<float> whole = {0.0f, 0.2f, 0.4f, -0.4f, -0.2f, 0.6f};
    AudioStream joined(kRate);
    joined.append(1, whole);
    joined.finish();
    AudioStream pieces(kRate);
    pieces.append(1, {whole.begin(), whole.begin() + 2});
    pieces.append(1, {whole.begin() + 2, whole.begin() + 3});
    pieces.append(2, {whole.begin() + 3, whole.end()}, 0);
    pieces.finish();
    std::vector<float> a(40, 0.0f);
    std::vector<float> b(40, 0.0f);
    int producedA = 0;
    int producedB = 0;
    joined.mixInto(a.data(), 20, 0.5, 1.0f, 1.0f, producedA);
    pieces.mixInto(b.data(), 20, 0.5, 1.0f, 1.0f, producedB);
    EXPECT_EQ(producedA, producedB);
    EXPECT_EQ(a, b);
    EXPECT_EQ(producedB, 12);          // six source frames in half steps
    EXPECT_NEAR(b[2 * 5], 0.0f, 1e-7); // 2.5 source frames: half way from 0.4 (one piece) to -0.4 (the next)
}

TEST(AudioStreamTest, WaitingForTheNextSampleKeepsThePositionInsideTheSample) {
    AudioStream stream(kRate);
    stream.append(1, {0.0f, 1.0f});
    std::vector<float> out(20, 0.0f);
    int produced = 0;
    stream.mixInto(out.data(), 10, 0.5, 1.0f, 1.0f, produced);
    // 0, 0.5, 1.0; then half way to a sample that has not arrived: wait there.
    EXPECT_EQ(produced, 3);
    stream.append(1, {0.0f});
    stream.finish();
    std::fill(out.begin(), out.end(), 0.0f);
    stream.mixInto(out.data(), 10, 0.5, 1.0f, 1.0f, produced);
    ASSERT_GE(produced, 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f); // the midpoint of 1.0 and the new 0.0
}

TEST(AudioStreamTest, MarksNameTheTagAndTheFramesIntoItAndTheTapSeesEverySample) {
    AudioStream stream(kRate);
    std::vector<float> tapped;
    stream.setTap([&](const float* s, size_t n) { tapped.insert(tapped.end(), s, s + n); });
    EXPECT_EQ(stream.playing().tag, 0);
    stream.append(4, ramp(0, 10), 100); // a segment heard from frame 100 on (a seek)
    stream.append(4, ramp(10, 10));     // its next sentence
    stream.append(5, ramp(20, 5), 0);
    readLeft(stream, 3);
    EXPECT_EQ(stream.playing().tag, 4);
    EXPECT_EQ(stream.playing().offset, 103);
    readLeft(stream, 10);
    EXPECT_EQ(stream.playing().offset, 113);
    readLeft(stream, 8);
    EXPECT_EQ(stream.playing().tag, 5);
    EXPECT_EQ(stream.playing().offset, 1);
    stream.finish();
    readLeft(stream, 10);
    EXPECT_EQ(tapped, ramp(0, 25));
    EXPECT_EQ(stream.playing().tag, 5);
    EXPECT_EQ(stream.playing().offset, 4);
}

TEST(AudioStreamTest, AMixerVoiceOnAStreamEndsWithItAndPausesWithoutLosingSamples) {
    AudioMixer mixer(kRate);
    auto stream = std::make_shared<AudioStream>(kRate);
    const uint32_t voice = mixer.playStream(stream, 1.0f, 0.0f, false);
    std::vector<float> out(64, 0.0f);
    mixer.mix(out.data(), 32);
    EXPECT_TRUE(mixer.isValid(voice)); // waiting for audio is not the end
    stream->append(1, std::vector<float>(10, 0.25f));
    mixer.setPause(voice, true);
    mixer.mix(out.data(), 32);
    EXPECT_EQ(stream->playedFrames(), 0);
    mixer.setPause(voice, false);
    mixer.mix(out.data(), 4);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_DOUBLE_EQ(mixer.streamPosition(voice), 4.0 / kRate);
    stream->finish();
    mixer.mix(out.data(), 32);
    EXPECT_FALSE(mixer.isValid(voice));
    EXPECT_EQ(mixer.activeVoiceCount(), 0);
}
