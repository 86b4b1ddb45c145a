/*
 * Manages a project folder. create and open set the folder and open its database; create also
 * writes a new manifest with the name and creation time and stores the default voice. The path
 * helpers build audio file names under the folder's audio directory and create directories on
 * demand. ttsprojects scans the projects directory and lists, newest first, each folder whose
 * manifest loads. Every path is built from path_, so create, open or load must run before the
 * helpers.
 */
#include "project/ttsproject.h"

#include "common/logging.h"
#include "common/qt_osdirs.h"
#include "common/savefile.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "project/spkcolor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace fs = std::filesystem;

namespace {

const char kManifest[] = "manifest";
const char kDatabase[] = "ttsdata";

// Failures are only logged and the path is returned either way, so callers learn of a problem only
// when they later fail to use the path.
fs::path ensureDir(const fs::path& dir) {
    std::error_code ec;
    if (!tsfsys::exists(dir, ec)) {
        tsfsys::createDirectories(dir, ec);
        if (ec) {
            qCWarning(lcProject) << "cannot create" << dir.c_str() << ":" << ec.message().c_str();
        }
    }
    return dir;
}

} // namespace

bool TTSProject::create(const fs::path& folder, const std::string& name, const ProjectVoice& voice,
                        float speed) {
    path_ = folder;
    ensureDir(path_);
    // The database is opened before the manifest is written, so if it fails no manifest exists and
    // ttsprojects will not list the folder.
    if (!db.open((path_ / kDatabase).string())) {
        lastError_ = db.lastError();
        return false;
    }
    manifest_ = JSONObject::newObject();
    manifest_.set("project_name", name);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The value is seconds since the epoch; ttsprojects sorts on it to put newer projects first.
    manifest_.set("created", static_cast<int64_t>(now));
    if (!saveManifest()) {
        lastError_ = "Save manifest failed. " + lastError_;
        return false;
    }
    // This step comes last, after the manifest exists, so a failure here leaves a listed project
    // that has no default voice row.
    if (!db.setDefaultVoice(voice, speed, spkcolor(0))) {
        lastError_ = "set_default_voice failed. " + db.lastError();
        return false;
    }
    return true;
}

bool TTSProject::open(const fs::path& folder) {
    path_ = folder;
    const fs::path database = path_ / kDatabase;
    std::error_code ec;
    if (!tsfsys::exists(database, ec)) {
        lastError_ = "Invalid database.";
        qCWarning(lcProject) << "no project database in" << folder.c_str();
        return false;
    }
    if (!db.open(database.string())) {
        lastError_ = db.lastError();
        return false;
    }
    // Unlike create, open never writes the manifest; the name and creation time are whatever load
    // read.
    load(path_);
    return true;
}

bool TTSProject::load(const fs::path& folder) {
    path_ = folder;
    manifest_ = JSONObject::parseFile((path_ / kManifest).string());
    return manifest_.isObject();
}

bool TTSProject::saveManifest() {
    if (path_.empty()) {
        lastError_ = std::strerror(ENOENT); // no folder yet: never write into the working directory
        return false;
    }
    // Written beside and renamed into place, so a crash or a full disk never leaves a half manifest.
    return saveFile((path_ / kManifest).string(), manifest_.toString(), lastError_);
}

void TTSProject::setProjectName(const std::string& name) {
    // A manifest that did not load as an object is left alone, so renaming never turns it into
    // one.
    if (manifest_.isObject()) {
        manifest_.set("project_name", name);
    }
}

std::string TTSProject::projectName() const {
    return manifest_.get("project_name").asString();
}

int64_t TTSProject::created() const {
    return manifest_.get("created").asInt64();
}

fs::path TTSProject::audioDir() const {
    // Every call creates the folder if it is missing, so each path helper below does so too.
    return ensureDir(path_ / "audio");
}

fs::path TTSProject::wavPath() const {
    return audioDir() / "audio.wav";
}

fs::path TTSProject::segWav(int segId) const {
    return audioDir() / string_format("seg%d.wav", segId);
}

fs::path TTSProject::segSentenceLengths(int segId) const {
    return audioDir() / string_format("seg%d.sentences", segId);
}

fs::path TTSProject::segSentencesDir(int segId) const {
    return ensureDir(audioDir() / string_format("seg%d-sentences", segId));
}

fs::path TTSProject::segSentencesWav(int segId, int sentence) const {
    return segSentencesDir(segId) / string_format("%d.wav", sentence);
}

void TTSProject::removeSegWav(int segId) const {
    // The path is built directly instead of through audioDir(), which would create the folder only
    // to delete from it.
    const fs::path dir = path_ / "audio";
    std::error_code ec;
    // A linked audio folder leads out of the project: nothing is deleted through it. (The files and
    // folders below are removed as links when they are links, never followed.)
    fs::file_type type = fs::file_type::none;
    {
        std::lock_guard<std::mutex> lock(tsfsys::mu);
        // symlink_status does not follow links, so a linked audio folder reports as a symlink and
        // is skipped.
        type = fs::symlink_status(dir, ec).type();
    }
    if (type != fs::file_type::directory) {
        return;
    }
    // The joined audio.wav goes too, because it contains this segment's audio and is stale once
    // the segment changes.
    tsfsys::remove(dir / "audio.wav", ec);
    tsfsys::remove(dir / string_format("seg%d.wav", segId), ec);
    tsfsys::remove(dir / string_format("seg%d.sentences", segId), ec);
    tsfsys::removeAll(dir / string_format("seg%d-sentences", segId), ec);
}

void ttsprojects(std::vector<TTSProjectInfo>& list) {
    list.clear();
    std::vector<fs::path> folders;
    {
        std::lock_guard<std::mutex> lock(tsfsys::mu);
        std::error_code ec;
        // An error while iterating ends the scan silently, and the folders collected so far are
        // still listed.
        for (fs::directory_iterator it(projectsDir(), ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_directory(typeError)) {
                folders.push_back(it->path());
            }
        }
    }
    for (const auto& folder : folders) {
        TTSProject project;
        if (!project.load(folder)) {
            continue;
        }
        list.push_back({project.projectName(), folder.string(), project.created()});
    }
    // stable_sort keeps directory order among projects created in the same second.
    std::stable_sort(list.begin(), list.end(),
                     [](const TTSProjectInfo& a, const TTSProjectInfo& b) { return a.created > b.created; });
}
