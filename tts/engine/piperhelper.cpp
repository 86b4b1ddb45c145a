/*
 * Takes one Piper voice from settings to audio. load checks the model file, reads the voice
 * configuration, prepares espeak-ng only for voices that phonemize through it, opens the ONNX
 * Runtime session and checks its inputs. A ModelIdentity built from the files' paths, size, write
 * times, data folder and threads decides whether a later load keeps the session and only reapplies
 * speaker, scales and callback. update turns a sentence's markup into parts, runs the model once
 * per phoneme part, converts the output to 16-bit samples, adds pauses and sentence silence, and
 * hands the whole buffer to the callback once.
 */
#include "tts/engine/piperhelper.h"

#include "common/logging.h"
#include "tts/engine/markupphonemes.h"
#include "tts/engine/ortsession.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"
#include "tts/engine/wavconvert.h"

#include <algorithm>
#include <cmath>

namespace {

// What makes two loads the same model: the files, their state on disk and the session settings.
struct ModelIdentity {
    std::filesystem::path model;
    std::filesystem::path config;
    // Size and both write times catch a file rewritten under the same path, so a changed model on
    // disk forces a real reload.
    std::uintmax_t modelSize = 0;
    std::filesystem::file_time_type modelTime;
    std::filesystem::file_time_type configTime;
    std::optional<std::filesystem::path> eSpeakDataPath;
    int threads = 1;

    bool operator==(const ModelIdentity& o) const {
        return model == o.model && config == o.config && modelSize == o.modelSize &&
               modelTime == o.modelTime && configTime == o.configTime && eSpeakDataPath == o.eSpeakDataPath &&
               threads == o.threads;
    }
};

// Filesystem errors are ignored here: with an error_code, file_size yields
// static_cast<uintmax_t>(-1) and last_write_time yields file_time_type::min(), so a missing config
// still gives a comparable identity and loadVoiceConfig reports it later.
ModelIdentity identityOf(const PiperHelper::RunConfig& config) {
    std::error_code ec;
    ModelIdentity id;
    id.model = config.modelPath;
    id.config = config.modelConfigPath;
    id.modelSize = std::filesystem::file_size(config.modelPath, ec);
    id.modelTime = std::filesystem::last_write_time(config.modelPath, ec);
    id.configTime = std::filesystem::last_write_time(config.modelConfigPath, ec);
    id.eSpeakDataPath = config.eSpeakDataPath;
    // Unset, zero or negative thread counts all become 1, so they give the same identity and the
    // same session option.
    id.threads = std::max(1, config.intraOpThreads.value_or(1));
    return id;
}

} // namespace

// State that exists only while a voice is loaded; a null impl_ means no voice, and every failed
// load leaves it null.
struct PiperHelper::Impl {
    ModelIdentity identity;
    RunConfig config;
    VoiceConfig voice;
    OrtSession session;
    AudioCallback onAudio;
    bool withSid = false;
    int64_t sid = 0;
    // noise_scale, length_scale and noise_w, in the order update passes them as the three-element
    // scales input.
    float scales[3] = {};
};

PiperHelper::PiperHelper() = default;
PiperHelper::~PiperHelper() = default;

bool PiperHelper::load(const RunConfig& config, AudioCallback onAudio) {
    // sampleCount restarts on every load, including one that keeps the session.
    error.clear();
    sampleCount = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(config.modelPath, ec)) {
        impl_.reset();
        error = "Voice model not found (" + config.modelPath.string() + ")";
        return false;
    }
    const ModelIdentity identity = identityOf(config);
    // Same files unchanged and same threads: the session and parsed voice are reused and
    // modelLoads_ does not grow; speaker, scales, silence and callback come from the new config.
    if (impl_ && impl_->identity == identity) {
        if (!applySettings(*impl_, config)) {
            impl_.reset();
            return false;
        }
        impl_->onAudio = std::move(onAudio);
        return true;
    }
    // The old voice is released before the new one loads, so any failure from here on leaves no
    // voice loaded, with error saying why.
    impl_.reset();
    auto impl = std::make_unique<Impl>();
    impl->identity = identity;
    if (!loadVoiceConfig(config.modelConfigPath, impl->voice, error)) {
        return false;
    }
    const VoiceConfig& v = impl->voice;
    // Voices without phonemes from espeak never touch it, but a data folder given must exist.
    if (config.eSpeakDataPath && !std::filesystem::is_directory(*config.eSpeakDataPath, ec)) {
        error = "espeak-ng data folder not found (" + config.eSpeakDataPath->string() + ")";
        return false;
    }
    // Text-phoneme voices skip espeak-ng entirely; others select their espeak voice now, so a bad
    // voice name fails the load rather than the first sentence.
    if (!v.phonemes.textPhonemes && !espeakPrepare(config.eSpeakDataPath, v.phonemes.espeakVoice, error)) {
        return false;
    }
    OrtSession::Options options;
    options.intraOpThreads = identity.threads;
    // Counted before the attempt, so a model that fails to load still counts as read.
    ++modelLoads_;
    if (!impl->session.load(config.modelPath, options, error)) {
        return false;
    }
    // update always feeds these three inputs; a model missing any of them cannot be run.
    for (const char* name : {"input", "input_lengths", "scales"}) {
        if (!impl->session.hasInput(name)) {
            error = std::string("Voice model lacks the input \"") + name + "\" (" +
                    config.modelPath.string() + ")";
            return false;
        }
    }
    // Whether the model has a sid input, not num_speakers, decides whether a speaker id is sent.
    impl->withSid = impl->session.hasInput("sid");
    if (!applySettings(*impl, config)) {
        return false;
    }
    impl->onAudio = std::move(onAudio);
    // Width 2 bytes and one channel match the mono int16 samples update produces.
    voiceConf_ = VoiceConf{v.sampleRate, 2, 1};
    impl_ = std::move(impl);
    return true;
}

// Speaker unset means 0. A negative id is always rejected; one at or above num_speakers only when
// the voice declares several, e.g. sid 4 fails with 4 speakers but passes with 1. Ids are checked
// only for models with a sid input.
bool PiperHelper::applySettings(Impl& impl, const RunConfig& config) {
    const VoiceConfig& v = impl.voice;
    if (impl.withSid) {
        impl.sid = config.speakerId.value_or(0);
        if (impl.sid < 0 || (v.numSpeakers > 1 && impl.sid >= v.numSpeakers)) {
            error = "Speaker " + std::to_string(impl.sid) + " is not in this voice (" +
                    std::to_string(v.numSpeakers) + " speakers)";
            return false;
        }
    }
    impl.scales[0] = config.noiseScale.value_or(v.noiseScale);
    impl.scales[1] = config.lengthScale.value_or(v.lengthScale);
    impl.scales[2] = config.noiseW.value_or(v.noiseW);
    impl.config = config;
    return true;
}

// Only symbols this engine has not reported before are logged, so each missing phoneme warns once
// per engine, across sentences and reloads alike.
void PiperHelper::reportMissing(const std::set<char32_t>& missing) {
    std::u32string fresh;
    for (char32_t symbol : missing) {
        if (reportedMissing_.insert(symbol).second) {
            fresh.push_back(symbol);
        }
    }
    if (!fresh.empty()) {
        qCWarning(lcTts) << "Phonemes this voice does not have were skipped:" << u32ToUtf8(fresh).c_str();
    }
}

void PiperHelper::setAudioCallback(AudioCallback onAudio) {
    if (impl_) {
        impl_->onAudio = std::move(onAudio);
    }
}

bool PiperHelper::update(const std::string& sentence) {
    if (!impl_) {
        error = "No voice loaded";
        return false;
    }
    std::vector<SpeechPart> parts;
    std::set<char32_t> missing;
    if (!markupToSpeech(sentence, impl_->voice.phonemes, parts, missing, error)) {
        return false;
    }
    reportMissing(missing);
    const PhonemeConfig& ph = impl_->voice.phonemes;
    // Ids of the framing symbols alone; parseVoiceConfig guarantees ^, _ and $ exist, so at()
    // cannot throw. A part no longer than this holds no phoneme the voice knows.
    const size_t framing = ph.idMap.at(U'^').size() + ph.idMap.at(U'_').size() + ph.idMap.at(U'$').size();
    const float silenceSeconds = std::max(0.0f, impl_->config.sentenceSilenceSeconds.value_or(0.0f));
    // Silence after each spoken part: 0.2 s at 22050 Hz is lround(4410.0) = 4410 zero samples;
    // negative settings give none.
    const size_t silence = static_cast<size_t>(std::lround(silenceSeconds * voiceConf_.sampleRate));

    std::vector<int16_t> audio;
    for (const SpeechPart& part : parts) {
        if (part.pauseMs > 0) {
            // Pause in samples: 250 ms at 22050 Hz is 250 * 22050 / 1000 = 5512 zeros, the integer
            // division truncating.
            audio.insert(audio.end(), static_cast<size_t>(part.pauseMs) * voiceConf_.sampleRate / 1000, 0);
            continue;
        }
        const std::vector<int64_t>& ids = part.ids;
        if (ids.size() <= framing) {
            continue; // nothing to say: no phoneme the voice knows
        }
        const int64_t n = static_cast<int64_t>(ids.size());
        // Batch of one: input has shape [1, n], input_lengths holds n, scales the three factors.
        std::vector<OrtInput> inputs{
            {"input", {1, n}, ids, {}},
            {"input_lengths", {1}, {n}, {}},
            {"scales", {3}, {}, {impl_->scales[0], impl_->scales[1], impl_->scales[2]}},
        };
        if (impl_->withSid) {
            inputs.push_back({"sid", {1}, {impl_->sid}, {}});
        }
        std::vector<float> samples;
        std::vector<int64_t> shape;
        if (!impl_->session.run(inputs, samples, shape, error)) {
            return false;
        }
        if (!isAudioShape(shape)) {
            error = "Voice model output has an unexpected shape";
            return false;
        }
        // Each part is normalised to its own peak before joining, so loudness is set per part.
        appendPcm16(samples, audio);
        audio.insert(audio.end(), silence, 0);
    }
    // A sentence with nothing to say succeeds without calling the callback.
    if (audio.empty()) {
        return true;
    }
    sampleCount += static_cast<uint32_t>(audio.size());
    if (impl_->onAudio) {
        impl_->onAudio(audio);
    }
    return true;
}
