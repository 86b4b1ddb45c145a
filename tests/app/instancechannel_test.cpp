// Later starts reach the running interface: the window is asked for, with the files they named.
#include "app/instancechannel.h"

#include "tests/support/eventloop.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <future>

namespace {

// A new uuid for each call keeps channels from tests that run at the same time, or from earlier
// runs, from meeting.
QString uniqueKey() {
    return QStringLiteral("instance-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Tells the running one from another thread, as another process would, while this one's loop runs.
bool tellFromElsewhere(const QString& key, const QStringList& files, QSignalSpy& heard) {
    auto told =
        std::async(std::launch::async, [key, files]() { return InstanceChannel::tellRunning(key, files); });
    // The wait runs this thread's event loop, which lets the listening channel accept the
    // connection that the async sender opens.
    const bool arrived = waitUntil([&heard]() { return heard.count() > 0; }, 5000);
    // Both must hold: the sender reports success and the signal arrives within 5000 ms.
    return told.get() && arrived;
}

} // namespace

TEST(InstanceChannelTest, ALaterStartAsksForTheWindowWithItsFiles) {
    const QString key = uniqueKey();
    InstanceChannel running(key);
    ASSERT_TRUE(running.listen());
    QSignalSpy heard(&running, &InstanceChannel::activated);

    ASSERT_TRUE(tellFromElsewhere(key, {}, heard));
    // An empty list still activates the window; the signal carries the file list as its first
    // argument.
    EXPECT_EQ(heard.takeFirst().at(0).toStringList(), QStringList());

    const QStringList files = {QStringLiteral("/home/me/notes.txt"),
                               QStringLiteral("/home/me/Ünïcode story.html")};
    ASSERT_TRUE(tellFromElsewhere(key, files, heard));
    EXPECT_EQ(heard.takeFirst().at(0).toStringList(), files);
}

TEST(InstanceChannelTest, NobodyListeningIsToldQuickly) {
    // The last argument limits the wait; with no listener on a fresh key, tellRunning must return
    // false.
    EXPECT_FALSE(InstanceChannel::tellRunning(uniqueKey(), {QStringLiteral("/tmp/a.txt")}, 500));
}

TEST(InstanceChannelTest, ASocketLeftByACrashedInstanceIsReplaced) {
    const QString key = uniqueKey();
    {
        InstanceChannel crashed(key);
        ASSERT_TRUE(crashed.listen());
    } // its socket file may stay behind
    // A new channel on the same key must still listen and receive, whatever the first one left on
    // disk.
    InstanceChannel running(key);
    ASSERT_TRUE(running.listen());
    QSignalSpy heard(&running, &InstanceChannel::activated);
    EXPECT_TRUE(tellFromElsewhere(key, {}, heard));
}

TEST(InstanceChannelTest, OnlyExistingFilesOfTheArgumentsCount) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("story.txt"));
    QFile(file).open(QIODevice::WriteOnly);
    const QStringList args = {QStringLiteral("parlona"), file, QStringLiteral("--verbose"),
                              dir.filePath("missing.txt"), dir.path()};
    // Only the created file remains: the program name, an option, a missing path and a directory
    // are all dropped.
    EXPECT_EQ(InstanceChannel::filesOf(args), QStringList{file});
}
