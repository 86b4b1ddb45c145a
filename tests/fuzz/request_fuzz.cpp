// Worker requests: any body a client could send.
#include "tts/workerprotocol.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    TTSRequest request;
    std::string message;
    const bool ok = tts_parse_request(body, request, message);
    // An accepted request always has a speed the engine can use.
    if (ok && !(request.speed >= 0.09 && request.speed <= 2.01)) {
        __builtin_trap();
    }
    if (!ok && message.empty()) {
        __builtin_trap();
    }
    int32_t length = 0;
    (void)tts_frame_length(body, length);
    TTSWorkerReply reply;
    (void)tts_parse_reply(body, reply);
    return 0;
}
