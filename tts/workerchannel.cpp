#include "tts/workerchannel.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "tts/workerprotocol.h"

#include <QProcess>
#include <QTimer>

#include <filesystem>

namespace {

double wavSeconds(const std::string& wav) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(wav), ec);
    if (ec || size < 44) {
        return 0;
    }
    return static_cast<double>(size - 44) / 2 / 22050.0;
}

} // namespace

WorkerChannel::WorkerChannel(ResultHandler onResult, EndHandler onEnd)
    : onResult_(std::move(onResult)), onEnd_(std::move(onEnd)) {
    process_ = new QProcess(this);
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, [this] { onTimeLimit(); });
    connect(process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onFinished(exitCode, status == QProcess::CrashExit);
            });
}

WorkerChannel::~WorkerChannel() {
    stop(0);
}

void WorkerChannel::launch(const QString& program, const QStringList& arguments) {
    process_->start(program, arguments, QIODevice::ReadWrite);
}

bool WorkerChannel::waitStarted(int timeoutMs, QString& error) {
    if (process_->state() == QProcess::Running || process_->waitForStarted(timeoutMs)) {
        pid_ = process_->processId();
        qCDebug(lcTts) << "Conversion worker" << pid_ << "started";
        return true;
    }
    error = process_->errorString();
    ended_ = true;
    detached_ = true;
    process_->kill();
    return false;
}

void WorkerChannel::send(const std::string& body, const std::string& wav, int timeLimitMs) {
    busy_ = true;
    timedOut_ = false;
    wav_ = wav;
    limitMs_ = timeLimitMs;
    const std::string frame = tts_frame(body);
    process_->write(frame.data(), static_cast<qint64>(frame.size()));
    // End of input lets a worker that expected more fail at once instead of waiting.
    process_->closeWriteChannel();
    limit_->start(timeLimitMs);
}

void WorkerChannel::closeInput() {
    process_->closeWriteChannel();
}

void WorkerChannel::stop(int waitMs) {
    detached_ = true;
    limit_->stop();
    if (process_->state() == QProcess::NotRunning) {
        return;
    }
    process_->closeWriteChannel();
    if (!process_->waitForFinished(waitMs)) {
        process_->kill();
        process_->waitForFinished(-1);
    }
}

void WorkerChannel::onTimeLimit() {
    if (!busy_) {
        return;
    }
    qCWarning(lcTts) << "Conversion worker" << pid_ << "exceeded its time limit of" << limitMs_
                     << "ms; stopping it";
    timedOut_ = true;
    process_->kill();
}

void WorkerChannel::onFinished(int exitCode, bool crashed) {
    ended_ = true;
    limit_->stop();
    if (crashed) {
        qCWarning(lcTts) << "Conversion worker" << pid_ << "was ended by signal" << exitCode;
    } else if (exitCode != 0 && busy_) {
        qCWarning(lcTts) << "Conversion worker" << pid_ << "exited with status" << exitCode;
    } else {
        qCDebug(lcTts) << "Conversion worker" << pid_ << "exited with status" << exitCode;
    }
    if (busy_) {
        busy_ = false;
        Result result;
        if (timedOut_) {
            result.message = string_format("The conversion did not finish within %d s and was stopped.",
                                           (limitMs_ + 500) / 1000);
        } else if (!crashed && exitCode == 0) {
            result = {true, "", wavSeconds(wav_)};
        } else {
            result.message = std::string(process_->readAllStandardError().constData());
        }
        if (crashed) {
            // A worker that was stopped half-way may have left part of the file.
            std::error_code ec;
            tsfsys::remove(std::filesystem::u8path(wav_), ec);
        }
        if (!detached_) {
            onResult_(this, result);
        }
    }
    if (!detached_) {
        onEnd_(this);
    }
}
