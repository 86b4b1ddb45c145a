/*
 * Runs the import of several files: each is read with readDocumentFile and handed to the caller's
 * builder, and the outcome gathers the project folders made and one message per failed file. For
 * file i of n, progress runs from i/n to (i+1)/n, the read taking the first 60% of that span and
 * the build the rest. The stop flag is checked before each file, after each read and inside both
 * callbacks.
 */
#include "import/importrun.h"

#include "import/importlogging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

namespace {

// Reading is most of the work for one file; building the project the rest.
const double kReadShare = 0.6;

QString tr(const char* key) {
    return QCoreApplication::translate("HomeModel", key);
}

QString sizeText(qint64 bytes, int decimals) {
    return QLocale().formattedDataSize(bytes, decimals, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QString readFailureMessage(const QString& name, const ReadResult& read) {
    switch (read.error) {
    // No message for success or a stop; the caller treats a stop as cancellation.
    case ReadError::None:
    case ReadError::Cancelled:
        break;
    case ReadError::NotRegular:
        return tr("IDS_IMPORT_NOT_FILE").arg(name);
    case ReadError::Unreadable:
        return tr("IDS_IMPORT_UNREADABLE").arg(name, read.detail);
    case ReadError::TooLarge: {
        // detail holds the size in bytes; sizes of 1 MiB and up get one decimal, smaller ones
        // none. The limit shown is the one for the file's format, found from the name's suffix.
        const qint64 size = read.detail.toLongLong();
        return tr("IDS_IMPORT_TOO_LARGE")
            .arg(name, sizeText(size, size >= 1024 * 1024 ? 1 : 0),
                 sizeText(maxBytesFor(formatForFile(name)), 0));
    }
    case ReadError::Damaged:
        return tr("IDS_IMPORT_DAMAGED").arg(name);
    case ReadError::NotText:
        return tr("IDS_IMPORT_NOT_TEXT").arg(name);
    case ReadError::Unsupported:
        return tr("IDS_IMPORT_UNSUPPORTED").arg(name);
    }
    return QString();
}

ImportOutcome importDocuments(const std::vector<ImportFileChoice>& files, const ProjectBuilder& build,
                              const std::atomic<bool>& stop, const ImportProgress& progress) {
    ImportOutcome outcome;
    const double count = static_cast<double>(files.size());
    for (size_t i = 0; i < files.size() && !outcome.cancelled; ++i) {
        if (stop) {
            outcome.cancelled = true;
            break;
        }
        // The name as the file system spells it: "50%.txt", never the address form "50%25.txt".
        const QString name = QFileInfo(files[i].path).fileName();
        // A path with no file name part, such as one ending in "/", is reported and skipped.
        if (name.isEmpty()) {
            outcome.errors.append(tr("IDS_IMPORT_NOT_LOCAL").arg(files[i].path));
            continue;
        }
        auto fileProgress = [&](double f) {
            if (progress) {
                progress((static_cast<double>(i) + f) / count, name);
            }
        };
        fileProgress(0);
        // E.g. 4 files, the second one read half way: the read reports 0.5, scaled to 0.3, giving
        // (1 + 0.3) / 4 = 0.325.
        const ReadControl control{[&stop]() { return stop.load(); },
                                  [&fileProgress](double f) { fileProgress(f * kReadShare); }};
        const ReadResult read = readDocumentFile(files[i].path, files[i].options, control);
        // A stop raised during a read that still finished counts as cancellation, and that file's
        // document is not built.
        if (read.error == ReadError::Cancelled || stop) {
            outcome.cancelled = true;
            break;
        }
        if (read.error != ReadError::None) {
            outcome.errors.append(readFailureMessage(name, read));
            qCWarning(lcImport) << "import of" << files[i].path << "failed:" << outcome.errors.back();
            continue;
        }
        QString error;
        const QString path = build(
            name, read.doc, [&fileProgress](double f) { fileProgress(kReadShare + f * (1 - kReadShare)); },
            error);
        if (path.isEmpty() && error.isEmpty()) {
            outcome.cancelled = true;
            break;
        }
        if (path.isEmpty()) {
            outcome.errors.append(tr("IDS_IMPORT_STORE_FAILED").arg(name, error));
            qCWarning(lcImport) << "import of" << files[i].path << "failed:" << outcome.errors.back();
            continue;
        }
        qCDebug(lcImport) << "imported" << files[i].path << "into" << path;
        outcome.paths.append(path);
    }
    // The final 1.0 is sent only when the run was not cancelled; an empty list reaches it safely,
    // since count divides only inside the loop.
    if (progress && !outcome.cancelled) {
        progress(1.0, QString());
    }
    return outcome;
}
