#include "export/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <deque>

struct LoudnessMeter::State {
    ebur128_state* st = nullptr;
    bool truePeak = false;
};

bool parseLoudnessTarget(const std::string& name, LoudnessTarget& target) {
    if (name == "off") {
        target = LoudnessTarget::Off;
    } else if (name == "audiobook") {
        target = LoudnessTarget::Audiobook;
    } else if (name == "podcast") {
        target = LoudnessTarget::Podcast;
    } else {
        return false;
    }
    return true;
}

const char* loudnessTargetName(LoudnessTarget target) {
    switch (target) {
    case LoudnessTarget::Audiobook:
        return "audiobook";
    case LoudnessTarget::Podcast:
        return "podcast";
    case LoudnessTarget::Off:
        break;
    }
    return "off";
}

LoudnessGoal loudnessGoal(LoudnessTarget target) {
    switch (target) {
    case LoudnessTarget::Audiobook:
        return {-18.0, -3.0};
    case LoudnessTarget::Podcast:
        return {-16.0, -1.0};
    case LoudnessTarget::Off:
        break;
    }
    return {0.0, 0.0};
}

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

LoudnessMeter::LoudnessMeter(int sampleRate, bool withTruePeak) : state_(std::make_unique<State>()) {
    state_->truePeak = withTruePeak;
    state_->st =
        ebur128_init(1, static_cast<unsigned long>(sampleRate),
                     EBUR128_MODE_I | (withTruePeak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK));
}

LoudnessMeter::~LoudnessMeter() {
    if (state_->st) {
        ebur128_destroy(&state_->st);
    }
}

void LoudnessMeter::add(const float* samples, size_t count) {
    if (state_->st && count > 0) {
        ebur128_add_frames_float(state_->st, samples, count);
    }
}

double LoudnessMeter::integrated() const {
    double lufs = -HUGE_VAL;
    if (!state_->st || ebur128_loudness_global(state_->st, &lufs) != EBUR128_SUCCESS) {
        return -HUGE_VAL;
    }
    return lufs;
}

double LoudnessMeter::truePeakDb() const {
    double peak = 0;
    if (!state_->st) {
        return -HUGE_VAL;
    }
    const int status = state_->truePeak ? ebur128_true_peak(state_->st, 0, &peak)
                                        : ebur128_sample_peak(state_->st, 0, &peak);
    if (status != EBUR128_SUCCESS || peak <= 0) {
        return -HUGE_VAL;
    }
    return 20.0 * std::log10(peak);
}

void limitPeaks(std::vector<float>& samples, float ceiling, int sampleRate) {
    const size_t n = samples.size();
    if (n == 0) {
        return;
    }
    // The gain each sample needs, then the minimum over a window around it (look-ahead and hold), then
    // averaged over half that window: the average of minima never exceeds what a peak inside needs.
    const size_t half = static_cast<size_t>(std::max(1, sampleRate / 400)); // 2.5 ms
    std::vector<float> need(n);
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
        const float a = std::fabs(samples[i]);
        need[i] = a > ceiling ? ceiling / a : 1.0f;
        any = any || a > ceiling;
    }
    if (!any) {
        return;
    }
    std::vector<float> held(n);
    std::deque<size_t> window; // indices with increasing need values
    size_t next = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t hi = std::min(n - 1, i + 2 * half);
        while (next <= hi) {
            while (!window.empty() && need[window.back()] >= need[next]) {
                window.pop_back();
            }
            window.push_back(next++);
        }
        const size_t lo = i >= 2 * half ? i - 2 * half : 0;
        while (window.front() < lo) {
            window.pop_front();
        }
        held[i] = need[window.front()];
    }
    // Box average of width 2*half+1 centred: each peak lies inside the windows of all averaged minima.
    double sum = 0;
    const size_t width = 2 * half + 1;
    std::vector<float> gain(n);
    for (size_t i = 0; i < n + half; ++i) {
        sum += i < n ? held[i] : 1.0;
        if (i >= width) {
            sum -= i - width < n ? held[i - width] : 1.0;
        }
        if (i >= half) {
            const size_t c = i - half;
            const size_t count = std::min(width, i + 1);
            gain[c] = static_cast<float>((sum + static_cast<double>(width - count)) / width);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        samples[i] *= std::min(gain[i], need[i]);
    }
}
