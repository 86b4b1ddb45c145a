#pragma once
// The main window's model: the update check at start and the notice of features still to come.

#include "common/threadutil.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <string>

class MainModel : public QObject {
    Q_OBJECT
public:
    explicit MainModel(QObject* parent = nullptr);
    // Stops a check still waiting for the server before waiting for its thread.
    ~MainModel() override;

    Q_INVOKABLE void openVoiceClone();
    // Asks the update server once, in the background; returns at once. Skipped when no update server
    // is configured (PARLONA_UPDATE_URL).
    Q_INVOKABLE void checkUpdate();

signals:
    // The check has ended; obsolete is true when the notice was shown.
    void updateChecked(bool obsolete);
    // The user accepted the obsolete notice: the window closes through its close protocol and the
    // process ends with this status.
    void exitRequested(int status);

private:
    void showObsoleteNotice(const QUrl& downloadPage);

    PostToThreadHandler mainThread_;
    QueueThread checkThread_;
    std::shared_ptr<ServerCanceler> canceler_;
    const std::string checkAddress_;
    bool checkStarted_ = false;
};
