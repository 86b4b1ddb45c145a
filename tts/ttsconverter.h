#pragma once
// Sentence synthesis into one WAV file of the system format (22050 Hz, mono, signed 16-bit), and the
// joining of such files.

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PiperHelper;
struct LocalVoice;

// (ok, message, seconds): (true, "", duration) on success, (false, why, 0) on failure.
using TTSDoneCallback = std::function<void(bool ok, const std::string& message, double seconds)>;

// Synthesises the sentences in order into `wav`; calls done exactly once before returning. The audio
// is written beside `wav` and renamed to it only when complete: a failure leaves whatever was at
// `wav` as it was.
void tts_convert(const LocalVoice& voice, float speed, const std::vector<std::string>& sentences,
                 const std::string& wav, const TTSDoneCallback& done);

// As tts_convert, with an engine that outlives the call: a voice it already holds is not read again.
// `threads` is the number of intra-op threads the engine's model session uses.
void tts_convert_with(PiperHelper& engine, int threads, const LocalVoice& voice, float speed,
                      const std::vector<std::string>& sentences, const std::string& wav,
                      const TTSDoneCallback& done);

// The engine's length scale for a speaking speed; none when the speed is not a number.
std::optional<float> tts_length_scale(float speed);

// The name a conversion writes under before it renames the finished file to `wav`.
std::string tts_partial_wav(const std::string& wav);

// Concatenates the audio of system-format WAV files into `output`, which is replaced only once the
// whole file is written. On failure `error` names the file and `output` is left as it was.
bool tts_merge(const std::vector<std::string>& inputs, const std::string& output, double& seconds,
               std::string& error);
