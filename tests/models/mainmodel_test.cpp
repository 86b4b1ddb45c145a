// MainModel against a loopback update server: the obsolete notice and its way out, and a close that
// does not wait for a server that never answers. The silent answers are run against the whole
// application in tests/app/updatecheck_test.cpp.

#include "common/messageboxcontext.h"
#include "models/mainmodel.h"
#include "models/updatenotice.h"
#include "tests/support/eventloop.h"
#include "tests/support/httpfixture.h"

#include <QDesktopServices>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Records the addresses handed to the desktop instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Registers this object for the http, https and file schemes, so that any
    // QDesktopServices::openUrl call reaches the open slot, found by name through the meta-object,
    // instead of opening a browser.
    UrlRecorder() {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    // Removes the same three handlers, so that later openUrl calls in the process are not sent to
    // a destroyed object.
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Every address passed to openUrl while this recorder exists, in call order.
    QStringList urls;

public slots:
    void open(const QUrl& url) { urls.append(url.toString()); }
};

const char* const kObsoleteText =
    "This version of Parlona software has become obsolete. Please download the latest "
    "version to install on your computer.";

class MainModelTest : public testing::Test {
protected:
    void SetUp() override {
        // The handler reads status and answer when each request arrives, so a test can set them
        // after SetUp but before calling check; it also keeps the last request's query parameters
        // for the test to inspect.
        server.on("/check_update.php", [this](HttpExchange& ex) {
            query = ex.params;
            ex.status = status;
            ex.body = answer;
        });
        ASSERT_TRUE(server.start());
        // Points the model's update check at the loopback server through the environment; TearDown
        // removes the variable again so it does not leak into other tests.
        qputenv("PARLONA_UPDATE_URL", QByteArray::fromStdString(server.url()));
    }
    void TearDown() override { qunsetenv("PARLONA_UPDATE_URL"); }

    // Runs one check to its end and returns the message boxes it asked for.
    QList<QVariantMap> check(MainModel& model) {
        // Both spies exist before checkUpdate runs, so no emission is missed; the wait ends once
        // updateChecked has fired exactly once, or fails after 20 seconds.
        QSignalSpy boxes(MessageBoxContext::global(), &MessageBoxContext::msgbox);
        QSignalSpy checked(&model, &MainModel::updateChecked);
        model.checkUpdate();
        EXPECT_TRUE(waitUntil([&] { return checked.count() == 1; }, 20000));
        QList<QVariantMap> requests;
        for (const QList<QVariant>& args : boxes) {
            requests.append(args.at(0).toMap());
        }
        return requests;
    }

    LoopbackHttpServer server;
    std::map<std::string, std::string> query;
    int status = 200;
    std::string answer;
};

} // namespace

// An empty expected page means the answer is not taken as obsolete; the accepted bodies include
// one with surrounding spaces and a trailing CRLF, which are trimmed, and the rejected ones
// include plain words, an empty body, HTML, another scheme, a missing host, trailing words,
// control characters and a 70000-character address.
TEST(UpdateAnswerTest, OnlyOneWebAddressWithDownloadMeansObsolete) {
    const struct {
        std::string body;
        const char* page;
    } cases[] = {
        {"https://example.org/download/parlona", "https://example.org/download/parlona"},
        {"http://example.org/app/download/?v=4", "http://example.org/app/download/?v=4"},
        {"  https://example.org/download/x \r\n", "https://example.org/download/x"},
        {"ok", ""},
        {"", ""},
        {"https://example.org/downloads", ""},
        {"<html><a href=\"https://example.org/download/\">new</a></html>", ""},
        {"file:///srv/download/setup", ""},
        {"javascript:alert(1)//download/", ""},
        {"https:///download/x", ""},
        {"https://example.org/download/ and more", ""},
        {"https://example.org/down\tload/download/", ""},
        {"https://example.org/download/\x01", ""},
        {"https://example.org/download/" + std::string(70000, 'a'), ""},
    };
    // Only the first 80 characters of the body go into a failure message, which keeps the long
    // case readable.
    for (const auto& c : cases) {
        EXPECT_EQ(obsoleteVersionPage(c.body).toString(), QString::fromLatin1(c.page))
            << c.body.substr(0, 80);
    }
}

// The check address is the page address with q=1 added; both carry the same fixed pid and ver.
TEST(UpdateAnswerTest, AddressesCarryTheProductAndVersion) {
    EXPECT_EQ(updateCheckAddress("https://u.example/"),
              "https://u.example/check_update.php?pid=parlona_text2speech_mac&ver=2&q=1");
    EXPECT_EQ(updatePageAddress("https://u.example/"),
              "https://u.example/check_update.php?pid=parlona_text2speech_mac&ver=2");
}

TEST_F(MainModelTest, AnObsoleteVersionShowsTheNoticeAndOkOpensThePageThenAsksToExitWithOne) {
    answer = "https://example.org/download/parlona-3.2";
    MainModel model;
    QSignalSpy exits(&model, &MainModel::exitRequested);
    const QList<QVariantMap> boxes = check(model);
    EXPECT_EQ(query["pid"], "parlona_text2speech_mac");
    EXPECT_EQ(query["ver"], "2");
    EXPECT_EQ(query["q"], "1");
    ASSERT_EQ(boxes.size(), 1);
    const QVariantMap& box = boxes[0];
    EXPECT_EQ(box.value("title").toString(), QString());
    EXPECT_EQ(box.value("msg").toString(), QString::fromLatin1(kObsoleteText));
    EXPECT_EQ(box.value("icon").toInt(), int(MessageBoxContext::Alert));
    EXPECT_EQ(box.value("buttons").toList(), QVariantList{int(MessageBoxContext::OK)});
    EXPECT_EQ(box.value("buttonNames").toList(), QVariantList{QStringLiteral("OK")});
    EXPECT_TRUE(exits.isEmpty());

    // The recorder is created only now, so it captures just what pressing OK opens; the first
    // entry of cbs is the callback of the only button.
    UrlRecorder recorder;
    MessageBoxContext::global()->callBack(box.value("cbs").toList().at(0));
    EXPECT_EQ(recorder.urls, QStringList{QStringLiteral("https://example.org/download/parlona-3.2")});
    // The exit request is waited for rather than checked at once, and its argument is expected to
    // be 1.
    ASSERT_TRUE(waitUntil([&] { return exits.count() == 1; }));
    EXPECT_EQ(exits.at(0).at(0).toInt(), 1);
}

TEST_F(MainModelTest, WithoutAnUpdateServerNothingIsAsked) {
    // The variable is removed before the model exists, so the check has no address; the 300 ms
    // spin gives any stray request time to reach the server.
    qunsetenv("PARLONA_UPDATE_URL");
    MainModel model;
    QSignalSpy checked(&model, &MainModel::updateChecked);
    model.checkUpdate();
    spinFor(300);
    EXPECT_EQ(server.hits("/check_update.php"), 0);
    EXPECT_TRUE(checked.isEmpty());
}

TEST_F(MainModelTest, TheCheckRunsOncePerStart) {
    answer = "ok";
    MainModel model;
    check(model);
    // A second call after the first check has finished must not reach the server again.
    model.checkUpdate();
    spinFor(300);
    EXPECT_EQ(server.hits("/check_update.php"), 1);
}

TEST_F(MainModelTest, ClosingDoesNotWaitForAServerThatNeverAnswers) {
    // Replaces the SetUp handler with one that holds the request open until the server stops.
    server.on("/check_update.php", [this](HttpExchange&) { server.holdUntilStopped(); });
    auto model = std::make_unique<MainModel>();
    QSignalSpy checked(model.get(), &MainModel::updateChecked);
    model->checkUpdate();
    // Waits until the request is being held, so that the model is destroyed in the middle of a
    // transfer.
    ASSERT_TRUE(waitUntil([&] { return server.stalling(); }, 10000));
    // Without the cancel the destructor would wait for the transfer's 60-second stall limit.
    model.reset();
    // Spinning after destruction gives any late updateChecked signal time to arrive; none is
    // expected.
    spinFor(100);
    EXPECT_TRUE(checked.isEmpty());
}

TEST_F(MainModelTest, VoiceCloningNoticeHasOneOkButtonAndNoAction) {
    MainModel model;
    QSignalSpy boxes(MessageBoxContext::global(), &MessageBoxContext::msgbox);
    model.openVoiceClone();
    // The count is checked without waiting, so the notice must be requested synchronously inside
    // openVoiceClone.
    ASSERT_EQ(boxes.count(), 1);
    const QVariantMap box = boxes.at(0).at(0).toMap();
    EXPECT_EQ(box.value("msg").toString(),
              QStringLiteral("The Voice Cloning for Mac is coming soon! Please wait for "
                             "free automatic updates in the next few days."));
    EXPECT_EQ(box.value("icon").toInt(), int(MessageBoxContext::Alert));
    EXPECT_EQ(box.value("buttonNames").toList(), QVariantList{QStringLiteral("OK")});
    // Runs the OK callback; nothing is checked after it, so the test only requires that pressing
    // OK completes.
    MessageBoxContext::global()->callBack(box.value("cbs").toList().at(0));
}

#include "mainmodel_test.moc"
