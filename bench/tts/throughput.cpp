// Conversion throughput and preview latency: the speech engine alone in this process, against the
// worker processes the interface uses (one-shot workers, one process per sentence, and long-lived
// workers that keep the voice loaded), for 1 and 2 conversions at once.
//
//   tts_throughput [--sentences N] [--rounds N] [--workers N] [--previews N] [--threads N]
//
// Throughput is audio seconds per wall second over a text of N sentences (default 50), the median of
// N rounds (default 3) in which every path takes its turn, for 1 and 2 conversions at once (or only
// --workers N). Preview
// latency is the time from queuing one sentence to its done callback, with a cold worker (none
// running) and a warm one (the voice used a moment before), against the engine's own synthesis
// time for the same sentence, each with 1 and 2 intra-op threads. --threads sets the intra-op
// threads of the engine and the workers in the throughput rows (default 1); a last row shows the
// task manager's own thread choice (see tts_alone_threads). The benchmark voice
// (tools/voicegen --bench) is generated into a temporary home.

#include "bench/tts/benchphrases.h"
#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tts/engine/piperhelper.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPreview = "Please remember to switch off the lights before you leave.";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string benchText(int sentences) {
    std::string text;
    for (int i = 0; i < sentences; ++i) {
        text += kBenchPhrases[i % kBenchPhraseCount];
        text += ' ';
    }
    return text;
}

struct Figures {
    double wall = 0;
    double audio = 0;
    int failures = 0;
    double rate() const { return wall > 0 ? audio / wall : 0.0; }
};

PiperHelper::RunConfig configFor(const LocalVoice& voice, int threads) {
    PiperHelper::RunConfig config;
    config.modelPath = voice.modelPath;
    config.modelConfigPath = voice.configPath;
    config.speakerId = voice.spk;
    config.eSpeakDataPath = eSpeakDataPath();
    config.intraOpThreads = threads;
    return config;
}

// The run of median wall time; failures of every run count.
Figures medianRun(std::vector<Figures> runs) {
    int failures = 0;
    for (const Figures& f : runs) {
        failures += f.failures;
    }
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.wall < b.wall; });
    Figures f = runs[runs.size() / 2];
    f.failures = failures;
    return f;
}

// `parallel` engines in threads of this process, each with the model loaded once, taking the
// sentences in turn.
Figures inProcess(const LocalVoice& voice, const std::vector<std::string>& sentences, int parallel,
                  int threads) {
    Figures f;
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::vector<double> audio(static_cast<size_t>(parallel), 0.0);
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < parallel; ++t) {
        pool.emplace_back([&, t] {
            PiperHelper engine;
            if (!engine.load(configFor(voice, threads), [](const std::vector<int16_t>&) {})) {
                std::fprintf(stderr, "load failed: %s\n", engine.error.c_str());
                ++failures;
                return;
            }
            for (size_t i = next++; i < sentences.size(); i = next++) {
                failures += engine.update(sentences[i]) ? 0 : 1;
            }
            audio[static_cast<size_t>(t)] =
                engine.sampleCount / static_cast<double>(engine.voiceConf().sampleRate);
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    f.wall = secondsSince(start);
    for (double a : audio) {
        f.audio += a;
    }
    f.failures = failures;
    return f;
}

// Queues the sentences on `mgr` and waits for all of them.
Figures throughManager(TTSTaskMgr& mgr, const LocalVoice& voice, const std::vector<std::string>& sentences,
                       const std::string& dir) {
    Figures f;
    size_t reported = 0;
    QEventLoop loop;
    const auto start = Clock::now();
    for (size_t i = 0; i < sentences.size(); ++i) {
        const std::string wav = dir + "/s" + std::to_string(i) + ".wav";
        tts_convert_process_client(mgr, voice, 1.0f, {sentences[i]}, wav,
                                   [&](bool ok, const std::string& message, double seconds) {
                                       f.audio += seconds;
                                       if (!ok) {
                                           ++f.failures;
                                           std::fprintf(stderr, "worker failed: %s\n", message.c_str());
                                       }
                                       if (++reported == sentences.size()) {
                                           loop.quit();
                                       }
                                   });
    }
    if (reported < sentences.size()) {
        loop.exec();
    }
    f.wall = secondsSince(start);
    return f;
}

// threads 0: the task manager's own choice.
Figures throughWorkers(const LocalVoice& voice, const std::vector<std::string>& sentences, int workers,
                       bool longLived, int threads, const std::string& dir) {
    TTSTaskMgr mgr(workers);
    mgr.setLongLived(longLived);
    if (threads > 0) {
        mgr.setThreads(threads, threads);
    }
    mgr.setWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
    return throughManager(mgr, voice, sentences, dir);
}

// Engine time for the preview sentence, model already loaded: the median of `runs`.
double engineSeconds(const LocalVoice& voice, int threads, int runs) {
    PiperHelper engine;
    if (!engine.load(configFor(voice, threads), [](const std::vector<int16_t>&) {})) {
        return 0;
    }
    engine.update(kPreview); // the first run pays for the runtime's lazy setup
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        engine.update(kPreview);
        times.push_back(secondsSince(start));
    }
    return median(times);
}

struct Preview {
    double cold = 0;
    double warm = 0;
};

// Time from queuing the preview sentence to its callback, with no worker running (a new manager
// each time) and with the voice used just before on the same manager: medians of `runs`.
Preview previewLatency(const LocalVoice& voice, int threads, int runs, const std::string& dir) {
    std::vector<double> cold;
    std::vector<double> warm;
    for (int i = 0; i < runs; ++i) {
        TTSTaskMgr mgr(1);
        mgr.setThreads(threads, threads);
        mgr.setWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
        cold.push_back(throughManager(mgr, voice, {kPreview}, dir).wall);
        for (int j = 0; j < 2; ++j) {
            warm.push_back(throughManager(mgr, voice, {kPreview}, dir).wall);
        }
    }
    return {median(cold), median(warm)};
}

void printRate(const char* label, const Figures& f, size_t sentences, const Figures* engine = nullptr) {
    std::printf("  %-44s %6.2f s wall  %6.1f audio s / wall s  %5.0f ms / sentence", label, f.wall, f.rate(),
                1000 * f.wall / static_cast<double>(sentences));
    if (engine) {
        std::printf("  %.2f of the engine", engine->rate() > 0 ? f.rate() / engine->rate() : 0.0);
    }
    std::printf("%s\n", f.failures ? "  (FAILURES)" : "");
}

void printPreview(int threads, double engine, const Preview& p) {
    std::printf(
        "  %d thread(s): engine %4.0f ms   cold worker %4.0f ms (%.2f x)   warm worker %4.0f ms (%.2f x)\n",
        threads, 1000 * engine, 1000 * p.cold, engine > 0 ? p.cold / engine : 0.0, 1000 * p.warm,
        engine > 0 ? p.warm / engine : 0.0);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int count = 50;
    int previews = 5;
    int threads = 1;
    int rounds = 3;
    std::vector<int> atOnce{1, 2};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sentences") == 0) {
            count = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--workers") == 0) {
            atOnce = {std::max(1, std::atoi(argv[i + 1]))};
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--previews") == 0) {
            previews = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--threads") == 0) {
            threads = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    TempHome home;
    TestVoiceSpec spec;
    spec.uid = "bench";
    spec.bench = true;
    std::string err;
    if (!makeTestVoice(voicesRoot(), spec, err)) {
        std::fprintf(stderr, "cannot generate the benchmark voice: %s\n", err.c_str());
        return 1;
    }
    LocalVoice voice;
    if (!findLocalVoice("bench", 0, voice)) {
        std::fprintf(stderr, "benchmark voice not found\n");
        return 1;
    }
    const std::vector<std::string> sentences = tts_sentences(benchText(count));
    std::printf("%zu sentences, %d intra-op thread(s), tts_threads() = %d, %u logical processors\n",
                sentences.size(), threads, tts_threads(), std::thread::hardware_concurrency());
    int failures = 0;
    for (int parallel : atOnce) {
        std::printf("%d conversion(s) at once (median of %d interleaved rounds):\n", parallel, rounds);
        // Rounds take turns, so that a change of the machine's load hits every path alike.
        std::vector<Figures> runs[4];
        for (int round = 0; round < rounds; ++round) {
            runs[0].push_back(inProcess(voice, sentences, parallel, threads));
            runs[1].push_back(throughWorkers(voice, sentences, parallel, false, threads, home.path()));
            runs[2].push_back(throughWorkers(voice, sentences, parallel, true, threads, home.path()));
            runs[3].push_back(throughWorkers(voice, sentences, parallel, true, 0, home.path()));
        }
        const Figures engine = medianRun(runs[0]);
        const Figures oneShot = medianRun(runs[1]);
        const Figures longLived = medianRun(runs[2]);
        const Figures chosen = medianRun(runs[3]);
        printRate("engine alone, in this process", engine, sentences.size());
        printRate("one-shot workers (a process per sentence)", oneShot, sentences.size(), &engine);
        printRate("long-lived workers", longLived, sentences.size(), &engine);
        const std::string label = "long-lived, first worker " +
                                  std::to_string(tts_alone_threads(QThread::idealThreadCount(), parallel)) +
                                  " thread(s)";
        printRate(label.c_str(), chosen, sentences.size(), &engine);
        failures += engine.failures + oneShot.failures + longLived.failures + chosen.failures;
    }
    std::printf("preview of one sentence, time to its result (median of %d):\n", previews);
    for (int t : {1, 2}) {
        printPreview(t, engineSeconds(voice, t, previews), previewLatency(voice, t, previews, home.path()));
    }
    return failures ? 1 : 0;
}
