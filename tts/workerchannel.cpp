/*
 * Wraps one worker process in a QProcess with two single-shot timers: one bounds each request, the
 * other closes the input of an idle long-lived worker. send writes one framed request and marks
 * the channel busy. The request ends either through a parsed reply on standard output (long-lived
 * only) or through the process finishing. Both paths clear busy_ before delivering, so one request
 * yields one result. detached_, set by stop or a failed start, silences both handlers.
 */
#include "tts/workerchannel.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "tts/ttsconverter.h"
#include "tts/workerprotocol.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

// Standard-error text kept from a long-lived worker, for the message of a crash.
constexpr size_t kErrorTailBytes = 16384;
// A reply larger than this is not one of ours.
constexpr int32_t kMaxReplyBytes = 1 << 20;

// Takes a 44-byte header and 2 bytes per sample at 22050 per second: 44 + 441000 bytes gives
// 441000 / 2 / 22050 = 10 s. A missing or shorter file gives 0.
double wavSeconds(const std::string& wav) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(wav), ec);
    if (ec || size < 44) {
        return 0;
    }
    return static_cast<double>(size - 44) / 2 / 22050.0;
}

} // namespace

WorkerChannel::WorkerChannel(bool longLived, ResultHandler onResult, EndHandler onEnd)
    : longLived_(longLived), onResult_(std::move(onResult)), onEnd_(std::move(onEnd)) {
    // The process and timers are children of the channel, so Qt deletes them with it.
    process_ = new QProcess(this);
    limit_ = new QTimer(this);
    limit_->setSingleShot(true);
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    connect(limit_, &QTimer::timeout, this, [this] { onTimeLimit(); });
    connect(idle_, &QTimer::timeout, this, [this] {
        qCDebug(lcTts) << "Conversion worker" << pid_ << "idle; asking it to exit";
        closeInput();
    });
    connect(process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onFinished(exitCode, status == QProcess::CrashExit);
            });
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] { onReplyBytes(); });
    connect(process_, &QProcess::readyReadStandardError, this, [this] { onErrorBytes(); });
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
    // The channel is marked ended and detached before the kill, so a finished signal that follows
    // calls no handler.
    error = process_->errorString();
    ended_ = true;
    detached_ = true;
    process_->kill();
    return false;
}

bool WorkerChannel::holdsVoice(const std::string& uid) const {
    return std::find(voices_.begin(), voices_.end(), uid) != voices_.end();
}

void WorkerChannel::send(const std::string& body, const std::string& voice, const std::string& wav,
                         int timeLimitMs) {
    idle_->stop();
    busy_ = true;
    timedOut_ = false;
    wav_ = wav;
    limitMs_ = timeLimitMs;
    // The worker will hold this voice afterwards, unless it fails to load it.
    voices_.erase(std::remove(voices_.begin(), voices_.end(), voice), voices_.end());
    // The uid goes to the front, keeping voices_ most recently used first until a reply replaces
    // the list.
    voices_.insert(voices_.begin(), voice);
    const std::string frame = tts_frame(body);
    process_->write(frame.data(), static_cast<qint64>(frame.size()));
    if (!longLived_) {
        // End of input lets a worker that expected more fail at once instead of waiting.
        closeInput();
    }
    // A reply or the process end stops the limit; a timeout that still fires while nothing is busy
    // is ignored.
    limit_->start(timeLimitMs);
}

void WorkerChannel::closeInput() {
    closing_ = true;
    idle_->stop();
    process_->closeWriteChannel();
}

void WorkerChannel::stop(int waitMs) {
    // Detaching first keeps the handlers silent for whatever happens while waiting below.
    detached_ = true;
    limit_->stop();
    idle_->stop();
    if (process_->state() == QProcess::NotRunning) {
        return;
    }
    closeInput();
    // With waitMs 0, as from the destructor, a running process is killed and then waited for
    // without limit.
    if (!process_->waitForFinished(waitMs)) {
        process_->kill();
        process_->waitForFinished(-1);
    }
}

void WorkerChannel::onReplyBytes() {
    const QByteArray bytes = process_->readAllStandardOutput();
    // One-shot workers' output is drained and dropped. After a bad reply the buffer is no longer
    // trusted, so nothing more is parsed.
    if (!longLived_ || badReply_) {
        return;
    }
    replyBytes_.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    int32_t length = 0;
    // One read can hold several replies, and one reply can span reads. Example: a prefix
    // announcing 100 followed by 60 body bytes returns and waits for the other 40.
    while (tts_frame_length(replyBytes_, length)) {
        if (length < 0 || length > kMaxReplyBytes) {
            badReply_ = true;
            break;
        }
        if (replyBytes_.size() < 4 + static_cast<size_t>(length)) {
            return;
        }
        const std::string body = replyBytes_.substr(4, static_cast<size_t>(length));
        replyBytes_.erase(0, 4 + static_cast<size_t>(length));
        TTSWorkerReply reply;
        // A reply while no request is outstanding, or a body that is no reply object, ends the
        // parsing and gets the worker killed below.
        if (!busy_ || !tts_parse_reply(body, reply)) {
            badReply_ = true;
            break;
        }
        voices_ = reply.voices;
        busy_ = false;
        limit_->stop();
        // The idle timer runs only between requests, and not once the input is closing.
        if (idleMs_ > 0 && !closing_) {
            idle_->start(idleMs_);
        }
        deliver({reply.ok, reply.message, reply.ok ? reply.seconds : 0, reply.loaded});
        // The result handler may have stopped the channel; nothing here is touched after that.
        if (detached_) {
            return;
        }
    }
    if (badReply_) {
        qCWarning(lcTts) << "Conversion worker" << pid_ << "sent a reply that is not one; stopping it";
        process_->kill();
    }
}

void WorkerChannel::onErrorBytes() {
    const QByteArray bytes = process_->readAllStandardError();
    errorTail_.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Only the last 16384 bytes are kept.
    if (errorTail_.size() > kErrorTailBytes) {
        errorTail_.erase(0, errorTail_.size() - kErrorTailBytes);
    }
}

void WorkerChannel::onTimeLimit() {
    if (!busy_) {
        return;
    }
    qCWarning(lcTts) << "Conversion worker" << pid_ << "exceeded its time limit of" << limitMs_
                     << "ms; stopping it";
    // The flag makes onFinished report the time limit instead of the kill's signal.
    timedOut_ = true;
    process_->kill();
}

void WorkerChannel::onFinished(int exitCode, bool crashed) {
    ended_ = true;
    limit_->stop();
    idle_->stop();
    // Reading the remaining standard-error bytes first completes the tail for the message below.
    onErrorBytes();
    if (crashed) {
        qCWarning(lcTts) << "Conversion worker" << pid_ << "was ended by signal" << exitCode;
    } else if (exitCode != 0 && (busy_ || longLived_)) {
        qCWarning(lcTts) << "Conversion worker" << pid_ << "exited with status" << exitCode;
    } else {
        qCDebug(lcTts) << "Conversion worker" << pid_ << "exited with status" << exitCode;
    }
    if (busy_) {
        busy_ = false;
        Result result;
        // The branches are tried in order, so a timeout or bad reply overrides the exit it caused.
        // Example: 90400 ms gives (90400 + 500) / 1000 = 90 s.
        if (timedOut_) {
            result.message = string_format("The conversion did not finish within %d s and was stopped.",
                                           (limitMs_ + 500) / 1000);
        } else if (badReply_) {
            result.message = "The conversion worker sent an invalid reply.";
        } else if (!longLived_ && !crashed && exitCode == 0) {
            result = {true, "", wavSeconds(wav_), true};
        } else if (longLived_ && !crashed && exitCode == 0) {
            // Exit 0 with a request outstanding means the long-lived worker left before reading
            // the request, so another worker may take it.
            result.message = "The conversion worker ended before it took the sentence.";
            result.notTaken = true;
        } else {
            result.message = std::string(errorTail_.c_str());
            // A worker that died without a word still gets a reason the user can read.
            if (result.message.empty()) {
                result.message =
                    crashed
                        ? string_format("The conversion worker stopped unexpectedly (signal %d).", exitCode)
                        : string_format("The conversion worker ended with status %d.", exitCode);
            }
        }
        // A clean one-shot exit keeps the file. Any crash, and any long-lived end during a
        // request, removes the partial file.
        if (crashed || longLived_) {
            // A worker that ended half-way may have left part of the file.
            removePartialFile();
        }
        deliver(result);
    }
    // onEnd_ follows the result, so the owner sees the request end before the process end.
    if (!detached_) {
        onEnd_(this);
    }
}

void WorkerChannel::deliver(const Result& result) {
    if (!detached_) {
        onResult_(this, result);
    }
}

void WorkerChannel::removePartialFile() const {
    std::error_code ec;
    tsfsys::remove(std::filesystem::u8path(tts_partial_wav(wav_)), ec);
}
