#include "models/fileimport.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "common/tsfsys.h"
#include "models/projectfolders.h"
#include "project/ttsproject.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace fs = std::filesystem;

const char kInfoBookTitle[] = "book.title";
const char kInfoBookAuthor[] = "book.author";
const char kInfoBookLanguage[] = "book.language";
const char kInfoBookCover[] = "book.cover";

namespace {

// Segments are stored in batches, each its own transaction, so that a stop is seen between them.
const size_t kSegmentBatch = 2000;
// Reading is most of the work for one file; storing the rest.
const double kReadShare = 0.6;

QString sizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, bytes >= 1024 * 1024 ? 1 : 0,
                                       QLocale::DataSizeTraditionalFormat);
}

QString tr(const char* key) {
    return QCoreApplication::translate("HomeModel", key);
}

bool writeCover(const fs::path& folder, const Document& doc, std::string& name, std::string& error) {
    name = "cover." + q2str(doc.coverSuffix);
    QSaveFile file(str2q((folder / name).string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(doc.cover) != doc.cover.size() || !file.commit()) {
        error = q2str(file.errorString());
        return false;
    }
    return true;
}

bool storeFacts(TTSProject& project, const Document& doc, std::string& error) {
    const std::pair<const char*, QString> facts[] = {
        {kInfoBookTitle, doc.title}, {kInfoBookAuthor, doc.author}, {kInfoBookLanguage, doc.language}};
    for (const auto& fact : facts) {
        if (!fact.second.isEmpty() && !project.db.setInfo(fact.first, q2str(fact.second))) {
            error = project.db.lastError();
            return false;
        }
    }
    if (doc.cover.isEmpty()) {
        return true;
    }
    std::string cover;
    if (!writeCover(project.path(), doc, cover, error)) {
        return false;
    }
    if (!project.db.setInfo(kInfoBookCover, cover)) {
        error = project.db.lastError();
        return false;
    }
    return true;
}

std::vector<ProjectSeg> segmentsOf(const Document& doc) {
    std::vector<ProjectSeg> segs;
    segs.reserve(static_cast<size_t>(doc.paragraphCount()));
    for (const DocChapter& chapter : doc.chapters) {
        for (int i = 0; i < chapter.paragraphs.size(); ++i) {
            ProjectSeg seg;
            seg.text = q2str(chapter.paragraphs.at(i));
            if (i == 0 && !chapter.title.isEmpty()) {
                seg.chapter = true;
                seg.chapterTitle = q2str(chapter.title);
            }
            segs.push_back(std::move(seg));
        }
    }
    if (segs.empty()) {
        segs.emplace_back(); // an empty document gives a project with one empty segment to type into
    }
    return segs;
}

} // namespace

bool storeDocument(TTSProject& project, const Document& doc, const std::atomic<bool>& stop,
                   const std::function<void(double)>& progress, std::string& error) {
    std::vector<ProjectSeg> segs = segmentsOf(doc);
    for (size_t start = 0; start < segs.size(); start += kSegmentBatch) {
        if (stop) {
            error = "stopped";
            return false;
        }
        const size_t end = std::min(segs.size(), start + kSegmentBatch);
        std::vector<ProjectSeg> batch(std::make_move_iterator(segs.begin() + static_cast<long>(start)),
                                      std::make_move_iterator(segs.begin() + static_cast<long>(end)));
        if (!project.db.insertSegsAfter(0, batch, 0, 0)) {
            error = project.db.lastError();
            return false;
        }
        if (progress) {
            progress(static_cast<double>(end) / static_cast<double>(segs.size()));
        }
    }
    return storeFacts(project, doc, error);
}

QString readFailureMessage(const QString& name, const ReadResult& read) {
    switch (read.error) {
    case ReadError::None:
    case ReadError::Cancelled:
        break;
    case ReadError::NotRegular:
        return tr("IDS_IMPORT_NOT_FILE").arg(name);
    case ReadError::Unreadable:
        return tr("IDS_IMPORT_UNREADABLE").arg(name, read.detail);
    case ReadError::TooLarge:
        return tr("IDS_IMPORT_TOO_LARGE")
            .arg(name, sizeText(read.detail.toLongLong()),
                 QLocale().formattedDataSize(maxBytesFor(formatForFile(name)), 0,
                                             QLocale::DataSizeTraditionalFormat));
    case ReadError::Damaged:
        return tr("IDS_IMPORT_DAMAGED").arg(name);
    case ReadError::NotText:
        return tr("IDS_IMPORT_NOT_TEXT").arg(name);
    case ReadError::Unsupported:
        return tr("IDS_IMPORT_UNSUPPORTED").arg(name);
    }
    return QString();
}

namespace {

// Builds the project in the staging area and publishes it; the message on failure, empty when stopped.
QString importOne(const ImportFileChoice& file, const QString& name, const VoiceChooser& voiceFor,
                  float srate, const std::atomic<bool>& stop, const std::function<void(double)>& progress,
                  QString& path, bool& stopped) {
    const ReadControl control{[&stop]() { return stop.load(); },
                              [&progress](double f) { progress(f * kReadShare); }};
    const ReadResult read = readDocumentFile(file.path, file.options, control);
    if (read.error == ReadError::Cancelled || stop) {
        stopped = true;
        return QString();
    }
    if (read.error != ReadError::None) {
        return readFailureMessage(name, read);
    }
    const LocalVoice local = voiceFor(read.doc);
    if (local.uid.empty()) {
        return tr("IDS_EMPTY_DEFAULT_VOCIE");
    }
    static std::atomic<int> serial{0};
    const fs::path staging = importStagingDir() / std::to_string(++serial);
    std::error_code ec;
    tsfsys::removeAll(staging, ec);
    std::string failure;
    bool ok = false;
    {
        TTSProject project;
        ok = project.create(staging, q2str(name), projectVoiceFrom(local), srate);
        if (!ok) {
            failure = project.lastError();
        } else {
            ok = storeDocument(
                project, read.doc, stop,
                [&progress](double f) { progress(kReadShare + f * (1 - kReadShare)); }, failure);
        }
    } // the database is closed before its folder moves
    if (ok && !stop) {
        const fs::path published = publishProjectFolder(staging, name, failure);
        ok = !published.empty();
        path = str2q(published.string());
    }
    if (!ok || stop) {
        std::string ignored;
        removeProjectFolder(staging.string(), ignored);
        path.clear();
    }
    if (stop) {
        stopped = true;
        return QString();
    }
    return ok ? QString() : tr("IDS_IMPORT_STORE_FAILED").arg(name, str2q(failure));
}

} // namespace

ImportOutcome importDocuments(const std::vector<ImportFileChoice>& files, const VoiceChooser& voiceFor,
                              float srate, const std::atomic<bool>& stop, const ImportProgress& progress) {
    ImportOutcome outcome;
    removeImportLeftovers();
    const double count = static_cast<double>(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (stop) {
            outcome.cancelled = true;
            break;
        }
        // The name as the file system spells it: "50%.txt", never the address form "50%25.txt".
        const QString name = QFileInfo(files[i].path).fileName();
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
        QString path;
        bool stopped = false;
        const QString error = importOne(files[i], name, voiceFor, srate, stop, fileProgress, path, stopped);
        if (stopped) {
            outcome.cancelled = true;
            break;
        }
        if (!error.isEmpty()) {
            qCWarning(lcModels) << "import of" << files[i].path << "failed:" << error;
            outcome.errors.append(error);
            continue;
        }
        qCDebug(lcModels) << "imported" << files[i].path << "into" << path;
        outcome.paths.append(path);
    }
    // Leave no empty staging folders behind (removal fails harmlessly while another import uses them).
    std::error_code ec;
    tsfsys::remove(importStagingDir(), ec);
    tsfsys::remove(importStagingDir().parent_path(), ec);
    if (progress && !outcome.cancelled) {
        progress(1.0, QString());
    }
    return outcome;
}

namespace {

// "de-AT" and "de_at" alike: lower case, underscores.
QString languageKey(const QString& language) {
    return language.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
}

} // namespace

bool voiceForLanguage(const std::vector<LocalVoice>& voices, const QString& language, LocalVoice& voice) {
    const QString wanted = languageKey(language);
    if (wanted.isEmpty()) {
        return false;
    }
    const QString primary = wanted.section(QLatin1Char('_'), 0, 0);
    const LocalVoice* sameLanguage = nullptr;
    for (const LocalVoice& v : voices) {
        const QString lang = languageKey(str2q(v.lang));
        if (lang == wanted) {
            voice = v;
            return true;
        }
        if (!sameLanguage && lang.section(QLatin1Char('_'), 0, 0) == primary) {
            sameLanguage = &v;
        }
    }
    if (sameLanguage) {
        voice = *sameLanguage;
        return true;
    }
    return false;
}
