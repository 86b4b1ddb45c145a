/*
 * Cleans partial audio out of every project folder under projectsDir(). Each project's "audio"
 * folder, and each real folder directly inside it, is handed to removeStaleEntries with the ".tmp"
 * name test and the kAbandoned age, and the counts are summed. Linked folders are skipped, and
 * deeper levels are never visited. A listing error ends that one listing quietly. The total is
 * logged only when something was removed.
 */
#include "project/projectleftovers.h"

#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/staleentries.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kAbandoned = 10min;

bool isPartial(const std::string& name) {
    return hasSuffix(name, ".tmp");
}

// Real folders only: a link may lead out of the projects.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow a link, so a linked folder reports as a symlink and is
    // skipped; a path that cannot be read reports as not found and is skipped too.
    return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

} // namespace

int removeProjectLeftovers() {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator project(fs::u8path(projectsDir()), ec), end; !ec && project != end;
         project.increment(ec)) {
        const fs::path audio = project->path() / "audio";
        if (!isFolder(audio)) {
            continue;
        }
        removed += removeStaleEntries(audio, isPartial, kAbandoned);
        std::error_code listError;
        // A listError of its own, so an unreadable audio folder ends only that listing and the
        // walk goes on to the next project.
        for (fs::directory_iterator it(audio, listError), last; !listError && it != last;
             it.increment(listError)) {
            if (isFolder(it->path())) {
                removed += removeStaleEntries(it->path(), isPartial, kAbandoned);
            }
        }
    }
    if (removed > 0) {
        qCInfo(lcProject) << "removed" << removed << "partial audio files of interrupted conversions";
    }
    return removed;
}
