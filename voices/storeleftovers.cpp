/*
 * Deletes stale entries left by interrupted installations, using removeStaleEntries passes over
 * the store's ".tmp" folder, the store root and each voice's "speakers" folder. Each pass has its
 * own name filter and age limit. In ".tmp", entries that cannot be resumed go after 10 minutes,
 * while names ending in ".download", ".downloading" or ".pnvoice" go after 24 hours. Descriptor
 * ".tmp" files go after 10 minutes, and the counts from all passes are summed and logged.
 */
#include "voices/storeleftovers.h"

#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/staleentries.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kAbandoned = 10min;
constexpr std::chrono::seconds kResumable = 24h;

bool isResumable(const std::string& name) {
    return hasSuffix(name, ".download") || hasSuffix(name, ".downloading") || hasSuffix(name, ".pnvoice");
}

} // namespace

int removeVoiceStoreLeftovers() {
    const fs::path root = fs::u8path(voicesRoot());
    int removed = removeStaleEntries(
        root / ".tmp", [](const std::string& n) { return !isResumable(n); }, kAbandoned);
    removed += removeStaleEntries(root / ".tmp", isResumable, kResumable);
    removed += removeStaleEntries(root, isResumable, kResumable);
    std::error_code ec;
    // A store root that cannot be listed sets ec and skips the loop; the first iteration error
    // also ends it.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // ".tmp" holds staging rather than voices, so it is left out; an entry whose type cannot
        // be read is skipped.
        if (it->is_directory(typeError) && it->path().filename() != ".tmp") {
            removed += removeStaleEntries(
                it->path() / "speakers", [](const std::string& n) { return hasSuffix(n, ".tmp"); },
                kAbandoned);
        }
    }
    if (removed > 0) {
        qCInfo(lcVoices) << "removed" << removed << "leftovers of interrupted installations";
    }
    return removed;
}
