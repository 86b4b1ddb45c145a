#pragma once
// A page model's background jobs and its close protocol: the busy state is a count of pending jobs,
// close() lets every pending job finish, then stops the worker thread and reports exactly once, always
// later than the call.

#include <QObject>

#include <functional>

class QueueThread;

// Stops the worker once every job already queued has been delivered (a model's destructor sets its own
// stop flag first, so they return at once). Quitting at once would strand queued jobs and their captures.
void stopWorkerWhenDrained(QueueThread& worker);

class ModelWork {
public:
    // `changed` runs whenever busy() changes; `closed` runs once, when the close is complete.
    ModelWork(QObject* owner, QueueThread& worker, std::function<void()> changed,
              std::function<void()> closed);

    // True while jobs are pending or the close is under way.
    bool busy() const { return pending_ > 0 || (closing_ && !closed_); }
    // Once true, the model takes no new work.
    bool closing() const { return closing_; }

    void jobStarted();
    // Call on the interface thread when a job's result has arrived.
    void jobFinished();
    void close();

private:
    void update(bool wasBusy);
    void stopWorker();

    QObject* owner_;
    QueueThread& worker_;
    std::function<void()> changed_;
    std::function<void()> closed_callback_;
    int pending_ = 0;
    bool closing_ = false;
    bool closed_ = false;
};
