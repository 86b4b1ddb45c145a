#pragma once
// One conversion worker process as the interface sees it, given one request at a time, each ending
// in exactly one result. A one-shot worker (`--convert`) takes one request and exits; its result is
// its exit status and standard-error text. A long-lived worker (`--convert --serve`) answers each
// request with a framed reply and stays for the next one.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QProcess;
class QTimer;

class WorkerChannel : public QObject {
public:
    struct Result {
        bool ok = false;
        std::string message;
        double seconds = 0;
        bool loadedVoice = false; // the worker had to read the voice's model
        // A long-lived worker ended cleanly (its input or its own idle time ran out) before it read
        // the request: nothing was converted, and another worker can take the request.
        bool notTaken = false;
    };
    // The current request ended. Called on the thread that owns the channel.
    using ResultHandler = std::function<void(WorkerChannel*, const Result&)>;
    // The process has ended; the result of a request it held came first.
    using EndHandler = std::function<void(WorkerChannel*)>;

    WorkerChannel(bool longLived, ResultHandler onResult, EndHandler onEnd);
    // Stops the process if it still runs (see stop).
    ~WorkerChannel() override;

    // Starts the program without waiting for it.
    void launch(const QString& program, const QStringList& arguments);
    // Waits at most timeoutMs for the launched program to run; false with the process's error text.
    bool waitStarted(int timeoutMs, QString& error);
    // Writes a request for `voice` (a uid). After timeLimitMs without a result the worker is killed
    // and the request fails with a message saying so.
    void send(const std::string& body, const std::string& voice, const std::string& wav, int timeLimitMs);
    // A long-lived worker that stays idle this long after a result is asked to exit; 0: never.
    void setIdleTimeout(int ms) { idleMs_ = ms; }

    bool isLongLived() const { return longLived_; }
    bool isBusy() const { return busy_; }
    // Neither ended nor asked to end: it can take a request.
    bool isOpen() const { return !ended_ && !closing_; }
    bool holdsVoice(const std::string& uid) const;
    qint64 pid() const { return pid_; }

    // End of input: the worker exits once it has no request left.
    void closeInput();
    // No more handler calls; closes the input, waits at most waitMs for the process and kills it
    // after that. Returns when the process has ended.
    void stop(int waitMs);

private:
    void onReplyBytes();
    void onErrorBytes();
    void onFinished(int exitCode, bool crashed);
    void onTimeLimit();
    void deliver(const Result& result);
    void removePartialFile() const;

    const bool longLived_;
    ResultHandler onResult_;
    EndHandler onEnd_;
    QProcess* process_ = nullptr;
    QTimer* limit_ = nullptr;
    QTimer* idle_ = nullptr;
    std::string replyBytes_;
    std::string errorTail_;
    std::vector<std::string> voices_; // held by the worker, most recently used first
    std::string wav_;
    qint64 pid_ = 0;
    int limitMs_ = 0;
    int idleMs_ = 0;
    bool busy_ = false;
    bool ended_ = false;
    bool closing_ = false;
    bool timedOut_ = false;
    bool badReply_ = false;
    bool detached_ = false;
};
