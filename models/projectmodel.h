#pragma once
// The model of the project editor page: opening and segment editing, conversion, playback, voice
// settings and export of one project. Database, file and worker work runs on the project thread or in
// worker processes; results come back posted and are applied by segment id, so no getter and no row
// ever waits.

#include "audio/audioplayer.h"
#include "models/lexiconstate.h"
#include "project/projecttypes.h"
#include "voices/localvoices.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MyItemModel;
class ProjectModelBackend;
class ProjectModelWorkers;
class QAbstractItemModel;
class AudioStream;
class PlayTimelineMeasures;
class QTimer;
struct TTSExportContext;
struct ConversionOutcome;
struct PlaySession;
struct ConversionRun;
struct ProjectOpenResult;
struct ProjectStoreResult;

class ProjectModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isClosing READ isClosing WRITE setIsClosing NOTIFY isClosingChanged)
    Q_PROPERTY(bool isOpening READ isOpening WRITE setIsOpening NOTIFY isOpeningChanged)
    Q_PROPERTY(QString projectName READ projectName WRITE setProjectName NOTIFY projectNameChanged)
    Q_PROPERTY(QDateTime created READ getCreated WRITE setCreated NOTIFY createdChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(int focusSegTextCursor READ focusSegTextCursor WRITE setFocusSegTextCursor NOTIFY
                   focusSegTextCursorChanged)
    Q_PROPERTY(int focusSegId READ focusSegId WRITE setFocusSegId NOTIFY focusSegIdChanged)
    Q_PROPERTY(QVariantMap currentSettingSeg READ currentSettingSeg WRITE setCurrentSettingSeg NOTIFY
                   currentSettingSegChanged)
    Q_PROPERTY(QVariantMap defaultVoice READ defaultVoice WRITE setDefaultVoice NOTIFY defaultVoiceChanged)
    Q_PROPERTY(bool isOpened READ isOpened WRITE setIsOpened NOTIFY isOpenedChanged)
    Q_PROPERTY(bool isConverting READ isConverting WRITE setIsConverting NOTIFY isConvertingChanged)
    Q_PROPERTY(int playingSegId READ playingSegId WRITE setPlayingSegId NOTIFY playingSegIdChanged)
    Q_PROPERTY(QString convertingProgress READ convertingProgress WRITE setConvertingProgress NOTIFY
                   convertingProgressChanged)
    Q_PROPERTY(
        int previewingSegId READ previewingSegId WRITE setPreviewingSegId NOTIFY previewingSegIdChanged)
    Q_PROPERTY(
        int playingProgress READ playingProgress WRITE setPlayingProgress NOTIFY playingProgressChanged)
    Q_PROPERTY(QString playingTimeDisplay READ playingTimeDisplay WRITE setPlayingTimeDisplay NOTIFY
                   playingTimeDisplayChanged)
    Q_PROPERTY(bool playingPaused READ playingPaused WRITE setPlayingPaused NOTIFY playingPausedChanged)
    // Playing, but waiting for audio still being converted.
    Q_PROPERTY(bool playingPreparing READ playingPreparing NOTIFY playingPreparingChanged)
    // The whole project's length as "hh:mm:ss", after "~" while part of it is an estimate.
    Q_PROPERTY(QString playingLengthDisplay READ playingLengthDisplay NOTIFY playingLengthDisplayChanged)
    Q_PROPERTY(QVariantMap projSettingInfo READ projSettingInfo WRITE setProjSettingInfo NOTIFY
                   projSettingInfoChanged)
    // The options of this project's last export (the export options map without "seg_id"); empty
    // before the first. loadExportChoices adds the project's pauses.
    Q_PROPERTY(QVariantMap exportChoices READ exportChoices NOTIFY exportChoicesChanged)

public:
    // One segment's stretch of the joined project audio.
    struct SegPlayingSeconds {
        int segId = 0;
        double seconds = 0;
        bool estimated = false; // not converted yet: a length from its text
    };

    explicit ProjectModel(QObject* parent = nullptr);
    ~ProjectModel() override;

    bool isClosing() const { return isClosing_; }
    void setIsClosing(bool value);
    bool isOpening() const { return isOpening_; }
    void setIsOpening(bool value);
    QString projectName() const { return projectName_; }
    void setProjectName(const QString& value);
    QDateTime getCreated() const { return created_; }
    void setCreated(const QDateTime& value);
    bool isLoading() const { return busy_ > 0 || loadingFlag_; }
    void setIsLoading(bool value);
    int focusSegTextCursor() const { return focusSegTextCursor_; }
    void setFocusSegTextCursor(int value);
    int focusSegId() const { return focusSegId_; }
    void setFocusSegId(int value);
    QVariantMap currentSettingSeg() const { return currentSettingSeg_; }
    void setCurrentSettingSeg(const QVariantMap& value);
    QVariantMap defaultVoice() const { return defaultVoice_; }
    void setDefaultVoice(const QVariantMap& value);
    bool isOpened() const { return isOpened_; }
    void setIsOpened(bool value);
    bool isConverting() const { return convertTicks_ != 0; }
    void setIsConverting(bool value);
    int playingSegId() const { return playingSegId_; }
    void setPlayingSegId(int value);
    QString convertingProgress() const { return convertingProgress_; }
    void setConvertingProgress(const QString& value);
    int previewingSegId() const { return previewingSegId_; }
    void setPreviewingSegId(int value);
    int playingProgress() const { return playingProgress_; }
    void setPlayingProgress(int value);
    QString playingTimeDisplay() const { return playingTimeDisplay_; }
    void setPlayingTimeDisplay(const QString& value);
    bool playingPaused() const { return playingPaused_; }
    void setPlayingPaused(bool value);
    bool playingPreparing() const { return playingPreparing_; }
    QString playingLengthDisplay() const { return playingLengthDisplay_; }
    QVariantMap projSettingInfo() const { return projSettingInfo_; }
    void setProjSettingInfo(const QVariantMap& value);
    QVariantMap exportChoices() const { return exportChoices_; }

    Q_INVOKABLE void close();
    Q_INVOKABLE void open(const QString& path);
    Q_INVOKABLE QAbstractItemModel* segsItemModel();
    Q_INVOKABLE void segTextChanged(int idx, int csp, const QString& text);
    Q_INVOKABLE void initSegText(const QString& text);
    Q_INVOKABLE void updateSegUi(int idx);
    Q_INVOKABLE void mergeSeg(int idx, const QString& text);
    Q_INVOKABLE void segSetting(int idx);
    Q_INVOKABLE void removeSeg(int idx);
    // The row starts a chapter named `title` (empty: named by the row's text); renaming is the same call.
    Q_INVOKABLE void setChapter(int idx, const QString& title);
    Q_INVOKABLE void unsetChapter(int idx);
    Q_INVOKABLE void cancelSegSetting();
    Q_INVOKABLE void okSegSetting(int idx, bool isDefaultVoice, const LocalVoice& voice, float srate);
    Q_INVOKABLE void previewSeg(int idx);
    Q_INVOKABLE void stopPreview();
    Q_INVOKABLE bool isSegConverting(int idx);
    Q_INVOKABLE void playAll();
    // Play-all from segment idx on.
    Q_INVOKABLE void playAllFrom(int idx);
    Q_INVOKABLE void cancelConvert();
    Q_INVOKABLE void movePlayingProgress(int progress);
    Q_INVOKABLE void playPauseResume(bool topause);
    Q_INVOKABLE void stopPlayingAll();
    Q_INVOKABLE void openProjSetting();
    Q_INVOKABLE void openProjSettingResult(bool res, const QString& name, float srate,
                                           const LocalVoice& voice);
    Q_INVOKABLE void exportSegs(const QVariantMap& settings);
    // Reads the remembered export choices on the project thread; exportChoices changes when they arrive.
    Q_INVOKABLE void loadExportChoices();
    // The options map stored as JSON by an export.
    static QVariantMap exportChoicesFrom(const std::string& json);

    // The conversion worker executable; by default this program itself.
    void setWorkerProgram(const QString& program);
    // Opening a project has a worker load its default voice (on by default).
    void setWarmWorker(bool on) { warmWorker_ = on; }
    // Sees every sample that playback sounds, on the audio thread (for checks and measurements).
    void setPlaybackTap(std::function<void(const float* samples, size_t count)> tap);
    // Times the current or last playback ran dry while its audio was converted.
    int playbackUnderruns() const;

    // Lexicons (projectmodellexicon.cpp). GUI thread; done runs on the GUI thread unless the model
    // closes first. Reading gives both lexicons and how many segments each entry changes.
    void readLexicon(std::function<void(const LexiconState&)> done);
    // Stores the edit and marks modified exactly the segments whose spoken text it changes.
    void changeLexicon(const LexiconEdit& edit, std::function<void(const LexiconState&)> done);

    // "hh:mm:ss" of a position in seconds (hours take more digits past 99).
    static QString playingTimeText(double seconds);
    // The segment heard at pos: the first whose running total of lengths reaches pos; 0 past the end.
    static int playingSegAt(const std::vector<SegPlayingSeconds>& segments, double pos);

signals:
    void closeTodo();
    void isClosingChanged();
    void isOpeningChanged();
    void projectNameChanged();
    void createdChanged();
    void isLoadingChanged();
    void focusSegTextCursorChanged();
    void focusSegIdChanged();
    void currentSettingSegChanged();
    void defaultVoiceChanged();
    void isOpenedChanged();
    // Emitted on every conversion step, not only when the value flips: rows ask isSegConverting again.
    void isConvertingChanged();
    void playingSegIdChanged();
    void convertingProgressChanged();
    void previewingSegIdChanged();
    void playingProgressChanged();
    void playingTimeDisplayChanged();
    void playingPausedChanged();
    void playingPreparingChanged();
    void playingLengthDisplayChanged();
    void projSettingInfoChanged();
    void exportChoicesChanged();

private:
    struct BackendDeleter {
        void operator()(ProjectModelBackend* backend) const;
    };
    struct WorkersDeleter {
        void operator()(ProjectModelWorkers* workers) const;
    };
    // A segment's pending edit (its 500 ms slot) and the stores of its text still on their way.
    struct EditSlot {
        enum class Kind { None, Text, Merge };
        PostToThreadHandler delay;
        Kind pending = Kind::None;
        QString text;
        bool atEnd = false;
        uint64_t order = 0;
        bool waiting = false; // held until an earlier store comes back (no timer running)
        int inFlight = 0;
        QString sentText; // text of the newest store on its way
        bool refresh = false;
        bool failureShown = false; // a failed store was explained; later failures of this typing are not
    };
    using SegSelector = std::function<std::vector<int>()>;
    using ConversionDone = std::function<void(const ConversionOutcome&)>;

    // open/edit (projectmodel.cpp, projectmodeledit.cpp)
    int rowOf(int segId) const;
    const ProjectVoice& voiceOf(int voiceId) const;
    QVariant rowValue(int row, int role) const;
    std::vector<int> allSegIds() const;
    void applyOpen(ProjectOpenResult& result);
    void beginBusy();
    void endBusy();
    // stillWanted, when given, is asked when the delay is over: a request no longer wanted moves nothing.
    void requestFocus(int segId, int cursor, std::function<bool()> stillWanted = {});
    void moveFocus(int segId, int cursor);
    void whenWorkersIdle(std::function<void()> then);
    void finishClose();
    void showError(const QString& richMessage);
    // Outside text (names, paths, error texts) for the rich-text message box.
    static QString richText(const std::string& text);
    static QString richText(const QString& text);
    void scheduleEdit(int segId, EditSlot::Kind kind, const QString& text, bool atEnd);
    void runPendingEdit(int segId);
    void cancelPendingEdit(int segId);
    void flushEdits();
    bool editBusy(int segId) const;
    void finishEditSlot(int segId);
    void requestRefresh(int segId);
    void storeText(int segId, const QString& text, bool atEnd);
    void applyStoredText(int segId, bool atEnd, const ProjectStoreResult& result);
    void continuePlaceholder(const QString& firstText, const QString& laterText);
    void storeMerge(int segId, const QString& text);
    void applyMerge(int prevId, int segId, const QString& mergedText, const ProjectStoreResult& result);
    void keepFailedText(int segId, bool atEnd, const std::string& error);
    void resumeWaitingMerges();
    void removeSegConfirmed(int segId);
    void storeChapter(int segId, bool chapter, const std::string& title);
    void replaceSeg(const ProjectSeg& seg);

    // conversion (projectmodelconvert.cpp)
    void convertSegs(SegSelector select, ConversionDone done);
    void convertMergeSegs(SegSelector select, const QString& outPath, ConversionDone done);
    void planConversion(const std::shared_ptr<ConversionRun>& run);
    void feedWorkers(const std::shared_ptr<ConversionRun>& run);
    void planSlice(const std::shared_ptr<ConversionRun>& run, size_t from);
    void planAhead(const std::shared_ptr<ConversionRun>& run);
    void onSentenceDone(const std::shared_ptr<ConversionRun>& run, int planIndex, int sentence, bool ok,
                        const std::string& message, double seconds);
    void assembleSeg(const std::shared_ptr<ConversionRun>& run, int planIndex);
    void finishConversion(const std::shared_ptr<ConversionRun>& run, bool ok, const QString& richText);
    void postProgressTick(const std::shared_ptr<ConversionRun>& run);
    void bumpConvertTick();
    void setConvertTicks(int ticks);
    void applyConverted(const ProjectSeg& seg);

    // playback (projectmodelplay.cpp)
    void startSession(const std::shared_ptr<PlaySession>& session);
    void startPlayAllAt(int row, double offsetSeconds);
    void pumpSession();
    void finishStream(const std::shared_ptr<PlaySession>& session);
    void endSession();
    void playTick();
    void refreshTimeline(const std::shared_ptr<PlaySession>& session);
    void showPlayingPosition(const std::shared_ptr<PlaySession>& session);
    void followHeardRow(int segId);
    void endPlayAll();
    void setPlayingPreparing(bool value);
    void setPlayingLengthDisplay(const QString& value);

    // voice settings and export (projectmodelvoice.cpp, projectmodelexport.cpp)
    void applyDefaultVoice(const ProjectVoice& voice, const std::optional<LocalVoice>& installed);
    void refreshDefaultVoiceRows(const std::vector<std::pair<int, int64_t>>& modified);
    void startExport(const std::vector<ProjectSeg>& segs, const QVariantMap& settings);
    void finishExport(const std::shared_ptr<TTSExportContext>& ctx, bool ok, bool cancelled, bool nothing,
                      const std::string& error, const std::string& target);
    void showExported(const QString& folder);
    void cancelExport();
    void rememberExportChoices(const QVariantMap& settings);

    std::unique_ptr<ProjectModelBackend, BackendDeleter> backend_; // project and projectThread
    std::unique_ptr<ProjectModelWorkers, WorkersDeleter> workers_; // taskMgr, on a thread of its own
    PostToThreadHandler postHandler_;
    bool isClosing_ = false;
    bool isOpening_ = false;
    bool isOpened_ = false;
    int convertTicks_ = 0;
    int focusSegId_ = -1;
    int focusSegTextCursor_ = 0;
    int playingSegId_ = 0;
    int previewingSegId_ = 0;
    QString projectName_;
    QDateTime created_;
    MyItemModel* segsModel_ = nullptr;
    std::vector<ProjectSeg> segs_;
    std::map<int, ProjectVoice> voicesById_;
    std::map<int, EditSlot> segEditHandlers_;
    QVariantMap currentSettingSeg_;
    QVariantMap defaultVoice_;
    QVariantMap projSettingInfo_;
    QVariantMap exportChoices_;
    std::shared_ptr<TTSExportContext> exportCtx_; // the running export, shared with the project thread
    std::shared_ptr<ConversionRun> conversion_;   // the current run; each run counts only its own results
    QString convertingProgress_;
    AudioPlayer player_;
    QTimer* playTimer_ = nullptr;
    std::vector<SegPlayingSeconds> playingSeconds_;          // the whole project's timeline while playing all
    std::shared_ptr<PlayTimelineMeasures> timelineMeasures_; // used on the project thread
    int pendingSeek_ = -1;                 // a position asked for before the timeline was known
    std::shared_ptr<PlaySession> session_; // what plays now, and the conversion it listens to
    std::function<void(const float*, size_t)> playbackTap_;
    int playbackUnderruns_ = 0;
    int playingProgress_ = 0;
    QString playingTimeDisplay_;
    QString playingLengthDisplay_;
    bool playingPaused_ = false;
    bool playingPreparing_ = false;
    bool warmWorker_ = true;

    QString wavPath_;          // the project's joined audio file
    int busy_ = 0;             // background jobs the busy mask waits for
    bool loadingFlag_ = false; // isLoading as written from outside
    bool closeRequested_ = false;
    uint64_t editOrder_ = 0;
    uint64_t playGeneration_ = 0;
    uint64_t previewGeneration_ = 0;
    uint64_t dialogGeneration_ = 0;
};
