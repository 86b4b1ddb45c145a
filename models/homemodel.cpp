/*
 * Runs the home page's project creation, file inspection and File Converter imports on worker_, a
 * queue thread owned by the model, and hands results back to the interface thread through
 * postToThread2. Jobs sent through queue are counted by work_, whose callbacks drive isLoading and
 * toClose, and they end in finishJob, which shows errors and navigates. Inspections and previews
 * go through runQuiet and answer with their own signals. importing_ counts import jobs on the
 * interface thread, while the atomics stopping_ and cancelling_ are read by the worker to skip or
 * cut short work.
 */
#include "models/homemodel.h"

#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "import/textdecode.h"
#include "models/projectfolders.h"
#include "project/projectbuild.h"
#include "voices/voicelanguage.h"

#include <QCoreApplication>
#include <QFileInfo>

// work_ receives the callbacks that report its busy state as isLoading and emit toClose. Cleanup
// is queued in the constructor, so it runs on worker_ before any job the page can queue.
HomeModel::HomeModel(QObject* parent)
    : QObject(parent), guiThread_(thread()),
      work_(
          this, worker_, [this]() { setIsLoading(work_.busy()); }, [this]() { emit toClose(); }) {
    // What imports killed before they were complete left behind goes at the next start.
    worker_.run([]() { removeImportLeftovers(); });
}

HomeModel::~HomeModel() {
    // Both flags are set before draining: queued jobs see stopping_ and return at once, and a
    // running import has cancelling_ as its stop flag.
    stopping_ = true;
    cancelling_ = true;
    stopWorkerWhenDrained(worker_);
}

void HomeModel::setIsLoading(bool loading) {
    if (isLoading_ == loading) {
        return;
    }
    isLoading_ = loading;
    emit isLoadingChanged();
}

void HomeModel::createProject(const QString& projectName, const QVariant& voice, float srate) {
    queue([this, projectName, voice, srate]() {
        JobResult result;
        result.path = createProjectInner(projectName, voice, srate, result.error);
        return result;
    });
}

namespace {

ImportFileChoice choiceFor(const QUrl& url) {
    ImportFileChoice choice;
    // A remote address has no local path; the import names it in its message.
    choice.path = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    return choice;
}

} // namespace

void HomeModel::convertFiles(const QList<QUrl>& fileUrls, const QVariant& voice, float srate) {
    QVariantList files;
    for (const QUrl& url : fileUrls) {
        // Each map holds only a url, so every file gets the detected encoding and the automatic
        // line choice.
        files.append(QVariantMap{{QStringLiteral("url"), url}});
    }
    convertFilesWith(files, voice, srate);
}

void HomeModel::convertFilesWith(const QVariantList& files, const QVariant& voice, float srate) {
    // Returning here, before importing_ is raised, keeps that count matched to jobs that reach
    // finishJob.
    if (files.isEmpty() || work_.closing()) {
        return;
    }
    std::vector<ImportFileChoice> choices;
    for (const QVariant& entry : files) {
        const QVariantMap map = entry.toMap();
        ImportFileChoice choice = choiceFor(map.value(QStringLiteral("url")).toUrl());
        choice.options.encoding = map.value(QStringLiteral("encoding")).toString().toLatin1();
        // lines is set only when the key is present, so a missing key keeps the options' own
        // default.
        if (map.contains(QStringLiteral("lines"))) {
            choice.options.lines =
                map.value(QStringLiteral("lines")).toBool() ? LineMode::Separate : LineMode::Join;
        }
        choices.push_back(std::move(choice));
    }
    // Counted on the interface thread before queuing; finishJob lowers it again for results marked
    // import.
    ++importing_;
    emit importingChanged();
    const LocalVoice local = voice.value<LocalVoice>();
    queue([this, choices, local, srate]() {
        const ProjectBuilder build = [&](const QString& name, const Document& doc,
                                         const std::function<void(double)>& progress, QString& error) {
            // An empty uid means no default voice; the file fails with this message and the
            // builder returns no folder.
            if (local.uid.empty()) {
                error = QCoreApplication::translate("HomeModel", "IDS_EMPTY_DEFAULT_VOCIE");
                return QString();
            }
            std::string failure;
            const auto folder =
                buildProject(doc, name, projectVoiceFrom(local), srate, cancelling_, progress, failure);
            error = str2q(failure);
            return str2q(folder.string());
        };
        // Posted at most once per half percent, or when the file changes, so the interface thread stays free.
        double shown = -1;
        QString shownFile;
        const ImportOutcome outcome = importDocuments(
            choices, build, cancelling_, [this, &shown, &shownFile](double fraction, const QString& file) {
                // With shown at 0.100 for the same file, 0.104 is dropped and 0.106 is posted. A
                // fraction of 1 or a new file name is always posted.
                if (file == shownFile && fraction - shown < 0.005 && fraction < 1) {
                    return;
                }
                shown = fraction;
                shownFile = file;
                postToThread2([this, fraction, file]() { importProgressed(fraction, file); }, this,
                              guiThread_);
            });
        JobResult result;
        result.error = outcome.errors.join(QLatin1Char('\n'));
        result.path = outcome.paths.isEmpty() ? QString() : outcome.paths.last();
        // More than one file leads to the project list instead of a single project.
        result.showList = choices.size() != 1;
        result.import = true;
        return result;
    });
}

namespace {

const int kPreviewLines = 6;

const char* formatName(DocFormat format) {
    switch (format) {
    case DocFormat::Text:
        return "Text";
    case DocFormat::Html:
        return "HTML";
    case DocFormat::Markdown:
        return "Markdown";
    case DocFormat::Epub:
        return "EPUB";
    case DocFormat::Docx:
        return "DOCX";
    case DocFormat::Odt:
        return "ODT";
    case DocFormat::Pdf:
        return "PDF";
    case DocFormat::Unknown:
        break;
    }
    return "";
}

// What the form shows of one file; the document's language in `language`.
QVariantMap inspectFile(const QUrl& url) {
    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    const DocFormat format = formatForFile(path);
    QVariantMap entry{{QStringLiteral("url"), url},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("format"), QString::fromLatin1(formatName(format))},
                      {QStringLiteral("textFormat"), isTextFormat(format)}};
    ReadResult read;
    // Text formats are only previewed, reporting the detected encoding and whether the lines look
    // wrapped.
    if (isTextFormat(format)) {
        const TextPreview preview = previewTextFile(path, QByteArray(), kPreviewLines);
        read.error = preview.error;
        read.detail = preview.detail;
        entry.insert(QStringLiteral("encoding"), QString::fromLatin1(preview.encoding));
        entry.insert(QStringLiteral("preview"), preview.firstLines);
        entry.insert(QStringLiteral("wrapped"), preview.wrapped);
    } else if (format == DocFormat::Epub || format == DocFormat::Docx || format == DocFormat::Odt) {
        // Only these state their language; reading them is quick.
        read = readDocumentFile(path, ImportOptions{}, ReadControl{});
        entry.insert(QStringLiteral("language"), read.doc.language);
        QStringList first;
        for (const DocChapter& chapter : read.doc.chapters) {
            for (const QString& paragraph : chapter.paragraphs) {
                // Paragraphs are taken across chapter boundaries until kPreviewLines are gathered.
                if (first.size() < kPreviewLines) {
                    first.append(paragraph);
                }
            }
        }
        entry.insert(QStringLiteral("preview"), first.join(QLatin1Char('\n')));
    } else if (format == DocFormat::Unknown) {
        read.error = ReadError::Unsupported;
    }
    if (read.error != ReadError::None) {
        entry.insert(QStringLiteral("error"), readFailureMessage(name, read));
    }
    return entry;
}

} // namespace

void HomeModel::runQuiet(std::function<void()> work) {
    // Unlike queue, this skips work_'s job count, so inspections and previews never set isLoading
    // or delay the close. After close or destruction the work is dropped.
    if (work_.closing()) {
        return;
    }
    worker_.run([this, work = std::move(work)]() {
        if (!stopping_) {
            work();
        }
    });
}

void HomeModel::inspectFiles(const QList<QUrl>& fileUrls) {
    runQuiet([this, fileUrls]() {
        QVariantList files;
        QVariant proposed;
        std::vector<LocalVoice> voices;
        localVoices(voices);
        for (const QUrl& url : fileUrls) {
            const QVariantMap entry = inspectFile(url);
            LocalVoice voice;
            // The proposed voice comes from the first file whose language an installed voice
            // matches; later files do not change it.
            if (!proposed.isValid() &&
                voiceForLanguage(voices, q2str(entry.value(QStringLiteral("language")).toString()), voice)) {
                proposed = QVariant::fromValue(voice);
            }
            files.append(entry);
        }
        postToThread2([this, files, proposed]() { emit filesInspected(files, proposed); }, this, guiThread_);
    });
}

void HomeModel::previewFile(const QUrl& fileUrl, const QString& encoding) {
    runQuiet([this, fileUrl, encoding]() {
        // The chosen encoding is passed through here, whereas inspectFile passes an empty one.
        const TextPreview preview =
            previewTextFile(fileUrl.toLocalFile(), encoding.toLatin1(), kPreviewLines);
        QString error;
        if (preview.error != ReadError::None) {
            ReadResult read;
            read.error = preview.error;
            read.detail = preview.detail;
            error = readFailureMessage(QFileInfo(fileUrl.toLocalFile()).fileName(), read);
        }
        postToThread2([this, fileUrl, encoding, text = preview.firstLines,
                       error]() { emit filePreviewed(fileUrl, encoding, text, error); },
                      this, guiThread_);
    });
}

QStringList HomeModel::encodings() const {
    return offeredEncodings();
}

void HomeModel::cancelImport() {
    // Ignored when no import is counted, so a stray cancel cannot cut short the next import.
    if (importing_ > 0) {
        cancelling_ = true;
    }
}

void HomeModel::importProgressed(double fraction, const QString& file) {
    // Progress is dropped once no import is counted, so a late post cannot show a file again after
    // the bar was reset.
    if (importing_ == 0) {
        return;
    }
    importProgress_ = fraction;
    importFile_ = file;
    emit importProgressChanged();
}

void HomeModel::queue(std::function<JobResult()> job) {
    if (work_.closing()) {
        return;
    }
    // jobStarted runs here on the interface thread; finishJob's jobFinished balances it once the
    // result is posted back.
    work_.jobStarted();
    worker_.run([this, job = std::move(job)]() {
        if (stopping_) {
            return;
        }
        const JobResult result = job();
        // The model is the context: a result that arrives after the model is gone is dropped.
        postToThread2([this, result]() { finishJob(result); }, this, guiThread_);
    });
}

void HomeModel::finishJob(const JobResult& result) {
    work_.jobFinished();
    // When the last import ends, cancelling_ is cleared so a later import is not cancelled at
    // once, and the progress display is reset.
    if (result.import && --importing_ == 0) {
        cancelling_ = false;
        importProgress_ = 0;
        importFile_.clear();
        emit importProgressChanged();
        emit importingChanged();
    }
    if (!result.error.isEmpty()) {
        // The text is escaped before newlines become <br>, so a file name containing markup shows
        // as written.
        MessageBoxContext::global()->error(
            QString(), result.error.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
    if (work_.closing() || result.path.isEmpty()) {
        return; // the page is being left (its own navigation wins), or nothing was made
    }
    if (result.showList) {
        emit gotoProjects();
    } else {
        emit gotoProject(result.path);
    }
}

void HomeModel::close() {
    work_.close();
}
