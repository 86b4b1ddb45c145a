/*
 * Keeps the public collection's index both in memory and as "voices-index.json" in the user's
 * cache. loadIndex runs under fetchMutex. It reuses the copy in memory when that copy was fetched
 * during this start, or when a failed fetch was less than a minute ago. Otherwise it downloads to
 * a ".new" sibling, parses it and renames it over the saved file. When the fetch fails, it falls
 * back first to the index in memory and then to the saved file, and records fromCache and the
 * error in state. stateMutex is held only for short reads and writes of state, so voiceIndexStatus
 * never waits on a download.
 */
#include "voices/pipercatalog.h"

#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/tsfsys.h"
#include "voices/cancelhook.h"
#include "voices/downloadutil.h"
#include "voices/failure.h"
#include "voices/serverurls.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

namespace {

constexpr auto kRetryAfterFailure = std::chrono::seconds(60);
// With a saved copy to fall back on, a slow or silent network is given up on quickly.
constexpr long kQuickSeconds = 5;
// A real index is about 200 kB; anything far larger is not one.
constexpr uintmax_t kMaxIndexBytes = 64u << 20;

// The shared record of which index is in use and how it was obtained; remember replaces every
// field at once.
struct IndexState {
    std::string url; // the index address the copy in memory was asked for
    std::shared_ptr<const PiperIndex> index;
    VoiceIndexStatus status;
    // Once true, loadIndex stops fetching for the rest of the process unless a refresh is asked
    // for.
    bool fetched = false; // fetched from the network during this start
    std::chrono::steady_clock::time_point lastFailure;
};

std::mutex stateMutex; // guards state; held only briefly
// Held for the whole of loadIndex, so two callers never download at once; the second caller then
// finds the first one's result in state. It is always taken before stateMutex, never inside it.
std::mutex fetchMutex; // one fetch at a time
IndexState state;

int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Converts the file clock to Unix seconds by shifting across clocks: a file written 3600 s before
// the file clock's now gives the system clock's now minus 3600. It returns 0 when the time cannot
// be read, which the status treats as "never fetched".
int64_t modifiedAt(const fs::path& file) {
    std::error_code ec;
    const auto written = fs::last_write_time(file, ec);
    if (ec) {
        return 0;
    }
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

bool readIndexFile(const fs::path& file, PiperIndex& index, std::string& err) {
    std::error_code ec;
    // The size is checked before anything is read, so an oversized file is never loaded; a missing
    // file also ends here, with the error's message.
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxIndexBytes) {
        err = ec ? "The voice index cannot be read. " + ec.message()
                 : std::string("The voice index is too large.");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eof, which is accepted; a read error leaves the stream failed
    // without eof.
    if (!in.good() && !in.eof()) {
        err = "The voice index cannot be read.";
        return false;
    }
    return parsePiperIndex(text, index, err);
}

// Downloads the index beside the cached copy, and replaces that copy only once it has parsed.
bool fetchIndex(const std::string& url, const fs::path& cached, bool quick, PiperIndex& index,
                std::string& err, ServerCanceler* canceler) {
    const std::string fresh = cached.string() + ".new";
    std::error_code ec;
    // Any earlier ".new" file is removed, so the file parsed below holds only this download.
    tsfsys::remove(fresh, ec);
    DownloadContext ctx;
    CancelHook hook(canceler, [&ctx] { ctx.curl.cancelled = true; });
    // Quick limits are used only when the caller has a copy to fall back on: 5 seconds to connect
    // and 5 seconds of stall.
    if (quick) {
        ctx.curl.connectSeconds = kQuickSeconds;
        ctx.curl.stallSeconds = kQuickSeconds;
    }
    if (!downloadFile(ctx, url, fresh, std::string(), err)) {
        return false;
    }
    // The download is parsed before the rename, so a broken answer never replaces a good saved
    // copy.
    if (!readIndexFile(fresh, index, err)) {
        tsfsys::remove(fresh, ec);
        return false;
    }
    // A failed rename still returns true: the parsed index is used, and only the saved file stays
    // old.
    tsfsys::rename(fresh, cached, ec);
    if (ec) {
        // The lists are fine for this start; only the offline copy is not updated.
        qCWarning(lcVoices) << "saving the voice index failed:" << ec.message().c_str();
        tsfsys::remove(fresh, ec);
    }
    return true;
}

// lastFailure moves only for a state that was not fetched, so each failure restarts the 60-second
// wait. A null index is stored too, so the status can report the error; the next call then finds
// no index and tries again at once.
void remember(const std::string& url, std::shared_ptr<const PiperIndex> index, const VoiceIndexStatus& status,
              bool fetched) {
    std::lock_guard<std::mutex> lock(stateMutex);
    state.url = url;
    state.index = std::move(index);
    state.status = status;
    state.fetched = fetched;
    if (!fetched) {
        state.lastFailure = std::chrono::steady_clock::now();
    }
}

// The index in use. refresh forces a fetch; fetchErr says why a fetch failed, err why there is none.
std::shared_ptr<const PiperIndex> loadIndex(bool refresh, std::string& err, std::string& fetchErr,
                                            ServerCanceler* canceler) {
    std::lock_guard<std::mutex> fetching(fetchMutex);
    const std::string url = voicesIndexUrl();
    std::shared_ptr<const PiperIndex> held;
    VoiceIndexStatus heldStatus;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // A copy is reused only for the same address, so changing PARLONA_VOICES_INDEX_URL leaves
        // held empty and forces a load.
        if (state.url == url && state.index) {
            held = state.index;
            heldStatus = state.status;
            const bool retryDue = std::chrono::steady_clock::now() - state.lastFailure >= kRetryAfterFailure;
            // Example: a copy read from the saved file 30 s after a failure has fetched false and
            // retryDue false, so it is returned without any network traffic; from 60 s on, a fetch
            // is tried again.
            if (!refresh && (state.fetched || !retryDue)) {
                return held;
            }
        }
    }
    const std::string cache = cacheDir();
    // Without a cache folder nothing can be fetched or saved; the held copy is served, and err is
    // set only when there is none.
    if (cache.empty()) {
        fetchErr = "The cache folder cannot be made.";
        qCWarning(lcVoices) << "voice index not loaded:" << fetchErr.c_str();
        if (!held) {
            err = fetchErr;
        }
        return held;
    }
    const fs::path cached = fs::path(cache) / "voices-index.json";
    std::error_code ec;
    const bool haveCopy = held || fs::exists(cached, ec);

    auto fetched = std::make_shared<PiperIndex>();
    if (!canceled(canceler) && fetchIndex(url, cached, haveCopy, *fetched, fetchErr, canceler)) {
        VoiceIndexStatus status;
        status.fetchedAt = unixNow();
        remember(url, fetched, status, true);
        return fetched;
    }
    // A cancel returns nullptr even when an index is held, and it leaves state untouched.
    if (canceled(canceler)) {
        // Says nothing about the network: the state and the retry time stay as they were.
        fetchErr = curlAbortedError();
        err = fetchErr;
        return nullptr;
    }
    qCWarning(lcVoices) << "voice index refresh from" << url.c_str() << "failed:" << fetchErr.c_str();
    // Falling back to the copy in memory keeps its fetchedAt and marks it fromCache.
    if (held) {
        heldStatus.fromCache = true;
        heldStatus.refreshError = fetchErr;
        remember(url, held, heldStatus, false);
        return held;
    }
    auto saved = std::make_shared<PiperIndex>();
    std::string readErr;
    // With no copy in memory, the saved file is read; its modification time stands in for when it
    // was fetched.
    if (fs::exists(cached, ec) && readIndexFile(cached, *saved, readErr)) {
        VoiceIndexStatus status;
        status.fromCache = true;
        status.fetchedAt = modifiedAt(cached);
        status.refreshError = fetchErr;
        remember(url, saved, status, false);
        return saved;
    }
    if (!readErr.empty()) {
        qCWarning(lcVoices) << "saved voice index unusable:" << readErr.c_str();
    }
    // Nothing is usable at all; state still records the error for voiceIndexStatus.
    VoiceIndexStatus status;
    status.refreshError = fetchErr;
    remember(url, nullptr, status, false);
    err = fetchErr;
    return nullptr;
}

} // namespace

// Any fetch failure is dropped here; err is set only when no index can be served.
std::shared_ptr<const PiperIndex> currentPiperIndex(std::string& err, ServerCanceler* canceler) {
    std::string fetchErr;
    return loadIndex(false, err, fetchErr, canceler);
}

VoiceIndexStatus voiceIndexStatus() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return state.status;
}

// Success depends on fetchErr alone: a failed refresh returns false even when an older index is
// still served, and so do a cancel and a missing cache folder.
bool refreshVoiceIndex(std::string& err, ServerCanceler* canceler) {
    std::string noIndex;
    std::string fetchErr;
    loadIndex(true, noIndex, fetchErr, canceler);
    if (!fetchErr.empty()) {
        err = fetchErr;
        return false;
    }
    return true;
}
