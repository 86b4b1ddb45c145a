/*
 * Runs a single update check per model. The check address is fixed at construction, checkUpdate()
 * hands the request to a background queue thread, and the answer becomes an obsolete-version page
 * that is posted back to the application thread. A shared canceler links the steps: the destructor
 * cancels it, which stops a request still waiting on the server, and the background work then
 * drops its result. When the page is not empty, the user sees a notice; accepting it opens the
 * page and then asks, on the application thread, for the process to exit.
 */
#include "models/mainmodel.h"

#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "models/updatenotice.h"
#include "voices/downloadutil.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>

namespace {

// Empty when no update server is configured, which checkUpdate() treats as the signal to skip.
std::string configuredCheckAddress() {
    const std::string server = configuredUpdateServer();
    return server.empty() ? std::string() : updateCheckAddress(server);
}

// The answer, read up to the longest an address may be; empty when the request fails or is cut.
std::string fetchAnswer(const std::string& address, ServerCanceler& canceler) {
    // The helper is shared so the cancel action can hold it only weakly; once this call has
    // returned and the helper is gone, a late cancel finds nothing to touch.
    auto curl = std::make_shared<CURLHelper2>();
    curl->request(address);
    std::weak_ptr<CURLHelper2> weak = curl;
    canceler.setCancelAction([weak] {
        if (auto c = weak.lock()) {
            c->cancelled = true;
        }
    });
    // A cancel that came before the action was installed would otherwise be missed, so the flag is
    // read again once the action is in place.
    if (canceler.isCanceled()) {
        curl->cancelled = true;
    }
    std::string body;
    const bool ok = curl->response([&body](const char* data, int length) {
        // Refusing a chunk by answering 0 is how an answer longer than the limit gets cut, so such
        // an answer yields an empty result instead of a partial body.
        if (body.size() + static_cast<size_t>(length) > static_cast<size_t>(kMaxUpdateAnswerBytes)) {
            return 0;
        }
        body.append(data, static_cast<size_t>(length));
        return length;
    });
    // Cleared before returning, so the canceler keeps no action belonging to a call that has
    // ended.
    canceler.setCancelAction({});
    if (!ok) {
        qCDebug(lcModels) << "update check failed:" << QString::fromStdString(curl->errMsg);
        return std::string();
    }
    return body;
}

} // namespace

// The check address is read once here and stays fixed for the model's life.
MainModel::MainModel(QObject* parent)
    : QObject(parent), canceler_(std::make_shared<ServerCanceler>()),
      checkAddress_(configuredCheckAddress()) {}

// The background work holds its own copy of the shared canceler, so the cancel stays visible there
// after the model's copy is released.
MainModel::~MainModel() {
    canceler_->cancel();
}

void MainModel::openVoiceClone() {
    MessageBoxContext::global()->alert(
        QString(), QStringLiteral("The Voice Cloning for Mac is coming soon! Please wait for "
                                  "free automatic updates in the next few days."));
}

// checkStarted_ is never reset, so every later call is ignored, even after the first check has
// finished.
void MainModel::checkUpdate() {
    if (checkAddress_.empty() || checkStarted_) {
        qCDebug(lcModels) << "update check skipped";
        return;
    }
    checkStarted_ = true;
    // The address and canceler are captured by value; `this` is used only inside the reply posted
    // back to the application thread.
    checkThread_.run([this, address = checkAddress_, canceler = canceler_] {
        const QUrl page = obsoleteVersionPage(fetchAnswer(address, *canceler));
        qCDebug(lcModels) << "update check done, obsolete:" << !page.isEmpty();
        // In this file only the destructor cancels, so a cancelled check posts nothing to a model
        // that is going away.
        if (canceler->isCanceled()) {
            return;
        }
        mainThread_.postToThread(
            [this, page] {
                if (!page.isEmpty()) {
                    showObsoleteNotice(page);
                }
                emit updateChecked(!page.isEmpty());
            },
            QCoreApplication::instance()->thread());
    });
}

// The page is opened even if the model is already gone, but the exit is requested only while the
// model still exists.
void MainModel::showObsoleteNotice(const QUrl& downloadPage) {
    const QString text =
        tr("This version of Parlona software has become obsolete. Please download the latest "
           "version to install on your computer.");
    // The box may be answered while the window is already going away.
    QPointer<MainModel> self(this);
    MessageBoxContext::global()->alert(QString(), text, [self, downloadPage] {
        QDesktopServices::openUrl(downloadPage);
        if (self) {
            // The exit request is posted one more step later, and self is checked again because
            // the model may be destroyed in between.
            self->mainThread_.postToThread(
                [self] {
                    if (self) {
                        emit self->exitRequested(1);
                    }
                },
                QCoreApplication::instance()->thread());
        }
    });
}
