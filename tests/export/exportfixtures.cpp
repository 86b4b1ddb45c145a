/*
 * Helpers for the export tests: a fixed-format tone writer and decodeAudio, which opens a file
 * with libavformat, decodes its best audio stream to the end and counts the decoded samples.
 */
#include "exportfixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

bool writeTestWav(const std::string& path, int samples, int toneHz) {
    // An amplitude of 8000 / 32767 puts the tone's peaks near 8000 in 16-bit samples.
    return writeTestWav(path, testToneSamples(static_cast<size_t>(samples), 22050, toneHz, 8000.0 / 32767.0),
                        22050, 1);
}

DecodedAudio decodeAudio(const std::string& path) {
    DecodedAudio result;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
        return result;
    }
    const AVCodec* codec = nullptr;
    AVCodecContext* dec = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int index = -1;
    // The && chain stops at the first failing step, so index, dec and codec are read only when all
    // succeeded; the frees below run either way.
    bool ok = avformat_find_stream_info(fmt, nullptr) >= 0 &&
              (index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0)) >= 0 &&
              (dec = avcodec_alloc_context3(codec)) != nullptr &&
              avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0 &&
              avcodec_open2(dec, codec, nullptr) >= 0;
    if (ok) {
        result.format = fmt->iformat->name;
        result.codec = codec->name;
        result.channels = dec->ch_layout.nb_channels;
        result.sampleRate = dec->sample_rate;
        result.frameSize = fmt->streams[index]->codecpar->frame_size;
        auto drain = [&]() {
            while (avcodec_receive_frame(dec, frame) >= 0) {
                // nb_samples counts per channel, so a stereo file is not counted twice.
                result.samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(fmt, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) {
                drain();
            }
            av_packet_unref(pkt);
        }
        // A null packet flushes the decoder so the frames it still holds are counted by the final
        // drain.
        avcodec_send_packet(dec, nullptr);
        drain();
        result.valid = true;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return result;
}
