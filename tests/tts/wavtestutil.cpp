/*
 * Parses a file as a canonical 44-byte PCM WAV header and copies all bytes after it as 16-bit
 * samples; any failed header check returns the result with ok still false and only fileBytes set.
 */
#include "tests/tts/wavtestutil.h"

#include "tests/support/testfiles.h"

#include <cstring>

namespace {

// Reads width bytes starting at offset at as a little-endian unsigned value, last byte first:
// bytes 0x22 0x56 give 0x5622.
uint32_t le(const std::string& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    }
    return v;
}

} // namespace

WavFile readWav(const std::string& path) {
    WavFile wav;
    const std::string b = readFileBytes(path);
    wav.fileBytes = b.size();
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
        le(b, 16, 4) != 16 || le(b, 20, 2) != 1 || b.compare(36, 4, "data") != 0) {
        return wav;
    }
    wav.riffSize = le(b, 4, 4);
    wav.channels = static_cast<uint16_t>(le(b, 22, 2));
    wav.rate = le(b, 24, 4);
    wav.bits = static_cast<uint16_t>(le(b, 34, 2));
    wav.dataBytes = le(b, 40, 4);
    // An odd trailing byte after the header is left out by the halving.
    wav.samples.resize((b.size() - 44) / 2);
    if (!wav.samples.empty()) {
        std::memcpy(wav.samples.data(), b.data() + 44, wav.samples.size() * 2);
    }
    wav.ok = true;
    return wav;
}
