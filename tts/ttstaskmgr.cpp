#include "tts/ttsworker.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "tts/workerchannel.h"
#include "tts/workerprotocol.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <map>

namespace {

constexpr int kStartTimeoutMs = 1000;
// Destruction waits this long for a running conversion before it kills the worker.
constexpr int kStopWaitMs = 30000;
constexpr int kBaseLimitMs = 60000;
constexpr int kLimitPer100CharsMs = 10000;
constexpr int kIdleTimeoutMs = 60000;
// A long-lived worker also ends on its own when nobody has written to it for this long beyond the
// manager's idle time: a safeguard for a client that hangs, never the normal way out.
constexpr int kWorkerOwnIdleExtraMs = 5 * 60 * 1000;

int utf8Chars(const std::vector<std::string>& sentences) {
    int chars = 0;
    for (const std::string& sentence : sentences) {
        for (const char c : sentence) {
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
    }
    return chars;
}

// PARLONA_WORKER_IDLE_MS overrides the idle time, for tests and for machines short of memory.
int defaultIdleTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("PARLONA_WORKER_IDLE_MS", &ok);
    return ok && ms > 0 ? ms : kIdleTimeoutMs;
}

} // namespace

int tts_alone_threads(int logicalThreads, int max) {
    return std::clamp(logicalThreads - max + 1, 1, 4);
}

int64_t tts_worker_voice_memory(int64_t physicalBytes) {
    const int64_t mib = int64_t(1) << 20;
    return std::clamp(physicalBytes / 16, 256 * mib, 1024 * mib);
}

struct TTSTaskMgr::Impl : std::enable_shared_from_this<TTSTaskMgr::Impl> {
    struct Task {
        std::string body;
        std::string voice; // uid
        std::string wav;
        int chars = 0;
        TTSDoneCallback done;
        bool resent = false;
    };
    struct Report {
        TTSDoneCallback done;
        WorkerChannel::Result result;
    };

    explicit Impl(int max) : max(max), aloneThreads(tts_alone_threads(QThread::idealThreadCount(), max)) {}

    void enqueue(Task task);
    // Starts what can start and delivers reports, in order, until neither is possible. Reentrant
    // calls return at once: the running loop picks up what they added.
    void pump();
    bool startNext();
    // The long-lived worker for a voice: an idle one holding it, else a new one while fewer than
    // max() live, else the idle one used longest ago; a sentence queued alone prefers the wide
    // worker. Null with `launch` false: wait for a worker.
    WorkerChannel* chooseWorker(const std::string& voice, bool alone, bool& launch) const;
    // Threads for a new long-lived worker: the first one alive is the wide one.
    int threadsForNewWorker() const;
    WorkerChannel* takeOneShotWorker(QString& error);
    WorkerChannel* launchWorker(QString& error);
    WorkerChannel* newChannel();
    QStringList workerArguments(int threads) const;
    void prestartIfPending();
    void dropSpare();
    void finish(TTSDoneCallback done, const WorkerChannel::Result& result);
    void onResult(WorkerChannel* channel, const WorkerChannel::Result& result);
    void onEnd(WorkerChannel* channel);
    void forget(WorkerChannel* channel);
    int timeLimitMs(int chars) const;
    QString program() const;
    void shutDown();

    const int max;
    QString workerProgram;
    bool longLived = true;
    bool prestart = true;
    int idleTimeoutMs = defaultIdleTimeoutMs();
    int64_t voiceMemory = tts_worker_voice_memory(tts_physical_memory());
    int aloneThreads;
    int otherThreads = 1;
    int baseLimitMs = kBaseLimitMs;
    int limitPer100CharsMs = kLimitPer100CharsMs;

    QMutex mutex; // guards queue: clearPending may come from another thread
    std::deque<Task> queue;
    std::atomic<int> running{0};
    std::atomic<int> workersStarted{0};
    std::atomic<int> voiceLoads{0};

    struct Worker {
        uint64_t lastUse = 0;
        int threads = 1;
    };
    std::map<WorkerChannel*, Worker> channels; // every worker not yet deleted
    uint64_t uses = 0;
    std::map<WorkerChannel*, Task> inFlight;
    WorkerChannel* spare = nullptr; // one-shot workers: started ahead of the next task
    std::deque<Report> reports;
    bool pumping = false;
    bool closed = false;
};

void TTSTaskMgr::Impl::enqueue(Task task) {
    QMutexLocker lock(&mutex);
    queue.push_back(std::move(task));
}

void TTSTaskMgr::Impl::pump() {
    if (pumping) {
        return;
    }
    const std::shared_ptr<Impl> keep = shared_from_this(); // a callback may destroy the manager
    pumping = true;
    while (!closed) {
        // The next task starts before the previous result is handed out, so a worker is busy while
        // the owner deals with it.
        const bool started = startNext();
        if (!reports.empty()) {
            Report report = std::move(reports.front());
            reports.pop_front();
            report.done(report.result.ok, report.result.message, report.result.seconds);
            continue;
        }
        if (!started) {
            break;
        }
    }
    pumping = false;
}

bool TTSTaskMgr::Impl::startNext() {
    Task task;
    WorkerChannel* channel = nullptr;
    bool launch = !longLived;
    {
        QMutexLocker lock(&mutex);
        if (queue.empty() || running.load() >= max) {
            return false;
        }
        if (longLived) {
            const bool alone = queue.size() == 1 && running.load() == 0;
            channel = chooseWorker(queue.front().voice, alone, launch);
            if (!channel && !launch) {
                return false; // a worker is on its way out; its end starts this task
            }
        }
        task = std::move(queue.front());
        queue.pop_front();
        ++running;
    }
    QString error;
    if (launch) {
        channel = longLived ? launchWorker(error) : takeOneShotWorker(error);
    }
    if (!channel) {
        qCWarning(lcTts).noquote() << "Conversion worker did not start:" << error;
        finish(std::move(task.done), {false, q2str(error), 0, false});
        return true;
    }
    channels[channel].lastUse = ++uses;
    channel->send(task.body, task.voice, task.wav, timeLimitMs(task.chars));
    inFlight[channel] = std::move(task);
    prestartIfPending();
    return true;
}

WorkerChannel* TTSTaskMgr::Impl::chooseWorker(const std::string& voice, bool alone, bool& launch) const {
    const int wide = std::max(aloneThreads, otherThreads);
    // Lower is better: a wide worker first for a sentence queued alone, then the least recently used.
    const auto rank = [&](const Worker& w) {
        return std::make_pair(alone && w.threads == wide ? 0 : 1, w.lastUse);
    };
    WorkerChannel* holder = nullptr;
    WorkerChannel* other = nullptr;
    for (const auto& [channel, worker] : channels) {
        if (channel->isBusy() || !channel->isOpen()) {
            continue;
        }
        WorkerChannel*& best = channel->holdsVoice(voice) ? holder : other;
        if (!best || rank(worker) < rank(channels.at(best))) {
            best = channel;
        }
    }
    if (holder) {
        return holder;
    }
    launch = static_cast<int>(channels.size()) < max;
    return launch ? nullptr : other;
}

int TTSTaskMgr::Impl::threadsForNewWorker() const {
    const bool wideAlive = std::any_of(channels.begin(), channels.end(), [this](const auto& entry) {
        return entry.second.threads == aloneThreads;
    });
    return wideAlive ? otherThreads : aloneThreads;
}

WorkerChannel* TTSTaskMgr::Impl::newChannel() {
    const std::weak_ptr<Impl> weak = weak_from_this();
    auto* channel = new WorkerChannel(
        longLived,
        [weak](WorkerChannel* c, const WorkerChannel::Result& result) {
            if (const auto self = weak.lock()) {
                self->onResult(c, result);
            }
        },
        [weak](WorkerChannel* c) {
            if (const auto self = weak.lock()) {
                self->onEnd(c);
            }
        });
    const int threads = threadsForNewWorker();
    channels[channel] = Worker{0, threads};
    channel->setIdleTimeout(longLived ? idleTimeoutMs : 0);
    channel->launch(program(), workerArguments(threads));
    return channel;
}

QStringList TTSTaskMgr::Impl::workerArguments(int threads) const {
    if (!longLived) {
        return {QStringLiteral("--convert")};
    }
    const int64_t ownIdle = std::min<int64_t>(int64_t(idleTimeoutMs) + kWorkerOwnIdleExtraMs,
                                              std::numeric_limits<int32_t>::max());
    return {QStringLiteral("--convert"), QStringLiteral("--serve"),        QStringLiteral("--idle-exit-ms"),
            QString::number(ownIdle),    QStringLiteral("--voice-memory"), QString::number(voiceMemory),
            QStringLiteral("--threads"), QString::number(threads)};
}

WorkerChannel* TTSTaskMgr::Impl::launchWorker(QString& error) {
    WorkerChannel* channel = newChannel();
    if (!channel->waitStarted(kStartTimeoutMs, error)) {
        forget(channel);
        return nullptr;
    }
    ++workersStarted;
    return channel;
}

WorkerChannel* TTSTaskMgr::Impl::takeOneShotWorker(QString& error) {
    WorkerChannel* channel = nullptr;
    std::swap(channel, spare);
    if (channel && channel->isOpen() && channel->waitStarted(kStartTimeoutMs, error)) {
        ++workersStarted;
        return channel;
    }
    if (channel) {
        forget(channel);
    }
    return launchWorker(error);
}

void TTSTaskMgr::Impl::prestartIfPending() {
    if (longLived || !prestart || spare) {
        return;
    }
    {
        QMutexLocker lock(&mutex);
        if (queue.empty()) {
            return;
        }
    }
    spare = newChannel();
}

void TTSTaskMgr::Impl::dropSpare() {
    WorkerChannel* unused = nullptr;
    std::swap(unused, spare);
    if (unused) {
        // An unused worker reads the end of its input and exits; onEnd deletes it.
        unused->closeInput();
    }
}

void TTSTaskMgr::Impl::finish(TTSDoneCallback done, const WorkerChannel::Result& result) {
    --running;
    voiceLoads += result.loadedVoice ? 1 : 0;
    reports.push_back({std::move(done), result});
}

void TTSTaskMgr::Impl::onResult(WorkerChannel* channel, const WorkerChannel::Result& result) {
    const auto it = inFlight.find(channel);
    if (it == inFlight.end()) {
        return;
    }
    Task task = std::move(it->second);
    inFlight.erase(it);
    if (result.notTaken && !task.resent) {
        // The worker ended on its own just as the sentence reached it: another worker takes it.
        qCDebug(lcTts) << "Conversion worker ended before it took its sentence; sending it again";
        task.resent = true;
        {
            QMutexLocker lock(&mutex);
            queue.push_front(std::move(task));
        }
        --running;
        pump();
        return;
    }
    if (!result.ok) {
        qCWarning(lcTts).noquote() << "Conversion failed:" << str2q(result.message);
    }
    finish(std::move(task.done), result);
    pump();
}

void TTSTaskMgr::Impl::onEnd(WorkerChannel* channel) {
    if (channel == spare) {
        spare = nullptr;
    }
    forget(channel);
    pump();
}

void TTSTaskMgr::Impl::forget(WorkerChannel* channel) {
    inFlight.erase(channel);
    channels.erase(channel);
    // Called from the channel's own signal handlers: delete it once they have returned.
    channel->stop(0);
    channel->deleteLater();
}

int TTSTaskMgr::Impl::timeLimitMs(int chars) const {
    const int64_t ms = baseLimitMs + static_cast<int64_t>(limitPer100CharsMs) * chars / 100;
    return static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max()));
}

namespace {
QString& defaultWorkerProgram() {
    static QString program;
    return program;
}
} // namespace

QString TTSTaskMgr::Impl::program() const {
    if (!workerProgram.isEmpty()) {
        return workerProgram;
    }
    const QString& fallback = defaultWorkerProgram();
    return fallback.isEmpty() ? QCoreApplication::applicationFilePath() : fallback;
}

void TTSTaskMgr::Impl::shutDown() {
    closed = true;
    {
        QMutexLocker lock(&mutex);
        queue.clear();
    }
    reports.clear();
    inFlight.clear();
    spare = nullptr;
    std::map<WorkerChannel*, Worker> all;
    all.swap(channels);
    // The end handlers need this thread's event loop, which cannot run here: close every worker's
    // input, wait for the children directly and drop their reports, since their owner is going away.
    for (const auto& entry : all) {
        entry.first->closeInput();
    }
    for (const auto& entry : all) {
        entry.first->stop(kStopWaitMs);
        if (pumping) {
            entry.first->deleteLater(); // a callback of this manager is still on the stack
        } else {
            delete entry.first;
        }
    }
    running = 0;
}

TTSTaskMgr::TTSTaskMgr(int max) : impl_(std::make_shared<Impl>(std::max(1, max))) {}

TTSTaskMgr::~TTSTaskMgr() {
    impl_->shutDown();
}

int TTSTaskMgr::max() const {
    return impl_->max;
}

void TTSTaskMgr::setWorkerProgram(const QString& program) {
    impl_->workerProgram = program;
}

void TTSTaskMgr::setDefaultWorkerProgram(const QString& program) {
    defaultWorkerProgram() = program;
}

QString TTSTaskMgr::workerProgram() const {
    return impl_->program();
}

void TTSTaskMgr::setLongLived(bool on) {
    impl_->longLived = on;
}

void TTSTaskMgr::setPrestart(bool on) {
    impl_->prestart = on;
}

void TTSTaskMgr::setIdleTimeout(int ms) {
    impl_->idleTimeoutMs = std::max(1, ms);
}

void TTSTaskMgr::setVoiceMemory(int64_t bytes) {
    impl_->voiceMemory = std::max<int64_t>(1, bytes);
}

void TTSTaskMgr::setThreads(int alone, int others) {
    impl_->aloneThreads = std::clamp(alone, 1, 64);
    impl_->otherThreads = std::clamp(others, 1, 64);
}

void TTSTaskMgr::setTimeLimit(int baseMs, int msPer100Chars) {
    impl_->baseLimitMs = std::max(1, baseMs);
    impl_->limitPer100CharsMs = std::max(0, msPer100Chars);
}

int TTSTaskMgr::workersStarted() const {
    return impl_->workersStarted.load();
}

int TTSTaskMgr::voiceLoads() const {
    return impl_->voiceLoads.load();
}

void TTSTaskMgr::run1() {
    impl_->pump();
}

void TTSTaskMgr::clearPending() {
    {
        QMutexLocker lock(&impl_->mutex);
        impl_->queue.clear();
    }
    impl_->dropSpare();
}

bool TTSTaskMgr::isIdle() {
    return impl_->running.load() == 0;
}

void tts_convert_process_client(TTSTaskMgr& mgr, const LocalVoice& voice, float speed,
                                const std::vector<std::string>& sentences, const std::string& wav,
                                TTSDoneCallback done) {
    mgr.impl_->enqueue({tts_request_body(voice, speed, sentences, wav), voice.uid, wav, utf8Chars(sentences),
                        std::move(done)});
    mgr.run1();
}
