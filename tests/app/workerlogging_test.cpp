// The worker's standard error carries nothing but its own message, whatever logging is turned on.

#include "app/workerlogging.h"
#include "common/logging.h"

#include <QLoggingCategory>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

// Debug is switched on for every category, so any message that is missing was dropped by
// silenceQtLogging and not by a filter rule.
TEST(WorkerLoggingTest, QtLoggingIsDroppedAtEveryLevel) {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    // Flushing first keeps earlier buffered output out of the capture, and dup keeps the real
    // standard error so it can be put back.
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);

    silenceQtLogging();
    qCDebug(lcTts) << "debug";
    qCInfo(lcVoices) << "info";
    qCWarning(lcApp) << "warning";
    qWarning("plain warning");
    qCritical("critical");
    std::fputs("the worker's own message", stderr);
    std::fflush(stderr);

    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    // Restores Qt's default handler, so later tests in this process log normally again.
    qInstallMessageHandler(nullptr);
    // The writes went through the same open file and moved its position, so reading starts again
    // from the beginning.
    ASSERT_TRUE(captured.seek(0));
    EXPECT_EQ(captured.readAll(), QByteArray("the worker's own message"));
}
