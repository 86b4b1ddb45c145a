#pragma once
// One conversion worker process as the interface sees it: started with the worker switch, given one
// request at a time, each request ending in exactly one result. A one-shot worker takes one request
// and exits; its result is its exit status and standard-error text.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QProcess;
class QTimer;

class WorkerChannel : public QObject {
public:
    struct Result {
        bool ok = false;
        std::string message;
        double seconds = 0;
    };
    // The current request ended. Called on the thread that owns the channel.
    using ResultHandler = std::function<void(WorkerChannel*, const Result&)>;
    // The process has ended; any result of its request came first.
    using EndHandler = std::function<void(WorkerChannel*)>;

    WorkerChannel(ResultHandler onResult, EndHandler onEnd);
    // Stops the process if it still runs (see stop).
    ~WorkerChannel() override;

    // Starts the program without waiting for it.
    void launch(const QString& program, const QStringList& arguments);
    // Waits at most timeoutMs for the launched program to run; false with the process's error text.
    bool waitStarted(int timeoutMs, QString& error);
    // Writes a request. After timeLimitMs without a result the worker is killed and the request
    // fails with a message saying so.
    void send(const std::string& body, const std::string& wav, int timeLimitMs);

    bool isBusy() const { return busy_; }
    bool isEnded() const { return ended_; }
    qint64 pid() const { return pid_; }

    // End of input: an idle worker exits on its own.
    void closeInput();
    // No more handler calls; closes the input, waits at most waitMs for the process and kills it
    // after that. Returns when the process has ended.
    void stop(int waitMs);

private:
    void onFinished(int exitCode, bool crashed);
    void onTimeLimit();

    ResultHandler onResult_;
    EndHandler onEnd_;
    QProcess* process_ = nullptr;
    QTimer* limit_ = nullptr;
    std::string wav_;
    qint64 pid_ = 0;
    int limitMs_ = 0;
    bool busy_ = false;
    bool ended_ = false;
    bool timedOut_ = false;
    bool detached_ = false;
};
