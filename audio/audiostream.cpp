/*
 * Pieces sit in a deque with absolute frame positions: append extends end_, and mixInto reads at
 * pos_ under the same mutex. After each block, dropPlayed removes the fully played pieces, passes
 * them to the tap and remembers the last frame heard. started_, dry_ and underruns_ track whether
 * sound has begun and whether the reader has caught up with the writer.
 */
#include "audio/audiostream.h"

#include <cmath>

// A zero or negative rate falls back to 22050.
AudioStream::AudioStream(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 22050) {}

void AudioStream::append(int tag, std::vector<float> samples, int64_t offset) {
    if (samples.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Piece piece;
    // Each piece begins exactly where the previous one ended, so there is never a gap.
    piece.start = end_;
    piece.tag = tag;
    if (offset >= 0) {
        piece.offset = offset;
    } else if (!pieces_.empty() && pieces_.back().tag == tag) {
        piece.offset = pieces_.back().offset + static_cast<int64_t>(pieces_.back().samples.size());
    } else if (pieces_.empty() && lastPlayed_.tag == tag) {
        // lastPlayed_ holds the last frame already heard, so the next frame is one past it.
        piece.offset = lastPlayed_.offset + 1;
    }
    piece.samples = std::move(samples);
    end_ = piece.end();
    pieces_.push_back(std::move(piece));
}

void AudioStream::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
}

void AudioStream::setTap(Tap tap) {
    std::lock_guard<std::mutex> lock(mutex_);
    tap_ = std::move(tap);
}

AudioStream::Mark AudioStream::playing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = static_cast<int64_t>(pos_);
    for (const Piece& piece : pieces_) {
        if (at >= piece.start && at < piece.end()) {
            return {piece.tag, piece.offset + (at - piece.start)};
        }
    }
    // Falls back to the last played mark, which has tag 0 before any piece has been dropped.
    return lastPlayed_;
}

int64_t AudioStream::playedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int64_t>(pos_);
}

int64_t AudioStream::bufferedFrames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = static_cast<int64_t>(pos_);
    return end_ > at ? end_ - at : 0;
}

bool AudioStream::isWaiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Waiting before the first sound, and again after running dry unless finish() has been called.
    return !started_ || (dry_ && !finished_);
}

bool AudioStream::isFinished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

int AudioStream::underruns() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return underruns_;
}

// Caller holds the lock. Pieces are contiguous, so the first one ending after frame contains it;
// anything past the end reads 0.
float AudioStream::sampleAt(int64_t frame) const {
    for (const Piece& piece : pieces_) {
        if (frame < piece.end()) {
            return piece.samples[static_cast<size_t>(frame - piece.start)];
        }
    }
    return 0.0f;
}

void AudioStream::markDry() {
    // Counts only the switch into dry, after sound has started and before the stream has finished.
    if (started_ && !dry_ && !finished_) {
        ++underruns_;
    }
    dry_ = true;
}

void AudioStream::dropPlayed() {
    const auto at = static_cast<int64_t>(pos_);
    // A piece goes once its end is at or before the whole-frame read position, and the tap sees
    // pieces in append order while the lock is held.
    while (!pieces_.empty() && pieces_.front().end() <= at) {
        Piece& piece = pieces_.front();
        if (tap_) {
            tap_(piece.samples.data(), piece.samples.size());
        }
        lastPlayed_ = {piece.tag, piece.offset + static_cast<int64_t>(piece.samples.size()) - 1};
        pieces_.pop_front();
    }
}

bool AudioStream::mixInto(float* out, int frames, double step, float gainL, float gainR, int& produced) {
    std::lock_guard<std::mutex> lock(mutex_);
    int i = 0;
    for (; i < frames; ++i) {
        const auto at = static_cast<int64_t>(pos_);
        if (at >= end_) {
            break;
        }
        const float frac = static_cast<float>(pos_ - static_cast<double>(at));
        const float a = sampleAt(at);
        float b = a;
        if (at + 1 < end_) {
            b = sampleAt(at + 1);
        } else if (frac != 0.0f && !finished_) {
            break; // the next piece is needed to go on smoothly
        }
        const float x = a + (b - a) * frac;
        out[2 * i] += x * gainL;
        out[2 * i + 1] += x * gainR;
        pos_ += step;
    }
    produced = i;
    if (i > 0) {
        started_ = true;
        dry_ = false;
    }
    // A short block that is not the true end counts as running dry.
    if (i < frames && !(finished_ && pos_ >= static_cast<double>(end_))) {
        markDry();
    }
    dropPlayed();
    return !(finished_ && pos_ >= static_cast<double>(end_));
}
