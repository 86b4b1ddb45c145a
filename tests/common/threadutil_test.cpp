/*
 * Exercises the cross-thread helpers from the thread that owns the QCoreApplication. The tests use
 * waitUntil and spinFor to let queued and timed calls run. QueueThread is the worker: run() queues
 * a function and starts the thread when it is not running, and close() stops it after the current
 * item. PostToThreadHandler carries posted calls so that reset() or its destruction drops those
 * that have not yet run, whichever thread does the resetting. setTimeout repeats a callback while
 * it returns true, and ServerCanceler pairs a cancel flag with an installable action.
 */
#include "common/threadutil.h"
#include "tests/support/eventloop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QThread* guiThread() {
    return QCoreApplication::instance()->thread();
}

} // namespace

TEST(PostToThreadTest, PostingToOwnThreadRunsLaterNotInside) {
    bool ran = false;
    postToThread2([&ran] { ran = true; }, nullptr, guiThread());
    // Checked straight after the post: a call to the current thread is queued, not run inline.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(waitUntil([&] { return ran; }));
}

TEST(PostToThreadTest, RunsInTheTargetThread) {
    QueueThread worker;
    worker.run([] {}); // starts the thread
    std::atomic<QThread*> ranIn{nullptr};
    QThread* target = &worker;
    // The post waits until the worker has an event dispatcher, so the queued call has a loop to
    // deliver it.
    waitUntil([&] { return QAbstractEventDispatcher::instance(target) != nullptr; });
    postToThread2([&ranIn] { ranIn = QThread::currentThread(); }, nullptr, target);
    EXPECT_TRUE(waitUntil([&] { return ranIn.load() != nullptr; }));
    EXPECT_EQ(ranIn.load(), target);
}

TEST(PostToThreadHandlerTest, ResetWithinTheDelayDropsTheCall) {
    PostToThreadHandler handler;
    bool ran = false;
    handler.postToThreadDelay([&ran] { ran = true; }, 50, guiThread());
    // reset() comes within the 50 ms delay; spinning for 200 ms then runs the loop well past the
    // due time.
    handler.reset();
    spinFor(200);
    EXPECT_FALSE(ran);
}

TEST(PostToThreadHandlerTest, TwoDelayedPostsWithoutResetBothRun) {
    PostToThreadHandler handler;
    std::vector<int> order;
    handler.postToThreadDelay([&order] { order.push_back(1); }, 30, guiThread());
    handler.postToThreadDelay([&order] { order.push_back(2); }, 60, guiThread());
    EXPECT_TRUE(waitUntil([&] { return order.size() == 2; }));
    // Without a reset both calls survive and run in timer order, the 30 ms call before the 60 ms
    // one.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(PostToThreadHandlerTest, DebouncingKeepsOnlyTheLastCall) {
    PostToThreadHandler handler;
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        // Each reset drops the previous pending call, so of i = 0..4 only 4 is left to run.
        handler.reset();
        handler.postToThreadDelay([&seen, i] { seen.push_back(i); }, 40, guiThread());
    }
    EXPECT_TRUE(waitUntil([&] { return !seen.empty(); }));
    // The extra 100 ms gives any surviving earlier call time to show up.
    spinFor(100);
    EXPECT_EQ(seen, (std::vector<int>{4}));
}

TEST(PostToThreadHandlerTest, DelayedPostIntoAWorkerThreadRunsThere) {
    QueueThread worker;
    worker.run([] {});
    PostToThreadHandler handler;
    std::atomic<QThread*> ranIn{nullptr};
    handler.postToThreadDelay([&ranIn] { ranIn = QThread::currentThread(); }, 20, &worker);
    EXPECT_TRUE(waitUntil([&] { return ranIn.load() != nullptr; }));
    EXPECT_EQ(ranIn.load(), &worker);
    handler.reset();
}

// The carrier lives in another thread than the one that resets: calls queued for it, immediate or
// delayed and already due, must not run once reset() or the destructor has returned.
TEST(PostToThreadHandlerTest, ResetFromAnotherThreadDropsQueuedCalls) {
    // -1 selects an immediate postToThread; 0 and 20 are delays that come due while the worker is
    // held.
    for (const int delayMs : {-1, 0, 20}) {
        SCOPED_TRACE(delayMs);
        QueueThread worker;
        std::atomic<bool> release{false};
        std::atomic<bool> blocked{false};
        std::atomic<bool> ran{false};
        PostToThreadHandler handler;
        const auto block = [&] {
            worker.run([&] {
                blocked = true;
                while (!release) {
                    QThread::msleep(1);
                }
            });
        };
        if (delayMs < 0) {
            block();
            handler.postToThread([&ran] { ran = true; }, &worker);
        } else {
            // The timer starts before the block, so it is due while the worker is held.
            handler.postToThreadDelay([&ran] { ran = true; }, delayMs, &worker);
            block();
        }
        ASSERT_TRUE(waitUntil([&] { return blocked.load(); }));
        // Spins past the due time, for example 20 + 30 = 50 ms, so the timed call is already
        // queued to the worker before reset.
        spinFor(delayMs + 30);
        // The worker is still held, so nothing queued for it has run when reset is called.
        handler.reset();
        release = true;
        std::atomic<bool> drained{false};
        // Items run in queue order, so once this marker has run the worker has passed everything
        // queued before it.
        worker.run([&drained] { drained = true; });
        ASSERT_TRUE(waitUntil([&] { return drained.load(); }));
        spinFor(50);
        EXPECT_FALSE(ran.load());
    }
}

TEST(PostToThreadHandlerTest, DestroyedInAWorkerThreadDropsCallsPostedToTheGuiThread) {
    std::atomic<int> ran{0};
    std::atomic<bool> destroyed{false};
    QueueThread worker;
    worker.run([&] {
        PostToThreadHandler handler;
        handler.postToThread([&ran] { ++ran; }, guiThread());
        handler.postToThreadDelay([&ran] { ++ran; }, 0, guiThread());
        destroyed = true;
    });
    // Sleeping instead of spinning keeps the GUI thread from processing any events until the
    // worker's handler is destroyed.
    while (!destroyed) {
        QThread::msleep(1); // the GUI thread's loop must not run before the handler is gone
    }
    spinFor(100);
    EXPECT_EQ(ran.load(), 0);
}

TEST(QueueThreadTest, RunRightAfterCreationRunsItemsInOrder) {
    QueueThread worker;
    std::mutex mu;
    std::vector<int> order;
    for (int i = 0; i < 20; ++i) {
        worker.run([&mu, &order, i] {
            std::lock_guard<std::mutex> lock(mu);
            order.push_back(i);
        });
    }
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mu);
        return order.size() == 20;
    }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
    }
}

TEST(QueueThreadTest, EmptyItemIsSkipped) {
    QueueThread worker;
    std::atomic<bool> after{false};
    // A default-constructed std::function is empty; the queue must skip it and still reach the
    // next item.
    worker.run(std::function<void()>());
    worker.run([&after] { after = true; });
    EXPECT_TRUE(waitUntil([&] { return after.load(); }));
}

TEST(QueueThreadTest, CloseOnANeverStartedThreadCallsAtOnce) {
    QueueThread worker;
    bool closed = false;
    // No run was ever made, so there is no thread to stop and the callback runs before close
    // returns.
    worker.close([&closed] { closed = true; });
    EXPECT_TRUE(closed);
}

TEST(QueueThreadTest, CloseStopsAfterTheRunningItemAndCallsBackInTheOwnerThread) {
    QueueThread worker;
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<int> ranAfter{0};
    worker.run([&] {
        started = true;
        while (!release) {
            QThread::msleep(1);
        }
    });
    // Queued behind the blocking item; close must discard it, which is why ranAfter stays 0.
    worker.run([&ranAfter] { ++ranAfter; });
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    QThread* closedIn = nullptr;
    worker.close([&closedIn] { closedIn = QThread::currentThread(); });
    release = true;
    // closedIn can be a plain pointer because the callback is delivered through this thread's
    // loop, not written from the worker.
    EXPECT_TRUE(waitUntil([&] { return closedIn != nullptr; }));
    EXPECT_EQ(closedIn, guiThread());
    EXPECT_FALSE(worker.isRunning());
    EXPECT_EQ(ranAfter.load(), 0);

    // A later run starts the thread again.
    std::atomic<bool> again{false};
    worker.run([&again] { again = true; });
    EXPECT_TRUE(waitUntil([&] { return again.load(); }));
}

TEST(SetTimeoutTest, StopsWhenTheCallbackReturnsFalse) {
    int once = 0;
    setTimeout(
        [&once] {
            ++once;
            return false;
        },
        10);
    int thrice = 0;
    // Returns true on the first two calls and false on the third, so it runs exactly three times.
    setTimeout([&thrice] { return ++thrice < 3; }, 10);
    EXPECT_EQ(once, 0); // first call one interval later
    EXPECT_TRUE(waitUntil([&] { return once == 1 && thrice == 3; }));
    // Further spinning shows that neither callback fires again after returning false.
    spinFor(100);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(thrice, 3);
}

TEST(ServerCancelerTest, AnActionInstalledAfterCancelRunsAtOnce) {
    ServerCanceler canceler;
    canceler.cancel();
    EXPECT_TRUE(canceler.isCanceled());
    int calls = 0;
    // A request that starts its transfer after the cancel must still see it.
    canceler.setCancelAction([&calls] { ++calls; });
    EXPECT_EQ(calls, 1);
    // Clearing the action calls nothing, even though the canceler stays canceled.
    canceler.setCancelAction({});
    EXPECT_EQ(calls, 1);
}

TEST(ServerCancelerTest, AnActionMayClearItself) {
    ServerCanceler canceler;
    int calls = 0;
    canceler.setCancelAction([&] {
        ++calls;
        // Clearing from inside the running action must not deadlock, and it leaves no action for
        // the second cancel.
        canceler.setCancelAction({});
    });
    canceler.cancel();
    canceler.cancel();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(canceler.isCanceled());
}

TEST(ServerCancelerTest, ClearingWaitsForARunningAction) {
    // The request's hook points at its stack: once the request has cleared it, a cancel racing the
    // end of the request must be over, never still writing into that frame.
    ServerCanceler canceler;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    canceler.setCancelAction([&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    std::thread other([&canceler] { canceler.cancel(); });
    // Waits up to about 5 s for the other thread to enter the action.
    for (int i = 0; i < 5000 && !entered.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(entered.load());
    // Clearing blocks until the running action returns, so finished is already true here even
    // though the action sleeps 200 ms.
    canceler.setCancelAction({});
    EXPECT_TRUE(finished.load());
    other.join();
}
