#pragma once
// Later starts of the interface reach the running one through a local socket named after the user's
// run-guard key: they ask it to come to the front and hand it the files named on their command line.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    explicit InstanceChannel(const QString& key, QObject* parent = nullptr);

    // The running interface: listens for later starts (a socket a crashed one left is replaced).
    bool listen();
    // A later start: tells the running interface, trying for about timeoutMs; false when none answered.
    static bool tellRunning(const QString& key, const QStringList& files, int timeoutMs = 3000);
    // The absolute paths of the arguments (after the program name) that name existing files.
    static QStringList filesOf(const QStringList& arguments);

signals:
    // A later start asked for the window; files are the absolute paths it named (possibly none).
    void activated(const QStringList& files);

private:
    static QString serverName(const QString& key);
    void receive();

    QString key_;
    QLocalServer* server_ = nullptr;
};
