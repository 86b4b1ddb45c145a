/*
 * Turns sentences into one mono WAV file at 22050 Hz, and joins such files. Built-in voices are
 * spoken by espeak-ng directly. Other voices run through PiperHelper, whose audio callback
 * resamples each chunk into the output format before WavWriter appends it. WavWriter skips the
 * header space, counts samples and writes the header last. Output goes to a ".tmp" file beside the
 * target, renamed over it only after success, and done is called once per conversion with the
 * outcome and duration. tts_merge joins files in the same way, copying each input's data after its
 * first 44 bytes.
 */
#include "tts/ttsconverter.h"

#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "tts/engine/phonemizer.h"
#include "tts/engine/piperhelper.h"
#include "tts/pcmresampler.h"
#include "voices/builtinvoices.h"
#include "voices/localvoices.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 22050;
// Audio data starts at this offset, and the header is written over the space last, once the sample
// count is known.
constexpr long kHeaderBytes = 44;

// With File, every early return closes its handles.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string systemError(int err, const std::string& path) {
    // Gives, for example, "No such file or directory(/a/out.wav)", with the path right after the
    // system text.
    return std::strerror(err) + string_format("(%s)", path.c_str());
}

PCMSampleFormat formatForWidth(int bytesPerSample) {
    switch (bytesPerSample) {
    case 1:
        return PCMSampleFormat::U8;
    case 2:
        return PCMSampleFormat::S16;
    case 4:
        return PCMSampleFormat::S32;
    default:
        return PCMSampleFormat::None;
    }
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    tsfsys::remove(fs::u8path(path), ec);
}

// Flushes and closes the file; a write error that only shows here (a full disk, a network file
// system) is an error like any other. `shownPath` is the path named in the message.
bool closeFile(File& file, const std::string& shownPath, std::string& error) {
    // Released so that File does not close it a second time. errno is cleared so that a failure
    // which sets none is reported as EIO.
    std::FILE* f = file.release();
    errno = 0;
    const bool flushed = std::fflush(f) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (flushed && closed) {
        return true;
    }
    // The flush error is preferred because it came first and is usually the cause.
    const int err = !flushed ? flushErrno : errno;
    error = systemError(err ? err : EIO, shownPath);
    return false;
}

// Writes converted audio after what is already in the file and counts it, so that the header
// describes exactly the samples on disk.
class WavWriter {
public:
    // Writes `path`; messages name `shownPath`, the file the caller asked for.
    WavWriter(const std::string& path, const std::string& shownPath) : path_(shownPath) {
        // An open or seek failure is not thrown. It is kept and reported by the first write or by
        // finish, so callers handle it where they already handle write errors.
        file_.reset(std::fopen(path.c_str(), "wb"));
        openErrno_ = file_ ? 0 : errno;
        if (file_ && std::fseek(file_.get(), kHeaderBytes, SEEK_SET) != 0) {
            openErrno_ = errno;
            file_.reset();
        }
    }

    // False with `error` set when the bytes could not be written.
    bool write(const uint8_t* data, int samples, std::string& error) {
        if (!file_) {
            error = systemError(openErrno_, path_);
            return false;
        }
        // The byte count takes two bytes per sample, the 16-bit mono output format.
        const size_t bytes = static_cast<size_t>(samples) * 2;
        errno = 0;
        if (std::fwrite(data, 1, bytes, file_.get()) != bytes || std::ferror(file_.get())) {
            error = systemError(errno ? errno : EIO, path_);
            return false;
        }
        // Samples are counted only after a full write, so the header and duration match what is on
        // disk.
        written_ += static_cast<uint32_t>(samples);
        return true;
    }

    bool finish(std::string& error) {
        if (!file_) {
            error = systemError(openErrno_, path_);
            return false;
        }
        const std::string header = pp_wavheader(kRate, 2, 1, written_);
        errno = 0;
        if (std::fseek(file_.get(), 0, SEEK_SET) != 0 ||
            std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) {
            error = systemError(errno ? errno : EIO, path_);
            return false;
        }
        // closeFile releases file_, so after finish the writer holds no file.
        return closeFile(file_, path_, error);
    }

    uint32_t written() const { return written_; }
    // Drops the file without a header; used before the partial file is deleted.
    void close() { file_.reset(); }

private:
    std::string path_;
    File file_;
    int openErrno_ = 0;
    uint32_t written_ = 0;
};

// Completes the header of the audio written to `partial` and puts it in place at `wav`.
bool publishWav(WavWriter& writer, const std::string& partial, const std::string& wav, std::string& error) {
    // The header is finished before the rename, so the target only ever appears complete. If the
    // rename fails, the partial file stays for the caller to remove.
    if (!writer.finish(error)) {
        return false;
    }
    std::error_code renamed;
    tsfsys::rename(fs::u8path(partial), fs::u8path(wav), renamed);
    if (renamed) {
        error = systemError(renamed.value(), wav);
        return false;
    }
    return true;
}

// Built-in voices: espeak-ng speaks them itself, already in the system format.
void convertBuiltin(const LocalVoice& voice, float speed, const std::vector<std::string>& sentences,
                    const std::string& wav, const TTSDoneCallback& done) {
    // Checked before any file is created, so a missing data path leaves nothing behind.
    const std::string espeak = eSpeakDataPath();
    std::error_code ec;
    if (!tsfsys::exists(fs::u8path(espeak), ec)) {
        done(false, "Invalid eSpeakDataPath." + espeak, 0);
        return;
    }
    // espeak-ng's normal pace is 175 words a minute; it speaks from 80 to 450.
    const int wordsPerMinute =
        std::isnan(speed) ? 175 : std::clamp(static_cast<int>(std::lround(175.0 * speed)), 80, 450);
    // Written beside the target and renamed on success, so a failure never touches what was there.
    const std::string partial = tts_partial_wav(wav);
    WavWriter writer(partial, wav);
    std::string message;
    // The writer closes before the partial file is removed, so it is no longer held open. done is
    // called before the cleanup.
    const auto fail = [&](const std::string& text) {
        writer.close();
        done(false, text, 0);
        removeQuietly(partial);
    };
    for (const std::string& sentence : sentences) {
        std::vector<int16_t> samples;
        // Each sentence is spoken separately and appended, and the first failure stops the
        // conversion.
        if (!espeakSpeak(fs::u8path(espeak), builtinEspeakVoice(voice.uid), sentence, wordsPerMinute, samples,
                         message) ||
            !writer.write(reinterpret_cast<const uint8_t*>(samples.data()), static_cast<int>(samples.size()),
                          message)) {
            fail("Convert sentence failed. " + message);
            return;
        }
    }
    if (!publishWav(writer, partial, wav, message)) {
        fail(message);
        return;
    }
    // Duration comes from the counted samples: 44100 samples give 2.0 seconds.
    done(true, "", writer.written() / static_cast<double>(kRate));
}

} // namespace

std::optional<float> tts_length_scale(float speed) {
    // NaN means no scale is passed, which leaves the engine's own default.
    if (std::isnan(speed)) {
        return std::nullopt;
    }
    if (speed == 1.0f) {
        return 1.0f;
    }
    // Half of the change in speed goes into the length scale: speed 1.5 gives 0.75, speed 0.5
    // gives 1.25. A faster speed gives a shorter scale.
    const float diff = 1.0f - speed;
    return static_cast<float>(1.0 + static_cast<double>(diff) * 0.5);
}

std::string tts_partial_wav(const std::string& wav) {
    // tts_merge builds its partial name the same way.
    return wav + ".tmp";
}

void tts_convert(const LocalVoice& voice, float speed, const std::vector<std::string>& sentences,
                 const std::string& wav, const TTSDoneCallback& done) {
    // A fresh engine for this one conversion, on a single thread.
    PiperHelper engine;
    tts_convert_with(engine, 1, voice, speed, sentences, wav, done);
}

void tts_convert_with(PiperHelper& engine, int threads, const LocalVoice& voice, float speed,
                      const std::vector<std::string>& sentences, const std::string& wav,
                      const TTSDoneCallback& done) {
    // Built-in voices never load a model. They take the espeak-ng path, which applies speed as
    // words per minute instead of a length scale.
    if (isBuiltinVoiceUid(voice.uid)) {
        convertBuiltin(voice, speed, sentences, wav, done);
        return;
    }
    PiperHelper::RunConfig config;
    const std::string espeak = eSpeakDataPath();
    std::error_code ec;
    if (!tsfsys::exists(fs::u8path(espeak), ec)) {
        done(false, "Invalid eSpeakDataPath." + espeak, 0);
        return;
    }
    config.eSpeakDataPath = fs::u8path(espeak);
    // No diacritisation model ships with the product: pass it only when one is present.
    const std::string tashkeel = tashkeelModelPath();
    if (tsfsys::exists(fs::u8path(tashkeel), ec)) {
        config.tashkeelModelPath = fs::u8path(tashkeel);
    }
    config.modelPath = voice.modelPath;
    config.modelConfigPath = voice.configPath;
    config.speakerId = voice.spk;
    // May be empty when speed is NaN.
    config.lengthScale = tts_length_scale(speed);
    config.intraOpThreads = threads;

    const std::string partial = tts_partial_wav(wav);
    WavWriter writer(partial, wav);
    PCMResampler resampler;
    bool failed = false;
    std::string message;
    // After the first failure, later output is dropped, so `message` keeps the first error.
    const PCMResampler::Sink sink = [&](const uint8_t* const* planes, int samples) {
        if (!failed && !writer.write(planes[0], samples, message)) {
            failed = true;
        }
    };

    const auto onAudio = [&](const std::vector<int16_t>& samples) {
        if (failed) {
            return;
        }
        // Set up on the first chunk, from the loaded voice's config: mono input at the voice's
        // rate and per-channel width, converted to mono S16 at kRate. For example, sampleWidth 2
        // with one channel gives width 2, which is S16. Zero channels give width 0 and format
        // None.
        if (!resampler.isInitialised()) {
            const PiperHelper::VoiceConf& conf = engine.voiceConf();
            const int width = conf.channels > 0 ? conf.sampleWidth / conf.channels : 0;
            if (!resampler.init(1, formatForWidth(width), conf.sampleRate, false, 1, PCMSampleFormat::S16,
                                kRate, 0)) {
                failed = true;
                message = "Init resampler failed.";
                return;
            }
        }
        // Each successful chunk is drained with final. If the sink failed inside update, `message`
        // already holds the write error and only gets the prefix below.
        if (resampler.update(samples.data(), samples.size() * sizeof(int16_t), sink) && !failed) {
            resampler.final(sink);
            return;
        }
        if (!failed) {
            message = resampler.lastError;
        }
        failed = true;
        message = "Resample failed. " + message;
    };

    const auto fail = [&](const std::string& text) {
        writer.close();
        done(false, text, 0);
        removeQuietly(partial);
    };
    // The engine may outlive this call; its callback must not outlive what it writes to.
    struct Detach {
        PiperHelper& engine;
        ~Detach() { engine.setAudioCallback(nullptr); }
    } detach{engine};

    if (!engine.load(config, onAudio)) {
        fail("Load failed. " + engine.error);
        return;
    }
    for (const std::string& sentence : sentences) {
        // An engine failure would otherwise leave the sentence silently out of the file.
        if (!engine.update(sentence) && !failed) {
            failed = true;
            message = engine.error;
        }
        if (failed) {
            fail("Convert sentence failed. " + message);
            return;
        }
    }
    // Output still held in the resampler is written before the header is sized.
    resampler.flush(sink);
    if (failed) {
        fail("Convert sentence failed. " + message);
        return;
    }
    if (!publishWav(writer, partial, wav, message)) {
        fail(message);
        return;
    }
    // The duration counts resampled samples at kRate, not the voice's own rate.
    done(true, "", writer.written() / static_cast<double>(kRate));
}

namespace {

// The merge itself, into `partial`; messages name `output`, the file the caller asked for.
bool mergeInto(const std::vector<std::string>& inputs, const std::string& partial, const std::string& output,
               double& seconds, std::string& error) {
    // Early returns leave the partial file; tts_merge removes it.
    File out(std::fopen(partial.c_str(), "wb"));
    if (!out || std::fseek(out.get(), kHeaderBytes, SEEK_SET) != 0) {
        error = systemError(errno, output);
        return false;
    }
    // A 256 KiB copy buffer.
    std::vector<char> buffer(0x40000);
    for (const std::string& input : inputs) {
        File in(std::fopen(input.c_str(), "rb"));
        // Every input is taken to be in the output format: its data is copied unchanged from its
        // 45th byte on, with its own header skipped.
        if (!in || std::fseek(in.get(), kHeaderBytes, SEEK_SET) != 0) {
            error = systemError(errno, input);
            return false;
        }
        for (;;) {
            const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
            if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
                error = systemError(errno, output);
                return false;
            }
            // A short read ends this input. It means either end of file or an error, which ferror
            // tells apart next.
            if (got < buffer.size()) {
                break;
            }
        }
        if (std::ferror(in.get())) {
            error = systemError(errno ? errno : EIO, input);
            return false;
        }
    }
    const long position = std::ftell(out.get());
    if (position < kHeaderBytes) {
        error = systemError(errno ? errno : EIO, output);
        return false;
    }
    // The file position counts the header plus the data: 88244 bytes give 44100 samples, which is
    // 2.0 seconds.
    const uint32_t samples = static_cast<uint32_t>((position - kHeaderBytes) / 2);
    const std::string header = pp_wavheader(kRate, 2, 1, samples);
    errno = 0;
    if (std::fseek(out.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), out.get()) != header.size()) {
        error = systemError(errno ? errno : EIO, output);
        return false;
    }
    if (!closeFile(out, output, error)) {
        return false;
    }
    seconds = samples / static_cast<double>(kRate);
    return true;
}

} // namespace

bool tts_merge(const std::vector<std::string>& inputs, const std::string& output, double& seconds,
               std::string& error) {
    // Written beside the target and renamed into place only when complete: a failure never leaves a
    // truncated file where the previous audio was.
    const std::string partial = output + ".tmp";
    // `seconds` is set only when the merge itself succeeds. If the rename then fails, the result
    // is still false.
    bool ok = mergeInto(inputs, partial, output, seconds, error);
    if (ok) {
        std::error_code ec;
        tsfsys::rename(fs::u8path(partial), fs::u8path(output), ec);
        if (ec) {
            error = systemError(ec.value(), output);
            ok = false;
        }
    }
    if (!ok) {
        // The partial file is removed on every failure, so a failed join leaves the previous
        // output untouched.
        removeQuietly(partial);
        qCWarning(lcTts).noquote() << "Joining audio failed:" << QString::fromStdString(error);
    }
    return ok;
}
