#pragma once
// The home page's model: creates an empty project from a name, a voice and a speed, and runs the File
// Converter (one new project per .txt or .html file). The work runs on the model's own thread; the page
// navigates on gotoProject / gotoProjects and leaves only after toClose.

#include "common/threadutil.h"
#include "models/modelwork.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <atomic>

class HomeModel : public QObject {
    Q_OBJECT
    // True while a creation, an import or the close is in progress.
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged FINAL)

public:
    explicit HomeModel(QObject* parent = nullptr);
    ~HomeModel() override;

    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);

    // `voice` holds a LocalVoice; `srate` is the speaking speed (1.0 = normal).
    Q_INVOKABLE void createProject(const QString& projectName, const QVariant& voice, float srate);
    Q_INVOKABLE void convertFiles(const QList<QUrl>& fileUrls, const QVariant& voice, float srate);
    // Lets every queued creation and import finish, then emits toClose once. Requests after it are ignored.
    Q_INVOKABLE void close();

signals:
    void gotoProject(const QString& path);
    void gotoProjects();
    void toClose();
    void isLoadingChanged();

private:
    // What a finished job hands back to the interface thread.
    struct JobResult {
        QString error;
        QString path;
        bool showList = false;
    };

    void queue(std::function<JobResult()> job);
    void finishJob(const JobResult& result);

    bool isLoading_ = false;
    std::atomic<bool> stopping_{false}; // set on destruction: imports stop before their next file
    QThread* guiThread_;
    QueueThread worker_;
    ModelWork work_;
};
