#include "models/projectfolders.h"

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "common/tsfsys.h"
#include "project/pathutil.h"
#include "project/projectbuild.h"
#include "project/ttsproject.h"
#include "voices/localvoices.h"

#include <QCoreApplication>

namespace fs = std::filesystem;

namespace {

// validPath() and the creation race only against other programs; this bounds a file system that keeps
// answering "exists" without letting a folder be made.
const int kMaxClaimAttempts = 1000;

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
