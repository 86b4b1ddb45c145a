/*
 * Keeps a list of voices guarded by one mutex. play and playStream build a voice with its
 * resampling step and pan gains, and add gives it a nonzero handle. The control and query calls
 * look a voice up by that handle while holding the lock. mix zeroes the buffer, adds each unpaused
 * voice through mixVoice, and removes the voices that have ended. It then passes every summed
 * sample through audioRoundoffClip. Removed voices are destroyed only after the lock is released.
 */
#include "audio/audiomixer.h"

#include "audio/audiosound.h"
#include "audio/audiostream.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPostClipScale = 0.95f;
constexpr double kQuarterPi = 0.78539816339744830962;

} // namespace

float audioRoundoffClip(float v) {
    float c;
    // The cubic 0.87v - 0.1v³ equals 0.9862875 at v = 1.65, so the fixed caps join the curve
    // without a jump; for example v = 1 gives 0.77 before scaling.
    if (v <= -1.65f) {
        c = -0.9862875f;
    } else if (v >= 1.65f) {
        c = 0.9862875f;
    } else {
        c = 0.87f * v - 0.1f * v * v * v;
    }
    // The largest possible output is 0.9862875 × 0.95 ≈ 0.937.
    return c * kPostClipScale;
}

// A zero or negative rate falls back to 44100.
AudioMixer::AudioMixer(int outputRate) : outputRate_(outputRate > 0 ? outputRate : 44100) {}

// Constant-power pan: (pan+1)·π/4 runs from 0 to π/2, so pan -1 puts all of the volume on the
// left, and the squared gains always add up to volume².
void AudioMixer::setGains(Voice& v, float volume, float pan) {
    pan = std::clamp(pan, -1.0f, 1.0f);
    // The pan is stored so that setVolume can recompute the gains without changing it.
    v.pan = pan;
    v.gainL = volume * static_cast<float>(std::cos((pan + 1.0) * kQuarterPi));
    v.gainR = volume * static_cast<float>(std::sin((pan + 1.0) * kQuarterPi));
}

uint32_t AudioMixer::play(std::shared_ptr<const AudioSound> sound, float volume, float pan, bool paused) {
    Voice v;
    v.sound = std::move(sound);
    // Source frames consumed per output frame, for example 22050 / 44100 = 0.5.
    v.step =
        v.sound && v.sound->sampleRate > 0 ? static_cast<double>(v.sound->sampleRate) / outputRate_ : 1.0;
    v.paused = paused;
    setGains(v, volume < 0 ? 1.0f : volume, pan);
    return add(std::move(v));
}

uint32_t AudioMixer::playStream(std::shared_ptr<AudioStream> stream, float volume, float pan, bool paused) {
    Voice v;
    v.step = stream ? static_cast<double>(stream->sampleRate()) / outputRate_ : 1.0;
    v.stream = std::move(stream);
    v.paused = paused;
    setGains(v, volume < 0 ? 1.0f : volume, pan);
    return add(std::move(v));
}

// Handles count up from 1, and a wrap to 0 is skipped, so 0 is never handed out.
uint32_t AudioMixer::add(Voice v) {
    std::lock_guard<std::mutex> lock(mutex_);
    v.handle = nextHandle_++;
    if (nextHandle_ == 0) {
        nextHandle_ = 1;
    }
    voices_.push_back(std::move(v));
    return voices_.back().handle;
}

// Linear search; the caller must hold mutex_, and the pointer stays valid only until voices_
// changes.
AudioMixer::Voice* AudioMixer::find(uint32_t handle) {
    for (Voice& v : voices_) {
        if (v.handle == handle) {
            return &v;
        }
    }
    return nullptr;
}

const AudioMixer::Voice* AudioMixer::find(uint32_t handle) const {
    return const_cast<AudioMixer*>(this)->find(handle);
}

void AudioMixer::stop(uint32_t handle) {
    // Declared before the lock, so the moved-out voice is destroyed after the lock is released.
    Voice released; // freed after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    auto it =
        std::find_if(voices_.begin(), voices_.end(), [handle](const Voice& v) { return v.handle == handle; });
    if (it != voices_.end()) {
        released = std::move(*it);
        voices_.erase(it);
    }
}

void AudioMixer::stopAll() {
    std::vector<Voice> released;
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap empties the list under the lock; the old voices are destroyed after it is released.
    released.swap(voices_);
}

void AudioMixer::setVolume(uint32_t handle, float volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Voice* v = find(handle)) {
        setGains(*v, volume, v->pan);
    }
}

void AudioMixer::setPause(uint32_t handle, bool paused) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Voice* v = find(handle)) {
        v->paused = paused;
    }
}

void AudioMixer::seek(uint32_t handle, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Voice* v = find(handle); v && v->sound) {
        // Negative times clamp to 0; for example 2.5 s at 22050 Hz gives frame 55125. Stream
        // voices have no sound and are left alone.
        v->pos = std::max(0.0, seconds) * v->sound->sampleRate;
    }
}

bool AudioMixer::isValid(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return find(handle) != nullptr;
}

bool AudioMixer::isPaused(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Voice* v = find(handle);
    return v && v->paused;
}

double AudioMixer::streamPosition(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Voice* v = find(handle);
    if (!v) {
        return 0.0;
    }
    if (v->stream) {
        // Streams report the frames they have played, converted at the stream's own rate.
        return static_cast<double>(v->stream->playedFrames()) / v->stream->sampleRate();
    }
    return v->pos / v->sound->sampleRate;
}

double AudioMixer::streamTime(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Voice* v = find(handle);
    return v ? v->playTime : 0.0;
}

int AudioMixer::activeVoiceCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(voices_.size());
}

// Adds one voice into out; returns false when the voice has reached its end.
bool AudioMixer::mixVoice(Voice& v, float* out, int frames) {
    if (v.stream) {
        int produced = 0;
        const bool alive = v.stream->mixInto(out, frames, v.step, v.gainL, v.gainR, produced);
        // Play time advances only by the frames produced, for example 512 frames at 44100 Hz ≈
        // 11.6 ms.
        v.playTime += static_cast<double>(produced) / outputRate_;
        return alive;
    }
    const AudioSound& s = *v.sound;
    const int64_t total = s.frames();
    const float* data = s.samples.data();
    int i = 0;
    for (; i < frames; ++i) {
        if (v.pos >= static_cast<double>(total)) {
            break;
        }
        // Linear interpolation: at pos 10.25, at = 10 and frac = 0.25. On the last frame, next
        // equals at, so nothing is read past the end.
        int64_t at = static_cast<int64_t>(v.pos);
        float frac = static_cast<float>(v.pos - static_cast<double>(at));
        int64_t next = at + 1 < total ? at + 1 : at;
        if (s.channels == 1) {
            float x = data[at] + (data[next] - data[at]) * frac;
            out[2 * i] += x * v.gainL;
            out[2 * i + 1] += x * v.gainR;
        } else {
            // Stereo data is interleaved, so frame n starts at index 2n.
            const float* a = data + 2 * at;
            const float* b = data + 2 * next;
            out[2 * i] += (a[0] + (b[0] - a[0]) * frac) * v.gainL;
            out[2 * i + 1] += (a[1] + (b[1] - a[1]) * frac) * v.gainR;
        }
        v.pos += v.step;
    }
    v.playTime += static_cast<double>(i) / outputRate_;
    // False once the position passes the last frame, which makes mix remove the voice.
    return v.pos < static_cast<double>(total);
}

void AudioMixer::mix(float* out, int frames) {
    // Voices add into the buffer, so all 2·frames floats are cleared first.
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    std::vector<Voice> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = voices_.begin(); it != voices_.end();) {
            // Paused voices are kept and do not advance, because mixVoice is never called for
            // them.
            if (it->paused || mixVoice(*it, out, frames)) {
                ++it;
                continue;
            }
            // Ended voices collect in ended, which is destroyed after the lock scope closes.
            ended.push_back(std::move(*it));
            it = voices_.erase(it);
        }
    }
    // Clipping runs once on the sum of all voices, not per voice.
    for (int i = 0; i < 2 * frames; ++i) {
        out[i] = audioRoundoffClip(out[i]);
    }
}
