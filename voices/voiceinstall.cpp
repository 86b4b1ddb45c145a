/*
 * Installs one speaker of a catalogue voice into the voice store. installServerVoice checks the
 * uid and, only when the voice folder is missing, fetches the model: from the catalogue server as
 * a .pnvoice package that importServerVoice unpacks, or through fetchPiperVoice. It then writes
 * the speaker's descriptor. A package is a 4-byte little-endian header length, a JSON header
 * naming uid and spk, then an archive. The archive is extracted under ".tmp" and renamed to the
 * uid folder, and the header text becomes the descriptor. Cancellation reaches each step through a
 * CancelHook that sets a flag the step polls.
 */
#include "voices/servervoices.h"

#include "common/jsonobject.h"
#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/stringformat.h"
#include "common/threadutil.h"
#include "common/tsfsys.h"
#include "voices/cancelhook.h"
#include "voices/downloadutil.h"
#include "voices/failure.h"
#include "voices/pipercatalog.h"
#include "voices/serverurls.h"
#include "voices/speakerdescriptor.h"
#include "voices/ziphelper.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Upper bound on a package's header length, checked before the header buffer is allocated.
constexpr uint32_t kMaxHeaderLength = 65535;

// Reads errno, so it must be called before anything else can change it.
std::string systemError() {
    return std::strerror(errno);
}

// Downloads the voice's package from the catalogue server (unless a kept one is there) and unpacks it
// into the store.
bool fetchVoicePackage(const ServerVoice& voice, std::string& err, const InstallProgress& progress,
                       ServerCanceler* canceler) {
    DownloadContext ctx;
    ctx.progress = progress;
    // While the download runs, a cancel on canceler sets the flag the download polls; the hook is
    // cleared once the download ends, and importServerVoice sets up its own hook.
    CancelHook hook(canceler, [&ctx] { ctx.curl.cancelled = true; });
    const std::string url =
        catalogBaseUrl() + string_format("voice_path.php?uid=%s&spk=%d&import", voice.uid.c_str(), voice.spk);
    const std::string package = (fs::path(voicesRoot()) / (voice.uid + ".pnvoice")).string();
    const bool downloaded = downloadFile(ctx, url, package, std::string(), err);
    hook.clear();
    if (!downloaded) {
        return false;
    }
    std::error_code ec;
    if (!importServerVoice(package, err, progress, canceler)) {
        // A cancelled import resumes from the package; a package that failed is of no further use
        // (every retry would fail the same way), so the next attempt downloads it again.
        if (!canceled(canceler)) {
            tsfsys::removeAll(package, ec);
        }
        return false;
    }
    tsfsys::removeAll(package, ec);
    return true;
}

} // namespace

// An existing voice folder means the model is already installed, so adding another speaker of that
// model downloads nothing and only writes its descriptor.
bool installServerVoice(const ServerVoice& voice, std::string& err, const InstallProgress& progress,
                        ServerCanceler* canceler) {
    // The uid becomes a path component below the store, so empty, ".", ".." and any uid holding a
    // slash, backslash or NUL are refused before any path is built.
    if (!isSafeVoiceUid(voice.uid)) {
        return fail(err, "installing " + voice.uid, "Invalid voice uid. " + voice.uid);
    }
    const fs::path voiceDir = fs::path(voicesRoot()) / voice.uid;
    std::error_code ec;
    if (!tsfsys::exists(voiceDir, ec)) {
        if (canceled(canceler)) {
            return false;
        }
        const bool fetched = catalogServerChosen()
                                 ? fetchVoicePackage(voice, err, progress, canceler)
                                 : fetchPiperVoice(voice.uid, voiceDir, err, progress, canceler);
        if (!fetched) {
            return false;
        }
    }
    if (canceled(canceler)) {
        return false;
    }
    return saveSpkConf(descriptorPath(voiceDir, voice.spk), descriptorText(voice), err);
}

bool importServerVoice(const std::string& package, std::string& err, const InstallProgress& progress,
                       ServerCanceler* canceler) {
    const std::string what = "importing " + package;
    std::atomic<bool> cancelled{false};
    CancelHook hook(canceler, [&cancelled] { cancelled = true; });
    if (cancelled) {
        return false;
    }

    std::ifstream in(package, std::ios::binary);
    if (!in) {
        return fail(err, what, "Open pnvoice failed. " + systemError());
    }
    std::error_code ec;
    const auto fileSize = fs::file_size(package, ec);
    unsigned char lenBytes[4] = {0, 0, 0, 0};
    in.read(reinterpret_cast<char*>(lenBytes), 4);
    // Little-endian: the bytes 0x10 0x02 0x00 0x00 give 0x0210 = 528 header bytes.
    const uint32_t headerLen =
        lenBytes[0] | (lenBytes[1] << 8) | (lenBytes[2] << 16) | (static_cast<uint32_t>(lenBytes[3]) << 24);
    // The header must also fit in the file, so a short package cannot pass a truncated header.
    if (in.gcount() != 4 || headerLen == 0 || headerLen > kMaxHeaderLength || ec ||
        uint64_t(headerLen) + 4 > fileSize) {
        return fail(err, what, "Invalid pnvoice file(header-len). " + systemError());
    }
    std::string header(headerLen, '\0');
    in.read(header.data(), headerLen);
    const JSONObject head = JSONObject::parse(header);
    if (!head.isObject()) {
        return fail(err, what, "Invalid pnvoice file(header). " + systemError());
    }
    const std::string uid = head.get("uid").asString();
    if (!isSafeVoiceUid(uid)) {
        return fail(err, what, "Invalid voice uid. " + systemError());
    }
    const int spk = head.get("spk").asInt();

    const fs::path root(voicesRoot());
    const fs::path voiceDir = root / uid;
    // When the uid folder already exists the archive is not read; only the descriptor for spk is
    // written.
    if (!tsfsys::exists(voiceDir, ec)) {
        // Archive bytes after the header, the denominator for progress: a 10,000,000-byte file
        // with a 528-byte header gives 9,999,468.
        const int64_t total = static_cast<int64_t>(fileSize) - headerLen - 4;
        // Extracting into ".tmp" and renaming afterwards means the uid folder appears only once
        // the archive has been fully read.
        const fs::path extractDir = root / ".tmp";
        if (!tsfsys::exists(extractDir, ec)) {
            tsfsys::createDirectories(extractDir, ec);
        }
        // Returns -1 once cancelled, 0 at the end, or else the bytes read; a last short read still
        // returns its partial count, because gcount is non-zero even though the read failed.
        auto reader = [&](char* buffer, int capacity) -> int {
            if (cancelled) {
                return -1;
            }
            if (!in.read(buffer, capacity) && in.gcount() == 0) {
                return 0;
            }
            return static_cast<int>(in.gcount());
        };
        // Percent is the current entry's archive offset over total: offset 4,999,734 of 9,999,468
        // gives 50.
        auto onEntry = [&](const std::string&, int64_t position, int64_t size) {
            if (progress) {
                progress(size > 0 ? static_cast<int>(position * 100 / size) : 0, "Extracting...");
            }
            return !cancelled;
        };
        bool success = false;
        const std::string extracted =
            ziphelper::unzip(reader, total, extractDir.string(), success, &err, onEntry);
        if (!success) {
            return false;
        }
        // The extracted folder is named after the archive's top folder, which need not match the
        // uid; the rename gives it the uid's name.
        tsfsys::rename(extracted, voiceDir, ec);
        if (ec) {
            std::error_code ignored;
            tsfsys::removeAll(extracted, ignored);
            return fail(err, what, "serverInstallVoice rename extracted failed. " + ec.message());
        }
    }
    if (cancelled) {
        return false;
    }
    // The descriptor is the raw header text exactly as read from the package.
    return saveSpkConf(descriptorPath(voiceDir, spk), header, err);
}

// An existing descriptor is kept untouched and counts as success. A new one is written to path +
// ".tmp" and renamed into place, so path never holds a half-written file; on failure the temporary
// file is removed.
bool saveSpkConf(const std::string& path, const std::string& text, std::string& err) {
    std::error_code ec;
    if (tsfsys::exists(path, ec)) {
        return true;
    }
    const fs::path parent = fs::path(path).parent_path();
    if (!tsfsys::exists(parent, ec)) {
        tsfsys::createDirectories(parent, ec);
    }
    const std::string tmp = path + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Buffered text reaches the disk at close: a full disk may only show there.
    errno = 0;
    out.close();
    if (out.fail()) {
        const std::string why = errno != 0 ? systemError() : std::string("write error");
        tsfsys::remove(tmp, ec);
        return fail(err, "writing " + path, "Write config file failed. " + why);
    }
    tsfsys::rename(tmp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        tsfsys::remove(tmp, ec);
        return fail(err, "writing " + path, "Rename config file failed. " + why);
    }
    return true;
}
