#pragma once
// The project side of the editor model: the open project with its database and files, used by one job
// at a time on the project thread. Results reach the GUI thread through post(), which drops them once
// the model has detached, so a job never needs the model to be alive. For the project thread it also
// keeps every stored segment with a version that each change of its text, voice or speed moves on: a
// job builds records from the stored state, and a conversion finished late can tell it is stale.

#include "common/threadutil.h"
#include "project/ttsproject.h"
#include "tts/lexicon.h"
#include "voices/localvoices.h"

#include <QMutex>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Posts to the GUI thread until the model detaches; then posts nothing, and drops calls not yet run.
class ProjectModelPoster {
public:
    explicit ProjectModelPoster(QThread* guiThread) : gui_(guiThread) {}
    // Any thread.
    void post(std::function<void()> fn);
    // GUI thread.
    void detach();

private:
    QThread* gui_;
    QMutex mutex_;
    bool attached_ = true;
    PostToThreadHandler handler_;
};

// Deletes owner on the GUI thread once thread has ended: at once when it is not running, else after the
// jobs queued so far and then last have run. Nobody waits: a job may need the GUI thread to end.
void deleteAfterThread(QObject* owner, QueueThread& thread, std::function<void()> last);

// Project thread, once no worker runs: removes the sentence folders stopped conversions left behind.
void removeSentenceFolders(const TTSProject& project);

// The project setting that keeps the choices of the last export, as JSON.
inline constexpr char kExportChoicesKey[] = "export_choices";

class ProjectModelBackend : public QObject {
public:
    explicit ProjectModelBackend(QThread* guiThread);
    ~ProjectModelBackend() override;

    // GUI thread: queues a job on the project thread.
    void run(std::function<void()> job);
    // GUI thread: runs work on the project thread, then apply with its result on the GUI thread.
    template <typename Work, typename Apply> void job(Work work, Apply apply) {
        run([this, work = std::move(work), apply = std::move(apply)]() {
            auto result = std::make_shared<decltype(work(*this))>(work(*this));
            post([apply, result]() { apply(*result); });
        });
    }
    // GUI thread: stops the thread after the running job and then calls then on the GUI thread.
    void close(std::function<void()> then);
    // GUI thread, from the model's destructor: nothing is posted any more, calls already posted are
    // dropped; the backend deletes itself once the jobs queued so far have run.
    static void dispose(ProjectModelBackend* backend);

    // Any thread: runs fn on the GUI thread unless the model has detached.
    void post(std::function<void()> fn) { poster_.post(std::move(fn)); }

    // Project thread only, from here on. The project is closed (its database checkpointed) by the
    // last job, never on the GUI thread.
    std::unique_ptr<TTSProject> project = std::make_unique<TTSProject>();
    bool manifestReadable = false;

    const ProjectSeg* find(int segId) const;
    uint64_t version(int segId) const;
    // Stores the record as the segment's new state (text, voice or speed changed).
    void keep(const ProjectSeg& seg);
    // Takes the conversion fields of a record without counting it as a change.
    void keepConverted(const ProjectSeg& seg);
    void drop(int segId);
    void resetSegs(const std::vector<ProjectSeg>& segs);
    // The default voice changed: every segment speaking with it is modified at `now`.
    std::vector<std::pair<int, int64_t>> markDefaultVoiceSegsModified(int64_t now);

    // The lexicons in force: the project's own and the user's, read on first use. A lexicon that
    // cannot be read counts as empty (the reason is logged).
    LexiconMatchers& lexicon();
    const std::vector<LexiconEntry>& projectLexicon();
    const std::vector<LexiconEntry>& userLexicon();
    // The stored segments whose spoken text the given lexicons would change.
    std::vector<int> segsChangedByLexicons(const std::vector<LexiconEntry>& project,
                                           const std::vector<LexiconEntry>& user,
                                           const std::map<int, ProjectVoice>& voices);
    // The user's lexicon may have changed while the project was closed: marks modified (in the
    // database and here) the segments whose spoken text that changes, and remembers the lexicon as
    // applied to this project. Returns the segments marked, with their time.
    std::vector<std::pair<int, int64_t>> catchUpUserLexicon(const std::map<int, ProjectVoice>& voices);
    // Remembers the user's lexicon in force as the one this project's audio follows.
    void rememberUserLexicon();
    // Puts lexicons in force and marks the given segments modified at `now`.
    std::vector<std::pair<int, int64_t>> setLexicons(std::vector<LexiconEntry> project,
                                                     std::vector<LexiconEntry> user,
                                                     const std::vector<int>& staleSegs, int64_t now);

private:
    struct Stored {
        ProjectSeg seg;
        uint64_t version = 0;
    };

    QueueThread thread_;
    ProjectModelPoster poster_;
    void readLexicons();
    std::vector<int> segsChangedBetween(const std::vector<LexiconEntry>& before,
                                        const std::vector<LexiconEntry>& after,
                                        const std::map<int, ProjectVoice>& voices) const;

    std::unordered_map<int, Stored> stored_;
    uint64_t lastVersion_ = 0;
    bool lexiconsRead_ = false;
    std::vector<LexiconEntry> projectLexicon_;
    std::vector<LexiconEntry> userLexicon_;
    std::unique_ptr<LexiconMatchers> lexicon_;
};

// What opening a project reads, handed to the GUI thread in one piece.
struct ProjectOpenResult {
    bool ok = false;
    bool noDefaultVoice = false;
    std::string error;
    std::vector<ProjectSeg> segs;
    std::map<int, ProjectVoice> voices;
    std::string name;
    int64_t created = 0;
    std::string wavPath;
    std::optional<LocalVoice> defaultInstalled;
    std::string readOnlyReason; // set when the project could only be opened for reading
    std::string exportChoices;  // JSON, empty when the project was never exported
};

// The outcome of a stored change: ok, or gone when the segment no longer exists and nothing was written.
struct ProjectStoreResult {
    bool ok = false;
    bool gone = false;
    std::string error;
    std::vector<ProjectSeg> segs;
    std::optional<ProjectVoice> voice;
};

// The installed voice of a project voice, when it is installed.
std::optional<LocalVoice> installedVoice(const ProjectVoice& voice);
