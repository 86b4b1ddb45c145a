/*
 * Removes the entries of one folder that a name test picks and in which nothing changed for a
 * given age, judging a folder by the newest write time anywhere below it.
 */
#include "common/staleentries.h"

#include "common/tsfsys.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

// The latest change of the entry or of anything below it (links not followed).
fs::file_time_type lastChange(const fs::path& entry) {
    std::error_code ec;
    fs::file_time_type latest = fs::last_write_time(entry, ec);
    if (ec) {
        latest = fs::file_time_type::min();
    }
    // symlink_status keeps a link to a folder from being walked; the link's own time stands.
    if (!fs::is_directory(fs::symlink_status(entry, ec))) {
        return latest;
    }
    for (fs::recursive_directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code timeError;
        // A link below counts with the time found so far, and a time that cannot be read is
        // skipped.
        const fs::file_time_type t = it->is_symlink(timeError) ? latest : it->last_write_time(timeError);
        if (!timeError && t > latest) {
            latest = t;
        }
    }
    return latest;
}

} // namespace

bool hasSuffix(const std::string& name, const std::string& suffix) {
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

int removeStaleEntries(const fs::path& dir, const std::function<bool(const std::string&)>& isLeftover,
                       std::chrono::seconds age) {
    // Names are gathered first so that removing entries does not disturb the listing.
    std::vector<fs::path> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (isLeftover(it->path().filename().u8string())) {
            candidates.push_back(it->path());
        }
    }
    // With an age of 3600 seconds, an entry changed within the last hour is kept.
    const fs::file_time_type cutoff = fs::file_time_type::clock::now() - age;
    int removed = 0;
    for (const fs::path& entry : candidates) {
        if (lastChange(entry) > cutoff) {
            continue;
        }
        std::error_code removeError;
        if (tsfsys::removeAll(entry, removeError) > 0 && !removeError) {
            ++removed;
        }
    }
    return removed;
}
