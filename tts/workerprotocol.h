#pragma once
// The bytes between the interface and a conversion worker. A request is a 4-byte little-endian
// length followed by a JSON object; a long-lived worker answers each request with a reply framed
// the same way.

#include <cstdint>
#include <string>
#include <vector>

struct LocalVoice;

// The request object, keys in the order the worker documents them.
std::string tts_request_body(const LocalVoice& voice, float speed, const std::vector<std::string>& sentences,
                             const std::string& wav);

// A request as the worker reads it.
struct TTSRequest {
    std::string uid;
    int spk = 0;
    double speed = 0;
    std::string wav;
    std::vector<std::string> sentences;
};

// Reads a request body; false with the worker's message when it is not exactly one JSON object or
// its speed is refused.
bool tts_parse_request(const std::string& body, TTSRequest& request, std::string& message);

// Speeds offered to the user, 0.1 to 2.0; anything else (not a number included) would make the engine
// write huge files or nothing. False with the message that names the speed.
bool tts_valid_speed(double speed, std::string& message);

// The length prefix followed by the body.
std::string tts_frame(const std::string& body);

// Reads the length prefix at the front of `bytes`; false while fewer than 4 bytes are there.
bool tts_frame_length(const std::string& bytes, int32_t& length);

// One reply of a long-lived worker: the result of one request, and the voices it keeps loaded
// afterwards (most recently used first).
struct TTSWorkerReply {
    bool ok = false;
    std::string message; // the one-shot worker's standard-error text when not ok
    double seconds = 0;
    bool loaded = false; // the request had to read its voice's model
    std::vector<std::string> voices;
};

std::string tts_reply_body(const TTSWorkerReply& reply);
// False when the body is not a reply object.
bool tts_parse_reply(const std::string& body, TTSWorkerReply& reply);
