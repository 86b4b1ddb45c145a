#include "models/projectfolders.h"

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "common/tsfsys.h"
#include "project/pathutil.h"
#include "project/ttsproject.h"
#include "voices/localvoices.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// File systems allow 255 bytes per name; this leaves room for the "(n)" of a taken name.
const size_t kMaxFolderNameBytes = 200;
// validPath() and the creation race only against other programs; this bounds a file system that keeps
// answering "exists" without letting a folder be made.
const int kMaxClaimAttempts = 1000;

} // namespace

std::string projectFolderName(const QString& name) {
    std::string folder = pathutil::encodeFileNameWin(q2str(name));
    if (folder.size() > kMaxFolderNameBytes) {
        size_t cut = kMaxFolderNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(folder[cut]) & 0xc0) == 0x80) {
            --cut; // never split a UTF-8 character
        }
        folder.resize(cut);
    }
    return folder;
}

namespace {

const char kStagingFolder[] = ".importing";

bool processIsGone(const std::string& name) {
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (name.empty() || *end != '\0' || pid <= 0) {
        return true; // not ours to keep
    }
    if (pid == static_cast<long>(::getpid())) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Makes the first free variant of the folder. Making it (rather than only testing for it) claims the
// name, so two creations at the same moment never share a folder.
fs::path claimFolder(const std::string& folderName, std::string& error) {
    const fs::path root = projectsDir();
    for (int attempt = 0; attempt < kMaxClaimAttempts; ++attempt) {
        const fs::path candidate = validPath(root / folderName);
        std::error_code ec;
        if (tsfsys::createDirectories(candidate, ec)) {
            return candidate;
        }
        if (ec) {
            error = ec.message() + " (" + candidate.string() + ")";
            return fs::path();
        }
    }
    error = "No free folder name (" + (root / folderName).string() + ")";
    return fs::path();
}

} // namespace

ProjectVoice projectVoiceFrom(const LocalVoice& voice) {
    ProjectVoice v;
    v.uid = voice.uid;
    v.spk = voice.spk;
    v.name = voice.name;
    v.lang = voice.lang;
    v.eng = voice.eng;
    v.native = voice.native;
    v.quality = voice.quality;
    v.sex = voice.sex;
    return v;
}

QString createProjectInner(const QString& name, const QVariant& voice, float srate, QString& error) {
    if (name.trimmed().isEmpty()) {
        error = QCoreApplication::translate("HomeModel", "IDS_EMPTY_PROJECT_NAME");
        return QString();
    }
    const LocalVoice local = voice.value<LocalVoice>();
    if (local.uid.empty()) {
        error = QCoreApplication::translate("HomeModel", "IDS_EMPTY_DEFAULT_VOCIE");
        return QString();
    }
    std::string failure;
    const fs::path folder = claimFolder(projectFolderName(name), failure);
    if (folder.empty()) {
        error = str2q(failure);
        return QString();
    }
    {
        TTSProject project;
        if (project.create(folder, q2str(name), projectVoiceFrom(local), srate)) {
            return str2q(folder.string());
        }
        failure = project.lastError();
    } // the database is closed before its folder goes
    std::string ignored;
    removeProjectFolder(folder.string(), ignored);
    error = str2q(failure);
    return QString();
}

fs::path importStagingDir() {
    return fs::path(projectsDir()) / kStagingFolder / std::to_string(static_cast<long>(::getpid()));
}

fs::path publishProjectFolder(const fs::path& staging, const QString& name, std::string& error) {
    const fs::path root = projectsDir();
    const std::string folderName = projectFolderName(name);
    for (int attempt = 0; attempt < kMaxClaimAttempts; ++attempt) {
        const fs::path candidate = validPath(root / folderName);
        std::error_code ec;
        // rename() never replaces a folder that has something in it: a name taken meanwhile fails
        // here and the next free one is tried.
        tsfsys::rename(staging, candidate, ec);
        if (!ec) {
            return candidate;
        }
        if (ec != std::errc::directory_not_empty && ec != std::errc::file_exists) {
            error = ec.message() + " (" + candidate.string() + ")";
            return fs::path();
        }
    }
    error = "No free folder name (" + (root / folderName).string() + ")";
    return fs::path();
}

void removeImportLeftovers() {
    const fs::path staging = fs::path(projectsDir()) / kStagingFolder;
    std::vector<fs::path> gone;
    {
        std::lock_guard<std::mutex> lock(tsfsys::mu);
        std::error_code ec;
        for (fs::directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
            if (processIsGone(it->path().filename().string())) {
                gone.push_back(it->path());
            }
        }
    }
    for (const fs::path& folder : gone) {
        std::string ignored;
        removeProjectFolder(folder.string(), ignored);
    }
}

bool removeProjectFolder(const std::string& path, std::string& error) {
    std::error_code ec;
    // remove_all() works on the link itself and never descends through links inside the folder.
    tsfsys::removeAll(path, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}
