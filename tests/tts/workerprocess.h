#pragma once
// Runs the real `parlona` executable (the worker with `--convert`) with given standard-input bytes.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

struct WorkerRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

WorkerRun runParlona(const QStringList& args, const QByteArray& input = QByteArray(),
                     const QString& program = QStringLiteral(PARLONA_EXECUTABLE));
WorkerRun runWorker(const QByteArray& input, const QString& program = QStringLiteral(PARLONA_EXECUTABLE));

// A long-lived worker (`--convert --serve`) driven one request at a time.
class ServeWorker {
public:
    explicit ServeWorker(const QStringList& options = {});
    ~ServeWorker();
    bool started() const { return started_; }
    // Writes the bytes (then ends the input when asked) and waits for one framed reply; an empty
    // object when none came.
    QJsonObject request(const QByteArray& bytes, int timeoutMs = 60000, bool endInput = false);
    void closeInput();
    // Waits for the exit; the exit code, or -1 for a crash or a timeout.
    int waitForExit(int timeoutMs = 30000);
    // What arrived on standard output beyond complete replies, and standard error.
    QByteArray leftover() const { return out_; }
    QByteArray err();

private:
    QProcess process_;
    QByteArray out_;
    bool started_ = false;
};

// A request as the client writes it: 4-byte little-endian length, then the JSON body.
QByteArray framed(const QByteArray& body);
QByteArray requestBody(const std::string& uid, const QByteArray& spkJson, const QByteArray& srateJson,
                       const std::string& wav, const std::vector<std::string>& sentences);
