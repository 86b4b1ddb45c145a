#include "models/homemodel.h"

#include "common/messageboxcontext.h"
#include "models/fileimport.h"
#include "models/projectfolders.h"

HomeModel::HomeModel(QObject* parent) : QObject(parent), guiThread_(thread()) {}

HomeModel::~HomeModel() {
    stopping_ = true;
    worker_.quit();
    worker_.wait();
}

void HomeModel::setIsLoading(bool loading) {
    if (isLoading_ == loading) {
        return;
    }
    isLoading_ = loading;
    emit isLoadingChanged();
}

void HomeModel::createProject(const QString& projectName, const QVariant& voice, float srate) {
    queue([this, projectName, voice, srate]() {
        JobResult result;
        result.path = createProjectInner(projectName, voice, srate, result.error);
        return result;
    });
}

void HomeModel::convertFiles(const QList<QUrl>& fileUrls, const QVariant& voice, float srate) {
    if (fileUrls.isEmpty()) {
        return;
    }
    queue([this, fileUrls, voice, srate]() {
        const ImportOutcome outcome = importFiles(fileUrls, voice, srate, stopping_);
        JobResult result;
        result.error = outcome.error;
        result.path = outcome.lastPath;
        result.showList = fileUrls.size() != 1;
        return result;
    });
}

void HomeModel::queue(std::function<JobResult()> job) {
    if (closing_) {
        return;
    }
    ++pendingJobs_;
    updateLoading();
    worker_.run([this, job = std::move(job)]() {
        if (stopping_) {
            return;
        }
        const JobResult result = job();
        // The model is the context: a result that arrives after the model is gone is dropped.
        postToThread2([this, result]() { finishJob(result); }, this, guiThread_);
    });
}

void HomeModel::finishJob(const JobResult& result) {
    if (pendingJobs_ > 0) {
        --pendingJobs_;
    }
    updateLoading();
    if (closing_ && pendingJobs_ == 0) {
        closeWorker();
    }
    if (!result.error.isEmpty()) {
        MessageBoxContext::global()->error(QString(), result.error.toHtmlEscaped());
        return;
    }
    if (closing_) {
        return; // the page is being left; its own navigation wins
    }
    if (result.showList) {
        emit gotoProjects();
    } else {
        emit gotoProject(result.path);
    }
}

void HomeModel::close() {
    if (closing_) {
        return;
    }
    closing_ = true;
    updateLoading();
    // Every creation and import the user asked for is finished first.
    if (pendingJobs_ == 0) {
        closeWorker();
    }
}

void HomeModel::closeWorker() {
    worker_.close([this]() {
        // Always later, never inside close(): the page may destroy this model on toClose.
        QMetaObject::invokeMethod(
            this, [this]() { finishClose(); }, Qt::QueuedConnection);
    });
}

void HomeModel::finishClose() {
    closed_ = true;
    updateLoading();
    emit toClose();
}

void HomeModel::updateLoading() {
    setIsLoading(pendingJobs_ > 0 || (closing_ && !closed_));
}
