/*
 * Writes a stream of float samples to an audio file under a temporary name and later moves it into
 * place. For .wav it streams 16-bit mono PCM straight to disk and rewrites the 44-byte header with
 * the real size in finish. Other extensions get a libavformat muxer with tags, an optional cover
 * and chapters. Their samples pass through a bounded queue to an encoder thread, which fills a
 * FIFO and encodes fixed-size frames. Calls go open, write, finish, commit, and the Impl
 * destructor stops the thread, frees the FFmpeg objects and deletes the temporary file unless
 * commit renamed it.
 */
#include "export/audiowriter.h"

#include "common/tsfsys.h"

#include <QImageReader>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string avError(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, text, sizeof(text));
    return text;
}

// Returns the extension with its dot, lowercased so .MP3 matches .mp3; it is empty when the name
// has none.
std::string lowerExtension(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

int16_t toPcm16(float v) {
    const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    return static_cast<int16_t>(scaled);
}

// Stores bytes little-endian whatever the host byte order.
void putLe32(char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

void putLe16(char* at, uint16_t v) {
    at[0] = static_cast<char>(v & 0xff);
    at[1] = static_cast<char>(v >> 8);
}

// Fills a 44-byte RIFF header for 16-bit mono PCM: a 16-byte fmt chunk, format tag 1, one channel,
// byte rate rate*2 and block align 2. For 1000 samples the data chunk is 2000 bytes and the RIFF
// size is 2036.
void wavHeader(char* h, int sampleRate, uint32_t samples) {
    const uint32_t bytes = samples * 2;
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, 36 + bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, 1);
    putLe32(h + 24, static_cast<uint32_t>(sampleRate));
    putLe32(h + 28, static_cast<uint32_t>(sampleRate * 2));
    putLe16(h + 32, 2);
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, bytes);
}

} // namespace

struct AudioWriter::Impl {
    // Everything is written to temp (the target plus .tmp); only commit moves it onto target.
    std::string target;
    std::string temp;
    bool wav = false;
    // Set only by a successful commit; while it is false, the destructor deletes temp.
    bool finished = false;
    int sampleRate = 0;

    // WAV
    std::ofstream file;
    // Samples written so far, which finish puts into the header.
    uint32_t wavSamples = 0;
    // Conversion buffer reused across writes, resized to each call's count.
    std::vector<int16_t> pcm;

    // libavformat
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* audio = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Stays 1024 until open reads the encoder's frame size.
    int frameSize = 1024;
    int64_t nextPts = 0;

    // The encoder runs on a thread of its own, so the next samples are read and prepared meanwhile.
    // At most kMaxQueued samples wait for it.
    static constexpr size_t kMaxQueued = 1 << 20;
    std::thread encoder;
    std::mutex mu;
    std::condition_variable changed;
    std::deque<std::vector<float>> queue;
    // Total samples across all queued blocks; write waits while it is at or above kMaxQueued.
    size_t queued = 0;
    bool closing = false;   // no more samples: encode what is queued, then end
    bool abandoned = false; // end at once
    // Set by the encoder thread when encoding fails; write and finish then report encoderError.
    bool failed = false;
    std::string encoderError;

    // stopEncoder(true) runs first so the thread no longer touches the encoder, FIFO or muxer
    // while they are freed. temp is removed unless commit succeeded, even after a successful
    // finish.
    ~Impl() {
        stopEncoder(true);
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo) {
            av_audio_fifo_free(fifo);
        }
        avcodec_free_context(&enc);
        if (out) {
            avio_closep(&out->pb);
            avformat_free_context(out);
        }
        if (file.is_open()) {
            file.close();
        }
        if (!finished && !temp.empty()) {
            std::error_code ec;
            tsfsys::remove(temp, ec);
        }
    }

    // Sends a frame, or null to drain, and writes every ready packet; EAGAIN and EOF mean success.
    // It runs on the encoder thread, and after that thread is joined, finish uses it for the final
    // flush.
    bool encode(const AVFrame* f, std::string& error) {
        int ret = avcodec_send_frame(enc, f);
        if (ret < 0) {
            error = "Error while encoding audio: " + avError(ret);
            return false;
        }
        while ((ret = avcodec_receive_packet(enc, packet)) >= 0) {
            packet->stream_index = audio->index;
            av_packet_rescale_ts(packet, enc->time_base, audio->time_base);
            ret = av_interleaved_write_frame(out, packet);
            if (ret < 0) {
                error = "Error while writing audio: " + avError(ret) + "(" + target + ")";
                return false;
            }
        }
        return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
    }

    // Returns at once when no thread was started (WAV output, or an open that failed earlier).
    // With abandon the thread leaves without encoding what is queued; without it, it empties the
    // queue first. Either way it returns only after the thread has ended.
    void stopEncoder(bool abandon) {
        if (!encoder.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mu);
            closing = true;
            abandoned = abandon;
        }
        changed.notify_all();
        encoder.join();
    }

    void encodeQueued() {
        std::string error;
        for (;;) {
            std::vector<float> block;
            {
                std::unique_lock<std::mutex> lock(mu);
                // Wakes for a new block or for closing; once closing, it keeps taking blocks until
                // the queue is empty.
                changed.wait(lock, [this] { return !queue.empty() || closing; });
                // abandoned is checked first, so queued samples are dropped when the writer is
                // destroyed.
                if (abandoned || queue.empty()) {
                    return;
                }
                block = std::move(queue.front());
                queue.pop_front();
                queued -= block.size();
            }
            // Wakes a write that waits for room, now that queued has dropped.
            changed.notify_all();
            // Planar float: every channel gets the same mono samples.
            void* planes[2] = {block.data(), block.data()};
            const int count = static_cast<int>(block.size());
            if (av_audio_fifo_write(fifo, planes, count) < count) {
                error = "Out of memory";
            } else if (drain(false, error)) {
                continue;
            }
            // On failure the thread records the error, wakes any blocked write so it sees failed,
            // and exits. Later blocks stay in the queue unencoded.
            std::lock_guard<std::mutex> lock(mu);
            failed = true;
            encoderError = error;
            changed.notify_all();
            return;
        }
    }

    // Sends whole frames of frameSize, plus the short remainder when flush is set. pts counts
    // samples from 0.
    bool drain(bool flush, std::string& error) {
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo));
            if (av_frame_make_writable(frame) < 0) {
                error = "Out of memory";
                return false;
            }
            frame->nb_samples = count;
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count);
            frame->pts = nextPts;
            nextPts += count;
            if (!encode(frame, error)) {
                return false;
            }
        }
        return true;
    }
};

AudioWriter::AudioWriter() = default;
AudioWriter::~AudioWriter() = default;

// Comparison is case-sensitive; open lowercases the extension first.
bool AudioWriter::knowsExtension(const std::string& ext) {
    return ext == ".wav" || ext == ".m4b" || ext == ".m4a" || ext == ".mp3" || ext == ".aac";
}

namespace {

// Reads the whole file, recognises JPEG or PNG by its first bytes and adds an attached-picture
// stream. The picture packet is handed back so open can write it right after the header. open
// frees a packet allocated before a failure.
bool addCover(AVFormatContext* out, const std::string& path, AVPacket*& picture, std::string& error) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching end of file also sets failbit, so only a failure before eof counts as a read error.
    if (!in.eof() && in.fail()) {
        error = std::string(std::strerror(errno)) + "(" + path + ")";
        return false;
    }
    // Files shorter than 8 bytes are rejected before the signature checks read their first bytes.
    if (bytes.size() < 8) {
        error = "The cover is not a picture (" + path + ")";
        return false;
    }
    AVCodecID codec = AV_CODEC_ID_NONE;
    if (static_cast<unsigned char>(bytes[0]) == 0xff && static_cast<unsigned char>(bytes[1]) == 0xd8) {
        codec = AV_CODEC_ID_MJPEG;
    } else if (std::memcmp(bytes.data(), "\x89PNG", 4) == 0) {
        codec = AV_CODEC_ID_PNG;
    } else {
        error = "The cover is neither JPEG nor PNG (" + path + ")";
        return false;
    }
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) {
        error = "Out of memory";
        return false;
    }
    st->disposition = AV_DISPOSITION_ATTACHED_PIC;
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = codec;
    // MP4 wants the picture's size in its header.
    const QSize size = QImageReader(QString::fromStdString(path)).size();
    if (!size.isValid()) {
        error = "The cover cannot be read (" + path + ")";
        return false;
    }
    st->codecpar->width = size.width();
    st->codecpar->height = size.height();
    // The picture stream uses a 90 kHz time base; its single packet has pts and dts 0.
    st->time_base = AVRational{1, 90000};
    picture = av_packet_alloc();
    if (!picture || av_new_packet(picture, static_cast<int>(bytes.size())) < 0) {
        error = "Out of memory";
        return false;
    }
    std::memcpy(picture->data, bytes.data(), bytes.size());
    picture->stream_index = st->index;
    picture->pts = 0;
    picture->dts = 0;
    picture->flags |= AV_PKT_FLAG_KEY;
    return true;
}

// Chapter marks are in samples, so each chapter's time base is 1/sampleRate, and ids start at 1.
// nb_chapters is raised as each chapter is added, so after a failure partway the context frees
// exactly the chapters that were made.
bool addChapters(AVFormatContext* out, int sampleRate, const std::vector<ChapterMark>& chapters) {
    if (chapters.empty()) {
        return true;
    }
    out->chapters = static_cast<AVChapter**>(av_calloc(chapters.size(), sizeof(AVChapter*)));
    if (!out->chapters) {
        return false;
    }
    for (size_t i = 0; i < chapters.size(); ++i) {
        AVChapter* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!c) {
            return false;
        }
        out->chapters[i] = c;
        out->nb_chapters = static_cast<unsigned>(i + 1);
        c->id = static_cast<int64_t>(i + 1);
        c->time_base = AVRational{1, sampleRate};
        c->start = chapters[i].start;
        c->end = chapters[i].end;
        av_dict_set(&c->metadata, "title", chapters[i].title.c_str(), 0);
    }
    return true;
}

// Empty values are left out instead of being written as empty tags.
void setTag(AVDictionary** dict, const char* key, const std::string& value) {
    if (!value.empty()) {
        av_dict_set(dict, key, value.c_str(), 0);
    }
}

} // namespace

// Replaces any previous Impl, which ends its thread and deletes its temporary file. Returns false
// with error_ set, and the partly built Impl is cleaned up by its destructor.
bool AudioWriter::open(const std::string& target, int sampleRate, const AudioTags& tags,
                       const std::vector<ChapterMark>& chapters) {
    impl_ = std::make_unique<Impl>();
    Impl& d = *impl_;
    d.target = target;
    d.temp = target + ".tmp";
    d.sampleRate = sampleRate;
    const std::string ext = lowerExtension(target);
    if (!knowsExtension(ext)) {
        error_ = "Unknown audio format: " + ext;
        return false;
    }
    if (ext == ".wav") {
        d.wav = true;
        // trunc discards any stale temporary file. A header with zero samples is written first and
        // corrected in finish.
        d.file.open(fs::u8path(d.temp), std::ios::binary | std::ios::trunc);
        char header[44];
        wavHeader(header, sampleRate, 0);
        d.file.write(header, sizeof(header));
        if (!d.file) {
            error_ = std::string(std::strerror(errno)) + "(" + d.temp + ")";
            return false;
        }
        return true;
    }
    // Chosen by the final name: the temporary suffix would hide the format.
    int ret = avformat_alloc_output_context2(&d.out, nullptr, nullptr, target.c_str());
    if (ret < 0 || !d.out) {
        error_ = "No muxer for " + target;
        return false;
    }
    // Every non-WAV extension except .mp3 uses AAC: .m4b, .m4a and .aac.
    const AVCodecID codecId = ext == ".mp3" ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AAC;
    const AVCodec* codec = avcodec_find_encoder(codecId);
    if (!codec) {
        error_ = std::string("No encoder for ") + avcodec_get_name(codecId);
        return false;
    }
    d.enc = avcodec_alloc_context3(codec);
    d.enc->sample_rate = sampleRate;
    // MP3 and AAC keep the two channels the other exports have; audiobooks are mono.
    const int channels = (ext == ".m4b" || ext == ".m4a") ? 1 : 2;
    av_channel_layout_default(&d.enc->ch_layout, channels);
    d.enc->sample_fmt = AV_SAMPLE_FMT_FLTP; // offered by both the AAC and the LAME encoders
    // Bit rate follows the channel count: 64 kb/s for mono, 96 kb/s for stereo.
    d.enc->bit_rate = channels == 1 ? 64000 : 96000;
    d.enc->time_base = AVRational{1, sampleRate};
    if (d.out->oformat->flags & AVFMT_GLOBALHEADER) {
        d.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ret = avcodec_open2(d.enc, codec, nullptr);
    if (ret < 0) {
        error_ = std::string("Cannot open the ") + codec->name + " encoder: " + avError(ret);
        return false;
    }
    d.audio = avformat_new_stream(d.out, nullptr);
    if (!d.audio) {
        error_ = "Out of memory";
        return false;
    }
    avcodec_parameters_from_context(d.audio->codecpar, d.enc);
    d.audio->time_base = d.enc->time_base;
    setTag(&d.out->metadata, "title", tags.title);
    setTag(&d.out->metadata, "artist", tags.artist);
    // The artist also fills album_artist.
    setTag(&d.out->metadata, "album_artist", tags.artist);
    setTag(&d.out->metadata, "album", tags.album);
    setTag(&d.out->metadata, "track", tags.track);
    setTag(&d.out->metadata, "language", tags.language);
    if (ext == ".m4b" || ext == ".m4a") {
        setTag(&d.out->metadata, "genre", "Audiobook");
    }
    AVPacket* picture = nullptr;
    // Plain .aac output gets no cover, so a cover path is ignored there.
    const bool withCover = !tags.coverPath.empty() && ext != ".aac";
    if (withCover && !addCover(d.out, tags.coverPath, picture, error_)) {
        av_packet_free(&picture);
        return false;
    }
    if (!addChapters(d.out, sampleRate, chapters)) {
        av_packet_free(&picture);
        error_ = "Out of memory";
        return false;
    }
    ret = avio_open(&d.out->pb, d.temp.c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        av_packet_free(&picture);
        error_ = avError(ret) + "(" + d.temp + ")";
        return false;
    }
    ret = avformat_write_header(d.out, nullptr);
    // The cover packet goes out right after the header, before any audio, and it is freed on both
    // outcomes.
    if (ret >= 0 && picture) {
        ret = av_interleaved_write_frame(d.out, picture);
    }
    av_packet_free(&picture);
    if (ret < 0) {
        error_ = "Cannot write the header: " + avError(ret) + "(" + target + ")";
        return false;
    }
    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    d.frameSize = (d.enc->frame_size > 0 && !variable) ? d.enc->frame_size : 1024;
    d.fifo = av_audio_fifo_alloc(d.enc->sample_fmt, channels, d.frameSize * 4);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.fifo || !d.packet || !d.frame) {
        error_ = "Out of memory";
        return false;
    }
    d.frame->format = d.enc->sample_fmt;
    d.frame->sample_rate = sampleRate;
    d.frame->nb_samples = d.frameSize;
    av_channel_layout_copy(&d.frame->ch_layout, &d.enc->ch_layout);
    if (av_frame_get_buffer(d.frame, 0) < 0) {
        error_ = "Out of memory";
        return false;
    }
    // The thread captures d by reference; the Impl's destructor joins the thread before d goes
    // away.
    d.encoder = std::thread([&d] { d.encodeQueued(); });
    return true;
}

// WAV samples are converted and written on the calling thread. Otherwise the block is copied into
// the queue, waiting while kMaxQueued or more samples are queued. Only the state before the call
// is checked, so one call can push queued past the limit. Returns false once the encoder thread
// has failed.
bool AudioWriter::write(const float* samples, size_t count) {
    Impl& d = *impl_;
    if (count == 0) {
        return true;
    }
    if (d.wav) {
        d.pcm.resize(count);
        for (size_t i = 0; i < count; ++i) {
            d.pcm[i] = toPcm16(samples[i]);
        }
        d.file.write(reinterpret_cast<const char*>(d.pcm.data()), static_cast<std::streamsize>(count * 2));
        d.wavSamples += static_cast<uint32_t>(count);
        if (!d.file) {
            error_ = std::string(std::strerror(errno)) + "(" + d.temp + ")";
            return false;
        }
        return true;
    }
    std::unique_lock<std::mutex> lock(d.mu);
    d.changed.wait(lock, [&d] { return d.queued < Impl::kMaxQueued || d.failed; });
    if (d.failed) {
        error_ = d.encoderError;
        return false;
    }
    d.queue.emplace_back(samples, samples + count);
    d.queued += count;
    lock.unlock();
    d.changed.notify_all();
    return true;
}

// For WAV it seeks back and rewrites the header with the final count. Otherwise it waits for the
// thread to encode the whole queue, flushes the FIFO remainder and the encoder's delay on this
// thread, and writes the trailer. Renaming is left to commit.
bool AudioWriter::finish() {
    Impl& d = *impl_;
    if (d.wav) {
        char header[44];
        wavHeader(header, d.sampleRate, d.wavSamples);
        d.file.seekp(0);
        d.file.write(header, sizeof(header));
        d.file.close();
        if (!d.file) {
            error_ = std::string(std::strerror(errno)) + "(" + d.temp + ")";
            return false;
        }
    } else {
        // Without abandon the thread encodes every queued block before it ends, so drain then sees
        // all the samples.
        d.stopEncoder(false);
        if (d.failed) {
            error_ = d.encoderError;
            return false;
        }
        if (!d.drain(true, error_) || !d.encode(nullptr, error_)) {
            return false;
        }
        int ret = av_write_trailer(d.out);
        if (ret >= 0) {
            ret = avio_closep(&d.out->pb);
        }
        if (ret < 0) {
            error_ = "Cannot finish the file: " + avError(ret) + "(" + d.target + ")";
            return false;
        }
    }
    return true;
}

// Meant to follow a successful finish. finished is set only after the rename works, so after a
// failed rename the destructor still removes temp.
bool AudioWriter::commit() {
    Impl& d = *impl_;
    std::error_code ec;
    tsfsys::rename(fs::u8path(d.temp), fs::u8path(d.target), ec);
    if (ec) {
        error_ = ec.message() + "(" + d.target + ")";
        return false;
    }
    d.finished = true;
    return true;
}
