#include "export/ttsexport.h"

#include "common/logging.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "export/ffmpegcmd.h"
#include "export/pdfexport.h"
#include "project/ttsproject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Copies in plain reads and writes, so that a failure carries the system's reason (a full disk gives
// "No space left on device"; the library copy turns any short copy into "Input/output error").
bool copyBytes(const fs::path& source, const fs::path& target, std::string& error) {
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
    std::vector<char> buffer(0x40000);
    int err = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            err = got < 0 ? errno : 0;
            break;
        }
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
    }
    ::close(in);
    if (::close(out) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        error = std::strerror(err);
        return false;
    }
    return true;
}

// Copies beside the target first, so a failed copy never leaves a truncated file under the final name.
bool copyWav(const fs::path& source, const fs::path& target, std::string& error) {
    fs::path temp = target;
    temp += ".tmp";
    bool ok = copyBytes(source, temp, error);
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
                 TTSExportContext& ctx) {
    if (audioExt == ".wav") {
        if (!copyWav(source, target, ctx.error)) {
            qCWarning(lcExport) << "cannot copy" << source.c_str() << "to" << target.c_str() << ":"
                                << ctx.error.c_str();
            ctx.ok = false;
            return false;
        }
        return true;
    }
    std::string log;
    const int status =
        ffmpeg_main({"-vn", "-i", source.string(), "-ac", "2", "-ar", "22050", "-y", target.string()}, &log);
    if (status != 0) {
        qCWarning(lcExport) << "cannot encode" << source.c_str() << "to" << target.c_str() << ":"
                            << log.c_str();
        ctx.ok = false;
        ctx.error = log.size() > 100 ? log.substr(log.size() - 100) : log;
        return false;
    }
    return true;
}

} // namespace

void tts_export(const TTSProject& project, const std::vector<ProjectSeg>& segs, const TTSVoiceLookup& voiceOf,
                const std::string& folder, const std::string& audioExt, bool combine, bool withText,
                const std::string& textExt, bool withSpeaker, TTSExportContext& ctx) {
    ctx.cancel = false;
    ctx.error.clear();
    ctx.ok = true;
    if (segs.empty()) {
        return;
    }
    const fs::path dir(folder);
    if (combine && segs.size() > 1) {
        if (!ctx.cancel && !convertFile(project.wavPath(), dir / string_format("audio%s", audioExt.c_str()),
                                        audioExt, ctx)) {
            return;
        }
    } else {
        for (const ProjectSeg& seg : segs) {
            if (ctx.cancel) {
                break;
            }
            if (!convertFile(project.segWav(seg.id),
                             dir / string_format("audio%d%s", seg.id, audioExt.c_str()), audioExt, ctx)) {
                return;
            }
        }
    }
    if (!withText || ctx.cancel) {
        return;
    }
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
    }
}
