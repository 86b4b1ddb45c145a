#include "audio/audiostreampiece.h"

#include "audio/audiodecoder.h"
#include "audio/audioplayerfile.h"
#include "audio/audiosound.h"

#include "common/logging.h"

#include <algorithm>
#include <string>

bool readStreamPiece(const QString& path, int sampleRate, int64_t skipFrames, std::vector<float>& out,
                     QString& error) {
    out.clear();
    AudioPlayerFile file;
    file.setFileName(path);
    if (!file.open()) {
        error = QStringLiteral("Can not open WAV File!") + file.errorString();
        return false;
    }
    AudioSound sound;
    std::string reason;
    if (!decodeAudioFile(file, sound, reason)) {
        qCWarning(lcAudio) << "can not decode" << path << ":" << reason.c_str();
        error = QStringLiteral("Can not open WAV File!");
        return false;
    }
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
    out.resize(static_cast<size_t>(frames - first));
    for (int64_t i = first; i < frames; ++i) {
        const size_t at = static_cast<size_t>(2 * i);
        out[static_cast<size_t>(i - first)] = 0.5f * (sound.samples[at] + sound.samples[at + 1]);
    }
    return true;
}
