/*
 * Unpacks a voice archive from a caller-supplied byte reader, using libarchive. ArchiveRead's
 * callbacks pull blocks from the Reader through a shared ExtractContext, whose refused flag
 * separates a cancel from a damaged archive. Each entry name is cleaned, kept inside target, and
 * limited to the top folder of the first kept entry. Regular files are written chunk by chunk,
 * with onEntry called after each chunk. Any failure or cancel goes through abandon, which deletes
 * that top folder.
 */
#include "voices/ziphelper.h"

#include "common/logging.h"
#include "common/tsfsys.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <vector>

namespace fs = std::filesystem;

namespace ziphelper {

namespace {

// 256 KiB, used both for blocks handed to libarchive and for chunks of entry data.
constexpr int kBufferSize = 262144;

// Passed to libarchive as client data; read hands out pointers into buffer, so the context must
// outlive the archive handle.
struct ExtractContext {
    const Reader* reader = nullptr;
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    bool refused = false; // the reader asked to stop
};

// Lets the unique_ptr release the archive with archive_read_free on every return path.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Drops one leading "./" and removes every banned character: "./voice/a?b.onnx" becomes
// "voice/ab.onnx".
std::string cleanEntryName(const char* raw) {
    static const std::regex leadingDot("^\\./");
    std::string name = std::regex_replace(std::string(raw ? raw : ""), leadingDot, "");
    static const std::string banned = "\\:*?\"<>|\n\r\t";
    name.erase(
        std::remove_if(name.begin(), name.end(), [](char c) { return banned.find(c) != std::string::npos; }),
        name.end());
    return name;
}

// An entry must stay below the extraction folder: no absolute name and no ".." component.
bool staysInside(const std::string& name) {
    const fs::path p(name);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) {
        return false;
    }
    for (const fs::path& part : p) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::string archiveError(archive* ar) {
    const char* why = archive_error_string(ar);
    return std::string("read archive error. ") + (why ? why : "damaged archive");
}

// Callers reset errno to 0 before a close, so a failure that sets no errno reads "write error".
std::string systemError() {
    return errno != 0 ? std::strerror(errno) : std::string("write error");
}

void setError(std::string* error, const std::string& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

// libarchive client callbacks over the caller's reader.
struct ArchiveRead {
    static int open(archive*, void*) { return ARCHIVE_OK; }
    // Each call refills the same buffer; a -1 from the reader sets refused, so unzip reports the
    // stop as a cancel and not as a damaged archive.
    static la_ssize_t read(archive*, void* clientData, const void** block) {
        auto* ctx = static_cast<ExtractContext*>(clientData);
        *block = ctx->buffer.data();
        const int n = (*ctx->reader)(ctx->buffer.data(), kBufferSize);
        if (n < 0) {
            ctx->refused = true;
            return -1;
        }
        return n;
    }
    static int close(archive*, void*) { return ARCHIVE_OK; }
};

std::string unzip(const Reader& reader, int64_t total, const std::string& target, bool& success,
                  std::string* error, const EntryCallback& onEntry) {
    ExtractContext ctx;
    ctx.reader = &reader;
    std::unique_ptr<archive, ArchiveDeleter> ar(archive_read_new());
    archive_read_support_filter_all(ar.get());
    archive_read_support_format_all(ar.get());
    if (archive_read_open(ar.get(), &ctx, &ArchiveRead::open, &ArchiveRead::read, &ArchiveRead::close) !=
        ARCHIVE_OK) {
        success = false;
        setError(error, "archive_read_open failed.");
        qCWarning(lcVoices) << "unpacking failed: archive_read_open failed.";
        return std::string();
    }

    // The voice's folder: the first path component of the first entry. Nothing half-extracted
    // survives a failure or a cancel, so a later attempt never builds on a cut-off file.
    fs::path top;
    // An empty reason means a cancel: success keeps the caller's false and no error text is set.
    // In every case the top folder, once chosen, is removed.
    auto abandon = [&](const std::string& why) {
        if (!why.empty()) {
            success = false;
            setError(error, why);
            qCWarning(lcVoices) << "unpacking failed:" << why.c_str();
        }
        if (!top.empty()) {
            std::error_code ignored;
            tsfsys::removeAll(top, ignored);
        }
        return std::string();
    };
    std::vector<char> chunk(kBufferSize);
    archive_entry* entry = nullptr;
    int r = ARCHIVE_OK;
    while ((r = archive_read_next_header(ar.get(), &entry)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        const std::string name = cleanEntryName(archive_entry_pathname(entry));
        // A name that cleaning empties, such as "./", is passed over.
        if (name.empty()) {
            continue;
        }
        const fs::path path = fs::path(target) / name;
        if (!staysInside(name)) {
            return abandon("create " + path.string() +
                           " error. The entry would leave the extraction folder.");
        }
        // Normalising turns "voice/./a" into "voice/a" before the top folder is compared.
        const fs::path relative = fs::path(name).lexically_normal();
        // "." names the extraction folder itself, which must never become the voice folder.
        if (relative == ".") {
            continue;
        }
        const auto type = archive_entry_filetype(entry);
        const fs::path head = *relative.begin();
        if (top.empty()) {
            // The first kept entry must be a directory or sit below a folder: "voice/model.onnx"
            // sets top to target/voice, and a bare "model.onnx" is refused.
            if (type != AE_IFDIR && relative == head) {
                return abandon("Invalid pnvoice file(archive). The archive has no top folder: " + name);
            }
            top = fs::path(target) / head;
            // Left by an attempt that did not finish: start from nothing.
            std::error_code ignored;
            tsfsys::removeAll(top, ignored);
        } else if (fs::path(target) / head != top) {
            qCDebug(lcVoices) << "skipping archive entry outside the voice folder:" << name.c_str();
            continue;
        }
        std::error_code ec;
        // Entries that are neither directories nor regular files are passed over without error.
        if (type == AE_IFDIR) {
            if (!tsfsys::exists(path, ec)) {
                tsfsys::createDirectories(path, ec);
            }
        } else if (type == AE_IFREG) {
            if (!tsfsys::exists(path.parent_path(), ec)) {
                tsfsys::createDirectories(path.parent_path(), ec);
            }
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            if (!file) {
                return abandon("create " + path.string() + " error. " + systemError());
            }
            for (;;) {
                // Reads the entry until archive_read_data returns 0.
                const la_ssize_t n = archive_read_data(ar.get(), chunk.data(), chunk.size());
                if (n < 0) {
                    // A damaged archive or a refused read: never count a cut-off file as extracted.
                    return abandon(ctx.refused ? std::string() : archiveError(ar.get()));
                }
                if (n == 0) {
                    break;
                }
                file.write(chunk.data(), n);
                if (!file) {
                    return abandon("write " + path.string() + " error. " + systemError());
                }
                // Called after every chunk written; a false return cancels and removes what was
                // extracted.
                if (onEntry && !onEntry(path.string(), archive_read_header_position(ar.get()), total)) {
                    return abandon(std::string());
                }
            }
            // Buffered data reaches the disk here: a full disk may only show now.
            errno = 0;
            file.close();
            if (file.fail()) {
                return abandon("write " + path.string() + " error. " + systemError());
            }
        }
    }
    // A loop ending on anything but ARCHIVE_EOF means the archive was not read to its end.
    if (r != ARCHIVE_EOF) {
        // The walk ended on a read error, not at the archive's end: fail like a cancellation.
        return abandon(ctx.refused ? std::string() : archiveError(ar.get()));
    }
    // The archive is closed before success is reported and the top folder returned.
    ar.reset();
    success = true;
    return top.string();
}

} // namespace ziphelper
