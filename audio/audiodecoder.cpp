/*
 * Decodes a whole audio file, read through AudioFile callbacks rather than a path, into
 * interleaved float samples at the file's own rate with at most two channels. decodeAudioFile
 * builds a Decoder whose run opens the container and codec and sets up a resampler. It then reads
 * packets, decodes them into frames and converts each frame onto the end of the output, flushing
 * the decoder and then the resampler at the end. Only WAV, FLAC, MP3-family and Ogg Vorbis input
 * is accepted. On any failure or cancel the output is reset, and error holds the reason.
 */
#include "audio/audiodecoder.h"

#include "audio/audiofile.h"
#include "audio/audiosound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Size of the buffer FFmpeg reads through; the I/O context holds it, and IoDeleter frees it.
constexpr int kIoBufferSize = 64 * 1024;

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return text;
}

// A short read is passed on as it is; FFmpeg asks again for the rest.
int readPacket(void* opaque, uint8_t* buf, int size) {
    auto* file = static_cast<AudioFile*>(opaque);
    const int64_t got = file->read(buf, size);
    if (got < 0) {
        return AVERROR(EIO); // not the end: the rest of the file is there but cannot be read
    }
    if (got == 0) {
        return AVERROR_EOF;
    }
    return static_cast<int>(got);
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<AudioFile*>(opaque);
    int64_t target = 0;
    // AVSEEK_FORCE changes nothing here, so it is masked off. AVSEEK_SIZE asks only for the length
    // and does not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return file->length();
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = file->pos() + offset;
        break;
    case SEEK_END:
        // For example, offset -10 on a 1000-byte file seeks to 990.
        target = file->length() + offset;
        break;
    default:
        return -1;
    }
    // A negative target or a failed seek returns -1, which FFmpeg takes as a failed seek.
    if (target < 0 || !file->seek(target)) {
        return -1;
    }
    return target;
}

// Containers and codecs the player accepts; the probe would otherwise take almost anything.
bool acceptedFormat(const char* container, AVCodecID codec) {
    if (std::strcmp(container, "wav") == 0 || std::strcmp(container, "flac") == 0) {
        return true;
    }
    if (std::strcmp(container, "mp3") == 0) {
        return codec == AV_CODEC_ID_MP3 || codec == AV_CODEC_ID_MP2 || codec == AV_CODEC_ID_MP1;
    }
    if (std::strcmp(container, "ogg") == 0) {
        return codec == AV_CODEC_ID_VORBIS;
    }
    return false;
}

struct IoDeleter {
    void operator()(AVIOContext* io) const {
        if (io) {
            // The buffer is freed through the context, because FFmpeg may have replaced the one it
            // was given.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct SwrDeleter {
    void operator()(SwrContext* ctx) const { swr_free(&ctx); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// Owns every FFmpeg object of one decode. Members are destroyed in reverse order, so the format
// context is closed before the I/O context it reads through is freed.
class Decoder {
public:
    Decoder(AudioFile& file, AudioSound& out, const std::atomic<bool>* cancel)
        : file_(file), out_(out), cancel_(cancel) {}

    bool run(std::string& error);

private:
    bool open(std::string& error);
    bool setupResampler(std::string& error);
    bool drainFrames(std::string& error);
    bool appendFrame(const AVFrame* frame, std::string& error);
    bool convert(const uint8_t** src, int inFrames, std::string& error);
    bool canceled() const { return cancel_ && cancel_->load(); }

    AudioFile& file_;
    AudioSound& out_;
    const std::atomic<bool>* cancel_;
    std::unique_ptr<AVIOContext, IoDeleter> io_;
    std::unique_ptr<AVFormatContext, FormatDeleter> format_;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec_;
    std::unique_ptr<SwrContext, SwrDeleter> swr_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    int stream_ = -1;
};

bool Decoder::open(std::string& error) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        error = "Out of memory";
        return false;
    }
    // On success the buffer belongs to io_; on failure it is freed just below.
    io_.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &file_, readPacket, nullptr, seekFile));
    if (!io_) {
        av_free(buffer);
        error = "Out of memory";
        return false;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        error = "Out of memory";
        return false;
    }
    ctx->pb = io_.get();
    // With custom I/O, FFmpeg leaves pb open when it closes the input; io_ frees it instead.
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No file name: the format is recognised by content alone.
    int rc = avformat_open_input(&ctx, "", nullptr, nullptr);
    // avformat_open_input frees ctx when it fails, which is why ctx is handed to format_ only
    // afterwards.
    if (rc < 0) {
        error = "Unknown audio format: " + avError(rc);
        return false;
    }
    format_.reset(ctx);
    rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
        error = "Unreadable audio stream: " + avError(rc);
        return false;
    }
    const AVCodec* codec = nullptr;
    // Picks the best audio stream and its decoder; run discards packets of every other stream.
    stream_ = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) {
        error = "No audio stream";
        return false;
    }
    AVCodecParameters* par = ctx->streams[stream_]->codecpar;
    // Checked after the probe, because only then are the container and codec known; an Ogg file
    // with a non-Vorbis track is refused.
    if (!acceptedFormat(ctx->iformat->name, par->codec_id)) {
        error = std::string("Unsupported audio format: ") + ctx->iformat->name;
        return false;
    }
    codec_.reset(avcodec_alloc_context3(codec));
    if (!codec_ || avcodec_parameters_to_context(codec_.get(), par) < 0) {
        error = "Out of memory";
        return false;
    }
    // Lets the decoder trim encoder padding by timestamp without complaining.
    codec_->pkt_timebase = ctx->streams[stream_]->time_base;
    rc = avcodec_open2(codec_.get(), codec, nullptr);
    if (rc < 0) {
        error = "Can not open decoder: " + avError(rc);
        return false;
    }
    // A codec can open yet report no rate or no channels, and both the resampler and the output
    // need them.
    if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) {
        error = "Invalid audio parameters";
        return false;
    }
    return setupResampler(error);
}

bool Decoder::setupResampler(std::string& error) {
    AVChannelLayout inLayout;
    // A stream that gives only a channel count gets the default layout for that count.
    if (codec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&inLayout, codec_->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&inLayout, &codec_->ch_layout) < 0) {
        error = "Out of memory";
        return false;
    }
    // The output keeps the input rate: a 6-channel file is mixed down to 2 channels, and a mono
    // file stays mono.
    out_.channels = std::min(inLayout.nb_channels, 2);
    out_.sampleRate = codec_->sample_rate;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, out_.channels);
    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_FLT, out_.sampleRate, &inLayout,
                                 codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    // The resampler keeps its own copies of the layouts, so both are released whether or not it
    // was built.
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    swr_.reset(swr);
    if (rc < 0 || (rc = swr_init(swr)) < 0) {
        error = "Can not convert samples: " + avError(rc);
        return false;
    }
    frame_.reset(av_frame_alloc());
    if (!frame_) {
        error = "Out of memory";
        return false;
    }
    AVStream* stream = format_->streams[stream_];
    if (stream->duration > 0 && stream->time_base.den > 0) {
        double seconds = stream->duration * av_q2d(stream->time_base);
        // Reserves the expected size once, plus 4096 samples of slack; 10 s of 44100 Hz stereo
        // reserves 882000 + 4096. A computed duration of a day or more is not used.
        if (seconds > 0 && seconds < 24 * 3600) {
            out_.samples.reserve(static_cast<size_t>(seconds * out_.sampleRate * out_.channels) + 4096);
        }
    }
    return true;
}

bool Decoder::appendFrame(const AVFrame* frame, std::string& error) {
    // The resampler was set for the opened codec's rate, sample format and channel count, so a
    // frame that differs in any of them is refused.
    if (frame->sample_rate != out_.sampleRate || frame->format != codec_->sample_fmt ||
        frame->ch_layout.nb_channels != codec_->ch_layout.nb_channels) {
        // A stream that changes its format midway is beyond this player.
        error = "Audio format changes within the stream";
        return false;
    }
    return convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, error);
}

// src null flushes what the converter still holds.
bool Decoder::convert(const uint8_t** src, int inFrames, std::string& error) {
    // An upper bound on output frames for this input plus what the resampler still holds; zero
    // means there is nothing to write.
    int capacity = swr_get_out_samples(swr_.get(), inFrames);
    if (capacity <= 0) {
        return true;
    }
    size_t start = out_.samples.size();
    // Grows the output by the bound, converts straight into it, then trims it to the frames
    // actually written.
    out_.samples.resize(start + static_cast<size_t>(capacity) * out_.channels);
    auto* dst = reinterpret_cast<uint8_t*>(out_.samples.data() + start);
    int got = swr_convert(swr_.get(), &dst, capacity, src, inFrames);
    if (got < 0) {
        out_.samples.resize(start);
        error = "Can not convert samples: " + avError(got);
        return false;
    }
    out_.samples.resize(start + static_cast<size_t>(got) * out_.channels);
    return true;
}

bool Decoder::drainFrames(std::string& error) {
    for (;;) {
        // Receives frames until the decoder needs another packet (EAGAIN) or is fully flushed
        // (EOF).
        int rc = avcodec_receive_frame(codec_.get(), frame_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            // A damaged frame is skipped, as players do; the rest of the file still plays.
            return true;
        }
        bool ok = appendFrame(frame_.get(), error);
        av_frame_unref(frame_.get());
        if (!ok) {
            return false;
        }
    }
}

bool Decoder::run(std::string& error) {
    // Starting from an empty sound at position 0 lets the same file be decoded again.
    out_ = AudioSound();
    if (!file_.seek(0)) {
        error = "Can not read file";
        return false;
    }
    if (!open(error)) {
        return false;
    }
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    if (!packet) {
        error = "Out of memory";
        return false;
    }
    int rc;
    while ((rc = av_read_frame(format_.get(), packet.get())) >= 0) {
        // Cancel is checked once per packet, so it takes effect between packets.
        if (canceled()) {
            error = "Canceled";
            return false;
        }
        if (packet->stream_index == stream_) {
            // Send errors mean a damaged packet; skip it and keep decoding.
            avcodec_send_packet(codec_.get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (!drainFrames(error)) {
            return false;
        }
    }
    // A read error must not pass for the end of the file: the sound would play cut short.
    if (rc != AVERROR_EOF || io_->error < 0) {
        error = "Can not read file: " + avError(io_->error < 0 ? io_->error : rc);
        return false;
    }
    // A null packet puts the decoder into flush mode; the drain then collects its delayed frames
    // until EOF.
    avcodec_send_packet(codec_.get(), nullptr);
    if (!drainFrames(error)) {
        return false;
    }
    // Flushes the samples the resampler still delays.
    if (!convert(nullptr, 0, error)) {
        return false;
    }
    if (out_.frames() == 0) {
        error = "No audio frames";
        return false;
    }
    // Returns unused memory when more than a quarter of the capacity is spare: 1000 samples in a
    // capacity of 1300 are shrunk, but in 1200 they stay.
    if (out_.samples.capacity() > out_.samples.size() + out_.samples.size() / 4) {
        out_.samples.shrink_to_fit();
    }
    return true;
}

} // namespace

bool decodeAudioFile(AudioFile& file, AudioSound& out, std::string& error, const std::atomic<bool>* cancel) {
    Decoder decoder(file, out, cancel);
    if (decoder.run(error)) {
        return true;
    }
    // A failed decode leaves no partial sound to the caller.
    out = AudioSound();
    return false;
}
