// ProjectModel: construction, destruction, properties, opening and closing.
#include "models/projectmodel.h"

#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "models/playtimeline.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "models/projectmodelworkers.h"
#include "project/segspeed.h"

#include "common/logging.h"
#include "common/tsfsys.h"
#include "export/ttsexport.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

#include <unordered_map>

namespace {

// Used only by requestFocus(); moveFocus() applies focus at once.
constexpr int kFocusDelayMs = 200;

// Listed in the same order as the role names the constructor gives segsModel_; rowValue() switches
// on these values.
enum Role {
    RoleIdx,
    RoleSegId,
    RoleSpkColor,
    RoleSpkName,
    RoleSegText,
    RoleSeg,
    RoleChapter,
    RoleChapterTitle
};

// Runs as a backend job. It opens the folder, reads every segment and voice, and fills the result
// that applyOpen() receives. Any failure returns with ok still false, and a missing default voice
// (id 0) sets noDefaultVoice in place of an error text.
ProjectOpenResult openProject(ProjectModelBackend& b, const std::string& folder) {
    ProjectOpenResult r;
    TTSProject& project = *b.project;
    if (!project.open(folder)) {
        r.error = project.lastError();
        return r;
    }
    // open() ignores a broken manifest; remember it, so that renaming never overwrites it.
    b.manifestReadable = project.load(folder);
    if (!project.db.segs([&r](const ProjectSeg& seg) { r.segs.push_back(seg); }) ||
        !project.db.voices([&r](const ProjectVoice& voice) { r.voices[voice.id] = voice; }, -1)) {
        // Segments and voices are cleared so a half-read result never reaches the model.
        r.error = project.db.lastError();
        r.segs.clear();
        r.voices.clear();
        return r;
    }
    // Without voice 0 the backend is never given the segments, and applyOpen() reports the missing
    // default voice.
    if (r.voices.count(0) == 0) {
        r.noDefaultVoice = true;
        return r;
    }
    // The backend gets its copy of the segments before the user-lexicon catch-up, which may mark
    // some of them as modified.
    b.resetSegs(r.segs);
    // A failed read of the export choices is only logged; the project still opens.
    if (!project.db.info(kExportChoicesKey, r.exportChoices)) {
        qCWarning(lcModels) << "cannot read the last export's choices:" << project.db.lastError().c_str();
    }
    // Segments marked by the catch-up take the new modified time, so audio converted before the
    // mark no longer counts as current.
    const auto marked = b.catchUpUserLexicon(r.voices);
    const std::unordered_map<int, int64_t> markedAt(marked.begin(), marked.end());
    for (ProjectSeg& seg : r.segs) {
        auto it = markedAt.find(seg.id);
        seg.modified = it == markedAt.end() ? seg.modified : it->second;
    }
    r.name = project.projectName();
    r.created = project.created();
    r.wavPath = project.wavPath().string();
    // voices[0] is present here, because its absence returned above.
    r.defaultInstalled = installedVoice(r.voices[0]);
    r.readOnlyReason = project.db.readOnlyReason();
    r.ok = true;
    return r;
}

} // namespace

void ProjectModel::BackendDeleter::operator()(ProjectModelBackend* backend) const {
    ProjectModelBackend::dispose(backend);
}

void ProjectModel::WorkersDeleter::operator()(ProjectModelWorkers* workers) const {
    ProjectModelWorkers::dispose(workers);
}

ProjectModel::ProjectModel(QObject* parent)
    : QObject(parent), backend_(new ProjectModelBackend(QCoreApplication::instance()->thread())),
      workers_(new ProjectModelWorkers(QCoreApplication::instance()->thread())) {
    qRegisterMetaType<LocalVoice>("LocalVoice");
    qRegisterMetaType<ProjectSeg>("ProjectSeg");
    timelineMeasures_ = std::make_shared<PlayTimelineMeasures>();
    segsModel_ = new MyItemModel(this);
    // C++ ownership keeps QML from deleting the item model; the destructor deletes it.
    QQmlEngine::setObjectOwnership(segsModel_, QQmlEngine::CppOwnership);
    // The item model holds no rows of its own and reads segs_ through these callbacks, so segs_ is
    // replaced only together with a reset of segsModel_.
    segsModel_->rowCounter = [this]() { return static_cast<int>(segs_.size()); };
    segsModel_->valueProvider = [this](int row, int role, const QString&) { return rowValue(row, role); };
    segsModel_->roles =
        QStringList{QStringLiteral("idx"),     QStringLiteral("segid"),       QStringLiteral("spkcolor"),
                    QStringLiteral("spkname"), QStringLiteral("segtext"),     QStringLiteral("seg"),
                    QStringLiteral("chapter"), QStringLiteral("chaptertitle")};
}

// The workers are released explicitly before the backend.
ProjectModel::~ProjectModel() {
    // Typing still inside its delay is stored by the project thread even now; nothing is reported back.
    flushEdits();
    delete segsModel_;
    segsModel_ = nullptr;
    workers_.reset();
    backend_.reset();
}

// row must index into segs_; the item model asks only for rows below the count its rowCounter
// gives, which is segs_.size().
QVariant ProjectModel::rowValue(int row, int role) const {
    const ProjectSeg& seg = segs_[static_cast<size_t>(row)];
    switch (role) {
    case RoleIdx:
        return row;
    case RoleSegId:
        return seg.id;
    case RoleSpkColor:
        // A voice id missing from voicesById_ yields the empty shared voice, so color and name
        // come back empty.
        return str2q(voiceOf(seg.voice_id).color);
    case RoleSpkName:
        return str2q(voiceOf(seg.voice_id).name);
    case RoleSegText:
        return str2q(seg.text);
    case RoleSeg:
        return QVariant::fromValue(seg);
    case RoleChapter:
        return seg.chapter;
    case RoleChapterTitle:
        return str2q(seg.chapterTitle);
    default:
        return QVariant();
    }
}

// Linear search over the listed segments; returns -1 when the id is not there.
int ProjectModel::rowOf(int segId) const {
    for (size_t i = 0; i < segs_.size(); ++i) {
        if (segs_[i].id == segId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The static empty voice lets callers keep a reference even for an unknown id.
const ProjectVoice& ProjectModel::voiceOf(int voiceId) const {
    static const ProjectVoice unknown;
    auto it = voicesById_.find(voiceId);
    return it == voicesById_.end() ? unknown : it->second;
}

std::vector<int> ProjectModel::allSegIds() const {
    std::vector<int> ids;
    ids.reserve(segs_.size());
    for (const ProjectSeg& seg : segs_) {
        ids.push_back(seg.id);
    }
    return ids;
}

QAbstractItemModel* ProjectModel::segsItemModel() {
    return segsModel_;
}

void ProjectModel::setWorkerProgram(const QString& program) {
    workers_->setWorkerProgram(program);
}

QString ProjectModel::richText(const std::string& text) {
    return richText(str2q(text));
}

// Escapes HTML first, then turns newlines into line breaks: "a<b\nc" becomes "a&lt;b<br/>c".
QString ProjectModel::richText(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

void ProjectModel::showError(const QString& richMessage) {
    MessageBoxContext::global()->error(QString(), richMessage);
}

// busy_ counts overlapping tasks; the signal fires only when isLoading() was false before the
// increment.
void ProjectModel::beginBusy() {
    const bool was = isLoading();
    ++busy_;
    if (!was) {
        emit isLoadingChanged();
    }
}

// Never drops below zero; the signal fires only when isLoading() actually changes.
void ProjectModel::endBusy() {
    const bool was = isLoading();
    busy_ = busy_ > 0 ? busy_ - 1 : 0;
    if (was != isLoading()) {
        emit isLoadingChanged();
    }
}

void ProjectModel::requestFocus(int segId, int cursor, std::function<bool()> stillWanted) {
    // Later, so the list has made the row's editor; through 0, so a repeated id is still a change.
    postHandler_.postToThreadDelay(
        [this, segId, cursor, stillWanted = std::move(stillWanted)]() {
            // stillWanted lets the caller drop a request that has become outdated by the time the
            // delay ends.
            if (stillWanted && !stillWanted()) {
                return;
            }
            setFocusSegTextCursor(cursor);
            setFocusSegId(0);
            setFocusSegId(segId);
        },
        kFocusDelayMs, thread());
}

void ProjectModel::moveFocus(int segId, int cursor) {
    // At once, in the step that changed the rows: a key pressed after it lands where the user looks.
    setFocusSegTextCursor(cursor);
    setFocusSegId(0);
    setFocusSegId(segId);
}

void ProjectModel::whenWorkersIdle(std::function<void()> then) {
    workers_->whenIdle(std::move(then));
}

// Ignored while an open is running, after one has succeeded, or once close() has been called, so a
// model opens at most one project.
void ProjectModel::open(const QString& path) {
    if (isOpening_ || isOpened_ || closeRequested_) {
        return;
    }
    setIsOpening(true);
    const std::string folder = q2str(path);
    backend_->job([folder](ProjectModelBackend& b) { return openProject(b, folder); },
                  [this](ProjectOpenResult& r) { applyOpen(r); });
}

// On failure the model closes itself after the message, so the page goes through the same close
// path as a user close.
void ProjectModel::applyOpen(ProjectOpenResult& r) {
    setIsOpening(false);
    if (!r.ok) {
        showError(r.noDefaultVoice ? tr("IDS_NO_DEFAULT_VOICE") : richText(r.error));
        close();
        return;
    }
    // A close requested during the open wins: the result is dropped, and the close that is already
    // running finishes on its own.
    if (closeRequested_) {
        return;
    }
    segs_ = std::move(r.segs);
    voicesById_ = std::move(r.voices);
    wavPath_ = str2q(r.wavPath);
    setProjectName(str2q(r.name));
    setCreated(QDateTime::fromSecsSinceEpoch(r.created));
    // voicesById_[0] is present, because openProject() sets ok only when voice 0 was read.
    applyDefaultVoice(voicesById_[0], r.defaultInstalled);
    exportChoices_ = exportChoicesFrom(r.exportChoices);
    emit exportChoicesChanged();
    if (warmWorker_ && r.defaultInstalled) {
        // The first preview or play-all then waits for its sentence only, not for a voice to load.
        workers_->warm(*r.defaultInstalled, segSpeed(ProjectSeg(), voicesById_));
    }
    setIsOpened(true);
    segsModel_->updateReset();
    // Focus goes to the first segment, or to 0 in an empty project.
    requestFocus(segs_.empty() ? 0 : segs_.front().id, focusSegTextCursor_);
    // A read-only project still opens; the reason is shown after the list is filled.
    if (!r.readOnlyReason.empty()) {
        showError(richText(r.readOnlyReason));
    }
}

// Runs only once; later calls return at once.
void ProjectModel::close() {
    if (closeRequested_) {
        return;
    }
    closeRequested_ = true;
    setIsClosing(true);
    ++playGeneration_;
    ++previewGeneration_;
    ++dialogGeneration_;
    endSession();
    player_.stop();
    // Typing within its delay is stored before anything stops; a running conversion still records
    // what its workers finish, but nothing plays or reports.
    flushEdits();
    if (conversion_) {
        conversion_->cancel();
    }
    if (exportCtx_) {
        exportCtx_->cancel = true; // the export stops within a fraction of a second and takes its folder
    }
    // Queued work that has not started is dropped, and finishClose() waits until the workers are
    // idle.
    workers_->clearPending();
    whenWorkersIdle([this]() { finishClose(); });
}

// Repeats through backend jobs until no segment edit is in flight or waiting. It then disposes of
// the project on the backend's thread and closes the backend.
void ProjectModel::finishClose() {
    bool storing = false;
    for (const auto& [id, slot] : segEditHandlers_) {
        // A segment counts as still storing while a store is in flight or another one is pending.
        storing = storing || slot.inFlight > 0 || slot.pending != EditSlot::Kind::None;
    }
    // The last job closes the project on its own thread, after every store queued before it.
    backend_->job(
        [storing](ProjectModelBackend& b) {
            // The project is dropped only in a pass that finds nothing storing, and only after
            // every job queued before this one has run, so no store writes into a project that is
            // gone.
            if (!storing) {
                removeSentenceFolders(*b.project);
                b.project.reset();
            }
            return storing;
        },
        [this](bool stillStoring) {
            // Another round: the reply checks the edit slots again and queues a new job behind the
            // stores.
            if (stillStoring) {
                finishClose();
                return;
            }
            // closeTodo is posted back to the model's thread only after the backend has closed,
            // and isClosing turns false at that same moment.
            backend_->close([this]() {
                postHandler_.postToThread(
                    [this]() {
                        setIsClosing(false);
                        emit closeTodo();
                    },
                    thread());
            });
        });
}

// This setter and those below emit their signal only on a real change, so bindings are not woken
// by equal values.
void ProjectModel::setIsClosing(bool value) {
    if (isClosing_ != value) {
        isClosing_ = value;
        emit isClosingChanged();
    }
}

void ProjectModel::setIsOpening(bool value) {
    if (isOpening_ != value) {
        isOpening_ = value;
        emit isOpeningChanged();
    }
}

void ProjectModel::setProjectName(const QString& value) {
    if (projectName_ != value) {
        projectName_ = value;
        emit projectNameChanged();
    }
}

void ProjectModel::setCreated(const QDateTime& value) {
    if (created_ != value) {
        created_ = value;
        emit createdChanged();
    }
}

// Compared through isLoading() rather than the flag alone, so the signal fires only when the value
// that is read actually changes.
void ProjectModel::setIsLoading(bool value) {
    const bool was = isLoading();
    loadingFlag_ = value;
    if (was != isLoading()) {
        emit isLoadingChanged();
    }
}

void ProjectModel::setFocusSegTextCursor(int value) {
    if (focusSegTextCursor_ != value) {
        focusSegTextCursor_ = value;
        emit focusSegTextCursorChanged();
    }
}

void ProjectModel::setFocusSegId(int value) {
    if (focusSegId_ != value) {
        focusSegId_ = value;
        emit focusSegIdChanged();
    }
}

void ProjectModel::setCurrentSettingSeg(const QVariantMap& value) {
    if (currentSettingSeg_ != value) {
        currentSettingSeg_ = value;
        emit currentSettingSegChanged();
    }
}

void ProjectModel::setDefaultVoice(const QVariantMap& value) {
    if (defaultVoice_ != value) {
        defaultVoice_ = value;
        emit defaultVoiceChanged();
    }
}

void ProjectModel::setIsOpened(bool value) {
    if (isOpened_ != value) {
        isOpened_ = value;
        emit isOpenedChanged();
    }
}

// Converting is held as the convert tick count: true sets it to 1 and false to 0.
void ProjectModel::setIsConverting(bool value) {
    setConvertTicks(value ? 1 : 0);
}

void ProjectModel::setPlayingSegId(int value) {
    if (playingSegId_ != value) {
        playingSegId_ = value;
        emit playingSegIdChanged();
    }
}

void ProjectModel::setConvertingProgress(const QString& value) {
    if (convertingProgress_ != value) {
        convertingProgress_ = value;
        emit convertingProgressChanged();
    }
}

void ProjectModel::setPreviewingSegId(int value) {
    if (previewingSegId_ != value) {
        previewingSegId_ = value;
        emit previewingSegIdChanged();
    }
}

void ProjectModel::setPlayingProgress(int value) {
    if (playingProgress_ != value) {
        playingProgress_ = value;
        emit playingProgressChanged();
    }
}

void ProjectModel::setPlayingTimeDisplay(const QString& value) {
    if (playingTimeDisplay_ != value) {
        playingTimeDisplay_ = value;
        emit playingTimeDisplayChanged();
    }
}

void ProjectModel::setPlayingPaused(bool value) {
    if (playingPaused_ != value) {
        playingPaused_ = value;
        emit playingPausedChanged();
    }
}

void ProjectModel::setProjSettingInfo(const QVariantMap& value) {
    if (projSettingInfo_ != value) {
        projSettingInfo_ = value;
        emit projSettingInfoChanged();
    }
}

// Per-segment folders are found by their ten-character "-sentences" suffix; the size check skips a
// name that is only the suffix.
void removeSentenceFolders(const TTSProject& project) {
    // Sentence files wait in a folder per segment until the segment is joined; once no worker runs,
    // what is left there (most often nothing) belongs to conversions that were stopped.
    std::error_code ec;
    std::vector<std::filesystem::path> left;
    // Listing stops at the first error; the same error code is then reused for the removals, whose
    // failures are not reported.
    for (std::filesystem::directory_iterator it(project.audioDir(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, "-sentences") == 0) {
            left.push_back(it->path());
        }
    }
    // The folders are collected first and removed afterwards, so the directory is not changed
    // while it is being listed.
    for (const auto& folder : left) {
        tsfsys::removeAll(folder, ec);
    }
}
