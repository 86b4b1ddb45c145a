#pragma once
// Sound that arrives while it plays: pieces of mono PCM appended in order from any thread and read by
// the mixer on the audio thread. Pieces follow each other without a gap; when the reader catches up
// with the writer it waits at that piece boundary (an underrun once sound has started) and goes on as
// soon as the next piece arrives. Each piece carries a tag and its offset within that tag, so the
// owner can tell what is being heard.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class AudioStream {
public:
    // Sees every sample once it has been played, in order; runs on the audio thread.
    using Tap = std::function<void(const float* samples, size_t count)>;

    struct Mark {
        int tag = 0;
        int64_t offset = 0; // frames into the tag
    };

    explicit AudioStream(int sampleRate);

    int sampleRate() const { return sampleRate_; }

    // Any thread. offset: the piece's first frame within its tag; -1 continues the previous piece.
    void append(int tag, std::vector<float> samples, int64_t offset = -1);
    // Any thread. No more pieces: the stream ends once everything appended has been played.
    void finish();
    void setTap(Tap tap);

    // What is heard now; the tag is 0 before the first sample.
    Mark playing() const;
    int64_t playedFrames() const;
    // Appended and not yet played.
    int64_t bufferedFrames() const;
    // Ran dry before its end, or has not sounded yet.
    bool isWaiting() const;
    bool isFinished() const;
    // Times the reader ran dry after sound had started, short of the end.
    int underruns() const;

    // Audio thread: adds frames of interleaved stereo into out, reading `step` source frames per output
    // frame (linear interpolation across piece boundaries); sets produced to the frames written.
    // Returns false once the stream has ended.
    bool mixInto(float* out, int frames, double step, float gainL, float gainR, int& produced);

private:
    struct Piece {
        int64_t start = 0; // absolute frame of samples[0]
        int tag = 0;
        int64_t offset = 0;
        std::vector<float> samples;
        int64_t end() const { return start + static_cast<int64_t>(samples.size()); }
    };

    float sampleAt(int64_t frame) const;
    void dropPlayed();
    void markDry();

    const int sampleRate_;
    mutable std::mutex mutex_;
    std::deque<Piece> pieces_;
    int64_t end_ = 0; // absolute frame after the last appended sample
    double pos_ = 0;  // absolute read position in frames
    Mark lastPlayed_;
    Tap tap_;
    bool finished_ = false;
    bool started_ = false;
    bool dry_ = false;
    int underruns_ = 0;
};
