// The update check as users meet it: the real application (with its desktop and click hooks, see
// testapp_main.cpp) started against a loopback update server named by PARLONA_UPDATE_URL.

#include "tests/support/eventloop.h"
#include "tests/support/httpfixture.h"
#include "tests/support/temphome.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh loopback server whose handler reads status and answer only when a request
// arrives, so a test may change them before each start.
class UpdateCheckProcessTest : public testing::Test {
protected:
    void SetUp() override {
        server.on("/check_update.php", [this](HttpExchange& ex) {
            ex.status = status;
            ex.body = answer;
        });
        ASSERT_TRUE(server.start());
    }

    // Starts the test application with a home directory under the temporary home, offscreen and
    // software rendering, and debug logging on for the parlona.models categories. runSilentCheck
    // reads standard error for its "update check done" line.
    std::unique_ptr<QProcess> start(const std::string& updateUrl) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.path()));
        env.insert("TMPDIR", QString::fromStdString(home.path() + "/tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("QT_LOGGING_RULES", "parlona.models.debug=true");
        // Through the hooks in testapp_main.cpp, each message box is printed and its
        // messageButton0 is clicked 300 ms later.
        env.insert("PARLONA_TEST_PRESS", "0");
        env.insert("PARLONA_UPDATE_URL", QString::fromStdString(updateUrl));
        p->setProcessEnvironment(env);
        p->start(PARLONA_TEST_APP, QStringList());
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    // Waits for the check to end, gives a notice time to show, then closes the application as the
    // system would and returns its standard output.
    QString runSilentCheck(QProcess& p) {
        QByteArray err;
        // Standard error is collected across polls because each read drains it. The wait also
        // stops if the process exits, which the Running check below then reports along with
        // everything it logged.
        EXPECT_TRUE(waitUntil(
            [&] {
                err += p.readAllStandardError();
                return err.contains("update check done") || p.state() != QProcess::Running;
            },
            20000))
            << err.toStdString();
        // A message box would be clicked 300 ms after it shows, so 500 ms lets any notice that was
        // shown wrongly reach standard output.
        spinFor(500);
        EXPECT_EQ(p.state(), QProcess::Running) << err.toStdString();
        // On Unix this sends SIGTERM, which the application handles as a normal quit, hence the
        // expected exit code 0.
        p.terminate();
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0);
        // An empty result means no MSGBOX line and no OPEN line.
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    LoopbackHttpServer server;
    TempHome home;
    int status = 200;
    std::string answer;
};

} // namespace

// For an https address, the notice is printed, button 0 is clicked, and the address is opened. The
// application then exits by itself with status 1, and these two lines are its whole output, in
// this order.
TEST_F(UpdateCheckProcessTest, ObsoleteNoticeOpensTheDownloadPageAndEndsWithStatusOne) {
    answer = "https://example.org/download/parlona-3.2";
    auto p = start(server.url());
    ASSERT_TRUE(p->waitForFinished(30000)) << p->readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p->readAllStandardOutput());
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 1) << p->readAllStandardError().toStdString();
    EXPECT_EQ(
        out,
        "MSGBOX This version of Parlona software has become obsolete. Please download the latest version "
        "to install on your computer.\n"
        "OPEN https://example.org/download/parlona-3.2\n");
}

TEST_F(UpdateCheckProcessTest, WhiteSpaceAroundTheAddressIsDropped) {
    answer = " \thttps://example.org/download/parlona \r\n";
    auto p = start(server.url());
    ASSERT_TRUE(p->waitForFinished(30000));
    EXPECT_EQ(p->exitCode(), 1);
    // The leading newline checks that OPEN begins its own line after the MSGBOX line, with the
    // spaces, tab and CR stripped.
    EXPECT_TRUE(p->readAllStandardOutput().contains("\nOPEN https://example.org/download/parlona\n"));
}

// None of these are accepted as a download page: a plain word, an empty body, a server error, HTML
// containing a link, and a file: address.
TEST_F(UpdateCheckProcessTest, OtherAnswersShowNothing) {
    const struct {
        int status;
        std::string body;
    } cases[] = {
        {200, "ok"},
        {200, ""},
        {500, "Internal Server Error"},
        {200, "<html><a href=\"https://example.org/download/\">Download</a></html>"},
        {200, "file:///home/user/download/parlona"},
    };
    for (const auto& c : cases) {
        status = c.status;
        answer = c.body;
        auto p = start(server.url());
        EXPECT_EQ(runSilentCheck(*p), QString()) << c.body;
    }
}

TEST_F(UpdateCheckProcessTest, ARefusedConnectionShowsNothing) {
    // Nothing listens on port 1 of the loopback address, so the connection is refused.
    auto p = start("http://127.0.0.1:1/");
    EXPECT_EQ(runSilentCheck(*p), QString());
}

TEST_F(UpdateCheckProcessTest, AServerThatNeverAnswersDoesNotDelayClosing) {
    // The handler now holds the connection open until the server stops, so the check never gets an
    // answer.
    server.on("/check_update.php", [this](HttpExchange&) { server.holdUntilStopped(); });
    auto p = start(server.url());
    // stalling shows that the request has arrived, so the terminate below hits a transfer that is
    // still in progress.
    ASSERT_TRUE(waitUntil([&] { return server.stalling(); }, 20000));
    p->terminate();
    // The transfer would otherwise hold the process for its 60-second stall limit.
    ASSERT_TRUE(p->waitForFinished(15000));
    EXPECT_EQ(p->exitCode(), 0);
    // Standard error was never read before this point, so it still holds the whole log, including
    // the shutdown line.
    EXPECT_TRUE(p->readAllStandardError().contains("termination signal: closing the main window"));
}
