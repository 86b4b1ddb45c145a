#include "tts/ttsworker.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "tts/workerchannel.h"
#include "tts/workerprotocol.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <set>

namespace {

constexpr int kStartTimeoutMs = 1000;
// Destruction waits this long for a running conversion before it kills the worker.
constexpr int kStopWaitMs = 30000;
constexpr int kBaseLimitMs = 60000;
constexpr int kLimitPer100CharsMs = 10000;

int utf8Chars(const std::vector<std::string>& sentences) {
    int chars = 0;
    for (const std::string& sentence : sentences) {
        for (const char c : sentence) {
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
    }
    return chars;
}

} // namespace

struct TTSTaskMgr::Impl : std::enable_shared_from_this<TTSTaskMgr::Impl> {
    struct Task {
        std::string body;
        std::string wav;
        int chars = 0;
        TTSDoneCallback done;
    };
    struct Report {
        TTSDoneCallback done;
        WorkerChannel::Result result;
    };

    explicit Impl(int max) : max(max) {}

    void enqueue(Task task);
    // Starts what can start and delivers reports, in order, until neither is possible. Reentrant
    // calls return at once: the running loop picks up what they added.
    void pump();
    bool startNext();
    WorkerChannel* takeWorker(QString& error);
    WorkerChannel* launchWorker();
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
    bool prestart = true;
    int baseLimitMs = kBaseLimitMs;
    int limitPer100CharsMs = kLimitPer100CharsMs;

    QMutex mutex; // guards queue: clearPending may come from another thread
    std::deque<Task> queue;
    std::atomic<int> running{0};

    std::set<WorkerChannel*> channels; // every worker not yet deleted
    std::map<WorkerChannel*, TTSDoneCallback> inFlight;
    WorkerChannel* spare = nullptr;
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
    {
        QMutexLocker lock(&mutex);
        if (queue.empty() || running.load() >= max) {
            return false;
        }
        task = std::move(queue.front());
        queue.pop_front();
        ++running;
    }
    QString error;
    WorkerChannel* channel = takeWorker(error);
    if (!channel) {
        qCWarning(lcTts).noquote() << "Conversion worker did not start:" << error;
        finish(std::move(task.done), {false, q2str(error), 0});
        return true;
    }
    inFlight[channel] = std::move(task.done);
    channel->send(task.body, task.wav, timeLimitMs(task.chars));
    prestartIfPending();
    return true;
}

WorkerChannel* TTSTaskMgr::Impl::launchWorker() {
    const std::weak_ptr<Impl> weak = weak_from_this();
    auto* channel = new WorkerChannel(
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
    channels.insert(channel);
    channel->launch(program(), {QStringLiteral("--convert")});
    return channel;
}

WorkerChannel* TTSTaskMgr::Impl::takeWorker(QString& error) {
    WorkerChannel* channel = nullptr;
    std::swap(channel, spare);
    if (channel && !channel->isEnded() && channel->waitStarted(kStartTimeoutMs, error)) {
        return channel;
    }
    if (channel) {
        forget(channel);
    }
    channel = launchWorker();
    if (!channel->waitStarted(kStartTimeoutMs, error)) {
        forget(channel);
        return nullptr;
    }
    return channel;
}

void TTSTaskMgr::Impl::prestartIfPending() {
    if (!prestart || spare) {
        return;
    }
    {
        QMutexLocker lock(&mutex);
        if (queue.empty()) {
            return;
        }
    }
    spare = launchWorker();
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
    reports.push_back({std::move(done), result});
}

void TTSTaskMgr::Impl::onResult(WorkerChannel* channel, const WorkerChannel::Result& result) {
    const auto it = inFlight.find(channel);
    if (it == inFlight.end()) {
        return;
    }
    TTSDoneCallback done = std::move(it->second);
    inFlight.erase(it);
    if (!result.ok) {
        qCWarning(lcTts).noquote() << "Conversion failed:" << str2q(result.message);
    }
    finish(std::move(done), result);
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

QString TTSTaskMgr::Impl::program() const {
    return workerProgram.isEmpty() ? QCoreApplication::applicationFilePath() : workerProgram;
}

void TTSTaskMgr::Impl::shutDown() {
    closed = true;
    {
        QMutexLocker lock(&mutex);
        queue.clear();
    }
    reports.clear();
    // The end handlers need this thread's event loop, which cannot run here: wait for the children
    // directly and drop their reports, since their owner is going away.
    inFlight.clear();
    spare = nullptr;
    std::set<WorkerChannel*> all;
    all.swap(channels);
    for (WorkerChannel* channel : all) {
        channel->stop(kStopWaitMs);
        if (pumping) {
            channel->deleteLater(); // a callback of this manager is still on the stack
        } else {
            delete channel;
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

QString TTSTaskMgr::workerProgram() const {
    return impl_->program();
}

void TTSTaskMgr::setPrestart(bool on) {
    impl_->prestart = on;
}

void TTSTaskMgr::setTimeLimit(int baseMs, int msPer100Chars) {
    impl_->baseLimitMs = std::max(1, baseMs);
    impl_->limitPer100CharsMs = std::max(0, msPer100Chars);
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
    mgr.impl_->enqueue(
        {tts_request_body(voice, speed, sentences, wav), wav, utf8Chars(sentences), std::move(done)});
    mgr.run1();
}
