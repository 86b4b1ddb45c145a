// How soon play-all sounds on an unconverted project, whatever its length: from the press to the first
// non-silent sample SDL's disk audio driver writes, against the engine's own time for that first
// sentence (synthesised in this process after the model has closed, the voice already loaded). Then
// the 10-minute project plays to its end while it converts: the times playback had to wait for audio
// (underruns), and the longest stall of the GUI thread's event loop from each press to its sound and
// while the 10-minute project streams, beside the stalls of the machine itself. Each length is pressed
// on several new projects: the line gives the median press, the next one every press.
//
//   bench_play_latency [minutes to stream=10] [presses per length=5]
//
// The projects speak the conversion benchmarks' phrases with the benchmark voice, two to a segment
// (about 7 s of audio each), so 10 minutes, 1 hour and 10 hours of text are 86, 515 and 5143 segments.

#include "bench/models/benchsupport.h"
#include "bench/tts/benchphrases.h"
#include "common/messageboxcontext.h"
#include "models/projectmodel.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tests/support/test_environment.h"
#include "tts/engine/piperhelper.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"

#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kSecondsPerSegment = 7.0;

std::vector<std::string> segmentTexts(int segments) {
    std::vector<std::string> texts;
    for (int i = 0; i < segments; ++i) {
        texts.push_back(std::string(kBenchPhrases[(2 * i) % kBenchPhraseCount]) + " " +
                        kBenchPhrases[(2 * i + 1) % kBenchPhraseCount]);
    }
    return texts;
}

struct Run {
    int minutes = 0;
    std::vector<double> soundMs; // one per press; -1 when none was heard
    double pressStallMs = 0;     // longest GUI stall from a press to its sound
    double pressBusyMs = 0;
    int underruns = -1;
    double streamedSeconds = 0;
    double streamStallMs = 0;
    double streamBusyMs = 0;
    int streamOverFrame = 0;
};

std::string listOf(const std::vector<double>& ms) {
    std::string text;
    for (const double v : ms) {
        text += (text.empty() ? "" : ", ") + std::to_string(static_cast<int>(v + 0.5));
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const double streamMinutes = argc > 1 ? std::atof(argv[1]) : 10;
    const int presses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    TempHome home;
    const std::string soundFile = useDiskAudio(home.path());
    setHeadlessTestEnvironment();
    QGuiApplication app(argc, argv);
    LocalVoice voice;
    if (!makeBenchVoice("bench", true, voice)) {
        return 1;
    }
    QStringList boxes;
    QObject::connect(MessageBoxContext::global(), &MessageBoxContext::msgbox,
                     [&](const QVariantMap& box) { boxes << box.value(QStringLiteral("msg")).toString(); });

    StallMeter meter;
    std::vector<Run> runs;
    for (const int minutes : {10, 60, 600}) {
        Run run;
        run.minutes = minutes;
        const int segments = static_cast<int>(minutes * 60 / kSecondsPerSegment + 0.5);
        for (int press = 0; press < presses; ++press) {
            const std::string folder =
                makeBenchProject("play" + std::to_string(minutes) + "-" + std::to_string(press), voice,
                                 segmentTexts(segments));
            if (folder.empty()) {
                return 1;
            }
            ProjectModel model;
            openBenchModel(model, folder, 60000);
            // A user reads the page for a moment before pressing play; the project's voice warms meanwhile.
            spinFor(3000);
            QFile::resize(QString::fromStdString(soundFile), 0);
            meter.reset();
            {
                SoundWatch watch(soundFile);
                const auto pressed = std::chrono::steady_clock::now();
                model.playAll();
                waitUntil([&]() { return watch.heard(); }, 120000);
                run.soundMs.push_back(watch.heard() ? msBetween(pressed, watch.when()) : -1);
            }
            run.pressStallMs = std::max(run.pressStallMs, meter.worstMs());
            run.pressBusyMs = std::max(run.pressBusyMs, meter.worstBusyMs());
            if (minutes == 10 && press == 0 && streamMinutes > 0) {
                meter.reset();
                const auto started = std::chrono::steady_clock::now();
                waitUntil([&]() { return model.playingSegId() == 0; },
                          static_cast<int>(streamMinutes * 60000));
                run.streamedSeconds = msBetween(started, std::chrono::steady_clock::now()) / 1000;
                run.underruns = model.playbackUnderruns();
                run.streamStallMs = meter.worstMs();
                run.streamBusyMs = meter.worstBusyMs();
                run.streamOverFrame = meter.overFrame();
            }
            model.stopPlayingAll();
            model.close();
            waitUntil([&]() { return !model.isClosing(); }, 60000);
        }
        runs.push_back(run);
    }
    const StallFloor empty = measureEmptyEventLoop(meter, 30);
    const StallFloor machine = measureMachineStalls(30);

    // The engine alone on the first sentence, as the warm worker runs it: the voice loaded, the wide
    // worker's threads.
    const std::string first = tts_sentences(segmentTexts(1).front()).front();
    const int threads = tts_alone_threads(QThread::idealThreadCount(), tts_threads());
    PiperHelper engine;
    std::vector<double> engineMs;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        tts_convert_with(engine, threads, voice, 1.0f, {first}, home.path() + "/first.wav",
                         [&](bool done, const std::string& message, double) {
                             ok = done;
                             if (!done) {
                                 std::fprintf(stderr, "engine: %s\n", message.c_str());
                             }
                         });
        if (ok && i > 0) {
            engineMs.push_back(msSince(timer));
        }
    }
    const double firstSentenceMs = median(engineMs);

    for (const Run& run : runs) {
        std::printf(
            "play-all, %d min unconverted: first sound after %.0f ms (engine, first sentence: %.0f ms)\n",
            run.minutes, median(run.soundMs), firstSentenceMs);
    }
    for (const Run& run : runs) {
        std::printf("  %d min: every press %s ms; longest GUI stall from a press to sound %.1f ms (busy %.1f "
                    "ms)\n",
                    run.minutes, listOf(run.soundMs).c_str(), run.pressStallMs, run.pressBusyMs);
    }
    for (const Run& run : runs) {
        if (run.underruns >= 0) {
            std::printf("streaming the %d min project while it converts: %d underruns in %.0f s, longest GUI "
                        "stall %.1f ms (busy %.1f ms), %d stalls over 16 ms (%.2f/s)\n",
                        run.minutes, run.underruns, run.streamedSeconds, run.streamStallMs, run.streamBusyMs,
                        run.streamOverFrame, run.streamOverFrame / std::max(1.0, run.streamedSeconds));
        }
    }
    printEmptyEventLoop(empty);
    printMachineStalls(machine);
    for (const QString& box : boxes) {
        std::printf("message: %s\n", box.toStdString().c_str());
    }
    bool ok = boxes.isEmpty();
    for (const Run& run : runs) {
        ok = ok && std::none_of(run.soundMs.begin(), run.soundMs.end(), [](double ms) { return ms < 0; });
    }
    return ok ? 0 : 1;
}
