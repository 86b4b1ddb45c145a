#include "tts/ttsconverter.h"
#include "tts/ttsworker.h"

#include "common/qt_osdirs.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tests/tts/wavtestutil.h"
#include "tts/voicecache.h"
#include "voices/localvoices.h"

#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct Report {
    bool ok = false;
    std::string message;
    double seconds = -1;
};

// Live (not yet exited) child processes of this test.
std::vector<int> childPids() {
    std::vector<int> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : entries) {
        std::ifstream stat("/proc/" + pid.toStdString() + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (ppid == ::getpid() && state != 'Z' && state != 'X') {
            pids.push_back(pid.toInt());
        }
    }
    return pids;
}

int liveChildren() {
    return static_cast<int>(childPids().size());
}

// Collects what the parlona.tts category logs while it is alive.
class TtsLog {
public:
    TtsLog() {
        current_ = this;
        previous_ = qInstallMessageHandler(&TtsLog::handle);
    }
    ~TtsLog() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    bool has(const char* text) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [text](const QString& line) { return line.contains(QLatin1String(text)); });
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (current_ && context.category && std::strcmp(context.category, "parlona.tts") == 0) {
            current_->lines_.push_back(message);
        }
    }
    static inline TtsLog* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};

class TTSTaskMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestVoiceSpec spec;
        spec.uid = "v";
        std::string err;
        ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
        ASSERT_TRUE(findLocalVoice("v", 0, voice_));
    }

    // Queues `count` conversions; reports land in reports_ in arrival order.
    void queue(TTSTaskMgr& mgr, int count, const LocalVoice& voice,
               std::vector<std::string> sentences = {"Hi."}) {
        for (int i = 0; i < count; ++i) {
            const std::string wav = home_.path() + "/s" + std::to_string(queued_++) + ".wav";
            tts_convert_process_client(mgr, voice, 1.0f, sentences, wav,
                                       [this](bool ok, const std::string& message, double seconds) {
                                           reports_.push_back({ok, message, seconds});
                                       });
        }
    }

    // A worker program that starts and then never answers.
    QString hangingProgram() const {
        const std::string script = home_.path() + "/hang.sh";
        std::ofstream(script) << "#!/bin/sh\nexec sleep 600\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return QString::fromStdString(script);
    }

    TTSTaskMgr& manager(int max) {
        mgr_ = std::make_unique<TTSTaskMgr>(max);
        mgr_->setWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
        return *mgr_;
    }

    TempHome home_;
    LocalVoice voice_;
    std::vector<Report> reports_;
    int queued_ = 0;
    std::unique_ptr<TTSTaskMgr> mgr_;
};

TEST(TTSThreads, LimitFollowsMemoryAndProcessors) {
    const int64_t gib = int64_t(1) << 30;
    const struct {
        int64_t memory;
        int threads;
        int expected;
    } cases[] = {{16 * gib, 8, 6}, {8 * gib, 4, 3},      {2 * gib, 1, 1}, {0, 0, 1},
                 {64 * gib, 2, 1}, {5 * gib - 1, 64, 2}, {3 * gib, 16, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(tts_threads_for(c.memory, c.threads), c.expected) << c.memory << " " << c.threads;
    }
    EXPECT_GE(tts_threads(), 1);
}

TEST(TTSThreads, FirstWorkerTakesTheProcessorsTheOthersLeave) {
    const struct {
        int logical;
        int max;
        int expected;
    } cases[] = {{2, 1, 2}, {2, 2, 1}, {4, 3, 2}, {8, 6, 3}, {32, 8, 4}, {1, 1, 1}, {0, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(tts_alone_threads(c.logical, c.max), c.expected) << c.logical << " " << c.max;
    }
    const int64_t mib = int64_t(1) << 20;
    EXPECT_EQ(tts_worker_voice_memory(2048 * mib), 256 * mib);
    EXPECT_EQ(tts_worker_voice_memory(8192 * mib), 512 * mib);
    EXPECT_EQ(tts_worker_voice_memory(65536 * mib), 1024 * mib);
}

TEST(TTSThreads, PhysicalMemoryMatchesTheKernel) {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    int64_t kib = 0;
    meminfo >> key >> kib;
    ASSERT_EQ(key, "MemTotal:");
    EXPECT_EQ(tts_physical_memory(), kib * 1024);
}

// A worker creates its file when it starts converting and has finished once it reported.
TEST_F(TTSTaskMgrTest, LimitHoldsAndEveryCallbackArrives) {
    for (bool prestart : {true, false}) {
        reports_.clear();
        queued_ = 0;
        QDir home(QString::fromStdString(home_.path()));
        for (const QString& f : home.entryList({QStringLiteral("s*.wav")})) {
            home.remove(f);
        }
        TTSTaskMgr& mgr = manager(2);
        mgr.setPrestart(prestart);
        EXPECT_TRUE(mgr.isIdle());
        int mostConverting = 0;
        int mostAlive = 0;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const int files = static_cast<int>(home.entryList({QStringLiteral("s*.wav")}).size());
            mostConverting = std::max(mostConverting, files - static_cast<int>(reports_.size()));
            mostAlive = std::max(mostAlive, liveChildren());
        });
        sampler.start(2);
        queue(mgr, 5, voice_);
        EXPECT_FALSE(mgr.isIdle());
        ASSERT_TRUE(waitUntil([this] { return reports_.size() == 5; }, 60000));
        sampler.stop();
        // Both slots were used; whether two short conversions are caught overlapping by the sampler
        // depends on the machine's load, so the limit is what is checked here.
        EXPECT_LE(mostConverting, 2) << prestart;
        EXPECT_GE(mgr.workersStarted(), 2) << prestart;
        // One more worker may wait for its request while two convert.
        EXPECT_LE(mostAlive, prestart ? 3 : 2);
        for (const Report& r : reports_) {
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_TRUE(r.message.empty());
            EXPECT_GT(r.seconds, 0.1);
        }
        for (int i = 0; i < 5; ++i) {
            const WavFile wav = readWav(home_.path() + "/s" + std::to_string(i) + ".wav");
            EXPECT_TRUE(wav.isSystemFormatAndComplete()) << i;
            EXPECT_DOUBLE_EQ(wav.seconds(), reports_[0].seconds);
        }
        EXPECT_TRUE(mgr.isIdle());
        // Nothing is left waiting once the queue is done.
        EXPECT_TRUE(waitUntil([] { return liveChildren() == 0; }, 5000));
    }
}

TEST_F(TTSTaskMgrTest, ClearPendingLetsRunningTasksFinish) {
    TTSTaskMgr& mgr = manager(2);
    queue(mgr, 5, voice_);
    mgr.clearPending();
    EXPECT_FALSE(mgr.isIdle());
    ASSERT_TRUE(waitUntil([&mgr] { return mgr.isIdle(); }, 60000));
    EXPECT_EQ(reports_.size(), 2u);
    spinFor(300);
    EXPECT_EQ(reports_.size(), 2u);
    EXPECT_TRUE(waitUntil([] { return liveChildren() == 0; }, 5000));
    EXPECT_FALSE(QDir(QString::fromStdString(home_.path())).exists(QStringLiteral("s2.wav")));
}

TEST_F(TTSTaskMgrTest, FailuresDoNotStallTheQueue) {
    TTSTaskMgr& mgr = manager(1);
    LocalVoice missing = voice_;
    missing.uid = "gone";
    missing.spk = 4;
    queue(mgr, 4, missing);
    queue(mgr, 1, voice_);
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 5; }, 60000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(reports_[static_cast<size_t>(i)].ok);
        EXPECT_EQ(reports_[static_cast<size_t>(i)].message, "Invalid voice: gone(4).");
        EXPECT_EQ(reports_[static_cast<size_t>(i)].seconds, 0);
    }
    EXPECT_TRUE(reports_[4].ok) << reports_[4].message;
    EXPECT_TRUE(mgr.isIdle());
}

TEST_F(TTSTaskMgrTest, WorkerThatCannotStartReportsAndFreesItsSlot) {
    TTSTaskMgr& mgr = manager(1);
    mgr.setWorkerProgram(QString::fromStdString(home_.path() + "/no-such-program"));
    queue(mgr, 3, voice_);
    ASSERT_EQ(reports_.size(), 3u);
    for (const Report& r : reports_) {
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.empty());
    }
    EXPECT_TRUE(mgr.isIdle());
}

TEST_F(TTSTaskMgrTest, HeaderOnlyFileReportsZeroSeconds) {
    TTSTaskMgr& mgr = manager(2);
    queue(mgr, 1, voice_, {});
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 1; }, 60000));
    EXPECT_TRUE(reports_[0].ok) << reports_[0].message;
    EXPECT_EQ(reports_[0].seconds, 0);
}

// Tasks that cannot start while an earlier one runs report after it, in queue order and without
// nesting: a long queue of them drains on a thread whose stack a recursion would overflow.
TEST_F(TTSTaskMgrTest, StartFailuresReportInOrderWithoutNesting) {
    const int failing = 1000;
    const std::string missing = home_.path() + "/no-such-program";
    for (const bool longLived : {true, false}) {
        std::vector<int> order;
        std::vector<std::string> messages;
        QThread* thread = QThread::create([&] {
            TTSTaskMgr mgr(1);
            mgr.setLongLived(longLived);
            mgr.setPrestart(false);
            mgr.setWorkerProgram(hangingProgram());
            mgr.setTimeLimit(500, 0);
            QEventLoop loop;
            const auto add = [&](int index) {
                tts_convert_process_client(mgr, voice_, 1.0f, {"Hi."}, home_.path() + "/o.wav",
                                           [&, index](bool, const std::string& message, double) {
                                               order.push_back(index);
                                               messages.push_back(message);
                                               if (order.size() == failing + 1u) {
                                                   loop.quit();
                                               }
                                           });
            };
            add(0);
            mgr.setWorkerProgram(QString::fromStdString(missing));
            for (int i = 1; i <= failing; ++i) {
                add(i);
            }
            loop.exec();
        });
        thread->setStackSize(256 * 1024);
        thread->start();
        ASSERT_TRUE(thread->wait(120000));
        delete thread;
        ASSERT_EQ(order.size(), failing + 1u);
        for (int i = 0; i <= failing; ++i) {
            ASSERT_EQ(order[static_cast<size_t>(i)], i) << longLived;
        }
        EXPECT_EQ(messages[0], "The conversion did not finish within 1 s and was stopped.");
        EXPECT_NE(messages[failing].find(std::strerror(ENOENT)), std::string::npos) << messages[failing];
    }
}

// A worker that never answers is stopped once its time limit, which grows with the text, has
// passed; the task fails with a message saying so and its slot is free again.
TEST_F(TTSTaskMgrTest, HungWorkerIsStoppedAfterItsTimeLimit) {
    TTSTaskMgr& mgr = manager(1);
    mgr.setWorkerProgram(hangingProgram());
    mgr.setTimeLimit(1000, 1000);
    const std::string longText(250, 'a');
    const TtsLog log;
    // The file a stopped worker may have begun is not left behind; what was at the output stays.
    std::ofstream(home_.path() + "/s0.wav.tmp") << "RIFF";
    std::ofstream(home_.path() + "/s1.wav") << "earlier";
    queue(mgr, 1, voice_, {"Hi."});
    queue(mgr, 1, voice_, {longText});
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 2; }, 20000));
    EXPECT_FALSE(reports_[0].ok);
    EXPECT_EQ(reports_[0].message, "The conversion did not finish within 1 s and was stopped.");
    EXPECT_FALSE(reports_[1].ok);
    EXPECT_EQ(reports_[1].message, "The conversion did not finish within 4 s and was stopped.");
    EXPECT_FALSE(std::filesystem::exists(home_.path() + "/s0.wav.tmp"));
    EXPECT_TRUE(std::filesystem::exists(home_.path() + "/s1.wav"));
    EXPECT_TRUE(mgr.isIdle());
    EXPECT_TRUE(log.has("exceeded its time limit of 1030 ms"));
    EXPECT_TRUE(log.has("was ended by signal 9"));
    EXPECT_TRUE(waitUntil([] { return liveChildren() == 0; }, 5000));
}

// The owner may let go of the manager from inside a callback: nothing else is reported and no
// worker is left behind.
TEST_F(TTSTaskMgrTest, DestructionFromACallbackEndsEverything) {
    TTSTaskMgr& mgr = manager(2);
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        tts_convert_process_client(mgr, voice_, 1.0f, {"Hi."},
                                   home_.path() + "/c" + std::to_string(i) + ".wav",
                                   [this, &calls](bool, const std::string&, double) {
                                       ++calls;
                                       mgr_.reset();
                                   });
    }
    ASSERT_TRUE(waitUntil([&calls] { return calls > 0; }, 60000));
    EXPECT_EQ(liveChildren(), 0);
    spinFor(300);
    EXPECT_EQ(calls, 1);
}

// Long-lived workers: a queue much longer than the limit goes through that many workers, each
// reading the voice once, and callbacks arrive for every task.
TEST_F(TTSTaskMgrTest, ManySentencesThroughFewWorkers) {
    TTSTaskMgr& mgr = manager(2);
    queue(mgr, 12, voice_, {"One sentence here.", "And one more."});
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 12; }, 60000));
    for (size_t i = 0; i < reports_.size(); ++i) {
        EXPECT_TRUE(reports_[i].ok) << reports_[i].message;
        const WavFile wav = readWav(home_.path() + "/s" + std::to_string(i) + ".wav");
        EXPECT_TRUE(wav.isSystemFormatAndComplete()) << i;
        EXPECT_DOUBLE_EQ(reports_[i].seconds, wav.seconds()) << i;
    }
    EXPECT_EQ(mgr.workersStarted(), 2);
    EXPECT_EQ(mgr.voiceLoads(), 2);
    EXPECT_LE(liveChildren(), 2);
}

// One worker, two voices taking turns: each voice is read once while memory allows both, and on
// every turn when the bound holds only one.
TEST_F(TTSTaskMgrTest, TwoVoicesAlternatingStayLoadedWithinTheBound) {
    TestVoiceSpec spec;
    spec.uid = "w";
    spec.sampleRate = 16000;
    std::string err;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    LocalVoice other;
    ASSERT_TRUE(findLocalVoice("w", 0, other));
    const int64_t one =
        TTSVoiceCache::estimateBytes(static_cast<int64_t>(std::filesystem::file_size(voice_.modelPath)));
    for (const auto& [bound, loads] : {std::make_pair(4 * one, 2), std::make_pair(one + one / 2, 6)}) {
        reports_.clear();
        TTSTaskMgr& mgr = manager(1);
        mgr.setVoiceMemory(bound);
        for (int i = 0; i < 3; ++i) {
            queue(mgr, 1, voice_);
            queue(mgr, 1, other);
        }
        ASSERT_TRUE(waitUntil([this] { return reports_.size() == 6; }, 60000));
        for (const Report& r : reports_) {
            EXPECT_TRUE(r.ok) << r.message;
            EXPECT_NEAR(r.seconds, reports_[0].seconds, 0.01);
        }
        EXPECT_EQ(mgr.workersStarted(), 1);
        EXPECT_EQ(mgr.voiceLoads(), loads) << bound;
    }
}

// A worker killed half-way fails its task only, with what it wrote to standard error (nothing
// here), and its partial file goes; a new worker takes the rest. The benchmark voice takes seconds
// over a long text, time enough to kill the worker while it writes.
TEST_F(TTSTaskMgrTest, KilledWorkerFailsOnlyItsTaskAndIsReplaced) {
    TestVoiceSpec spec;
    spec.uid = "slow";
    spec.bench = true;
    std::string err;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    LocalVoice slow;
    ASSERT_TRUE(findLocalVoice("slow", 0, slow));
    TTSTaskMgr& mgr = manager(1);
    std::string longText;
    for (int i = 0; i < 12; ++i) {
        longText += "Every chapter of the report ends with a short summary, ";
    }
    queue(mgr, 1, slow, {longText});
    queue(mgr, 2, voice_);
    const std::string first = home_.path() + "/s0.wav";
    const std::string partial = tts_partial_wav(first);
    ASSERT_TRUE(waitUntil([&partial] { return std::filesystem::exists(partial); }, 60000));
    const std::vector<int> pids = childPids();
    ASSERT_EQ(pids.size(), 1u);
    ::kill(pids[0], SIGKILL);
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 3; }, 60000));
    EXPECT_FALSE(reports_[0].ok);
    EXPECT_EQ(reports_[0].message, "The conversion worker stopped unexpectedly (signal 9).");
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_TRUE(reports_[1].ok) << reports_[1].message;
    EXPECT_TRUE(reports_[2].ok) << reports_[2].message;
    EXPECT_EQ(mgr.workersStarted(), 2);
}

// The first worker alive gets the threads for sentences queued alone; the others get theirs.
TEST_F(TTSTaskMgrTest, FirstWorkerIsTheWideOne) {
    TTSTaskMgr& mgr = manager(2);
    mgr.setThreads(3, 1);
    std::vector<std::string> commands;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&commands] {
        for (int pid : childPids()) {
            std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
            std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::replace(command.begin(), command.end(), '\0', ' ');
            if (std::find(commands.begin(), commands.end(), command) == commands.end()) {
                commands.push_back(command);
            }
        }
    });
    sampler.start(5);
    queue(mgr, 4, voice_);
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 4; }, 60000));
    sampler.stop();
    ASSERT_EQ(commands.size(), 2u);
    std::sort(commands.begin(), commands.end(), [](const std::string& a, const std::string& b) {
        return a.find(" --threads 3 ") != std::string::npos && b.find(" --threads 3 ") == std::string::npos;
    });
    EXPECT_NE(commands[0].find("--convert --serve "), std::string::npos) << commands[0];
    EXPECT_NE(commands[0].find(" --threads 3 "), std::string::npos) << commands[0];
    EXPECT_NE(commands[1].find(" --threads 1 "), std::string::npos) << commands[1];
}

// A long-lived worker may end on its own (its idle time ran out) just as a sentence is sent to it. It
// converted nothing, so another worker takes the sentence; only a second such end fails it, with a
// message that says what happened.
TEST_F(TTSTaskMgrTest, AWorkerThatEndsBeforeTakingItsSentenceHandsItOn) {
    const struct {
        int endingWorkers;
        bool ok;
        int started;
    } cases[] = {{1, true, 2}, {2, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endingWorkers);
        // The first endingWorkers workers exit at once without reading; later ones are the real worker.
        const std::string counter = home_.path() + "/starts" + std::to_string(c.endingWorkers);
        const std::string script = home_.path() + "/ending" + std::to_string(c.endingWorkers) + ".sh";
        std::ofstream(script) << "#!/bin/sh\necho >> '" << counter << "'\n"
                              << "[ $(wc -l < '" << counter << "') -le " << c.endingWorkers
                              << " ] && exit 0\n"
                              << "exec '" PARLONA_EXECUTABLE "' \"$@\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        TTSTaskMgr& mgr = manager(1);
        mgr.setWorkerProgram(QString::fromStdString(script));
        reports_.clear();
        queue(mgr, 1, voice_);
        ASSERT_TRUE(waitUntil([this] { return reports_.size() == 1; }, 60000));
        EXPECT_EQ(reports_[0].ok, c.ok) << reports_[0].message;
        if (!c.ok) {
            EXPECT_EQ(reports_[0].message, "The conversion worker ended before it took the sentence.");
        }
        EXPECT_EQ(mgr.workersStarted(), c.started);
    }
}

// An idle worker ends after the idle time, taking its voice with it; the next task starts a new one.
TEST_F(TTSTaskMgrTest, IdleWorkerEnds) {
    TTSTaskMgr& mgr = manager(2);
    mgr.setIdleTimeout(300);
    queue(mgr, 1, voice_);
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 1; }, 60000));
    EXPECT_EQ(liveChildren(), 1);
    EXPECT_TRUE(waitUntil([] { return liveChildren() == 0; }, 10000));
    queue(mgr, 1, voice_);
    ASSERT_TRUE(waitUntil([this] { return reports_.size() == 2; }, 60000));
    EXPECT_TRUE(reports_[1].ok) << reports_[1].message;
    EXPECT_EQ(mgr.workersStarted(), 2);
    EXPECT_EQ(mgr.voiceLoads(), 2);
}

// Destroying the manager with workers still running must neither hang nor call back into its owner.
TEST_F(TTSTaskMgrTest, DestructionWaitsForRunningWorkersWithoutReports) {
    queue(manager(2), 4, voice_);
    mgr_.reset();
    EXPECT_EQ(liveChildren(), 0);
    spinFor(200);
    EXPECT_TRUE(reports_.empty());
}

} // namespace
