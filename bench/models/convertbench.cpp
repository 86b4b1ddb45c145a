// Converting a 200-segment project (about 20 minutes of audio with the benchmark voice) through the
// editor model and its worker processes, against the same sentences synthesised in this process alone
// (the conversion worker's own function, loading the voice once), in the same run. Also prints the
// longest stall of the GUI thread's event loop while the model converts.
//
//   bench_projectmodel_convert [segments=200] [--throughput]
//
// With --throughput, tts_throughput then runs the same sentences through TTSTaskMgr alone, for the cost of
// the model itself.

#include "bench/models/benchsupport.h"
#include "bench/tts/benchphrases.h"
#include "models/projectmodel.h"
#include "project/ttsproject.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"
#include "voices/localvoices.h"

#include <QGuiApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Segments of two, two and one sentences in turn, the phrases in rotation.
std::vector<std::string> segmentTexts(int segments) {
    std::vector<std::string> texts;
    int phrase = 0;
    for (int i = 0; i < segments; ++i) {
        std::string text;
        for (int s = 0; s < (i % 3 == 2 ? 1 : 2); ++s) {
            text += std::string(kBenchPhrases[phrase++ % kBenchPhraseCount]) + (s == 0 ? " " : "");
        }
        texts.push_back(text);
    }
    return texts;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER")) {
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    const int segments = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const bool throughput = argc > 2 && std::strcmp(argv[2], "--throughput") == 0;
    TempHome home;
    LocalVoice voice;
    if (!makeBenchVoice("bench", true, voice)) {
        return 1;
    }
    const std::vector<std::string> texts = segmentTexts(segments);
    std::vector<std::string> sentences;
    for (const std::string& text : texts) {
        for (const std::string& sentence : tts_sentences(text)) {
            sentences.push_back(sentence);
        }
    }

    const std::string folder = makeBenchProject("convert", voice, texts);
    if (folder.empty()) {
        return 1;
    }
    ProjectModel model;
    openBenchModel(model, folder, 30000);
    spinFor(1100); // audio of the second in which a segment was made counts as stale
    StallMeter meter;
    QElapsedTimer converting;
    converting.start();
    // Play-all converts the whole project while it plays; the figure is the conversion's.
    model.playAll();
    waitUntil([&]() { return !model.isConverting(); }, 3600 * 1000);
    const double modelMs = msSince(converting);
    const double stallMs = meter.worstMs();
    const double busyMs = meter.worstBusyMs();
    model.stopPlayingAll();

    // Then in this process, after the model (whose GUI thread must not carry the inference runtime):
    // the worker's synthesis of every sentence, the voice loaded once.
    QElapsedTimer inProcess;
    inProcess.start();
    double inProcessAudio = 0;
    tts_convert(voice, 1.0f, sentences, home.path() + "/all.wav",
                [&](bool ok, const std::string& message, double seconds) {
                    inProcessAudio = seconds;
                    if (!ok) {
                        std::fprintf(stderr, "in-process synthesis failed: %s\n", message.c_str());
                    }
                });
    const double inProcessMs = msSince(inProcess);

    double modelAudio = 0;
    int converted = 0;
    TTSProject project;
    project.open(folder);
    project.db.segs([&](const ProjectSeg& seg) {
        modelAudio += seg.seconds;
        converted += seg.converted > seg.modified ? 1 : 0;
    });
    std::printf("%d segments, %zu sentences, %d worker(s) at a time (tts_threads)\n", segments,
                sentences.size(), tts_threads());
    std::printf("%-44s %8.1f s wall %8.1f s audio %7.2f audio s / wall s\n",
                "in one process (voice loaded once):", inProcessMs / 1000, inProcessAudio,
                inProcessAudio / (inProcessMs / 1000));
    std::printf("%-44s %8.1f s wall %8.1f s audio %7.2f audio s / wall s\n",
                "editor model, worker processes, to play-all:", modelMs / 1000, modelAudio,
                modelAudio / (modelMs / 1000));
    std::printf(
        "model / in-process wall time: %.2f; while converting, longest GUI stall %.1f ms (busy %.1f ms)\n",
        modelMs / inProcessMs, stallMs, busyMs);
    model.close();
    waitUntil([&]() { return !model.isClosing(); }, 60000);
    if (throughput) {
        std::fflush(stdout);
        // Its text is the same rotation of the same phrases, so these are the same sentences.
        QProcess raw;
        raw.setProcessChannelMode(QProcess::ForwardedChannels);
        raw.start(QStringLiteral(TTS_THROUGHPUT),
                  {QStringLiteral("--sentences"), QString::number(sentences.size()),
                   QStringLiteral("--workers"), QString::number(tts_threads())});
        raw.waitForFinished(-1);
    }
    return converted == segments ? 0 : 1;
}
