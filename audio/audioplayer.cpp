/*
 * Every public request is posted as a task to the main thread. playTask opens the file and gives
 * decoding to a worker QueueThread; the result is posted back to finishLoad, which starts a voice
 * only if that load is still loading_. startVoice records the handle and callback and bumps
 * soundSerial_. It also starts pollTask, which reschedules itself every 500 ms while the mixer
 * holds any voice, then posts stopTask with the same serial. stopCurrent ends either the pending
 * load or the current voice and posts its callback with true.
 */
#include "audio/audioplayer.h"

#include "audio/audiodecoder.h"
#include "audio/audioengine.h"
#include "audio/audioplayerfile.h"
#include "audio/audiosound.h"
#include "audio/audiostream.h"

#include "common/logging.h"

#include <QCoreApplication>

#include <atomic>
#include <string>

namespace {

// Voice volume for every sound this player starts; the mixer's soft clip handles sums above 1.
constexpr float kPlayVolume = 2.0f;
constexpr int kEndPollMs = 500;

} // namespace

// A file being decoded on the worker thread; it becomes the current sound when decoding ends,
// unless a later play or stop has dropped it.
struct AudioPlayer::PendingLoad {
    std::shared_ptr<AudioPlayerFile> file;
    std::shared_ptr<AudioSound> sound = std::make_shared<AudioSound>();
    FinishedFn onFinished;
    // Set on the main thread and read by the decode running on the worker thread, hence atomic.
    std::atomic<bool> canceled{false};
};

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer() {
    if (loading_) {
        // Flags any running decode so that it can give up early.
        loading_->canceled = true;
    }
    // Waits for a running decode; its result is dropped with the posting context below.
    decoder_.reset();
    loading_.reset();
    onFinished_ = nullptr;
    file_.reset();
    voiceHandle_.reset();
    wav_.reset();
    // The engine goes last, after the handle and sound that refer to its mixer.
    soloud_.reset();
}

QThread* AudioPlayer::mainThread() const {
    // Requires a QCoreApplication to exist.
    return QCoreApplication::instance()->thread();
}

void AudioPlayer::post(std::function<void()> fn) {
    postToThread(std::move(fn), mainThread());
}

// Empty callbacks are skipped; the callback is copied into a posted task, so it never runs inside
// the caller.
void AudioPlayer::postFinished(const FinishedFn& fn, bool ok, const QString& message) {
    if (fn) {
        post([fn, ok, message]() { fn(ok, message); });
    }
}

void AudioPlayer::play(const QString& path, FinishedFn onFinished, StartFn onStart) {
    post([this, path, onFinished = std::move(onFinished), onStart = std::move(onStart)]() {
        playTask(path, onFinished, onStart);
    });
}

void AudioPlayer::stop() {
    // No serial means the stop is unconditional.
    post([this]() { stopTask(std::nullopt); });
}

void AudioPlayer::playStream(std::shared_ptr<AudioStream> stream, FinishedFn onFinished, StartFn onStart,
                             bool paused) {
    post([this, stream = std::move(stream), onFinished = std::move(onFinished), onStart = std::move(onStart),
          paused]() {
        if (!ensureEngine(onFinished)) {
            return;
        }
        // The old callback is posted before onStart, so it runs first.
        stopCurrent(false);
        if (onStart) {
            post(onStart);
        }
        file_.reset();
        wav_.reset();
        startVoice(soloud_->mixer().playStream(stream, kPlayVolume, 0.0f, paused), onFinished);
    });
}

// The engine is created lazily; on init failure it is discarded so that the next play tries again.
bool AudioPlayer::ensureEngine(const FinishedFn& onFinished) {
    if (soloud_) {
        return true;
    }
    soloud_.reset(new AudioEngine);
    std::string error;
    if (!soloud_->init(error)) {
        qCWarning(lcAudio) << "audio output unavailable:" << error.c_str();
        soloud_.reset();
        postFinished(onFinished, false, QStringLiteral("Player init failed!"));
        return false;
    }
    return true;
}

void AudioPlayer::startVoice(uint32_t handle, const FinishedFn& onFinished) {
    voiceHandle_ = handle;
    onFinished_ = onFinished;
    // The new serial makes polls and stops queued for an earlier sound stale.
    uint64_t serial = ++soundSerial_;
    post([this, serial]() { pollTask(serial); });
}

void AudioPlayer::playTask(const QString& path, const FinishedFn& onFinished, const StartFn& onStart) {
    if (!ensureEngine(onFinished)) {
        return;
    }
    stopCurrent(false);
    if (onStart) {
        post(onStart);
    }
    file_.reset();
    auto file = std::make_shared<AudioPlayerFile>();
    file->setFileName(path);
    // On failure nothing is pending, and the callback gets false with the file's error text.
    if (!file->open()) {
        qCWarning(lcAudio) << "can not open" << path << ":" << file->errorString();
        postFinished(onFinished, false, QStringLiteral("Can not open WAV File!") + file->errorString());
        return;
    }
    auto load = std::make_shared<PendingLoad>();
    load->file = file;
    load->onFinished = onFinished;
    // A later play or stop replaces or clears loading_, which finishLoad detects by comparing
    // pointers.
    loading_ = load;
    if (!decoder_) {
        // One decoder thread is created on first use and then reused.
        decoder_.reset(new QueueThread);
    }
    // The lambda holds its own reference to load, so the file and sound outlive a reset of
    // loading_.
    decoder_->run([this, load, path]() {
        std::string error;
        bool ok = decodeAudioFile(*load->file, *load->sound, error, &load->canceled);
        if (!ok && !load->canceled) {
            qCWarning(lcAudio) << "can not decode" << path << ":" << error.c_str();
        }
        // Player state is touched only back on the main thread.
        post([this, load, ok]() { finishLoad(load, ok); });
    });
}

void AudioPlayer::finishLoad(const std::shared_ptr<PendingLoad>& load, bool ok) {
    if (load != loading_) {
        return; // stopped or replaced while decoding; its callback was already told
    }
    loading_.reset();
    if (!ok) {
        postFinished(load->onFinished, false, QStringLiteral("Can not open WAV File!"));
        return;
    }
    // The file stays open while its sound plays and is closed by a later stopCurrent(true).
    file_ = load->file;
    wav_ = load->sound;
    // Started at the player volume directly, so no block is ever mixed at the default volume.
    startVoice(soloud_->mixer().play(wav_, kPlayVolume, 0.0f, false), load->onFinished);
}

bool AudioPlayer::stopCurrent(bool closeFile) {
    // A pending load means no voice was started for it yet, so only the load is canceled and
    // reported.
    if (loading_) {
        loading_->canceled = true;
        postFinished(loading_->onFinished, true, QString());
        loading_.reset();
        return true;
    }
    if (!voiceHandle_) {
        return false;
    }
    soloud_->mixer().stop(*voiceHandle_);
    voiceHandle_.reset();
    wav_.reset();
    if (closeFile && file_) {
        file_->close();
        file_.reset();
    }
    postFinished(onFinished_, true, QString());
    return true;
}

void AudioPlayer::stopTask(std::optional<uint64_t> serial) {
    // Polling stops are dropped when no voice is current or a newer sound has started.
    if (serial && (!voiceHandle_ || *serial != soundSerial_)) {
        return;
    }
    stopCurrent(true);
}

void AudioPlayer::pollTask(uint64_t serial) {
    if (!soloud_ || !voiceHandle_ || serial != soundSerial_) {
        return;
    }
    // Any voice in the mixer keeps polling, not only this player's voice.
    if (soloud_->mixer().activeVoiceCount() > 0) {
        postToThreadDelay([this, serial]() { pollTask(serial); }, kEndPollMs, mainThread());
        return;
    }
    // Posted rather than called, and rechecked by serial in case a new play ran in between.
    post([this, serial]() { stopTask(serial); });
}

void AudioPlayer::checkEnd() {
    // Runs alongside any chain already started by startVoice; both stop once the serial changes.
    uint64_t serial = soundSerial_;
    post([this, serial]() { pollTask(serial); });
}

double AudioPlayer::currentSeconds() const {
    return soloud_ && voiceHandle_ ? soloud_->mixer().streamPosition(*voiceHandle_) : 0.0;
}

bool AudioPlayer::isSounding() const {
    // Turns false as soon as the mixer drops the voice, while voiceHandle_ stays set until the
    // next poll stops it.
    return soloud_ && voiceHandle_ && soloud_->mixer().isValid(*voiceHandle_);
}

double AudioPlayer::currentTime() const {
    return soloud_ && voiceHandle_ ? soloud_->mixer().streamTime(*voiceHandle_) : 0.0;
}

void AudioPlayer::seekSeconds(int32_t seconds) {
    if (soloud_ && voiceHandle_) {
        soloud_->mixer().seek(*voiceHandle_, seconds);
    }
}

void AudioPlayer::setPause(bool paused) {
    if (soloud_ && voiceHandle_) {
        soloud_->mixer().setPause(*voiceHandle_, paused);
    }
}
