// Termination signals as a user's `kill` or Ctrl+C meets them, in a child process that sets them up as
// the interface does.

#include "tests/support/eventloop.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

std::unique_ptr<QProcess> startChild(const char* mode) {
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(TERMINATION_CHILD), {QString::fromLatin1(mode)});
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
}

// Waits for a line the child prints once it got that far.
bool waitForLine(QProcess& p, const QByteArray& line) {
    QByteArray seen;
    return waitUntil([&] {
        seen += p.readAllStandardOutput();
        return seen.contains(line + '\n');
    });
}

} // namespace

TEST(TerminationSignalsTest, TheFirstSignalQuitsNormally) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        auto child = startChild("quit");
        ASSERT_TRUE(waitForLine(*child, "ready"));
        ::kill(static_cast<pid_t>(child->processId()), sig);
        ASSERT_TRUE(child->waitForFinished(5000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
    }
}

TEST(TerminationSignalsTest, ASecondSignalEndsAShutdownThatHangs) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        auto child = startChild("hang");
        ASSERT_TRUE(waitForLine(*child, "ready"));
        const auto pid = static_cast<pid_t>(child->processId());
        ::kill(pid, sig);
        ASSERT_TRUE(waitForLine(*child, "shutting down"));
        EXPECT_FALSE(child->waitForFinished(300)); // the shutdown really hangs
        ::kill(pid, sig);
        ASSERT_TRUE(child->waitForFinished(5000));
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit); // ended by the signal itself
    }
}

TEST(TerminationSignalsTest, ChildProcessesInheritNothingFromTheSetUp) {
    auto child = startChild("fds");
    ASSERT_TRUE(child->waitForFinished(5000));
    EXPECT_EQ(child->readAllStandardOutput().trimmed(), QByteArray("0"));
}
