/*
 * Runs the parlona executable for tests in two ways. The one-shot path feeds standard input once,
 * closes it, and collects the exit code and both output streams. ServeWorker keeps a `--convert
 * --serve` process alive and talks to it with length-prefixed JSON frames built by framed and
 * requestBody. request writes one frame and adds standard output to out_ until a whole reply frame
 * is buffered, keeping any extra bytes for the next call. The destructor kills a process that is
 * still running.
 */
#include "tests/tts/workerprocess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

WorkerRun runParlona(const QStringList& args, const QByteArray& input, const QString& program) {
    WorkerRun run;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        return run;
    }
    // Closing the write channel right after the input lets the worker reach end of input after
    // exactly these bytes instead of waiting for more.
    process.write(input);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    if (run.finished) {
        run.exitCode = process.exitCode(); // a crash or a hang keeps -1, never a status to pass on
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

WorkerRun runWorker(const QByteArray& input, const QString& program) {
    return runParlona({QStringLiteral("--convert")}, input, program);
}

QByteArray framed(const QByteArray& body) {
    // The length goes out least significant byte first; a 300-byte body gets the prefix 0x2C 0x01
    // 0x00 0x00.
    const auto n = static_cast<uint32_t>(body.size());
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out.append(static_cast<char>((n >> (8 * i)) & 0xff));
    }
    return out + body;
}

QByteArray requestBody(const std::string& uid, const QByteArray& spkJson, const QByteArray& srateJson,
                       const std::string& wav, const std::vector<std::string>& sentences) {
    QJsonArray list;
    for (const std::string& s : sentences) {
        list.append(QString::fromStdString(s));
    }
    // Serializes the string as the only element of a compact JSON array and strips the brackets,
    // leaving an escaped JSON string literal with its quotes: a"b becomes "a\"b".
    const auto quoted = [](const std::string& s) {
        const QByteArray a =
            QJsonDocument(QJsonArray{QString::fromStdString(s)}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2);
    };
    QByteArray body = "{\"voice_uid\":" + quoted(uid);
    // spkJson and srateJson are pasted in as raw JSON text, so a test can send any value or type;
    // an empty one leaves its key out altogether.
    if (!spkJson.isEmpty()) {
        body += ",\"voice_spk\":" + spkJson;
    }
    if (!srateJson.isEmpty()) {
        body += ",\"srate\":" + srateJson;
    }
    body += ",\"wav\":" + quoted(wav) +
            ",\"sentences\":" + QJsonDocument(list).toJson(QJsonDocument::Compact) + "}";
    return body;
}

ServeWorker::ServeWorker(const QStringList& options) {
    process_.start(QStringLiteral(PARLONA_EXECUTABLE),
                   QStringList{QStringLiteral("--convert"), QStringLiteral("--serve")} + options);
    started_ = process_.waitForStarted(10000);
}

ServeWorker::~ServeWorker() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

QJsonObject ServeWorker::request(const QByteArray& bytes, int timeoutMs, bool endInput) {
    process_.write(bytes);
    if (endInput) {
        process_.closeWriteChannel();
    }
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        out_ += process_.readAllStandardOutput();
        if (out_.size() >= 4) {
            uint32_t n = 0;
            for (int i = 3; i >= 0; --i) {
                n = (n << 8) | static_cast<unsigned char>(out_[i]);
            }
            // Until the whole body is buffered the loop keeps reading; a complete frame is then
            // cut from the front so out_ begins at the next reply.
            if (out_.size() >= 4 + static_cast<int>(n)) {
                const QByteArray body = out_.mid(4, static_cast<int>(n));
                out_.remove(0, 4 + static_cast<int>(n));
                return QJsonDocument::fromJson(body).object();
            }
        }
        // This is checked only after trying the buffer, so a reply that arrived just before the
        // process ended or the deadline passed is still returned.
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
            return QJsonObject();
        }
        // The wait is kept at one millisecond or more, so a deadline about to expire never turns
        // into a zero or negative wait.
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
}

void ServeWorker::closeInput() {
    process_.closeWriteChannel();
}

int ServeWorker::waitForExit(int timeoutMs) {
    if (!process_.waitForFinished(timeoutMs) || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    // Output written before the exit is gathered here so that leftover can report it.
    out_ += process_.readAllStandardOutput();
    return process_.exitCode();
}

QByteArray ServeWorker::err() {
    return process_.readAllStandardError();
}
