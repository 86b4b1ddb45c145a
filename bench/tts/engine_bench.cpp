// Model load time and synthesis real-time factor of the speech engine alone.
//
//   engine_bench [--model X.onnx --config X.onnx.json] [--runs N] [--sid N] [--threads N]
//
// Without --model it generates the ~60 MB benchmark voice (tools/voicegen --bench) into a
// temporary folder. The first load includes starting ONNX Runtime and espeak-ng; later loads are
// what each further model load in one process costs. A worker process always pays the first.

#include "common/qt_osdirs.h"
#include "tests/support/testvoices.h"
#include "tts/engine/ortsession.h"
#include "tts/engine/piperhelper.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Three sentences of very different length; each is timed on its own, so the real-time factor is
// gathered per sentence and not per batch.
const char* const kSentences[] = {
    "A rainbow is a meteorological phenomenon that is caused by reflection, refraction and dispersion of "
    "light in water droplets resulting in a spectrum of light appearing in the sky.",
    "It takes the form of a multi-colored circular arc.",
    "Rainbows caused by sunlight always appear in the section of sky directly opposite the Sun.",
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy so the caller's order is kept. For an even count it picks the upper middle value:
// {3, 1, 4, 2} sorts to {1, 2, 3, 4} and index 2 gives 3. An empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

struct Args {
    std::string model;
    std::string config;
    int runs = 5;
    // -1 leaves the speaker id of the run configuration untouched.
    long sid = -1;
    int threads = 1; // intra-op threads of the session
};

// Every option takes the following argument as its value, so arguments are consumed in pairs. An
// unknown option, or a known one at the end with no value, prints the usage and fails.
bool parseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (k == "--model" && v) {
            a.model = v;
        } else if (k == "--config" && v) {
            a.config = v;
        } else if (k == "--runs" && v) {
            // A value atoi cannot read gives 0, which is raised to 1, so at least one run always
            // happens.
            a.runs = std::max(1, std::atoi(v));
        } else if (k == "--sid" && v) {
            a.sid = std::atol(v);
        } else if (k == "--threads" && v) {
            a.threads = std::max(1, std::atoi(v));
        } else {
            std::fprintf(stderr,
                         "usage: engine_bench [--model X.onnx --config X.onnx.json] [--runs N] [--sid N] "
                         "[--threads N]\n");
            return false;
        }
        // Skips the value that the branch above just consumed.
        ++i;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Args args;
    if (!parseArgs(argc, argv, args)) {
        return 2;
    }
    QTemporaryDir tmp;
    // With no model given, the benchmark voice is generated in the temporary folder, and the time
    // to do so is reported apart from the load times.
    if (args.model.empty()) {
        TestVoiceSpec spec;
        spec.uid = "bench";
        spec.bench = true;
        std::string err;
        const auto start = Clock::now();
        if (!makeTestVoice(tmp.path().toStdString(), spec, err)) {
            std::fprintf(stderr, "cannot generate the benchmark voice: %s\n", err.c_str());
            return 1;
        }
        std::printf("generated benchmark voice in %.0f ms\n", msSince(start));
        args.model = tmp.path().toStdString() + "/bench/bench.onnx";
        args.config = args.model + ".json";
    }
    // A model given without --config gets the config path of its own name plus ".json".
    if (args.config.empty()) {
        args.config = args.model + ".json";
    }

    PiperHelper::RunConfig config;
    config.modelPath = args.model;
    config.modelConfigPath = args.config;
    config.eSpeakDataPath = std::filesystem::path(eSpeakDataPath());
    if (args.sid >= 0) {
        config.speakerId = args.sid;
    }
    config.intraOpThreads = args.threads;

    std::error_code ec;
    std::printf("model %s (%.1f MB)\n", args.model.c_str(),
                static_cast<double>(std::filesystem::file_size(args.model, ec)) / 1e6);
    std::vector<double> loads;
    std::vector<double> rtfs;
    double firstLoad = 0;
    // A new engine is built in every run, so each run pays a full load. Run 0 is kept apart as the
    // first load; with --runs 1 the list of later loads stays empty and its line is not printed.
    for (int run = 0; run < args.runs; ++run) {
        PiperHelper engine;
        size_t samples = 0;
        auto start = Clock::now();
        // The callback adds each chunk's sample count to `samples`, which is reset before each
        // sentence so that it counts only that sentence's audio.
        if (!engine.load(config, [&](const std::vector<int16_t>& s) { samples += s.size(); })) {
            std::fprintf(stderr, "load failed: %s\n", engine.error.c_str());
            return 1;
        }
        const double loadMs = msSince(start);
        if (run == 0) {
            firstLoad = loadMs;
        } else {
            loads.push_back(loadMs);
        }
        for (const char* sentence : kSentences) {
            samples = 0;
            start = Clock::now();
            if (!engine.update(sentence)) {
                std::fprintf(stderr, "synthesis failed: %s\n", engine.error.c_str());
                return 1;
            }
            const double ms = msSince(start);
            // For example, 44100 samples at 22050 Hz give 2000 ms of audio; 500 ms of synthesis
            // then gives an RTF of 0.25, where below 1 is faster than real time.
            const double audioMs = 1000.0 * static_cast<double>(samples) / engine.voiceConf().sampleRate;
            rtfs.push_back(ms / audioMs);
            // Per-sentence lines come only from the first run; later runs add only to the median.
            if (run == 0) {
                std::printf("  %5.0f ms for %5.0f ms of audio (RTF %.3f)\n", ms, audioMs, ms / audioMs);
            }
        }
    }
    std::printf("ONNX Runtime %s, %d intra-op and 1 inter-op thread, full graph optimisation\n",
                ortVersion().c_str(), args.threads);
    std::printf("first load (runtime + espeak-ng + model): %.0f ms\n", firstLoad);
    if (!loads.empty()) {
        std::printf("later loads (model only), median of %zu: %.0f ms\n", loads.size(), median(loads));
    }
    // The median is taken over runs × 3 values, for example 15 with the default 5 runs.
    std::printf("synthesis real-time factor, median of %zu sentences: %.3f\n", rtfs.size(), median(rtfs));
    return 0;
}
