#pragma once
// The home page's model: creates an empty project from a name, a voice and a speed, and runs the File
// Converter (one new project per document: text, HTML, Markdown, EPUB, DOCX, ODT or PDF). The work runs on
// the model's own thread; the page navigates on gotoProject / gotoProjects and leaves only after toClose.

#include "common/threadutil.h"
#include "import/importrun.h"
#include "models/modelwork.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <atomic>

class HomeModel : public QObject {
    Q_OBJECT
    // True while a creation, an import or the close is in progress.
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged FINAL)
    // While files are imported: the fraction done (0..1) and the name of the file being read.
    Q_PROPERTY(double importProgress READ importProgress NOTIFY importProgressChanged FINAL)
    Q_PROPERTY(QString importFile READ importFile NOTIFY importProgressChanged FINAL)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged FINAL)

public:
    explicit HomeModel(QObject* parent = nullptr);
    ~HomeModel() override;

    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);
    double importProgress() const { return importProgress_; }
    QString importFile() const { return importFile_; }
    bool importing() const { return importing_ > 0; }

    // `voice` holds a LocalVoice; `srate` is the speaking speed (1.0 = normal).
    Q_INVOKABLE void createProject(const QString& projectName, const QVariant& voice, float srate);
    Q_INVOKABLE void convertFiles(const QList<QUrl>& fileUrls, const QVariant& voice, float srate);
    // As convertFiles, with a choice per file: a list of maps {"url", "encoding" (empty: detect),
    // "lines" (true: one segment per line; false: paragraphs; missing: join when the text looks wrapped)}.
    Q_INVOKABLE void convertFilesWith(const QVariantList& files, const QVariant& voice, float srate);
    // Reads what the File Converter form shows of each file, on the model's thread; answers with
    // filesInspected: a list of maps {"url", "name", "format" ("Text", "EPUB", ...), "textFormat" (the
    // encoding and line choices apply), "encoding", "preview" (first lines), "wrapped", "language",
    // "error"} and, when an installed voice speaks the first document's language, "voice".
    Q_INVOKABLE void inspectFiles(const QList<QUrl>& fileUrls);
    // The first lines of a text file read with the encoding; answers with filePreviewed.
    Q_INVOKABLE void previewFile(const QUrl& fileUrl, const QString& encoding);
    // The encodings a user may choose from.
    Q_INVOKABLE QStringList encodings() const;
    // Stops the imports in progress within a second; what was completed stays, the file in hand leaves
    // nothing.
    Q_INVOKABLE void cancelImport();
    // Lets every queued creation and import finish, then emits toClose once. Requests after it are ignored.
    Q_INVOKABLE void close();

signals:
    void gotoProject(const QString& path);
    void gotoProjects();
    void toClose();
    void isLoadingChanged();
    void importProgressChanged();
    void filesInspected(const QVariantList& files, const QVariant& proposedVoice);
    void filePreviewed(const QUrl& url, const QString& encoding, const QString& preview,
                       const QString& error);
    void importingChanged();

private:
    // What a finished job hands back to the interface thread.
    struct JobResult {
        QString error;
        QString path;
        bool showList = false;
        bool import = false;
    };

    void queue(std::function<JobResult()> job);
    void finishJob(const JobResult& result);
    void importProgressed(double fraction, const QString& file);
    // Runs work on the model's thread without the busy state; its answer is posted back.
    void runQuiet(std::function<void()> work);

    bool isLoading_ = false;
    int importing_ = 0; // imports queued or running
    double importProgress_ = 0;
    QString importFile_;
    std::atomic<bool> stopping_{false};   // set on destruction: imports stop within a second
    std::atomic<bool> cancelling_{false}; // set by cancelImport until the queued imports are done
    QThread* guiThread_;
    QueueThread worker_;
    ModelWork work_;
};
