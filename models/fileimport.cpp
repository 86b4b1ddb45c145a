/*
 * Turns local files into new projects. Each file is read and decoded by readImportFile, a project
 * named after the file is created, and the decoded text goes to the project database as its
 * segments. The interface path (importFiles, importFile) returns translated messages and removes a
 * project whose text could not be stored. The headless path (importTextBook) creates the project
 * in a given folder and returns English text. Both share storeText, which reopens the project by
 * its folder path.
 */
#include "models/fileimport.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "models/projectfolders.h"
#include "models/textimport.h"
#include "project/ttsproject.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

namespace {

QString sizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, bytes >= 1024 * 1024 ? 1 : 0,
                                       QLocale::DataSizeTraditionalFormat);
}

// Maps each read error to its translated message with the file name. For TooLarge, `detail`
// carries the file's byte count as text, and kMaxImportBytes is shown as the limit.
QString readFailure(const QString& name, const TextImportResult& read) {
    switch (read.error) {
    case TextImportError::None:
        break;
    case TextImportError::NotLocal:
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_NOT_LOCAL").arg(name);
    case TextImportError::NotRegular:
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_NOT_FILE").arg(name);
    case TextImportError::Unreadable:
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_UNREADABLE").arg(name, read.detail);
    case TextImportError::TooLarge:
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_TOO_LARGE")
            .arg(name, sizeText(read.detail.toLongLong()),
                 QLocale().formattedDataSize(kMaxImportBytes, 0, QLocale::DataSizeTraditionalFormat));
    case TextImportError::NotText:
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_NOT_TEXT").arg(name);
    }
    return QString();
}

// Stores the text as the new project's segments; the engine's error text on failure.
bool storeText(const QString& path, const QString& text, std::string& error) {
    TTSProject project;
    // The caller has already created the project; it is opened again here by folder to write the
    // text.
    if (!project.open(q2str(path))) {
        error = project.lastError();
        return false;
    }
    std::vector<ProjectSeg> segs;
    // A default ProjectSeg is passed with the whole text; the segments returned in segs are not
    // used further here.
    if (!project.db.updateAndSplitSeg(ProjectSeg(), q2str(text), segs)) {
        error = project.db.lastError();
        return false;
    }
    return true;
}

// Imports one file; the message for the user on failure.
QString importFile(const QUrl& url, const QVariant& voice, float srate, QString& path) {
    const QString localPath = url.isLocalFile() ? url.toLocalFile() : QString();
    // The name as the file system spells it: "50%.txt", never the address form "50%25.txt".
    const QString name = QFileInfo(localPath).fileName();
    // An empty name covers both a non-local URL, whose local path is empty, and a local path with
    // no file part.
    if (name.isEmpty()) {
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_NOT_LOCAL").arg(url.toDisplayString());
    }
    const TextImportResult read = readImportFile(localPath);
    if (read.error != TextImportError::None) {
        return readFailure(name, read);
    }
    QString error;
    path = createProjectInner(name, voice, srate, error);
    if (path.isEmpty()) {
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_CREATE_FAILED").arg(name, error);
    }
    std::string failure;
    // The project folder exists by now, so a failed store removes it and clears path, leaving no
    // half-filled project. A failure of that removal is not reported.
    if (!storeText(path, read.text, failure)) {
        std::string ignored;
        removeProjectFolder(q2str(path), ignored);
        path.clear();
        return QCoreApplication::translate("HomeModel", "IDS_IMPORT_STORE_FAILED").arg(name, str2q(failure));
    }
    qCDebug(lcModels) << "imported" << localPath << "as" << read.codec << "into" << path;
    return QString();
}

// The reason in English, for a command's standard error where no translation is installed.
std::string readFailureText(const TextImportResult& read) {
    switch (read.error) {
    case TextImportError::None:
        break;
    case TextImportError::NotLocal:
    case TextImportError::NotRegular:
        return "It is not a regular file.";
    case TextImportError::Unreadable:
        return "It cannot be read: " + q2str(read.detail);
    case TextImportError::TooLarge:
        return "It is too large (" + q2str(read.detail) + " bytes).";
    case TextImportError::NotText:
        return "It is not text in a known encoding.";
    }
    return std::string();
}

} // namespace

bool importTextBook(const std::string& book, const std::filesystem::path& folder, const LocalVoice& voice,
                    float speed, std::string& error) {
    const TextImportResult read = readImportFile(str2q(book));
    if (read.error != TextImportError::None) {
        error = readFailureText(read);
        return false;
    }
    {
        TTSProject project;
        if (!project.create(folder, std::filesystem::u8path(book).filename().u8string(),
                            projectVoiceFrom(voice), speed)) {
            error = project.lastError();
            return false;
        }
    }
    return storeText(str2q(folder.u8string()), read.text, error);
}

ImportOutcome importFiles(const QList<QUrl>& urls, const QVariant& voice, float srate,
                          const std::atomic<bool>& stop) {
    ImportOutcome outcome;
    for (const QUrl& url : urls) {
        // `stop` is checked only between files, so the file in progress is finished first.
        if (stop) {
            break;
        }
        QString path;
        outcome.error = importFile(url, voice, srate, path);
        if (!outcome.error.isEmpty()) {
            qCWarning(lcModels) << "import stopped:" << outcome.error;
            break;
        }
        // lastPath and imported change only after a success, so after a failure they describe the
        // files before it.
        outcome.lastPath = path;
        ++outcome.imported;
    }
    return outcome;
}
