/*
 * Writes a labelled percentage to a stream, choosing at construction between a bar redrawn with a
 * carriage return and one line per percent; shown_ suppresses repeats and lineOpen_ records a
 * drawn bar so that finishLine, setLabel and the destructor end its line.
 */
#include "common/progressreport.h"

#include <cmath>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define PARLONA_ISATTY _isatty
#define PARLONA_FILENO _fileno
#else
#include <unistd.h>
#define PARLONA_ISATTY isatty
#define PARLONA_FILENO fileno
#endif

namespace {

const int kBarWidth = 30;

} // namespace

ProgressReport::ProgressReport(std::string label, std::FILE* stream)
    : ProgressReport(std::move(label), stream, PARLONA_ISATTY(PARLONA_FILENO(stream)) != 0) {}

ProgressReport::ProgressReport(std::string label, std::FILE* stream, bool terminal)
    : label_(std::move(label)), stream_(stream), terminal_(terminal) {}

ProgressReport::~ProgressReport() {
    finishLine();
}

void ProgressReport::setLabel(const std::string& label) {
    if (label == label_) {
        return;
    }
    finishLine();
    label_ = label;
    // Forgetting the shown percent makes the first update under the new label print even at the
    // same value.
    shown_ = -1;
}

void ProgressReport::update(double fraction) {
    if (std::isnan(fraction)) {
        return;
    }
    fraction = fraction < 0 ? 0 : (fraction > 1 ? 1 : fraction);
    // Flooring shows 100 only for a finished job, so 0.999 shows 99; 0.456 gives 45, and 45 * 30 /
    // 100 = 13 '#' followed by 17 '-'.
    const int percent = static_cast<int>(std::floor(fraction * 100.0));
    if (percent == shown_) {
        return;
    }
    shown_ = percent;
    if (!terminal_) {
        std::fprintf(stream_, "%s: %d%%\n", label_.c_str(), percent);
        std::fflush(stream_);
        return;
    }
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '-');
    std::fprintf(stream_, "\r%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent);
    std::fflush(stream_);
    lineOpen_ = true;
}

void ProgressReport::finishLine() {
    if (lineOpen_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
        lineOpen_ = false;
    }
}
