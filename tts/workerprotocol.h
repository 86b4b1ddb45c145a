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
