// Samples, installation and close of VoiceSelectorModel: the real catalogue server behind a proxy
// that delays or stalls, SDL's silent audio driver for the samples.

#include "tests/models/voiceselectormodel_fixture.h"

#include "common/myitemmodel.h"
#include "common/qt_osdirs.h"
#include "tests/support/eventloop.h"
#include "tests/support/httpfixture.h"
#include "tests/support/testaudio.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Uids of catalogue voices the tests play and install; installing catalogue row 2 yields kAmy.
const QString kLessac = QStringLiteral("en_US-a1-high");
const QString kAmy = QStringLiteral("en_US-b2-low");
const QString kCapitalAmy = QStringLiteral("en_US-c3-medium");

class NetworkWorkTest : public VoiceSelectorTest {
protected:
    void SetUp() override {
        VoiceSelectorTest::SetUp();
        // Every change of the playing sample is recorded, including the empty uid when playback
        // stops, so a sample that played only briefly is still seen.
        QObject::connect(model.get(), &VoiceSelectorModel::playingSampleChanged,
                         [this] { played.push_back(model->playingSampleUid()); });
    }

    // The catalogue row with this seq of "en_US".
    ServerVoice catalogueVoice(int seq) {
        // The list is reloaded only when it shows another language or is empty, so repeated calls
        // fetch once.
        if (model->curLang() != QStringLiteral("en_US") || model->serverVoicesModel()->rowCount() == 0) {
            model->setCurLang(QStringLiteral("en_US"));
            model->reloadServerVoices();
            EXPECT_TRUE(waitIdle());
        }
        for (const QVariant& v : column(model->serverVoicesModel(), "voice")) {
            if (v.value<ServerVoice>().seq == seq) {
                return v.value<ServerVoice>();
            }
        }
        // The failure is recorded and a default voice returned, so the test goes on to report
        // more.
        ADD_FAILURE() << "no catalogue row " << seq;
        return ServerVoice();
    }

    // A sample already in the cache: a tone of the given length.
    void cacheSample(const QString& uid, int spk, double seconds) {
        // A 22050 Hz mono 440 Hz tone at amplitude 0.3 is written at voiceSamplePath, so the model
        // finds the sample without asking the server.
        ASSERT_TRUE(writeTestWav(voiceSamplePath(uid.toStdString(), spk), testTone(seconds, 22050, 440, 0.3),
                                 22050, 1));
    }

    bool everPlayed(const QString& uid) const { return std::count(played.begin(), played.end(), uid) > 0; }

    MessageBoxes boxes;
    std::vector<QString> played; // playingSampleUid after each change
};

} // namespace

TEST_F(NetworkWorkTest, CachedSamplePlaysAtOnceAndAnotherAfterItsDownload) {
    startCatalogue();
    cacheSample(kLessac, 0, 2.0);
    QSignalSpy busy(model.get(), &VoiceSelectorModel::isLoadingServerVoicesChanged);
    model->playSample(kLessac, 0);
    // The cached sample never raised the loading flag, and the server saw no sample request.
    EXPECT_EQ(busy.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return model->playingSampleUid() == kLessac; }));
    EXPECT_EQ(model->playingSampleSpk(), 0);
    EXPECT_EQ(catalogue->hits("/voice_sample.php"), 0);

    model->playSample(kAmy, 1);
    // A sample that is not cached is downloaded, and the loading flag is up while it is.
    EXPECT_TRUE(model->isLoadingServerVoices());
    ASSERT_TRUE(waitUntil([&] { return model->playingSampleUid() == kAmy; }, 15000));
    EXPECT_EQ(model->playingSampleSpk(), 1);
    EXPECT_FALSE(model->isLoadingServerVoices());
    EXPECT_TRUE(fs::exists(voiceSamplePath(kAmy.toStdString(), 1)));
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(NetworkWorkTest, OnlyTheLatestSampleRequestPlaysAndNothingOnceClosing) {
    startCatalogue();
    // Sample responses are delayed, not stalled, so kAmy's download is still running when the next
    // request arrives.
    catalogue->setRule("/voice_sample.php", ProxyRule{600, false});
    cacheSample(kCapitalAmy, 0, 5.0);

    model->playSample(kAmy, 0); // still downloading when the next request comes
    model->playSample(kCapitalAmy, 0);
    ASSERT_TRUE(waitUntil([&] { return model->playingSampleUid() == kCapitalAmy; }));
    ASSERT_TRUE(waitIdle());
    // Long enough for the delayed kAmy download to finish; had it played, played would hold it.
    spinFor(900);
    EXPECT_FALSE(everPlayed(kAmy));

    QSignalSpy closed(model.get(), &VoiceSelectorModel::toClose);
    // Requests made after close start nothing: kCapitalAmy stays at its one earlier play and
    // kLessac never plays.
    model->close();
    model->playSample(kCapitalAmy, 0);
    model->playSample(kLessac, 0);
    ASSERT_TRUE(closed.wait(10000));
    spinFor(900);
    // Closing stops playback, leaving the playing uid empty.
    EXPECT_EQ(model->playingSampleUid(), QString());
    EXPECT_EQ(std::count(played.begin(), played.end(), kCapitalAmy), 1);
    EXPECT_FALSE(everPlayed(kLessac));
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(NetworkWorkTest, InstallReportsProgressUpToExtractingAndAnnouncesTheVoice) {
    startCatalogue();
    const ServerVoice voice = catalogueVoice(2);
    QStringList progress;
    // Collects every progress text in order; the first should be a download line and the last the
    // extracting line.
    QObject::connect(model.get(), &VoiceSelectorModel::voiceInstallProgressChanged,
                     [&] { progress << model->voiceInstallProgress(); });
    QSignalSpy installed(model.get(), &VoiceSelectorModel::voiceInstalled);

    model->installVoice(voice);
    EXPECT_TRUE(model->isInstallingVoice());
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(installed.count(), 1);
    const LocalVoice local = installed.at(0).at(0).value<LocalVoice>();
    EXPECT_EQ(local.uid, kAmy.toStdString());
    EXPECT_EQ(local.spk, 0);
    EXPECT_EQ(local.name, "amy");
    EXPECT_TRUE(fs::exists(local.modelPath));
    EXPECT_EQ(boxes.count(), 0);

    // Example match: "Progress: 40%<br/>512 kB/s - 2 MB of 5 MB".
    const QRegularExpression download(
        QStringLiteral("^Progress: \\d+%<br/>\\d+ k?M?G?B/s - \\d+ k?M?G?B of \\d+ k?M?G?B$"));
    const QRegularExpression extracting(QStringLiteral("^Progress: \\d+%<br/>Extracting\\.\\.\\.$"));
    ASSERT_GE(progress.size(), 2);
    EXPECT_TRUE(download.match(progress.first()).hasMatch()) << progress.first().toStdString();
    EXPECT_TRUE(extracting.match(progress.last()).hasMatch()) << progress.last().toStdString();
    EXPECT_EQ(model->voiceInstallProgress(), progress.last()); // the last line stays after the end
}

TEST_F(NetworkWorkTest, CloseDuringAStalledInstallIsQuietAndTheNextInstallWorks) {
    startCatalogue();
    const ServerVoice voice = catalogueVoice(1);
    // The package URL stalls, so the install hangs in the middle of its download.
    catalogue->setRule("/voice_path.php", ProxyRule{0, true});
    QSignalSpy closed(model.get(), &VoiceSelectorModel::toClose);
    QSignalSpy installed(model.get(), &VoiceSelectorModel::voiceInstalled);

    model->installVoice(voice);
    // " of " appears only in download progress, so close arrives during the transfer.
    ASSERT_TRUE(waitUntil([&] { return model->voiceInstallProgress().contains(QStringLiteral(" of ")); }));
    model->close();
    // The second close does not start a second shutdown; only one toClose is emitted.
    model->close(); // only waits for the first
    EXPECT_TRUE(model->isClosing());
    ASSERT_TRUE(closed.wait(10000));
    spinFor(300);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(installed.count(), 0);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_FALSE(model->isInstallingVoice());
    EXPECT_FALSE(model->isClosing());

    // An empty rule serves normally again, and the same voice must install: close left nothing
    // behind that blocks it.
    catalogue->setRule("/voice_path.php", ProxyRule{});
    model->installVoice(voice);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(boxes.count(), 0);
}

// Work queued behind a stalled download never runs once the model closes: its busy flags come down
// all the same, and the next request for the same voice is not born cancelled.
TEST_F(NetworkWorkTest, CloseClearsQueuedWorkAndLaterRequestsGetFreshTokens) {
    startCatalogue();
    const ServerVoice voice = catalogueVoice(1);
    // The stalled sample download holds the worker, so the install and the listing after it stay
    // queued.
    catalogue->setRule("/voice_sample.php", ProxyRule{0, true});
    QSignalSpy closed(model.get(), &VoiceSelectorModel::toClose);
    QSignalSpy installed(model.get(), &VoiceSelectorModel::voiceInstalled);

    model->playSample(kLessac, 0);
    // Waits until the request has reached the server, so the worker is inside the download.
    ASSERT_TRUE(waitUntil([&] { return catalogue->hits("/voice_sample.php") == 1; }));
    model->installVoice(voice);
    model->loadLocalVoices();
    // Both flags go up at request time even though their work has not started.
    EXPECT_TRUE(model->isInstallingVoice());
    EXPECT_TRUE(model->isLoadingLocalVoices());
    model->close();
    ASSERT_TRUE(closed.wait(10000));
    EXPECT_FALSE(model->isInstallingVoice());
    EXPECT_FALSE(model->isLoadingLocalVoices());
    EXPECT_FALSE(model->isLoadingServerVoices());

    // This request must not inherit the cancellation from close; it installs.
    model->installVoice(voice);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(NetworkWorkTest, InstallFinishedBeforeCloseIsNotAnnouncedButShowsOnTheNextListing) {
    startCatalogue();
    const ServerVoice first = catalogueVoice(2);
    // Reuses the package from the first install, so the worker finishes fast.
    const ServerVoice second = catalogueVoice(3); // another speaker of the same model: no download
    QSignalSpy installed(model.get(), &VoiceSelectorModel::voiceInstalled);
    model->installVoice(first);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(installed.count(), 1);

    model->installVoice(second);
    // Let the worker finish without running the completion, then close.
    const fs::path descriptor = fs::path(voicesRoot()) / kAmy.toStdString() / "speakers" / "spk-1.json";
    for (int i = 0; i < 1000 && !fs::exists(descriptor); ++i) {
        QThread::msleep(5);
    }
    // The main thread sleeps without running events, so the completion queued by the worker cannot
    // run before close.
    QThread::msleep(200);
    QSignalSpy closed(model.get(), &VoiceSelectorModel::toClose);
    model->close();
    ASSERT_TRUE(closed.wait(10000));
    spinFor(200);
    // The completion ran only after close and was dropped, so there is still one announcement.
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(boxes.count(), 0);

    model->loadLocalVoices();
    ASSERT_TRUE(waitIdle());
    // The speaker written before close is on disk and shows up on the next listing.
    EXPECT_EQ(model->localVoicesModel()->rowCount(), 2);
}

TEST_F(NetworkWorkTest, FailuresShowOneEscapedMessage) {
    startCatalogue();
    ServerVoice unsafe;
    // A uid with a slash and markup: the install fails and the box shows the uid escaped.
    unsafe.uid = "a/<b>";
    model->installVoice(unsafe);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.message(0),
              QStringLiteral("“a/&lt;b&gt; · low quality” could not be installed. Press Install "
                             "again; if it keeps failing, the log says why."));

    // A uid that is neither in the catalogue nor installed: the sample fetch fails and nothing is
    // cached.
    model->playSample(QStringLiteral("en_US-nobody"), 0);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(boxes.count(), 2);
    // Not in the catalogue any more, and not installed: nothing to make a sample from here.
    EXPECT_EQ(boxes.message(1),
              QStringLiteral("The sample of “en_US-nobody · low quality” could not be fetched. Try "
                             "again later; the log says why."));
    EXPECT_FALSE(fs::exists(voiceSamplePath("en_US-nobody", 0)));
}

// An installation that fails names the voice, says what happened in plain words and what to do; the
// transfer's own text stays in the log.
TEST_F(NetworkWorkTest, InstallErrorsNameTheVoiceAndSayWhatToDo) {
    startCatalogue();
    const ServerVoice lessac = catalogueVoice(1);
    const QString name = QStringLiteral("“lessac · English (United States) · high quality”");

    // The collection cannot be reached at all.
    const std::string live = catalogue->proxyUrl();
    // The catalogue address now points where nothing answers; the live address is saved so it can
    // be restored at the end.
    setenv("PARLONA_CATALOG_URL", deadCatalogueUrl().c_str(), 1);
    model->installVoice(lessac);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.message(0),
              name + QStringLiteral(" could not be installed: the voice collection could not be "
                                    "reached. Check the internet connection, then press Install "
                                    "again."));

    // Its sample cannot be fetched either; it is not installed, so none is made here.
    model->playSample(QString::fromStdString(lessac.uid), 0);
    // It gets the "could not be reached" wording too, not the general one.
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.message(1),
              QStringLiteral("The sample of ") + name +
                  QStringLiteral(" could not be fetched: the voice collection could not be "
                                 "reached. Check the internet connection, then try again."));

    // The connection breaks off halfway through the package.
    auto cutting = std::make_unique<LoopbackHttpServer>();
    // The server sends 100000 bytes while declaring 200000, then holds the connection open, so the
    // transfer stops halfway.
    cutting->on("/voice_path.php", [](HttpExchange& ex) {
        ex.body = std::string(100000, 'x');
        ex.declaredLength = 200000;
        ex.stallAfterBody = true;
    });
    ASSERT_TRUE(cutting->start());
    setenv("PARLONA_CATALOG_URL", cutting->url().c_str(), 1);
    model->installVoice(lessac);
    // Waits until the server holds the connection; the spin lets the client read what was sent.
    ASSERT_TRUE(waitUntil([&] { return cutting->stalling(); }, 10000));
    spinFor(200);
    // Destroying the server breaks the connection in the middle of the package.
    cutting.reset();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(boxes.count(), 3);
    EXPECT_EQ(boxes.message(2),
              QStringLiteral("The download of ") + name +
                  QStringLiteral(" was interrupted: the connection broke off. Press Install "
                                 "again to continue where it stopped."));
    // The transfer library's own text stays in the log and out of the box.
    EXPECT_FALSE(boxes.message(2).contains(QStringLiteral("CURL")));
    // Later tests in this process use the live catalogue again.
    setenv("PARLONA_CATALOG_URL", live.c_str(), 1);
}

// Cancel stops the running installation and says only that it stopped; the speaker is not installed
// and a later Install works.
TEST_F(NetworkWorkTest, CancelInstallStopsItQuietlyAndInstallWorksAfterwards) {
    startCatalogue();
    const ServerVoice lessac = catalogueVoice(1);
    QSignalSpy cancelled(model.get(), &VoiceSelectorModel::installCancelled);
    QSignalSpy installed(model.get(), &VoiceSelectorModel::voiceInstalled);
    // The package download stalls, so cancel meets a running transfer.
    catalogue->setRule("/voice_path.php", ProxyRule{0, true});
    model->installVoice(lessac);
    // Waits for progress, so the cancel lands after the download has begun.
    ASSERT_TRUE(waitUntil(
        [&] { return model->voiceInstallProgress().startsWith(QStringLiteral("Progress: ")); }, 10000));
    model->cancelInstall();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(cancelled.count(), 1);
    // installCancelled carries the voice's display name, and no box is shown.
    EXPECT_EQ(cancelled.at(0).at(0).toString(),
              QStringLiteral("lessac · English (United States) · high quality"));
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(installed.count(), 0);
    // No speaker descriptor means the cancelled install left the speaker uninstalled.
    EXPECT_FALSE(fs::exists(fs::path(voicesRoot()) / lessac.uid / "speakers" / "spk-0.json"));

    catalogue->setRule("/voice_path.php", ProxyRule{});
    model->installVoice(lessac);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(installed.count(), 1);
    EXPECT_EQ(boxes.count(), 0);
    // The catalogue row is marked as installed.
    const std::vector<QVariant> marks = column(model->serverVoicesModel(), "installed");
    const std::vector<QVariant> voices = column(model->serverVoicesModel(), "voice");
    // A row is marked installed exactly when its uid is lessac's.
    for (size_t i = 0; i < voices.size(); ++i) {
        EXPECT_EQ(marks[i].toBool(), voices[i].value<ServerVoice>().uid == lessac.uid) << i;
    }
}
