#include "tts/ttsworker.h"

#include "common/jsonobject.h"
#include "common/stringformat.h"
#include "tts/workerprotocol.h"
#include "tts/workerwarmup.h"
#include "voices/localvoices.h"

#include <QtGlobal>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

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

struct Request {
    std::string uid;
    int spk = 0;
    double speed = 0;
    std::string wav;
    std::vector<std::string> sentences;
};

// Reads the body announced by `prefix` and checks it; false with the worker's message.
bool readRequest(const std::string& prefix, Request& request, std::string& message) {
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
    const JSONObject object = JSONObject::parse(body);
    if (!object.isObject()) {
        message = "Invalid input(2).";
        return false;
    }
    request.speed = object.get("srate").asDouble();
    request.wav = object.get("wav").asString();
    const JSONObject list = object.get("sentences");
    for (int i = 0; i < list.size(); ++i) {
        request.sentences.push_back(list.at(i).asString());
    }
    request.uid = object.get("voice_uid").asString();
    request.spk = object.get("voice_spk").asInt();
    return true;
}

int failWith(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    return 1;
}

} // namespace

int tts_convert_process_server() {
    // A worker started ahead of its request uses the wait; one whose request is already there
    // goes straight on.
    pollfd pending{STDIN_FILENO, POLLIN, 0};
    if (::poll(&pending, 1, 0) == 0) {
        tts_worker_warmup();
    }
    Request request;
    std::string message;
    if (!readRequest(readInput(4, -1), request, message)) {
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
