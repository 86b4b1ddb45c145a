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

namespace {

constexpr int kTaps = 16;

// Windowed-sinc interpolation at a quarter, half and three quarters between two samples: enough to see
// the peaks between samples that true-peak meters (four times oversampled) report.
struct Interpolator {
    float taps[3][kTaps];
    Interpolator() {
        for (int f = 0; f < 3; ++f) {
            const double frac = (f + 1) / 4.0;
            double sum = 0;
            for (int k = 0; k < kTaps; ++k) {
                const double x = (k - (kTaps / 2 - 1)) - frac;
                const double sinc = std::fabs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
                const double window = 0.5 + 0.5 * std::cos(M_PI * x / (kTaps / 2));
                taps[f][k] = static_cast<float>(sinc * window);
                sum += taps[f][k];
            }
            for (float& t : taps[f]) {
                t = static_cast<float>(t / sum);
            }
        }
    }
};

// The largest magnitude at sample i and between it and the next; only worked out near the ceiling.
float peakAround(const std::vector<float>& x, size_t i, float ceiling) {
    static const Interpolator interp;
    float peak = std::fabs(x[i]);
    const size_t next = std::min(i + 1, x.size() - 1);
    if (std::max(peak, std::fabs(x[next])) < ceiling * 0.5f) {
        return peak;
    }
    for (const auto& taps : interp.taps) {
        float v = 0;
        for (int k = 0; k < kTaps; ++k) {
            const long j = static_cast<long>(i) + k - (kTaps / 2 - 1);
            if (j >= 0 && j < static_cast<long>(x.size())) {
                v += taps[k] * x[static_cast<size_t>(j)];
            }
        }
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

} // namespace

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
        const float a = peakAround(samples, i, ceiling);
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
    // Averaged over the half-window around each sample (fewer at the ends): every minimum averaged
    // includes the sample's own need, so the gain never exceeds it.
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + held[i];
    }
    std::vector<float> gain(n);
    for (size_t c = 0; c < n; ++c) {
        const size_t from = c >= half ? c - half : 0;
        const size_t to = std::min(n, c + half + 1);
        gain[c] = static_cast<float>((prefix[to] - prefix[from]) / static_cast<double>(to - from));
    }
    for (size_t i = 0; i < n; ++i) {
        samples[i] *= gain[i];
    }
}
