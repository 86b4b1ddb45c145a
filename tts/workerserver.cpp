#include "tts/workerserver.h"

#include "common/jsonobject.h"
#include "common/stringformat.h"
#include "tts/engine/piperhelper.h"
#include "tts/ttsworker.h"
#include "tts/voicecache.h"
#include "tts/workerprotocol.h"
#include "tts/workerwarmup.h"
#include "voices/localvoices.h"

#include <QtGlobal>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A sender that stops writing half-way must not keep a worker alive for ever.
constexpr int kBodyTimeoutMs = 30000;

// The stalled-body limit; PARLONA_WORKER_BODY_TIMEOUT_MS shortens it for tests.
int bodyTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("PARLONA_WORKER_BODY_TIMEOUT_MS", &ok);
    return ok && ms > 0 ? ms : kBodyTimeoutMs;
}

// Reads up to `wanted` bytes from standard input, waiting at most timeoutMs (-1: no limit) for each
// piece; returns what arrived before the end of input, an error or the timeout.
std::string readInput(size_t wanted, int timeoutMs) {
    std::string data;
    char buffer[65536];
    while (data.size() < wanted) {
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, std::min(sizeof(buffer), wanted - data.size()));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        data.append(buffer, static_cast<size_t>(got));
    }
    return data;
}

// Reads the body announced by `prefix` and checks it; false with the worker's message.
bool readRequest(const std::string& prefix, TTSRequest& request, std::string& message) {
    int32_t length = 0;
    if (!tts_frame_length(prefix, length)) {
        message = "Invalid input(0).";
        return false;
    }
    if (length < 0) {
        message = "Invalid input(1).";
        return false;
    }
    const std::string body = readInput(static_cast<size_t>(length), bodyTimeoutMs());
    if (body.size() < static_cast<size_t>(length)) {
        message = "Invalid input(1).";
        return false;
    }
    return tts_parse_request(body, request, message);
}

// Whether input is waiting, within timeoutMs (-1: no limit); the end of input counts as waiting.
bool inputWithin(int timeoutMs) {
    for (;;) {
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready != 0;
    }
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Replies go to a private copy of standard output; standard output itself is pointed at the null
// device, so that nothing a library prints can break the framing.
int takeReplyChannel() {
    const int replies = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    return replies;
}

bool parseCount(const char* text, int64_t& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < 0) {
        return false;
    }
    value = parsed;
    return true;
}

// Where the worker's own message goes. A worker's standard error carries that message and nothing
// else, so the libraries' own lines (ONNX Runtime, libswresample, a dying espeak-ng) are sent to the
// null device: a crash then reads as the client's plain "stopped unexpectedly", never as their text.
int messageChannel = STDERR_FILENO;

void keepStandardErrorForTheMessage() {
    const int own = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (own < 0 || null < 0) {
        if (own >= 0) {
            ::close(own);
        }
        if (null >= 0) {
            ::close(null);
        }
        return;
    }
    ::dup2(null, STDERR_FILENO);
    ::close(null);
    ::fcntl(own, F_SETFD, FD_CLOEXEC);
    messageChannel = own;
}

int failWith(const std::string& message) {
    std::fflush(stderr);
    writeAll(messageChannel, message);
    return 1;
}

// The length prefix: the first byte may take as long as the client needs (a worker is started ahead
// of its request), the rest of it arrives within the body limit like the body itself.
std::string readPrefix(int firstByteTimeoutMs) {
    std::string prefix = readInput(1, firstByteTimeoutMs);
    if (prefix.size() == 1) {
        prefix += readInput(3, bodyTimeoutMs());
    }
    return prefix;
}

} // namespace

int tts_convert_process_server() {
    keepStandardErrorForTheMessage();
    // A worker started ahead of its request uses the wait; one whose request is already there
    // goes straight on.
    if (!inputWithin(0)) {
        tts_worker_warmup();
    }
    TTSRequest request;
    std::string message;
    if (!readRequest(readPrefix(-1), request, message)) {
        return failWith(message);
    }
    LocalVoice voice;
    if (!findLocalVoice(request.uid, request.spk, voice)) {
        return failWith(string_format("Invalid voice: %s(%d).", request.uid.c_str(), request.spk));
    }
    int status = 1;
    tts_convert(voice, static_cast<float>(request.speed), request.sentences, request.wav,
                [&status](bool ok, const std::string& text, double) { status = ok ? 0 : failWith(text); });
    return status;
}

bool tts_parse_serve_options(int argc, char* argv[], TTSServeOptions& options, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        const std::string option = argv[i];
        int64_t value = 0;
        if (i + 1 >= argc || !parseCount(argv[i + 1], value)) {
            error = "Invalid value for " + option + ".";
            return false;
        }
        ++i;
        if (option == "--idle-exit-ms" && value > 0 && value <= INT32_MAX) {
            options.idleExitMs = static_cast<int>(value);
        } else if (option == "--voice-memory" && value > 0) {
            options.voiceMemoryBytes = value;
        } else if (option == "--threads" && value > 0 && value <= 64) {
            options.threads = static_cast<int>(value);
        } else {
            error = "Invalid option " + option + ".";
            return false;
        }
    }
    return true;
}

int tts_convert_serve(const TTSServeOptions& options) {
    keepStandardErrorForTheMessage();
    // A client that goes away is the end of the work, not a crash.
    std::signal(SIGPIPE, SIG_IGN);
    const int replies = takeReplyChannel();
    if (replies < 0) {
        return failWith(std::strerror(errno));
    }
    if (!inputWithin(0)) {
        tts_worker_warmup();
    }
    TTSVoiceCache cache(options.voiceMemoryBytes);
    for (;;) {
        if (!inputWithin(options.idleExitMs)) {
            return 0;
        }
        const std::string prefix = readPrefix(bodyTimeoutMs());
        if (prefix.empty()) {
            return 0;
        }
        TTSWorkerReply reply;
        TTSRequest request;
        LocalVoice voice;
        // After a short prefix or body the stream has lost its framing: answer, then stop.
        bool lostFraming = false;
        if (!readRequest(prefix, request, reply.message)) {
            lostFraming = reply.message == "Invalid input(0)." || reply.message == "Invalid input(1).";
        } else if (!findLocalVoice(request.uid, request.spk, voice)) {
            reply.message = string_format("Invalid voice: %s(%d).", request.uid.c_str(), request.spk);
        } else {
            PiperHelper& engine = cache.engineFor(voice);
            const int loadsBefore = engine.modelLoads();
            tts_convert_with(engine, options.threads, voice, static_cast<float>(request.speed),
                             request.sentences, request.wav,
                             [&reply](bool ok, const std::string& message, double seconds) {
                                 reply.ok = ok;
                                 reply.message = message;
                                 reply.seconds = seconds;
                             });
            reply.loaded = engine.modelLoads() != loadsBefore;
            cache.dropUnloaded();
        }
        reply.voices = cache.voices();
        if (!writeAll(replies, tts_frame(tts_reply_body(reply))) || lostFraming) {
            return 1;
        }
    }
}

int tts_convert_serve_main(int argc, char* argv[]) {
    TTSServeOptions options;
    std::string error;
    // argv[1] and argv[2] are --convert --serve.
    if (argc < 3 || !tts_parse_serve_options(argc - 3, argv + 3, options, error)) {
        return failWith(error);
    }
    return tts_convert_serve(options);
}
