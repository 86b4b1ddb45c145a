/*
 * Runs PiperHelper end to end on generated test voices whose model gives every id a fixed number
 * of samples, so audio lengths can be checked exactly. The tests cover sample rate and output
 * shape, length scale from the caller or the voice, speaker selection and its pitch effect, and
 * when load reuses or rereads the model. Other tests check int16 scaling, sentence silence, sample
 * counting across updates, text-phoneme voices and the error text of each load failure. The voice
 * generator and the speak, idCount, runConfigFor and zeroCrossingRate helpers come from
 * enginevoice.h.
 */
#include "tests/tts/engine/enginevoice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Long enough to give well over 20 ids, which the rate test asserts.
const char* const kSentence = "The quick brown fox jumps over the lazy dog.";

// Samples each id lasts in the generated model: floor(0.03 s * rate * length scale).
size_t samplesPerId(int rate, double lengthScale) {
    // At 22050 Hz, 0.03 * rate is 661.5, so one id lasts 661 samples at scale 1.0, 959 at 1.45 and
    // 1323 at 2.0.
    return static_cast<size_t>(std::floor(static_cast<float>(lengthScale) * static_cast<float>(0.03 * rate)));
}

int16_t peak(const std::vector<int16_t>& s) {
    // Accumulated as int so that the magnitude of -32768 fits.
    int peak = 0;
    for (int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return static_cast<int16_t>(peak);
}

class PiperHelperTest : public ::testing::Test {
protected:
    // An empty model path means generation failed, and voices.error says why. The voice is still
    // returned so the calling test decides how to proceed.
    GeneratedVoice make(const TestVoiceSpec& spec) {
        GeneratedVoice v = voices.make(spec);
        EXPECT_FALSE(v.model.empty()) << voices.error;
        return v;
    }
    EngineVoices voices;
};

// The test model's sample rate and the rank of its output tensor, which the engine must accept in
// each of the shapes listed.
struct RateCase {
    int rate;
    int outputRank;
};

class PiperHelperRateTest : public PiperHelperTest, public ::testing::WithParamInterface<RateCase> {};

// The whole road from text to samples: ids from espeak, the model's own rate and any of the three
// output shapes; the sample count is exact because the test model gives every id a fixed length.
TEST_P(PiperHelperRateTest, DeliversTheModelsRateAndLength) {
    TestVoiceSpec spec;
    spec.sampleRate = GetParam().rate;
    spec.outputRank = GetParam().outputRank;
    const GeneratedVoice voice = make(spec);
    bool ok = false;
    std::string err;
    PiperHelper::VoiceConf conf;
    const std::vector<int16_t> audio = speak(runConfigFor(voice), kSentence, ok, err, &conf);
    ASSERT_TRUE(ok) << err;
    // The reported format must follow the model's rate while staying 16-bit mono.
    EXPECT_EQ(conf.sampleRate, spec.sampleRate);
    EXPECT_EQ(conf.sampleWidth, 2);
    EXPECT_EQ(conf.channels, 1);
    const size_t ids = idCount(voice, kSentence);
    ASSERT_GT(ids, 20u);
    // Expected length is the id count times the per-id length at scale 1.0, so any dropped or
    // extra sample fails.
    EXPECT_EQ(audio.size(), ids * samplesPerId(spec.sampleRate, 1.0));
}

INSTANTIATE_TEST_SUITE_P(Rates, PiperHelperRateTest,
                         ::testing::Values(RateCase{16000, 3}, RateCase{22050, 4}, RateCase{24000, 2},
                                           RateCase{44100, 3}));

TEST_F(PiperHelperTest, LengthScaleStretchesDurationProportionally) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    const size_t ids = idCount(voice, kSentence);
    // Covers shortening, the identity, a fractional stretch and doubling.
    for (float scale : {0.5f, 1.0f, 1.45f, 2.0f}) {
        PiperHelper::RunConfig c = runConfigFor(voice);
        c.lengthScale = scale;
        bool ok = false;
        std::string err;
        const std::vector<int16_t> audio = speak(c, kSentence, ok, err);
        ASSERT_TRUE(ok) << err;
        EXPECT_EQ(audio.size(), ids * samplesPerId(22050, scale)) << "length scale " << scale;
    }
}

TEST_F(PiperHelperTest, VoiceLengthScaleIsTheDefault) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    // A voice that speaks slowly by itself (inference.length_scale 2) unless the caller says otherwise.
    QFile f(QString::fromStdString(voice.config));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray json = f.readAll();
    f.close();
    // The replacement depends on the config containing this exact text; after it, the voice's own
    // length scale is 2.
    json.replace("\"length_scale\": 1", "\"length_scale\": 2");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    f.close();

    bool ok = false;
    std::string err;
    const size_t ids = idCount(voice, kSentence);
    // The default run config does not override length scale, so the voice's 2 applies.
    EXPECT_EQ(speak(runConfigFor(voice), kSentence, ok, err).size(), ids * samplesPerId(22050, 2.0));
    PiperHelper::RunConfig c = runConfigFor(voice);
    c.lengthScale = 1.0f;
    // An explicit 1.0 from the caller wins over the voice's 2.
    EXPECT_EQ(speak(c, kSentence, ok, err).size(), ids * samplesPerId(22050, 1.0));
}

TEST_F(PiperHelperTest, SpeakerIdChangesPitchOfMultiSpeakerVoice) {
    TestVoiceSpec spec;
    spec.speakers = 3;
    const GeneratedVoice voice = make(spec);
    std::vector<double> rates;
    for (int64_t sid : {0, 2}) {
        PiperHelper::RunConfig c = runConfigFor(voice);
        c.speakerId = sid;
        bool ok = false;
        std::string err;
        const std::vector<int16_t> audio = speak(c, kSentence, ok, err);
        ASSERT_TRUE(ok) << err;
        // Zero-crossing rate stands in for pitch.
        rates.push_back(zeroCrossingRate(audio));
    }
    // Speaker 2 of the test model speaks 1.5 times higher.
    EXPECT_NEAR(rates[1] / rates[0], 1.5, 0.1);
}

// Loading the model it already holds only changes the settings; a model changed on disk, other
// threads or a failed load make the next load read the model again.
TEST_F(PiperHelperTest, ReloadKeepsTheModelAndAppliesNewSettings) {
    TestVoiceSpec spec;
    spec.speakers = 3;
    const GeneratedVoice voice = make(spec);
    PiperHelper engine;
    std::vector<int16_t> audio;
    // The callback keeps only the last chunk, and kSentence is one sentence. Matching sampleCount
    // to audio.size() therefore shows the count restarts with each load.
    const auto say = [&](const PiperHelper::RunConfig& c) {
        audio.clear();
        const bool ok =
            engine.load(c, [&](const std::vector<int16_t>& s) { audio = s; }) && engine.update(kSentence);
        return ok && engine.sampleCount == audio.size();
    };
    PiperHelper::RunConfig c = runConfigFor(voice);
    c.speakerId = 0;
    ASSERT_TRUE(say(c)) << engine.error;
    const std::vector<int16_t> first = audio;
    c.speakerId = 2;
    c.lengthScale = 2.0f;
    ASSERT_TRUE(say(c)) << engine.error;
    // Changing only the speaker and length scale must not reread the model.
    EXPECT_EQ(engine.modelLoads(), 1);
    EXPECT_EQ(audio.size(), idCount(voice, kSentence) * samplesPerId(22050, 2.0));
    EXPECT_NEAR(zeroCrossingRate(audio) / zeroCrossingRate(first), 1.5, 0.1);

    // Speaker 3 is out of range for a 3-speaker voice: the load fails and leaves the engine
    // unloaded, so the next valid load rereads the model.
    c.speakerId = 3;
    EXPECT_FALSE(say(c));
    EXPECT_FALSE(engine.isLoaded());
    c.speakerId = 1;
    ASSERT_TRUE(say(c)) << engine.error;
    EXPECT_EQ(engine.modelLoads(), 2);
    // A different intra-op thread count also forces a reread.
    c.intraOpThreads = 2;
    ASSERT_TRUE(say(c)) << engine.error;
    EXPECT_EQ(engine.modelLoads(), 3);
    const auto time = std::filesystem::last_write_time(voice.model);
    // Moving the model's modification time forward by two seconds makes it look changed on disk.
    std::filesystem::last_write_time(voice.model, time + std::chrono::seconds(2));
    ASSERT_TRUE(say(c)) << engine.error;
    EXPECT_EQ(engine.modelLoads(), 4);
}

TEST_F(PiperHelperTest, SpeakerOutsideTheVoiceIsRefused) {
    TestVoiceSpec spec;
    spec.speakers = 3;
    const GeneratedVoice voice = make(spec);
    PiperHelper::RunConfig c = runConfigFor(voice);
    c.speakerId = 3;
    PiperHelper engine;
    // A null callback is accepted, since the speaker check fails first; the error names the
    // speaker.
    EXPECT_FALSE(engine.load(c, nullptr));
    EXPECT_NE(engine.error.find("Speaker 3"), std::string::npos) << engine.error;
}

TEST_F(PiperHelperTest, SingleSpeakerVoiceIgnoresSpeakerId) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    PiperHelper::RunConfig c = runConfigFor(voice);
    // Any speaker id on a single-speaker voice still produces audio.
    c.speakerId = 4;
    bool ok = false;
    std::string err;
    EXPECT_FALSE(speak(c, kSentence, ok, err).empty());
    EXPECT_TRUE(ok) << err;
}

// Full level for normal output; quiet output keeps the gain of a 0.01 peak instead of having its
// noise floor blown up.
TEST_F(PiperHelperTest, ScalesFloatOutputToInt16) {
    struct Case {
        double amplitude;
        int expectedPeak;
    };
    // A 0.5 amplitude is scaled to full level, 32767. For 0.004, the gain is that of a 0.01 peak:
    // 0.004 / 0.01 * 32767 = 13106.8, about 13107. A 1% tolerance applies.
    for (const Case& k : {Case{0.5, 32767}, Case{0.004, 13107}}) {
        TestVoiceSpec spec;
        spec.uid = "amp" + std::to_string(k.expectedPeak);
        spec.amplitude = k.amplitude;
        const GeneratedVoice voice = make(spec);
        bool ok = false;
        std::string err;
        const std::vector<int16_t> audio = speak(runConfigFor(voice), kSentence, ok, err);
        ASSERT_TRUE(ok) << err;
        EXPECT_NEAR(peak(audio), k.expectedPeak, k.expectedPeak * 0.01) << "amplitude " << k.amplitude;
    }
}

TEST_F(PiperHelperTest, SentenceSilenceFollowsEachSentence) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    PiperHelper::RunConfig c = runConfigFor(voice);
    bool ok = false;
    std::string err;
    const size_t plain = speak(c, "One. Two.", ok, err).size();
    ASSERT_TRUE(ok) << err;
    c.sentenceSilenceSeconds = 0.5f;
    const std::vector<int16_t> audio = speak(c, "One. Two.", ok, err);
    ASSERT_TRUE(ok) << err;
    // 0.5 s at 22050 Hz is 11025 samples after each of the two sentences, the last included, so
    // the tail is all zeros.
    EXPECT_EQ(audio.size(), plain + 2 * 11025);
    EXPECT_TRUE(std::all_of(audio.end() - 11025, audio.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(PiperHelperTest, CountsSamplesAcrossUpdatesAndSkipsSilentText) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    PiperHelper engine;
    size_t delivered = 0;
    int calls = 0;
    ASSERT_TRUE(engine.load(runConfigFor(voice), [&](const std::vector<int16_t>& s) {
        delivered += s.size();
        ++calls;
    })) << engine.error;
    ASSERT_TRUE(engine.update("Hello there."));
    ASSERT_TRUE(engine.update("   "));
    ASSERT_TRUE(engine.update("Good bye."));
    // The blank update succeeds but delivers nothing, so two callbacks, and sampleCount sums
    // across updates.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(engine.sampleCount, delivered);
}

TEST_F(PiperHelperTest, TextPhonemeVoiceSpeaksCodePointsWithoutEspeak) {
    TestVoiceSpec spec;
    spec.phonemeType = "text";
    const GeneratedVoice voice = make(spec);
    PiperHelper::RunConfig c = runConfigFor(voice);
    // Without an espeak data path, the text voice must still load and speak.
    c.eSpeakDataPath.reset();
    bool ok = false;
    std::string err;
    // ^ _ a _ b _ c _ $
    EXPECT_EQ(speak(c, "abc", ok, err).size(), 9 * samplesPerId(22050, 1.0));
    EXPECT_TRUE(ok) << err;
}

TEST_F(PiperHelperTest, MissingTashkeelModelIsNoError) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    PiperHelper::RunConfig c = runConfigFor(voice);
    // A tashkeel model path under the voices root, named by the test as missing; load must still
    // succeed.
    c.tashkeelModelPath = std::filesystem::path(voices.root()) / "libtashkeel_model.ort";
    PiperHelper engine;
    EXPECT_TRUE(engine.load(c, nullptr)) << engine.error;
}

TEST_F(PiperHelperTest, UpdateWithoutLoadFails) {
    PiperHelper engine;
    // Update before any load fails and leaves a nonempty error.
    EXPECT_FALSE(engine.update("Hello."));
    EXPECT_FALSE(engine.error.empty());
}

// Every broken input stops `load` with a text that names what is wrong.
TEST_F(PiperHelperTest, LoadFailuresSayWhy) {
    const GeneratedVoice voice = make(TestVoiceSpec{});
    const std::string root = voices.root();
    auto writeFile = [](const std::string& path, const QByteArray& data) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    // One broken input per file: a non-ONNX model, an empty directory used as espeak data,
    // truncated JSON, a config without phoneme_id_map and one with an unknown phoneme_type.
    ASSERT_TRUE(writeFile(root + "/garbage.onnx", "not a model"));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/speakers-none")));
    ASSERT_TRUE(writeFile(root + "/broken.onnx.json", "{\"audio\": "));
    ASSERT_TRUE(writeFile(root + "/nomap.onnx.json", "{\"audio\": {\"sample_rate\": 22050}}"));
    ASSERT_TRUE(writeFile(root + "/badtype.onnx.json", "{\"phoneme_type\": \"pinyin\", \"phoneme_id_map\": "
                                                       "{\"^\": [1], \"_\": [0], \"$\": [2]}}"));

    struct Case {
        const char* what;
        std::string model;
        std::string config;
        std::string espeak;
        const char* expected;
    };
    // A working espeak data path, so each case breaks exactly one input.
    const std::string data = runConfigFor(voice).eSpeakDataPath->string();
    const std::vector<Case> cases{
        {"missing model", root + "/none.onnx", voice.config, data, "none.onnx"},
        {"model not ONNX", root + "/garbage.onnx", voice.config, data, "model"},
        {"missing config", voice.model, root + "/none.onnx.json", data, "none.onnx.json"},
        {"config not JSON", voice.model, root + "/broken.onnx.json", data, "not valid JSON"},
        {"config without id map", voice.model, root + "/nomap.onnx.json", data, "phoneme_id_map"},
        {"unknown phoneme type", voice.model, root + "/badtype.onnx.json", data, "pinyin"},
        {"missing espeak data", voice.model, voice.config, root + "/no-espeak-data", "no-espeak-data"},
        {"empty espeak data", voice.model, voice.config, root + "/speakers-none", "speakers-none"},
    };
    for (const Case& k : cases) {
        // A fresh config and engine per case, so no earlier load affects the error; the expected
        // text only has to appear somewhere in it.
        PiperHelper::RunConfig c;
        c.modelPath = k.model;
        c.modelConfigPath = k.config;
        c.eSpeakDataPath = std::filesystem::path(k.espeak);
        PiperHelper engine;
        EXPECT_FALSE(engine.load(c, nullptr)) << k.what;
        EXPECT_NE(engine.error.find(k.expected), std::string::npos) << k.what << ": " << engine.error;
    }
}

} // namespace
