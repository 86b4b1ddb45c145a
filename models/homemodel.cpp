#include "models/homemodel.h"

#include "common/messageboxcontext.h"
#include "models/fileimport.h"
#include "models/projectfolders.h"

HomeModel::HomeModel(QObject* parent)
    : QObject(parent), guiThread_(thread()),
      work_(
          this, worker_, [this]() { setIsLoading(work_.busy()); }, [this]() { emit toClose(); }) {}

HomeModel::~HomeModel() {
    stopping_ = true;
    stopWorkerWhenDrained(worker_);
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
    if (work_.closing()) {
        return;
    }
    work_.jobStarted();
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
    work_.jobFinished();
    if (!result.error.isEmpty()) {
        MessageBoxContext::global()->error(QString(), result.error.toHtmlEscaped());
        return;
    }
    if (work_.closing()) {
        return; // the page is being left; its own navigation wins
    }
    if (result.showList) {
        emit gotoProjects();
    } else {
        emit gotoProject(result.path);
    }
}

void HomeModel::close() {
    work_.close();
}
