/*
 * Runs functions in other threads' event loops by turning the destroyed signal of a short-lived
 * QObject into one queued call. Calls can go out bare, or through a handler's carrier whose shared
 * liveness flag lets reset() disarm everything still queued. They can also go to a QueueThread,
 * which serialises them in its own loop. setTimeout keeps a heap timer alive until its callback
 * declines. ServerCanceler pairs an atomic flag with a cancel action that runs under a recursive
 * lock.
 */
#include "common/threadutil.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

void postToThread2(std::function<void()> fn, QObject* context, QThread* thread) {
    if (!context) {
        context = QAbstractEventDispatcher::instance(thread);
    } else if (context->thread() != thread) {
        context->moveToThread(thread);
    }
    // The connection below fires when this local object is destroyed at the return. The queued
    // connection turns that into one event in the receiver's thread, so fn runs there once, after
    // this function has left.
    QObject signalSource;
    if (context) {
        QObject::connect(&signalSource, &QObject::destroyed, context, std::move(fn), Qt::QueuedConnection);
        return;
    }
    // A thread that was just started has no event dispatcher yet: carry the call on a fresh object.
    QObject* carrier = new QObject();
    carrier->moveToThread(thread);
    QObject::connect(
        &signalSource, &QObject::destroyed, carrier,
        [carrier, fn = std::move(fn)]() {
            delete carrier;
            fn();
        },
        Qt::QueuedConnection);
}

PostToThreadHandler::~PostToThreadHandler() {
    reset();
}

// Created lazily, with a fresh liveness flag, after every reset(). The one carrier is moved to
// whichever thread the latest post names.
QObject* PostToThreadHandler::carrierFor(QThread* thread) {
    if (!carrier_) {
        carrier_ = new QObject();
        live_ = std::make_shared<std::atomic<bool>>(true);
    }
    if (carrier_->thread() != thread) {
        carrier_->moveToThread(thread);
    }
    return carrier_;
}

std::function<void()> PostToThreadHandler::guarded(std::function<void()> fn) const {
    // Each call holds its own share of the flag. A call queued before a reset() therefore still
    // sees the false stored there, even after live_ points at a new flag.
    return [live = live_, fn = std::move(fn)]() {
        if (live->load()) {
            fn();
        }
    };
}

void PostToThreadHandler::postToThread(std::function<void()> fn, QThread* thread) {
    QMutexLocker lock(&mutex_);
    QObject* carrier = carrierFor(thread);
    postToThread2(guarded(std::move(fn)), carrier, thread);
}

void PostToThreadHandler::postToThreadDelay(std::function<void()> fn, int delayMs, QThread* thread) {
    QMutexLocker lock(&mutex_);
    QObject* carrier = carrierFor(thread);
    std::function<void()> call = guarded(std::move(fn));
    // In the current thread the timer can start directly. QTimer::singleShot with the carrier as
    // context skips the call if the carrier is deleted first.
    if (thread == QThread::currentThread()) {
        QTimer::singleShot(delayMs, carrier, std::move(call));
        return;
    }
    // Timers must be started in the carrier's own thread.
    postToThread2(
        [carrier, delayMs, call = std::move(call)]() { QTimer::singleShot(delayMs, carrier, call); }, carrier,
        thread);
}

void PostToThreadHandler::reset() {
    QMutexLocker lock(&mutex_);
    if (!carrier_) {
        return;
    }
    // From another thread the carrier can only be deleted later, behind the calls already queued for
    // it (and a timer may fire before that): drop those calls now and disarm the ones left.
    live_->store(false);
    live_.reset();
    if (carrier_->thread() == QThread::currentThread()) {
        delete carrier_;
    } else {
        QCoreApplication::removePostedEvents(carrier_);
        carrier_->deleteLater();
    }
    carrier_ = nullptr;
}

QueueThread::QueueThread(QObject* parent) : QThread(parent) {}

QueueThread::~QueueThread() {
    if (isRunning()) {
        quit();
        wait();
    }
}

void QueueThread::run(std::function<void()> fn, QObject* context) {
    if (!isRunning()) {
        closing_ = false;
        start(QThread::InheritPriority);
    }
    // With no context, the call goes to the thread's own dispatcher, or to a carrier when the loop
    // has not created a dispatcher yet.
    postToThread2(
        [this, fn = std::move(fn)]() {
            if (fn && !closing_) {
                fn();
            }
        },
        context, this);
}

void QueueThread::close(std::function<void()> fn) {
    if (!isRunning()) {
        if (fn) {
            fn();
        }
        return;
    }
    // finished is delivered in this object's own thread, the owner's. Disconnecting all of this
    // object's signals there keeps this handler from running again on a later close.
    connect(this, &QThread::finished, this, [this, fn = std::move(fn)]() {
        disconnect(this, nullptr, nullptr, nullptr);
        if (fn) {
            fn();
        }
    });
    closing_ = true;
    quit();
}

void setTimeout(std::function<bool()> callback, int intervalMs) {
    auto* timer = new QTimer();
    timer->setInterval(intervalMs);
    // The timer has no parent: the callback returning false is the only thing here that stops and
    // frees it.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)]() {
        if (!callback()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

void ServerCanceler::cancel() {
    // The lock is recursive, so an action running inside cancel() can call setCancelAction on the
    // same thread without deadlocking.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    canceled_.exchange(true);
    // A copy: the action may replace itself while it runs.
    const std::function<void()> action = action_;
    if (action) {
        action();
    }
}

void ServerCanceler::setCancelAction(std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    action_.swap(action);
    if (canceled_.load() && action_) {
        const std::function<void()> now = action_;
        now();
    }
}
