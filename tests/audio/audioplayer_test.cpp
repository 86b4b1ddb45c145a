/*
 * Tests AudioPlayer through the callbacks passed to play: each appends "name.start" or
 * "name.finished(ok,message)" to log_, and the tests compare the whole log to pin down order and
 * count. The sounds are short WAV tones written to a temporary directory. By default SDL's dummy
 * driver plays them; one test uses the disk driver to capture the output and another uses a driver
 * name that does not exist. Positions are read through currentSeconds (the stream position, moved
 * by seeking) and currentTime (time played), and waitUntil and spinFor give the player time
 * between checks.
 */
#include "audio/audioplayer.h"

#include "common/q2str.h"
#include "tests/support/eventloop.h"
#include "tests/support/testaudio.h"
#include "tests/support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Generous bounds for things that must happen; never a measure of speed.
constexpr int kWaitMs = 10000;

class AudioPlayerTest : public ::testing::Test {
protected:
    // SDL reads the driver when the first player opens its device; tests that need another one set
    // it before their first play.
    void SetUp() override { qputenv("SDL_AUDIODRIVER", "dummy"); }

    std::string path(const std::string& name) const {
        return dir_.filePath(QString::fromStdString(name)).toStdString();
    }

    // Writes a 440 Hz mono tone at amplitude 0.3 with 16-bit samples. EXPECT is used because
    // gtest's ASSERT macros need a void function, so a failed write shows up later as a failed
    // play.
    QString tone(const std::string& name, double seconds, int rate = 22050) {
        const std::string file = path(name);
        EXPECT_TRUE(writeTestWav(file, testTone(seconds, rate, 440.0, 0.3), rate, 1));
        return QString::fromStdString(file);
    }

    // An empty message gives entries such as "a.finished(true,)", the form the tests wait for. The
    // callback captures this, so it must not outlive the fixture.
    AudioPlayer::FinishedFn finished(const std::string& name) {
        return [this, name](bool ok, const QString& message) {
            log_.push_back(name + ".finished(" + (ok ? "true" : "false") + "," + q2str(message) + ")");
        };
    }

    AudioPlayer::StartFn started(const std::string& name) {
        return [this, name]() { log_.push_back(name + ".start"); };
    }

    // Matches the entry anywhere in the log, not only at its end.
    bool logged(const std::string& entry) const {
        for (const std::string& e : log_) {
            if (e == entry) {
                return true;
            }
        }
        return false;
    }

    // Returns false after kWaitMs without the entry.
    bool waitFor(const std::string& entry) {
        return waitUntil([&]() { return logged(entry); }, kWaitMs);
    }

    QTemporaryDir dir_;
    std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

} // namespace

// Stopping with nothing loaded calls nothing, and stopping after the end adds nothing. The seek
// and pause at the end are only exercised: they just have to return.
TEST_F(AudioPlayerTest, StopWithoutSoundCallsNothing) {
    AudioPlayer player;
    player.stop();
    spinFor(100);
    EXPECT_TRUE(log_.empty());

    player.play(tone("a.wav", 0.2), finished("a"), started("a"));
    ASSERT_TRUE(waitFor("a.finished(true,)"));
    player.stop();
    spinFor(100);
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)"}));
    // After the end, both position queries report 0.
    EXPECT_EQ(player.currentSeconds(), 0.0);
    EXPECT_EQ(player.currentTime(), 0.0);
    player.seekSeconds(1);
    player.setPause(true);
}

TEST_F(AudioPlayerTest, SoundPlaysToItsEndAndReportsOnce) {
    AudioPlayer player;
    bool played = false;
    player.play(tone("a.wav", 0.5), finished("a"), started("a"));
    EXPECT_TRUE(log_.empty()); // nothing is called from inside play
    ASSERT_TRUE(waitUntil(
        [&]() {
            // Records whether the position was ever seen past 0.1 s, so the sound really played
            // before it finished.
            played = played || player.currentSeconds() > 0.1;
            return logged("a.finished(true,)");
        },
        kWaitMs));
    EXPECT_TRUE(played);
    // 600 ms after the end there is still only one finished entry.
    spinFor(600);
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)"}));
}

// The end is found by a poll; between the sound running out and that poll nothing may look like a
// sound at position 0.
TEST_F(AudioPlayerTest, ASoundThatRanOutIsNoLongerSounding) {
    AudioPlayer player;
    EXPECT_FALSE(player.isSounding());
    player.play(tone("a.wav", 0.3), finished("a"), started("a"));
    EXPECT_FALSE(player.isSounding()); // decoded first, in the background
    ASSERT_TRUE(waitUntil([&]() { return player.isSounding(); }, kWaitMs));
    // A paused sound still counts as sounding.
    player.setPause(true);
    EXPECT_TRUE(player.isSounding());
    player.setPause(false);
    // Once the 0.3 s sound runs out, isSounding turns false and the position reads 0. This may
    // happen before the finished entry, which waits for the poll.
    ASSERT_TRUE(waitUntil([&]() { return !player.isSounding(); }, kWaitMs));
    EXPECT_EQ(player.currentSeconds(), 0.0);
    ASSERT_TRUE(waitFor("a.finished(true,)"));
    EXPECT_FALSE(player.isSounding());
}

TEST_F(AudioPlayerTest, UnplayableFilesReportAfterStart) {
    const std::string missing = path("missing.wav");
    // The failed probe shows the file is missing and gives the same error text that the player's
    // message is expected to carry.
    QFile probe(QString::fromStdString(missing));
    ASSERT_FALSE(probe.open(QIODevice::ReadOnly));
    const std::string text = path("text.wav");
    ASSERT_TRUE(writeFileBytes(text, "not a sound\n"));
    struct Case {
        std::string file;
        std::string message;
    };
    const Case cases[] = {
        {missing, "Can not open WAV File!" + q2str(probe.errorString())},
        {text, "Can not open WAV File!"},
    };
    AudioPlayer player;
    for (const Case& c : cases) {
        // One player serves both cases, and the log is cleared between them.
        log_.clear();
        player.play(QString::fromStdString(c.file), finished("a"), started("a"));
        // The start callback runs even for a file that cannot be played, always before
        // finished(false, …).
        ASSERT_TRUE(waitFor("a.finished(false," + c.message + ")")) << c.file;
        spinFor(100);
        EXPECT_EQ(log_, (Log{"a.start", "a.finished(false," + c.message + ")"}));
        EXPECT_EQ(player.currentSeconds(), 0.0);
    }
}

TEST_F(AudioPlayerTest, ReplacingPlayingSoundTellsOldCallbackFirst) {
    AudioPlayer player;
    player.play(tone("a.wav", 5.0), finished("a"), started("a"));
    // Waiting until a has played 0.05 s makes b replace a sound that is playing, not one still
    // loading.
    ASSERT_TRUE(waitUntil([&]() { return player.currentSeconds() > 0.05; }, kWaitMs));
    player.play(tone("b.wav", 0.5), finished("b"), started("b"));
    ASSERT_TRUE(waitFor("b.start"));
    // The replaced sound reports ok=true, and before b starts.
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)", "b.start"}));
    ASSERT_TRUE(waitFor("b.finished(true,)"));
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)", "b.start", "b.finished(true,)"}));
}

TEST_F(AudioPlayerTest, StopThenPlayTellsOnlyTheStoppedCallback) {
    AudioPlayer player;
    player.play(tone("a.wav", 5.0), finished("a"), started("a"));
    ASSERT_TRUE(waitUntil([&]() { return player.currentSeconds() > 0.05; }, kWaitMs));
    player.stop();
    player.play(tone("b.wav", 5.0), finished("b"), started("b"));
    // b is 5 s long, so after another 600 ms no b.finished is expected.
    ASSERT_TRUE(waitUntil([&]() { return logged("b.start") && player.currentSeconds() > 0.05; }, kWaitMs));
    spinFor(600);
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)", "b.start"}));
}

// Both plays are queued before the first file is decoded: the first counts as replaced.
TEST_F(AudioPlayerTest, PlayRightAfterPlayReplacesTheLoadingSound) {
    AudioPlayer player;
    player.play(tone("a.wav", 5.0), finished("a"), started("a"));
    player.play(tone("b.wav", 0.3), finished("b"), started("b"));
    ASSERT_TRUE(waitFor("b.finished(true,)"));
    // Both sounds log start and finished even though a never reached the device.
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)", "b.start", "b.finished(true,)"}));
}

// A stop queued before the file is decoded ends that playback; its sound never starts.
TEST_F(AudioPlayerTest, StopRightAfterPlayEndsTheLoadingSound) {
    AudioPlayer player;
    player.play(tone("a.wav", 5.0), finished("a"), started("a"));
    player.stop();
    ASSERT_TRUE(waitFor("a.finished(true,)"));
    spinFor(300);
    // A position of 0 after 300 ms shows that a's audio never started.
    EXPECT_EQ(player.currentSeconds(), 0.0);
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)"}));
}

TEST_F(AudioPlayerTest, PausedSoundIsNeverReportedAsEnded) {
    AudioPlayer player;
    player.play(tone("a.wav", 0.4), finished("a"), started("a"));
    ASSERT_TRUE(waitUntil([&]() { return player.currentSeconds() > 0.0; }, kWaitMs));
    player.setPause(true);
    const double pausedAt = player.currentSeconds();
    // 1.5 s is far longer than the 0.4 s sound: no end is reported while paused, and the position
    // does not move.
    spinFor(1500);
    EXPECT_EQ(log_, (Log{"a.start"}));
    EXPECT_EQ(player.currentSeconds(), pausedAt);
    player.setPause(false);
    ASSERT_TRUE(waitFor("a.finished(true,)"));
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)"}));
}

TEST_F(AudioPlayerTest, SeekMovesStreamPositionNotPlayTime) {
    AudioPlayer player;
    player.play(tone("a.wav", 3.0), finished("a"), started("a"));
    ASSERT_TRUE(waitUntil([&]() { return player.currentSeconds() > 0.0; }, kWaitMs));
    // Seeking moves currentSeconds to 2 s at once, while currentTime stays more than a second
    // below it, because only about the played time has passed.
    player.seekSeconds(2);
    EXPECT_GE(player.currentSeconds(), 2.0);
    EXPECT_LT(player.currentTime(), player.currentSeconds() - 1.0);
    ASSERT_TRUE(waitFor("a.finished(true,)"));
}

// The end found for one sound must not stop the sound that replaced it.
TEST_F(AudioPlayerTest, EndOfReplacedSoundNeverStopsTheNext) {
    AudioPlayer player;
    player.play(tone("a.wav", 0.1), finished("a"), started("a"));
    // The 0.1 s sound is first seen playing, then its play time drops back to 0.
    ASSERT_TRUE(waitUntil([&]() { return player.currentTime() > 0.0; }, kWaitMs));
    // The voice has ended but the next poll is still far away: the sound is still current.
    ASSERT_TRUE(waitUntil([&]() { return player.currentTime() == 0.0; }, kWaitMs));
    // Runs the end poll directly, just before b's play, so whatever it sets off for a meets b. b
    // must still play past 0.3 s of its 1 s and report its own end.
    player.checkEnd();
    player.play(tone("b.wav", 1.0), finished("b"), started("b"));
    bool bPlayed = false;
    ASSERT_TRUE(waitUntil(
        [&]() {
            bPlayed = bPlayed || player.currentSeconds() > 0.3;
            return logged("b.finished(true,)");
        },
        kWaitMs));
    EXPECT_TRUE(bPlayed);
    EXPECT_EQ(log_, (Log{"a.start", "a.finished(true,)", "b.start", "b.finished(true,)"}));
}

TEST_F(AudioPlayerTest, DeviceFailureIsReportedAndNextPlayRetries) {
    // The failing driver is set before this player's first play, so its device open fails.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    AudioPlayer player;
    player.play(tone("a.wav", 0.2), finished("a"), started("a"));
    ASSERT_TRUE(waitFor("a.finished(false,Player init failed!)"));
    spinFor(100);
    // No start is logged for a sound whose device could not open.
    EXPECT_EQ(log_, (Log{"a.finished(false,Player init failed!)"}));
    EXPECT_EQ(player.currentSeconds(), 0.0);

    // After the failure, the same player opens the device again on its next play, now with a
    // working driver.
    qputenv("SDL_AUDIODRIVER", "dummy");
    player.play(tone("b.wav", 0.2), finished("b"), started("b"));
    ASSERT_TRUE(waitFor("b.finished(true,)"));
    EXPECT_EQ(log_, (Log{"a.finished(false,Player init failed!)", "b.start", "b.finished(true,)"}));
}

TEST_F(AudioPlayerTest, DestroyedPlayerCallsNothingMore) {
    {
        AudioPlayer player;
        player.play(tone("a.wav", 5.0), finished("a"), started("a"));
        ASSERT_TRUE(waitUntil([&]() { return player.currentSeconds() > 0.0; }, kWaitMs));
        // A second play is issued just before the player is destroyed.
        player.play(tone("b.wav", 5.0), finished("b"), started("b"));
    }
    spinFor(300);
    // The log stays at a.start: neither the replaced a nor the queued b is told anything once the
    // player is gone.
    EXPECT_EQ(log_, (Log{"a.start"}));
}

// The samples written by SDL's disk driver are the file's samples at volume 2.0 through the mixer's
// pan and clipping curve, none lost, none added, and the end is reported only after all of them.
TEST_F(AudioPlayerTest, DeviceReceivesScaledAndClippedSamples) {
    const std::string output = path("device.raw");
    qputenv("SDL_AUDIODRIVER", "disk");
    // SDL's disk driver writes the mixed output to the file named here.
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(output));
    const int rate = 44100;
    // With amplitude 0.9, peaks reach 0.9 × 1.414 ≈ 1.27 after scaling, inside the cubic part of
    // the curve: 0.87 × 1.27 − 0.1 × 1.27³ ≈ 0.90.
    std::vector<int16_t> samples = testTone(0.3, rate, 441.0, 0.9);
    samples[0] = 1000; // a first sample that is not silence marks where the sound starts
    const std::string file = path("known.wav");
    ASSERT_TRUE(writeTestWav(file, samples, rate, 1));

    AudioPlayer player;
    player.play(QString::fromStdString(file), finished("a"), started("a"));
    ASSERT_TRUE(waitFor("a.finished(true,)"));

    QFile raw(QString::fromStdString(output));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    const auto* out = reinterpret_cast<const float*>(bytes.constData());
    // The device output is stereo 32-bit float, 8 bytes a frame; the 0.3 s tone is 13230 frames.
    const size_t frames = static_cast<size_t>(bytes.size()) / (2 * sizeof(float));
    size_t first = 0;
    // Leading silence from the device before the sound is skipped; the start is the first non-zero
    // left sample.
    while (first < frames && out[2 * first] == 0.0f) {
        ++first;
    }
    ASSERT_LE(first + samples.size(), frames) << "the end was reported before every sample was played";
    // Volume 2.0 times the per-side gain √½.
    const float side = 2.0f * 0.70710678f;
    for (size_t i = 0; i < samples.size(); ++i) {
        float v = side * samples[i] / 32768.0f;
        // The limit ±0.9862875 is where 0.87v − 0.1v³ lands at v = ±1.65, so the curve is
        // continuous. For the first sample, 1000/32768 × 1.414 ≈ 0.04316 maps to ≈ 0.03754 and,
        // after the 0.95 below, to ≈ 0.03567.
        float clipped = v >= 1.65f ? 0.9862875f : v <= -1.65f ? -0.9862875f : 0.87f * v - 0.1f * v * v * v;
        ASSERT_NEAR(out[2 * (first + i)], 0.95f * clipped, 1e-5) << "frame " << i;
        // A mono file reaches both channels with identical values.
        ASSERT_EQ(out[2 * (first + i)], out[2 * (first + i) + 1]) << "frame " << i;
    }
    // Every frame after the sound is silence, so nothing was added.
    for (size_t i = first + samples.size(); i < frames; ++i) {
        ASSERT_EQ(out[2 * i], 0.0f) << "frame " << i << " after the sound";
    }
}
