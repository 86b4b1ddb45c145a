#pragma once
// Loudness targets of an export (EBU R128 integrated loudness with a true-peak ceiling), measured with
// libebur128, and the peak limiter that keeps a raised signal under its ceiling.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

enum class LoudnessTarget { Off, Audiobook, Podcast };

struct LoudnessGoal {
    double lufs = 0;
    double truePeakDb = 0;
};

// "off", "audiobook", "podcast"; false for anything else.
bool parseLoudnessTarget(const std::string& name, LoudnessTarget& target);
const char* loudnessTargetName(LoudnessTarget target);
LoudnessGoal loudnessGoal(LoudnessTarget target);

class LoudnessMeter {
public:
    // withTruePeak adds the (slower) oversampled peak measurement.
    LoudnessMeter(int sampleRate, bool withTruePeak);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void add(const float* samples, size_t count);
    // Integrated loudness in LUFS; -HUGE_VAL for silence.
    double integrated() const;
    // True peak in dBTP (the sample peak without withTruePeak).
    double truePeakDb() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lowers the gain around every peak above ceiling (linear), the peaks between samples included, with a
// short look-ahead and release so that the limiting is not heard as distortion.
void limitPeaks(std::vector<float>& samples, float ceiling, int sampleRate);

double dbToGain(double db);
