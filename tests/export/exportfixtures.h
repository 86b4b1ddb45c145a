#pragma once
// Test data for the export tests: tones in the system audio format and decoded facts of an encoded file.

#include <cstdint>
#include <string>

#include "tests/support/testaudio.h"
#include "tests/support/testfiles.h"

// Writes a 22050 Hz mono 16-bit WAV (44-byte header) holding a tone of the given length.
bool writeTestWav(const std::string& path, int samples, int toneHz = 440);

// What an audio file decodes to; valid is false when it cannot be opened or decoded.
struct DecodedAudio {
    bool valid = false;
    std::string format;
    std::string codec;
    int channels = 0;
    int sampleRate = 0;
    int64_t samples = 0; // per channel, after the decoder's own skipping
    int frameSize = 0;
};
DecodedAudio decodeAudio(const std::string& path);
