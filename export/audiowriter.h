#pragma once
// Writes float samples (mono, in [-1, 1]) to an audio file chosen by its extension: ".wav" (16-bit PCM,
// the 44-byte header), or through libavformat ".m4b"/".m4a" (AAC in MP4 with chapter marks, tags and
// a cover), ".mp3" (with ID3 tags and cover) and ".aac" (ADTS). The file is written under a temporary
// name and renamed only by commit(), so a failed or abandoned file never appears under its final name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AudioTags {
    std::string title;
    std::string artist; // the author
    std::string album;  // the book
    std::string track;  // "3/20" for one file of several
    std::string language;
    std::string coverPath; // JPEG or PNG; empty for none
};

struct ChapterMark {
    std::string title;
    int64_t start = 0; // samples
    int64_t end = 0;
};

class AudioWriter {
public:
    AudioWriter();
    ~AudioWriter(); // removes the temporary file unless committed
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    bool open(const std::string& target, int sampleRate, const AudioTags& tags,
              const std::vector<ChapterMark>& chapters);
    bool write(const float* samples, size_t count);
    // Flushes the encoder and closes the temporary file.
    bool finish();
    // Renames the finished file into place; without it the destructor removes the file.
    bool commit();
    const std::string& error() const { return error_; }

    // Whether the extension (".m4b", ...) is one this writer knows.
    static bool knowsExtension(const std::string& ext);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};
