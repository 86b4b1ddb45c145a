/*
 * Keeps the project-thread side of the project page: a cache of stored segments with per-segment
 * versions, the project and user lexicons read on first use, and the poster that returns results
 * to the GUI thread. Versions come from one counter that keep, markDefaultVoiceSegsModified and
 * setLexicons bump, so a higher version means a later change. Teardown runs through dispose: it
 * detaches the poster first, then releases the project as the backend thread's last job before the
 * object is deleted.
 */
#include "models/projectmodelbackend.h"

#include "common/logging.h"
#include "tts/lexiconfile.h"

#include <chrono>

namespace {

// The user's lexicon as this project's audio last followed it.
std::string appliedUserLexiconPath(const TTSProject& project) {
    // Kept inside the project folder, so each project remembers on its own which user lexicon its
    // audio follows.
    return (project.path() / "lexicon-applied.tsv").u8string();
}

} // namespace

void ProjectModelPoster::post(std::function<void()> fn) {
    // post and detach share this mutex, so a post either finishes before detach or is dropped
    // after it.
    QMutexLocker lock(&mutex_);
    if (attached_) {
        handler_.postToThread(std::move(fn), gui_);
    }
}

void ProjectModelPoster::detach() {
    QMutexLocker lock(&mutex_);
    attached_ = false;
    handler_.reset();
}

ProjectModelBackend::ProjectModelBackend(QThread* guiThread) : poster_(guiThread) {}

ProjectModelBackend::~ProjectModelBackend() = default;

void ProjectModelBackend::run(std::function<void()> job) {
    thread_.run(std::move(job));
}

void ProjectModelBackend::close(std::function<void()> then) {
    thread_.close(std::move(then));
}

void ProjectModelBackend::dispose(ProjectModelBackend* backend) {
    backend->poster_.detach();
    // Results posted by jobs still queued are dropped once detached, and the project is reset on
    // its own thread, after the jobs queued before it.
    deleteAfterThread(backend, backend->thread_, [backend]() { backend->project.reset(); });
}

void deleteAfterThread(QObject* owner, QueueThread& thread, std::function<void()> last) {
    // Queued connection target: deletion happens on the owner's thread once the backend thread has
    // finished.
    QObject::connect(&thread, &QThread::finished, owner, &QObject::deleteLater);
    // A thread that never ran would never emit finished, so the owner is deleted at once.
    if (!thread.isRunning()) {
        delete owner;
        return;
    }
    // Queued behind earlier jobs; quitting afterwards ends the thread and fires finished.
    thread.run([&thread, last = std::move(last)]() {
        last();
        thread.quit();
    });
}

const ProjectSeg* ProjectModelBackend::find(int segId) const {
    auto it = stored_.find(segId);
    return it == stored_.end() ? nullptr : &it->second.seg;
}

// Unknown ids give 0, and keep pre-increments the counter, so 0 never equals the version of a kept
// segment.
uint64_t ProjectModelBackend::version(int segId) const {
    auto it = stored_.find(segId);
    return it == stored_.end() ? 0 : it->second.version;
}

// Each keep takes a fresh version: with lastVersion_ at 7 the segment is stored with 8.
void ProjectModelBackend::keep(const ProjectSeg& seg) {
    stored_[seg.id] = Stored{seg, ++lastVersion_};
}

// Only the conversion fields change and the version stays the same; ids no longer stored are
// ignored.
void ProjectModelBackend::keepConverted(const ProjectSeg& seg) {
    auto it = stored_.find(seg.id);
    if (it != stored_.end()) {
        it->second.seg.converted = seg.converted;
        it->second.seg.seconds = seg.seconds;
        it->second.seg.sentences = seg.sentences;
    }
}

void ProjectModelBackend::drop(int segId) {
    stored_.erase(segId);
}

// Versions continue from lastVersion_ rather than restarting, so a version seen before the reset
// never comes back.
void ProjectModelBackend::resetSegs(const std::vector<ProjectSeg>& segs) {
    stored_.clear();
    stored_.reserve(segs.size());
    for (const ProjectSeg& seg : segs) {
        keep(seg);
    }
}

// Every stored segment whose voice_id is 0 gets the new modified time and version; the pairs tell
// the GUI which rows to update.
std::vector<std::pair<int, int64_t>> ProjectModelBackend::markDefaultVoiceSegsModified(int64_t now) {
    std::vector<std::pair<int, int64_t>> modified;
    for (auto& [id, stored] : stored_) {
        if (stored.seg.voice_id == 0) {
            stored.seg.modified = now;
            stored.version = ++lastVersion_;
            modified.emplace_back(id, now);
        }
    }
    return modified;
}

std::optional<LocalVoice> installedVoice(const ProjectVoice& voice) {
    LocalVoice installed;
    // An empty uid or a voice not found locally both give nullopt.
    if (voice.uid.empty() || !findLocalVoice(voice.uid, voice.spk, installed)) {
        return std::nullopt;
    }
    return installed;
}

void ProjectModelBackend::readLexicons() {
    if (lexiconsRead_) {
        return;
    }
    // Set before reading, so a failed read is only logged and not retried; the lists stay as far
    // as they were read.
    lexiconsRead_ = true;
    if (!project->db.lexicon(projectLexicon_)) {
        qCWarning(lcModels) << "cannot read the project's lexicon:" << project->db.lastError().c_str();
    }
    std::string error;
    if (!loadLexiconFile(userLexiconPath(), userLexicon_, error)) {
        qCWarning(lcModels) << "cannot read the user's lexicon:" << error.c_str();
    }
    lexicon_ = std::make_unique<LexiconMatchers>(mergeLexicons(projectLexicon_, userLexicon_));
}

LexiconMatchers& ProjectModelBackend::lexicon() {
    readLexicons();
    return *lexicon_;
}

const std::vector<LexiconEntry>& ProjectModelBackend::projectLexicon() {
    readLexicons();
    return projectLexicon_;
}

const std::vector<LexiconEntry>& ProjectModelBackend::userLexicon() {
    readLexicons();
    return userLexicon_;
}

std::vector<int> ProjectModelBackend::segsChangedByLexicons(const std::vector<LexiconEntry>& project,
                                                            const std::vector<LexiconEntry>& user,
                                                            const std::map<int, ProjectVoice>& voices) {
    readLexicons();
    // Compares the current merged entries with what the proposed lists would give, without storing
    // either.
    return segsChangedBetween(lexicon_->entries(), mergeLexicons(project, user), voices);
}

std::vector<int> ProjectModelBackend::segsChangedBetween(const std::vector<LexiconEntry>& before,
                                                         const std::vector<LexiconEntry>& after,
                                                         const std::map<int, ProjectVoice>& voices) const {
    std::vector<ProjectSeg> segs;
    segs.reserve(stored_.size());
    // Segments are copied; a voice id missing from voices gives an empty language.
    for (const auto& entry : stored_) {
        segs.push_back(entry.second.seg);
    }
    const auto langOf = [&voices](int voiceId) {
        auto it = voices.find(voiceId);
        return it == voices.end() ? std::string() : it->second.lang;
    };
    return lexiconChangedSegs(segs, langOf, before, after);
}

std::vector<std::pair<int, int64_t>> ProjectModelBackend::setLexicons(std::vector<LexiconEntry> project,
                                                                      std::vector<LexiconEntry> user,
                                                                      const std::vector<int>& staleSegs,
                                                                      int64_t now) {
    lexiconsRead_ = true;
    projectLexicon_ = std::move(project);
    userLexicon_ = std::move(user);
    lexicon_ = std::make_unique<LexiconMatchers>(mergeLexicons(projectLexicon_, userLexicon_));
    std::vector<std::pair<int, int64_t>> modified;
    // Ids not stored are skipped; each stored one gets modified set to now and a new version.
    for (int id : staleSegs) {
        auto it = stored_.find(id);
        if (it != stored_.end()) {
            it->second.seg.modified = now;
            it->second.version = ++lastVersion_;
            modified.emplace_back(id, now);
        }
    }
    return modified;
}

void ProjectModelBackend::rememberUserLexicon() {
    std::string error;
    if (!saveLexiconFile(appliedUserLexiconPath(*project), userLexicon(), error)) {
        qCWarning(lcModels) << "cannot remember the user's lexicon in the project:" << error.c_str();
    }
}

std::vector<std::pair<int, int64_t>>
ProjectModelBackend::catchUpUserLexicon(const std::map<int, ProjectVoice>& voices) {
    readLexicons();
    std::vector<LexiconEntry> applied;
    std::string error;
    // Missing: the audio was made before any lexicon applied to it.
    loadLexiconFile(appliedUserLexiconPath(*project), applied, error);
    // Compared as written TSV, so an unchanged user lexicon needs no segment work.
    if (writeLexiconTsv(applied) == writeLexiconTsv(userLexicon_)) {
        return {};
    }
    // Stale segments are those whose spoken text differs between the lexicon the audio followed
    // and the current merged one.
    const std::vector<int> stale =
        segsChangedBetween(mergeLexicons(projectLexicon_, applied), lexicon_->entries(), voices);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::vector<LexiconEntry> none;
    if (!project->db.saveLexicon(none, {}, stale, now)) {
        qCWarning(lcModels) << "cannot mark segments the user's lexicon changed:"
                            << project->db.lastError().c_str();
        // The applied file is left untouched on failure, so the next call compares against it
        // again.
        return {};
    }
    rememberUserLexicon();
    // Same lists as already held; the call only gives the stale segments new modified times and
    // versions.
    return setLexicons(projectLexicon_, userLexicon_, stale, now);
}
