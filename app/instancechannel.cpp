/*
 * Carries one message from a later start to the running interface over a local socket: the running
 * one calls listen, and a later one calls tellRunning with the paths from filesOf. The message is
 * the greeting line followed by one UTF-8 path per line. The receiver reads it only when the
 * sender disconnects, so closing the socket is what ends the message. Both sides derive the socket
 * name from the same key, so two starts meet only when their keys are equal.
 */
#include "app/instancechannel.h"

#include "app/runguard.h"
#include "common/logging.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

// One line per file after this first line; the message ends when the sender closes.
const QByteArray kGreeting = QByteArrayLiteral("activate\n");
// Read buffer limit for each incoming socket: 1 << 20 is 1048576 bytes of message.
constexpr qint64 kMaxMessage = 1 << 20;

} // namespace

InstanceChannel::InstanceChannel(const QString& key, QObject* parent) : QObject(parent), key_(key) {}

QString InstanceChannel::serverName(const QString& key) {
    return RunGuard::generateKeyHash(key, QStringLiteral("_instanceChannel"));
}

bool InstanceChannel::listen() {
    server_ = new QLocalServer(this);
    // Only the same user may connect. The name is removed first because listening on a name that a
    // crashed run's socket still holds would fail.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName(key_));
    if (!server_->listen(serverName(key_))) {
        qCWarning(lcApp) << "later starts cannot reach this interface:" << server_->errorString();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->setReadBufferSize(kMaxMessage);
            // deleteLater is deferred, so the socket still exists when the handler below reads it.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::disconnected, this, [this, socket]() {
                const QList<QByteArray> lines = socket->readAll().split('\n');
                // A message whose first line is not exactly the greeting emits nothing.
                if (lines.isEmpty() || lines.first() + '\n' != kGreeting) {
                    return;
                }
                QStringList files;
                for (int i = 1; i < lines.size(); ++i) {
                    // The final newline leaves an empty last piece, and that piece is dropped
                    // here.
                    if (!lines[i].isEmpty()) {
                        files << QString::fromUtf8(lines[i]);
                    }
                }
                emit activated(files);
            });
        }
    });
    return true;
}

bool InstanceChannel::tellRunning(const QString& key, const QStringList& files, int timeoutMs) {
    // The running one may still be starting: it holds the guard a moment before it listens.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    // Retries every 50 ms until a connection succeeds or timeoutMs have passed since the first
    // try.
    for (;;) {
        socket.connectToServer(serverName(key));
        if (socket.waitForConnected(timeoutMs)) {
            break;
        }
        if (waited.elapsed() >= timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    QByteArray message = kGreeting;
    for (const QString& file : files) {
        message += file.toUtf8() + '\n';
    }
    socket.write(message);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    // The disconnect is what tells the receiver that the message is complete.
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(timeoutMs);
    }
    return sent;
}

QStringList InstanceChannel::filesOf(const QStringList& arguments) {
    QStringList files;
    for (int i = 1; i < arguments.size(); ++i) {
        const QFileInfo info(arguments[i]);
        // Options beginning with '-' and names that are not existing regular files are skipped.
        // For example, 'prog notes.txt --x missing' yields only the absolute path of notes.txt.
        if (!arguments[i].startsWith(QLatin1Char('-')) && info.isFile()) {
            files << info.absoluteFilePath();
        }
    }
    return files;
}
