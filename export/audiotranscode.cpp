/*
 * Converts one audio file into another by passing it through demuxing, decoding, libswresample
 * conversion, an audio FIFO and encoding, all held in a Transcoder that owns every FFmpeg object.
 * transcodeAudio calls openInput, then openOutput, then run, and openOutput must come second
 * because it reads the decoder's format, layout and rate. run reads the chosen stream's packets
 * and decodes each one. The frames are converted into the FIFO, and the encoder is fed whole
 * frames of frameSize samples stamped from nextPts. At end of input the decoder, resampler, FIFO
 * remainder and encoder are flushed in that order before the trailer is written.
 */
#include "export/audiotranscode.h"

#include "common/tsfsys.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <filesystem>

namespace {

// Turns an FFmpeg error code into its message text for the log lines below.
std::string errorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

// Everything one conversion holds; released in the destructor on every path.
struct Transcoder {
    AVFormatContext* in = nullptr;
    AVCodecContext* dec = nullptr;
    // Stays -1 until openInput picks the best audio stream; run skips packets of every other
    // stream.
    int streamIndex = -1;
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* outStream = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* encFrame = nullptr;
    // Resampler output, one allocation holding all planes, so it is freed through converted[0] and
    // then the pointer array; it is reallocated only when swr_get_out_samples asks for more than
    // convertedCapacity.
    uint8_t** converted = nullptr;
    int convertedCapacity = 0;
    // Samples per frame handed to the encoder: the encoder's fixed frame size, or 1024 when it
    // reports none or accepts any size.
    int frameSize = 0;
    // Running count of samples sent, used as each frame's pts in the 1/sampleRate time base; for
    // example, frames of 1152 get pts 0, 1152, 2304.
    int64_t nextPts = 0;

    // Each free call here accepts null and the FIFO is checked, so a Transcoder abandoned at any
    // step of openInput or openOutput is released fully. The output's I/O is closed before its
    // context is freed.
    ~Transcoder() {
        if (converted) {
            av_freep(&converted[0]);
            av_freep(&converted);
        }
        av_frame_free(&encFrame);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        if (fifo) {
            av_audio_fifo_free(fifo);
        }
        swr_free(&swr);
        avcodec_free_context(&enc);
        if (out) {
            avio_closep(&out->pb);
            avformat_free_context(out);
        }
        avcodec_free_context(&dec);
        avformat_close_input(&in);
    }

    bool openInput(const std::string& source);
    bool openOutput(const std::string& target, const std::string& writePath, int channels, int sampleRate);
    bool run(const TranscodeWatch& watch);

private:
    bool decodePacket(const AVPacket* pkt);
    bool convertAndQueue(const AVFrame* frame);
    bool encodeQueued(bool flush);
    bool encodeFrame(const AVFrame* frame);
    // The share of the input read, from the packet's time and the input's length (0 when unknown).
    double shareDone(const AVPacket* pkt) const;
};

// The length comes from the stream's duration, else from the container's in AV_TIME_BASE units.
// Example: in a 60 s stream, a packet ending at 15 s gives 0.25.
double Transcoder::shareDone(const AVPacket* pkt) const {
    const AVStream* stream = in->streams[streamIndex];
    double length = 0;
    if (stream->duration > 0) {
        length = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (in->duration > 0) {
        length = static_cast<double>(in->duration) / AV_TIME_BASE;
    }
    if (length <= 0 || pkt->pts == AV_NOPTS_VALUE) {
        return 0;
    }
    // The packet's pts plus its duration marks where it ends, so the last packet reports about 1.
    return static_cast<double>(pkt->pts + pkt->duration) * av_q2d(stream->time_base) / length;
}

// Opens the source, probes its streams and opens a decoder for the best audio stream. On failure
// it logs and returns false, and whatever was allocated is left to the destructor.
bool Transcoder::openInput(const std::string& source) {
    int ret = avformat_open_input(&in, source.c_str(), nullptr, nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", source.c_str(), errorText(ret).c_str());
        return false;
    }
    ret = avformat_find_stream_info(in, nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: could not read stream information: %s\n", source.c_str(),
               errorText(ret).c_str());
        return false;
    }
    const AVCodec* decoder = nullptr;
    streamIndex = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder) {
        av_log(nullptr, AV_LOG_ERROR, "%s: no decodable audio stream\n", source.c_str());
        return false;
    }
    dec = avcodec_alloc_context3(decoder);
    if (!dec) {
        return false;
    }
    const AVStream* stream = in->streams[streamIndex];
    avcodec_parameters_to_context(dec, stream->codecpar);
    // Lets the decoder read packet timestamps in the stream's time base.
    dec->pkt_timebase = stream->time_base;
    ret = avcodec_open2(dec, decoder, nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: cannot open the %s decoder: %s\n", source.c_str(), decoder->name,
               errorText(ret).c_str());
        return false;
    }
    // A layout that only carries a count is replaced by the default layout for that count, so the
    // resampler set up in openOutput gets an ordered layout to map from.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int count = dec->ch_layout.nb_channels;
        av_channel_layout_uninit(&dec->ch_layout);
        av_channel_layout_default(&dec->ch_layout, count);
    }
    return true;
}

// Like FFmpeg's own negotiation: keep the decoder's sample width when the encoder offers it.
AVSampleFormat pickSampleFormat(const AVCodec* codec, AVSampleFormat preferred) {
    // Order of choice: the exact preferred format, then its planar variant (S16 becomes S16P),
    // then the encoder's first listed format. An encoder that lists none gets the preferred one.
    if (!codec->sample_fmts) {
        return preferred;
    }
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == preferred) {
            return *f;
        }
    }
    const AVSampleFormat planar = av_get_planar_sample_fmt(preferred);
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == planar) {
            return *f;
        }
    }
    return codec->sample_fmts[0];
}

// An encoder that lists no rates is taken to accept any rate; the list ends with 0.
bool sampleRateSupported(const AVCodec* codec, int rate) {
    if (!codec->supported_samplerates) {
        return true;
    }
    for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
        if (*r == rate) {
            return true;
        }
    }
    return false;
}

// The container is chosen from the target name while the bytes go to writePath, so the temporary
// suffix does not change the format.
bool Transcoder::openOutput(const std::string& target, const std::string& writePath, int channels,
                            int sampleRate) {
    int ret = avformat_alloc_output_context2(&out, nullptr, nullptr, target.c_str());
    if (ret < 0 || !out) {
        av_log(nullptr, AV_LOG_ERROR, "Unable to find a suitable output format for '%s'\n", target.c_str());
        return false;
    }
    // The encoder is the container's default audio codec, so the extension alone decides it.
    const AVCodec* encoder = avcodec_find_encoder(out->oformat->audio_codec);
    if (!encoder) {
        av_log(nullptr, AV_LOG_ERROR, "%s: no audio encoder for the %s format\n", target.c_str(),
               out->oformat->name);
        return false;
    }
    // A rate the encoder does not list is refused rather than replaced with another.
    if (!sampleRateSupported(encoder, sampleRate)) {
        av_log(nullptr, AV_LOG_ERROR, "%s: the %s encoder does not support %d Hz\n", target.c_str(),
               encoder->name, sampleRate);
        return false;
    }
    enc = avcodec_alloc_context3(encoder);
    if (!enc) {
        return false;
    }
    enc->sample_rate = sampleRate;
    av_channel_layout_default(&enc->ch_layout, channels);
    enc->sample_fmt = pickSampleFormat(encoder, dec->sample_fmt);
    enc->time_base = AVRational{1, sampleRate};
    // Containers that keep codec setup in their header need it produced out of band, and the flag
    // must be set before avcodec_open2.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) {
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ret = avcodec_open2(enc, encoder, nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: cannot open the %s encoder: %s\n", target.c_str(), encoder->name,
               errorText(ret).c_str());
        return false;
    }
    outStream = avformat_new_stream(out, nullptr);
    if (!outStream) {
        return false;
    }
    avcodec_parameters_from_context(outStream->codecpar, enc);
    outStream->time_base = enc->time_base;

    ret = avio_open(&out->pb, writePath.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", target.c_str(), errorText(ret).c_str());
        return false;
    }
    ret = avformat_write_header(out, nullptr);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: cannot write the header: %s\n", target.c_str(),
               errorText(ret).c_str());
        return false;
    }

    // Converts from the decoder's layout, format and rate to the encoder's, so the channel count,
    // sample width and rate change in one step.
    ret = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &dec->ch_layout,
                              dec->sample_fmt, dec->sample_rate, 0, nullptr);
    if (ret < 0 || (ret = swr_init(swr)) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "cannot set up the resampler: %s\n", errorText(ret).c_str());
        return false;
    }
    const bool variable = encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Encoders with variable frames, and those that report no frame size, get 1024-sample frames.
    frameSize = (enc->frame_size > 0 && !variable) ? enc->frame_size : 1024;
    // Starts with room for four frames; av_audio_fifo_write grows it when more is queued.
    fifo = av_audio_fifo_alloc(enc->sample_fmt, channels, frameSize * 4);
    packet = av_packet_alloc();
    decoded = av_frame_alloc();
    encFrame = av_frame_alloc();
    if (!fifo || !packet || !decoded || !encFrame) {
        return false;
    }
    encFrame->format = enc->sample_fmt;
    encFrame->sample_rate = enc->sample_rate;
    encFrame->nb_samples = frameSize;
    av_channel_layout_copy(&encFrame->ch_layout, &enc->ch_layout);
    // The buffer is allocated once for frameSize samples and reused; a short final frame only
    // lowers nb_samples.
    return av_frame_get_buffer(encFrame, 0) >= 0;
}

// Sends one frame, or null to start draining, and writes every packet the encoder has ready.
// EAGAIN (wants more input) and EOF (drained) count as success; any other code is a failure.
bool Transcoder::encodeFrame(const AVFrame* frame) {
    int ret = avcodec_send_frame(enc, frame);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while encoding audio: %s\n", errorText(ret).c_str());
        return false;
    }
    while ((ret = avcodec_receive_packet(enc, packet)) >= 0) {
        packet->stream_index = outStream->index;
        // The muxer may change the stream's time base when it writes the header, so packets are
        // rescaled from the encoder's 1/rate base.
        av_packet_rescale_ts(packet, enc->time_base, outStream->time_base);
        ret = av_interleaved_write_frame(out, packet);
        if (ret < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error while writing audio: %s\n", errorText(ret).c_str());
            return false;
        }
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// Feeds whole encoder frames from the queue; with flush, also the short remainder.
bool Transcoder::encodeQueued(bool flush) {
    // Example: with frameSize 1152 and 3000 samples queued, two frames leave 696. Those wait for
    // more input unless flush sends them as a final short frame.
    while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo));
        // The encoder may still reference the previous frame's buffer, so the buffer is made
        // writable before the FIFO fills it.
        if (av_frame_make_writable(encFrame) < 0) {
            return false;
        }
        encFrame->nb_samples = count;
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(encFrame->data), count) < count) {
            return false;
        }
        encFrame->pts = nextPts;
        nextPts += count;
        if (!encodeFrame(encFrame)) {
            return false;
        }
    }
    return true;
}

// With a null frame it drains the samples buffered in the resampler. The output is sized by
// swr_get_out_samples for the input count and queued in the FIFO, and any whole frames are then
// encoded.
bool Transcoder::convertAndQueue(const AVFrame* frame) {
    const int inCount = frame ? frame->nb_samples : 0;
    const int capacity = swr_get_out_samples(swr, inCount);
    // Having nothing to produce, such as when flushing an empty resampler, is not an error.
    if (capacity <= 0) {
        return true;
    }
    // The buffer only grows. A failed allocation resets convertedCapacity to 0, so the null buffer
    // is never taken as large enough.
    if (capacity > convertedCapacity) {
        if (converted) {
            av_freep(&converted[0]);
            av_freep(&converted);
        }
        if (av_samples_alloc_array_and_samples(&converted, nullptr, enc->ch_layout.nb_channels, capacity,
                                               enc->sample_fmt, 0) < 0) {
            convertedCapacity = 0;
            return false;
        }
        convertedCapacity = capacity;
    }
    const int made =
        swr_convert(swr, converted, capacity,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
    if (made < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while converting audio: %s\n", errorText(made).c_str());
        return false;
    }
    if (made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted), made) < made) {
        return false;
    }
    return encodeQueued(false);
}

// Sends a packet, or null to flush, and converts every frame it yields. Each frame is unreferenced
// before the next receive reuses decoded.
bool Transcoder::decodePacket(const AVPacket* pkt) {
    int ret = avcodec_send_packet(dec, pkt);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while decoding audio: %s\n", errorText(ret).c_str());
        return false;
    }
    while ((ret = avcodec_receive_frame(dec, decoded)) >= 0) {
        const bool ok = convertAndQueue(decoded);
        av_frame_unref(decoded);
        if (!ok) {
            return false;
        }
    }
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// Returns false on a read, decode or encode error, or when the watch returns false. Each of these
// stops before the trailer is written, and transcodeAudio then deletes the temporary output.
bool Transcoder::run(const TranscodeWatch& watch) {
    int ret;
    while ((ret = av_read_frame(in, packet)) >= 0) {
        bool ok = true;
        bool goOn = true;
        if (packet->stream_index == streamIndex) {
            const double done = watch ? shareDone(packet) : 0; // before encoding reuses the packet
            ok = decodePacket(packet);
            // The watch is asked only after a packet of the chosen stream has been decoded.
            goOn = !watch || watch(done);
        }
        av_packet_unref(packet);
        if (!ok) {
            return false;
        }
        if (!goOn) {
            av_log(nullptr, AV_LOG_ERROR, "Stopped before the end\n");
            return false;
        }
    }
    // Any read result other than end of file is an error, even after audio has been written.
    if (ret != AVERROR_EOF) {
        av_log(nullptr, AV_LOG_ERROR, "Error while reading the input: %s\n", errorText(ret).c_str());
        return false;
    }
    // The flush order matters: the decoder's last frames go to the resampler, its tail to the
    // FIFO, and the FIFO remainder to the encoder. A final null then drains the encoder's own
    // delay.
    if (!decodePacket(nullptr) || !convertAndQueue(nullptr) || !encodeQueued(true) || !encodeFrame(nullptr)) {
        return false;
    }
    ret = av_write_trailer(out);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while finishing the output: %s\n", errorText(ret).c_str());
        return false;
    }
    // The output is closed here so that a failing close is reported; the destructor's avio_closep
    // then finds pb null.
    ret = avio_closep(&out->pb);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Error while closing the output: %s\n", errorText(ret).c_str());
        return false;
    }
    return true;
}

} // namespace

// The Transcoder lives in its own scope so all of its handles are closed before the rename or the
// removal.
int transcodeAudio(const std::string& source, const std::string& target, int channels, int sampleRate,
                   const TranscodeWatch& watch) {
    // Written beside the target and renamed, so a failed run never leaves a truncated file in its place.
    const std::string writePath = target + ".tmp";
    bool ok;
    {
        Transcoder t;
        ok = t.openInput(source) && t.openOutput(target, writePath, channels, sampleRate) && t.run(watch);
    }
    std::error_code ec;
    if (ok) {
        tsfsys::rename(writePath, target, ec);
        if (!ec) {
            return 0;
        }
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", target.c_str(), ec.message().c_str());
    }
    // Any failure, a failed rename included, removes the temporary file; the error code from the
    // removal is ignored.
    tsfsys::remove(writePath, ec);
    return 1;
}
