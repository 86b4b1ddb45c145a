// One request that holds many sentences: the time per sentence must not grow with the request.
//
//   request_bench [SMALL] [LARGE]     (default 1000 and 10000 sentences)
//
// Speaks SMALL and then LARGE sentences in one engine call with a generated test voice and prints
// both times and the ratio of time per sentence; about 1 is linear, LARGE/SMALL would be quadratic.

#include "common/qt_osdirs.h"
#include "tests/support/testvoices.h"
#include "tts/engine/piperhelper.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds to speak `count` sentences handed over as one text.
double speak(PiperHelper& engine, int count, size_t& samples) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "We go on. ";
    }
    samples = 0;
    engine.setAudioCallback([&samples](const std::vector<int16_t>& s) { samples += s.size(); });
    const auto start = Clock::now();
    if (!engine.update(text)) {
        std::fprintf(stderr, "synthesis failed: %s\n", engine.error.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (small <= 0 || large <= small) {
        std::fprintf(stderr, "usage: request_bench [SMALL] [LARGE] with 0 < SMALL < LARGE\n");
        return 2;
    }
    QTemporaryDir tmp;
    TestVoiceSpec spec;
    spec.uid = "request";
    std::string err;
    if (!makeTestVoice(tmp.path().toStdString(), spec, err)) {
        std::fprintf(stderr, "cannot generate the test voice: %s\n", err.c_str());
        return 1;
    }
    PiperHelper::RunConfig config;
    config.modelPath = tmp.path().toStdString() + "/request/request.onnx";
    config.modelConfigPath = config.modelPath.string() + ".json";
    config.eSpeakDataPath = std::filesystem::path(eSpeakDataPath());
    PiperHelper engine;
    if (!engine.load(config, nullptr)) {
        std::fprintf(stderr, "load failed: %s\n", engine.error.c_str());
        return 1;
    }
    size_t samples = 0;
    speak(engine, 10, samples); // warm up espeak-ng and the session
    const double tSmall = speak(engine, small, samples);
    std::printf("%6d sentences: %8.2f s, %zu samples\n", small, tSmall, samples);
    const double tLarge = speak(engine, large, samples);
    std::printf("%6d sentences: %8.2f s, %zu samples\n", large, tLarge, samples);
    std::printf("time per sentence, %d against %d: %.2f (1 is linear, %.0f quadratic)\n", large, small,
                (tLarge / large) / (tSmall / small), static_cast<double>(large) / small);
    return 0;
}
