/*
 * Measures, stores and reloads the sample count of each sentence in a joined segment.
 * sentenceFileLengths derives the counts from file sizes, writeSentenceLengths saves them one per
 * line through a temporary file, and readSentenceLengths parses them back.
 */
#include "project/sentencelengths.h"

#include "common/tsfsys.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace {
constexpr int64_t kWavHeader = 44;
} // namespace

std::vector<int64_t> sentenceFileLengths(const std::vector<std::string>& wavs) {
    std::vector<int64_t> lengths;
    for (const std::string& wav : wavs) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(wav, ec);
        // The count assumes a 44-byte header and two bytes per sample: an 88244-byte file gives
        // (88244-44)/2 = 44100 samples. A missing file counts 0, so there is still one entry per
        // input.
        lengths.push_back(ec || size < kWavHeader ? 0 : static_cast<int64_t>((size - kWavHeader) / 2));
    }
    return lengths;
}

bool writeSentenceLengths(const fs::path& path, const std::vector<int64_t>& samples, std::string& error) {
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (int64_t count : samples) {
            out << count << '\n';
        }
        out.flush();
        if (!out) {
            error = std::string(std::strerror(errno)) + "(" + temp.string() + ")";
            std::error_code ignored;
            tsfsys::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    // The rename happens only after the stream was closed at the end of the block, so the target
    // is touched only once the whole list has been written.
    tsfsys::rename(temp, path, ec);
    if (ec) {
        error = ec.message() + "(" + path.string() + ")";
        tsfsys::remove(temp, ec);
        return false;
    }
    return true;
}

std::vector<int64_t> readSentenceLengths(const fs::path& path) {
    std::vector<int64_t> samples;
    std::ifstream in(path, std::ios::binary);
    long long count = 0;
    while (in >> count) {
        if (count < 0) {
            return {};
        }
        samples.push_back(count);
    }
    // Reading stops at the first token that is not a number; unless that point is the end of the
    // file, the file counts as malformed and nothing is returned.
    if (!in.eof()) {
        return {};
    }
    return samples;
}
