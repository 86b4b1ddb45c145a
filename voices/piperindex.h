#pragma once
// The index of the public Piper voice collection ("voices.json") read into catalogue records.

#include "voices/servervoices.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One file of a voice, as the index lists it: its path below the collection's base, size and MD5.
struct PiperVoiceFile {
    std::string path;
    int64_t size = -1;
    std::string md5;
};

// Where one voice model's files are.
struct PiperVoiceFiles {
    std::string folder; // below the base, ending in "/"; samples are in its "samples/"
    PiperVoiceFile model;
    PiperVoiceFile config;
};

struct PiperIndex {
    std::vector<ServerVoiceLang> langs;                     // by code; seq from 1
    std::map<std::string, std::vector<ServerVoice>> voices; // per code: one record per speaker
    std::map<std::string, PiperVoiceFiles> files;           // per uid
};

// Parses the index text. Voices whose key is not a usable uid or whose files are not a safe ".onnx"
// and ".onnx.json" pair are left out. False with err when the text is not a JSON object.
bool parsePiperIndex(const std::string& text, PiperIndex& out, std::string& err);
