/*
 * Loads one file as mono float samples at the stream's rate, dropping the first skipFrames. A
 * plain 44-byte WAV header that matches 16-bit mono at that rate is read directly. Anything else
 * is rewound and decoded through decodeAudioFile, which must yield the same rate. Stereo is
 * averaged to mono.
 */
#include "audio/audiostreampiece.h"

#include "audio/audiodecoder.h"
#include "audio/audioplayerfile.h"
#include "audio/audiosound.h"

#include "common/logging.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kWavHeaderBytes = 44;

// Little-endian reads, matching the byte order of WAV headers.
uint32_t le32(const unsigned char* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

uint16_t le16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// The converter's own files: 16-bit mono PCM at the stream's rate behind the plain 44-byte header, read
// as they are without a decoder (which would take longer than the sentence they hold to start).
bool readPlainWav(AudioPlayerFile& file, int sampleRate, int64_t skipFrames, std::vector<float>& out) {
    unsigned char h[kWavHeaderBytes];
    // Each field must match exactly: fmt size 16, PCM format 1, one channel, the given rate, 16
    // bits, and a data size equal to the rest of the file.
    if (file.read(h, kWavHeaderBytes) != kWavHeaderBytes || std::memcmp(h, "RIFF", 4) != 0 ||
        std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || le32(h + 16) != 16 || le16(h + 20) != 1 ||
        le16(h + 22) != 1 || le32(h + 24) != static_cast<uint32_t>(sampleRate) || le16(h + 34) != 16 ||
        std::memcmp(h + 36, "data", 4) != 0 || le32(h + 40) != file.length() - kWavHeaderBytes) {
        // Rewinds so that the decoder starts from the beginning.
        file.seek(0);
        return false;
    }
    const int64_t frames = (file.length() - kWavHeaderBytes) / 2;
    // Skip is clamped to the length: for 1000 frames with skip 300, 700 frames are read from byte
    // 644.
    const int64_t first = std::clamp<int64_t>(skipFrames, 0, frames);
    std::vector<unsigned char> bytes(static_cast<size_t>(2 * (frames - first)));
    if (!file.seek(kWavHeaderBytes + 2 * first) ||
        file.read(bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size())) {
        file.seek(0);
        return false;
    }
    out.resize(static_cast<size_t>(frames - first));
    for (size_t i = 0; i < out.size(); ++i) {
        // Signed 16-bit scaled to [-1, 1): -32768 gives -1.0 and 32767 gives about 0.99997.
        out[i] = static_cast<float>(static_cast<int16_t>(le16(&bytes[2 * i]))) / 32768.0f;
    }
    return true;
}

} // namespace

bool readStreamPiece(const QString& path, int sampleRate, int64_t skipFrames, std::vector<float>& out,
                     QString& error) {
    out.clear();
    AudioPlayerFile file;
    file.setFileName(path);
    if (!file.open()) {
        error = QStringLiteral("Can not open WAV File!") + file.errorString();
        return false;
    }
    if (readPlainWav(file, sampleRate, skipFrames, out)) {
        return true;
    }
    // A failed fast path may leave partial state, so the output is cleared again before decoding.
    out.clear();
    AudioSound sound;
    std::string reason;
    if (!decodeAudioFile(file, sound, reason)) {
        qCWarning(lcAudio) << "can not decode" << path << ":" << reason.c_str();
        error = QStringLiteral("Can not open WAV File!");
        return false;
    }
    // No resampling is done, so any other rate is refused.
    if (sound.sampleRate != sampleRate) {
        qCWarning(lcAudio) << path << "is at" << sound.sampleRate << "Hz, not" << sampleRate;
        error = QStringLiteral("Can not open WAV File!");
        return false;
    }
    const int64_t frames = sound.frames();
    const int64_t first = std::clamp<int64_t>(skipFrames, 0, frames);
    if (sound.channels == 1) {
        out.assign(sound.samples.begin() + first, sound.samples.end());
        return true;
    }
    // Other channel counts are read as interleaved pairs and averaged per frame.
    out.resize(static_cast<size_t>(frames - first));
    for (int64_t i = first; i < frames; ++i) {
        const size_t at = static_cast<size_t>(2 * i);
        out[static_cast<size_t>(i - first)] = 0.5f * (sound.samples[at] + sound.samples[at + 1]);
    }
    return true;
}
