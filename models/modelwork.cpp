/*
 * Counts a page model's pending background jobs and carries out its close. Once close() has been
 * called and the count reaches zero, the worker thread is closed, and the final step is queued to
 * the owner's thread, where it marks the close done and runs the closed callback. Each step
 * compares busy() before and after, so the changed callback fires only on a real change.
 */
#include "models/modelwork.h"

#include "common/threadutil.h"

// The quit is queued behind the jobs already waiting, so it runs only after they are delivered;
// wait() then blocks until the thread has ended.
void stopWorkerWhenDrained(QueueThread& worker) {
    if (!worker.isRunning()) {
        return;
    }
    worker.run([]() { QThread::currentThread()->quit(); });
    worker.wait();
}

ModelWork::ModelWork(QObject* owner, QueueThread& worker, std::function<void()> changed,
                     std::function<void()> closed)
    : owner_(owner), worker_(worker), changed_(std::move(changed)), closed_callback_(std::move(closed)) {}

void ModelWork::jobStarted() {
    const bool was = busy();
    ++pending_;
    update(was);
}

void ModelWork::jobFinished() {
    const bool was = busy();
    // Guarded so an unmatched jobFinished() cannot push the count below zero.
    if (pending_ > 0) {
        --pending_;
    }
    update(was);
    // After close(), the job that brings the count to zero is the one that stops the worker.
    if (closing_ && pending_ == 0) {
        stopWorker();
    }
}

void ModelWork::close() {
    if (closing_) {
        return;
    }
    const bool was = busy();
    closing_ = true;
    // busy() turns true here even with nothing pending, because closing_ is set and closed_ is not
    // yet.
    update(was);
    if (pending_ == 0) {
        stopWorker();
    }
}

void ModelWork::stopWorker() {
    worker_.close([this]() {
        // Always later, never inside close(): the page may destroy the model when it hears of it.
        QMetaObject::invokeMethod(
            owner_,
            [this]() {
                const bool was = busy();
                closed_ = true;
                update(was);
                closed_callback_();
            },
            Qt::QueuedConnection);
    });
}

void ModelWork::update(bool wasBusy) {
    if (busy() != wasBusy) {
        changed_();
    }
}
