#pragma once
// Converts one audio file into another format with the FFmpeg libraries; the container and encoder
// follow the target's extension (.mp3: MP3 via LAME, .aac: AAC in ADTS).

#include <functional>
#include <string>

// Told the share of the source done so far (0 to 1) while a conversion runs; false stops it.
using TranscodeWatch = std::function<bool(double done)>;

// Returns 0 on success, non-zero on failure or when the watch stopped it (nothing is left under the
// target's name then); the reason is reported through av_log.
int transcodeAudio(const std::string& source, const std::string& target, int channels, int sampleRate,
                   const TranscodeWatch& watch = {});
