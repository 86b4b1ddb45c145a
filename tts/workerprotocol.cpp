/*
 * Builds and reads the JSON bodies exchanged with conversion workers, and the length prefix that
 * frames them. A request goes through tts_request_body and tts_frame, and the worker reads it with
 * tts_frame_length and tts_parse_request. A long-lived worker's reply returns through
 * tts_reply_body and tts_frame, and is read with tts_frame_length and tts_parse_reply.
 */
#include "tts/workerprotocol.h"

#include "common/jsonobject.h"
#include "common/jsonstrict.h"
#include "common/stringformat.h"
#include "voices/localvoices.h"

std::string tts_request_body(const LocalVoice& voice, float speed, const std::vector<std::string>& sentences,
                             const std::string& wav) {
    JSONObject list = JSONObject::newArray();
    for (const std::string& sentence : sentences) {
        list.append(sentence);
    }
    return JSONObject::newObject()
        .set("voice_uid", voice.uid)
        .set("voice_spk", voice.spk)
        .set("srate", static_cast<double>(speed))
        .set("wav", wav)
        .set("sentences", list)
        .toString();
}

bool tts_parse_request(const std::string& body, TTSRequest& request, std::string& message) {
    // A request is one object and nothing else: junk after it means the sender is not ours.
    const JSONObject object = parseJsonStrict(body);
    // Messages (0) and (1) belong to the server's prefix and body-length checks, which read them
    // as lost framing; this one is (2).
    if (!object.isObject()) {
        message = "Invalid input(2).";
        return false;
    }
    request.speed = object.get("srate").asDouble();
    // Speed is checked before anything else is read, so a refused speed leaves the other fields
    // unset.
    if (!tts_valid_speed(request.speed, message)) {
        return false;
    }
    request.wav = object.get("wav").asString();
    const JSONObject list = object.get("sentences");
    // Sentences are appended to what request already holds, so each call needs a fresh request.
    for (int i = 0; i < list.size(); ++i) {
        request.sentences.push_back(list.at(i).asString());
    }
    request.uid = object.get("voice_uid").asString();
    request.spk = object.get("voice_spk").asInt();
    return true;
}

bool tts_valid_speed(double speed, std::string& message) {
    // The interface sends its speeds as single-precision numbers: 0.1f is a little above 0.1.
    constexpr double kSlack = 1e-6;
    // Example: 0.1f widened is about 0.100000001, which is accepted, while 0.0999 is refused. NaN
    // fails both comparisons and is refused too.
    if (speed >= 0.1 - kSlack && speed <= 2.0 + kSlack) {
        return true;
    }
    message = string_format("Invalid speed %g: use a number from 0.1 to 2.0.", speed);
    return false;
}

std::string tts_frame(const std::string& body) {
    const auto length = static_cast<uint32_t>(body.size());
    std::string frame(4, '\0');
    // Byte i holds bits 8i to 8i+7, least significant first: a 300-byte body gets the prefix 2C 01
    // 00 00.
    for (size_t i = 0; i < 4; ++i) {
        frame[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return frame + body;
}

bool tts_frame_length(const std::string& bytes, int32_t& length) {
    if (bytes.size() < 4) {
        return false;
    }
    uint32_t raw = 0;
    // Walking from the last byte to the first puts the first byte lowest, reversing tts_frame. The
    // cast makes prefixes of 2 GiB or more negative, which both readers reject.
    for (int i = 3; i >= 0; --i) {
        raw = (raw << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    }
    length = static_cast<int32_t>(raw);
    return true;
}

std::string tts_reply_body(const TTSWorkerReply& reply) {
    JSONObject voices = JSONObject::newArray();
    for (const std::string& voice : reply.voices) {
        voices.append(voice);
    }
    return JSONObject::newObject()
        .set("ok", reply.ok)
        .set("message", reply.message)
        .set("seconds", reply.seconds)
        .set("loaded", reply.loaded)
        .set("voices", voices)
        .toString();
}

bool tts_parse_reply(const std::string& body, TTSWorkerReply& reply) {
    const JSONObject object = JSONObject::parse(body);
    // Only ok must be a boolean; the other fields are read without type checks.
    if (!object.isObject() || object.get("ok").type() != JSONObject::Type::Bool) {
        return false;
    }
    reply.ok = object.get("ok").asBool();
    reply.message = object.get("message").asString();
    reply.seconds = object.get("seconds").asDouble();
    reply.loaded = object.get("loaded").asBool();
    // Clearing first keeps a reused reply from accumulating voices.
    reply.voices.clear();
    const JSONObject voices = object.get("voices");
    for (int i = 0; i < voices.size(); ++i) {
        reply.voices.push_back(voices.at(i).asString());
    }
    return true;
}
