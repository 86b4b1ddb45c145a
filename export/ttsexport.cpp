/*
 * Copies or encodes a project's audio into an export folder, then writes its transcript with the
 * text, HTML or PDF writer. The audio is either one combined file or one numbered file per
 * segment. Each file gets a watch from exportWatch that turns its progress into the phase percent
 * and stops the copy or encoder once ctx.cancel is set. ctx.ok and ctx.error are set only when the
 * export was not cancelled, and the first failure or stop ends the export.
 */
#include "export/ttsexport.h"

#include "common/logging.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "export/ffmpegcmd.h"
#include "export/pdfexport.h"
#include "project/ttsproject.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One mebibyte per read, so the watch is asked at least once per mebibyte copied.
constexpr size_t kCopyBlock = 1 << 20;

// Copies in plain reads and writes, so that a failure carries the system's reason (a full disk gives
// "No space left on device"; the library copy turns any short copy into "Input/output error"). The watch
// hears the share copied and stops the copy by returning false (error stays empty then).
bool copyBytes(const fs::path& source, const fs::path& target, const TranscodeWatch& watch,
               std::string& error) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        error = std::strerror(errno);
        ::close(in);
        return false;
    }
    // A size that cannot be read affects only the percent reported; an empty source (total 0)
    // never calls the watch.
    std::error_code ec;
    const uintmax_t total = fs::file_size(source, ec);
    std::vector<char> buffer(kCopyBlock);
    uintmax_t copied = 0;
    int err = 0;
    bool stopped = false;
    for (;;) {
        // An interrupted read is retried; zero bytes means end of file and leaves the loop with
        // err still 0.
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            err = got < 0 ? errno : 0;
            break;
        }
        // write may take fewer bytes than asked, so done advances until the whole block is out,
        // retrying on EINTR and stopping at the first real error.
        for (ssize_t done = 0; done < got && err == 0;) {
            const ssize_t n = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0 && errno != EINTR) {
                err = errno;
            } else if (n > 0) {
                done += n;
            }
        }
        if (err != 0) {
            break;
        }
        copied += static_cast<uintmax_t>(got);
        if (watch && total > 0 && !watch(static_cast<double>(copied) / static_cast<double>(total))) {
            stopped = true;
            break;
        }
    }
    ::close(in);
    // Closing the target can report a write error that surfaced late, so its result counts unless
    // an earlier error is already kept.
    if (::close(out) != 0 && err == 0) {
        err = errno;
    }
    // A stop takes precedence over any error and leaves error empty, which marks it as not a
    // failure.
    if (stopped) {
        error.clear();
        return false;
    }
    if (err != 0) {
        error = std::strerror(err);
        return false;
    }
    return true;
}

// Copies beside the target first, so a failed or stopped copy never leaves a file under the final name.
bool copyWav(const fs::path& source, const fs::path& target, const TranscodeWatch& watch,
             std::string& error) {
    // "a.wav" is copied to "a.wav.tmp" and renamed only after a complete copy; any failure, the
    // rename included, removes the temporary file.
    fs::path temp = target;
    temp += ".tmp";
    bool ok = copyBytes(source, temp, watch, error);
    std::error_code ec;
    if (ok) {
        tsfsys::rename(temp, target, ec);
        if (ec) {
            error = ec.message();
            ok = false;
        }
    }
    if (!ok) {
        std::error_code ignored;
        tsfsys::remove(temp, ignored);
    }
    return ok;
}

bool convertFile(const fs::path& source, const fs::path& target, const std::string& audioExt,
                 const TranscodeWatch& watch, TTSExportContext& ctx) {
    if (audioExt == ".wav") {
        std::string error;
        if (!copyWav(source, target, watch, error)) {
            // A cancelled export also fails here, but only a real failure is logged and stored in
            // ctx.
            if (!ctx.cancel) {
                qCWarning(lcExport) << "cannot copy" << source.c_str() << "to" << target.c_str() << ":"
                                    << error.c_str();
                ctx.ok = false;
                ctx.error = error;
            }
            return false;
        }
        return true;
    }
    std::string log;
    // -vn drops any video stream, the output is resampled to two channels at 22050 Hz, and -y
    // overwrites an existing target.
    const int status = ffmpeg_main(
        {"-vn", "-i", source.string(), "-ac", "2", "-ar", "22050", "-y", target.string()}, &log, watch);
    if (status != 0) {
        if (!ctx.cancel) {
            qCWarning(lcExport) << "cannot encode" << source.c_str() << "to" << target.c_str() << ":"
                                << log.c_str();
            ctx.ok = false;
            // Only the last 100 bytes of the encoder log go into ctx.error.
            ctx.error = log.size() > 100 ? log.substr(log.size() - 100) : log;
        }
        return false;
    }
    return true;
}

void report(TTSExportContext& ctx, ExportPhase phase, int percent) {
    if (ctx.progress) {
        ctx.progress(phase, percent);
    }
}

} // namespace

TranscodeWatch exportWatch(TTSExportContext& ctx, ExportPhase phase, size_t index, size_t count) {
    // last is shared by every copy of the returned function, so a percent is reported only when it
    // changes. Example: index 2 of 4 at done 0.5 gives (2 + 0.5) / 4 = 0.625, reported as 62.
    auto last = std::make_shared<int>(-1);
    return [&ctx, phase, index, count, last](double done) {
        const double share = (static_cast<double>(index) + std::clamp(done, 0.0, 1.0)) /
                             static_cast<double>(std::max<size_t>(count, 1));
        const int percent = static_cast<int>(share * 100);
        if (percent != *last) {
            *last = percent;
            report(ctx, phase, percent);
        }
        return !ctx.cancel;
    };
}

std::string exportSegFileName(size_t index, size_t count, const std::string& audioExt) {
    int width = 3;
    // One more digit for each factor of ten from 1000 on: count 999 gives width 3, 1000 gives 4,
    // and 12345 gives 5. Index 4 of 1500 with ".mp3" becomes "0005.mp3".
    for (size_t n = count; n >= 1000; n /= 10) {
        ++width;
    }
    return string_format("%0*zu%s", width, index + 1, audioExt.c_str());
}

void tts_export(const TTSProject& project, const std::vector<ProjectSeg>& segs, const TTSVoiceLookup& voiceOf,
                const std::string& folder, const std::string& audioExt, bool combine, bool withText,
                const std::string& textExt, bool withSpeaker, TTSExportContext& ctx) {
    // The outcome is reset first, so an empty segment list or a stop set before the call returns
    // with ok true and no error.
    ctx.error.clear();
    ctx.ok = true;
    if (segs.empty() || ctx.cancel) {
        return;
    }
    const fs::path dir(folder);
    // Each file's watch hears its end too, so the audio's percent always reaches 100, once.
    const auto write = [&](const fs::path& source, const fs::path& target, size_t index, size_t count) {
        const TranscodeWatch watch = exportWatch(ctx, ExportPhase::Audio, index, count);
        return convertFile(source, target, audioExt, watch, ctx) && watch(1.0);
    };
    // Combining applies only to more than one segment; a single segment is written as "001<ext>"
    // from its own wav.
    if (combine && segs.size() > 1) {
        if (!write(project.wavPath(), dir / string_format("audio%s", audioExt.c_str()), 0, 1)) {
            return;
        }
    } else {
        for (size_t i = 0; i < segs.size(); ++i) {
            if (ctx.cancel || !write(project.segWav(segs[i].id),
                                     dir / exportSegFileName(i, segs.size(), audioExt), i, segs.size())) {
                return;
            }
        }
    }
    if (!withText || ctx.cancel) {
        return;
    }
    report(ctx, ExportPhase::Transcript, 0);
    const std::string textPath = (dir / string_format("text%s", textExt.c_str())).string();
    if (textExt == ".html") {
        ctx.ok = tts_export_text_html(segs, voiceOf, textPath, withSpeaker, ctx.error);
    } else if (textExt == ".pdf") {
        ctx.ok = tts_export_text_pdf(segs, voiceOf, textPath, withSpeaker, ctx.error);
    } else {
        ctx.ok = tts_export_text_txt(segs, voiceOf, textPath, withSpeaker, ctx.error);
    }
    if (!ctx.ok) {
        qCWarning(lcExport) << "cannot write the transcript" << textPath.c_str() << ":" << ctx.error.c_str();
        return;
    }
    report(ctx, ExportPhase::Transcript, 100);
}
