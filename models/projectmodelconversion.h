#pragma once
// One conversion of the editor model: which segments it converts, how far it got, and what its
// follow-up learns. Each run is a generation of its own, so late results never count into the next.

#include "models/projectmodel.h"
#include "models/projectmodelworkers.h"

#include <QMutex>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Sentence counts per segment of one conversion.
class ProjectSegConvertStatus {
public:
    struct Status {
        int total = 0;
        int finished = 0;
        double seconds = 0;
        bool assembled = false; // the segment's file is joined (or it needed no work)
    };

    void addSeg(int segId, int total);
    // A segment whose sentences are all at hand already: it still waits for its file.
    void addSegToAssemble(int segId);
    void addFinished(int segId, double seconds);
    void setAssembled(int segId);
    bool isAssembled(int segId) const;
    void total(int& total, int& finished, double& seconds) const;
    // Every segment has all its sentences and its file.
    bool isAllFinished() const;
    bool isSegConverting(int segId) const;
    bool hasAllSentences(int segId) const;
    void clear();

private:
    mutable QMutex mutex_;
    std::map<int, Status> statuses_;
};

// What converting one segment takes: its sentences, where they go, and the version of the record
// they were read from.
struct SegmentPlan {
    int segId = 0;
    ProjectSeg seg; // the stored record the plan was made from
    uint64_t version = 0;
    bool upToDate = false;
    LocalVoice voice;
    float speed = 1;
    std::vector<std::string> sentences; // as spoken: after the lexicon, with markup
    std::vector<std::string> sentenceWavs;
    std::vector<std::string> sentenceKeys; // in the sentence cache
    std::vector<bool> cached;              // the sentence's audio came from the cache
    size_t textSentences = 0;              // the sentences an export cuts the stored text into
    std::string sentenceDir;
    std::string segWav;

    int toConvert() const;
};

struct ConversionPlanResult {
    bool ok = true;
    std::string voiceName; // the voice that is not installed, when !ok
    std::string voiceNative;
    std::vector<SegmentPlan> plans;
    std::vector<ProjectSeg> recorded; // segments recorded without work (no text left)
};

// What a follow-up learns from a finished conversion.
struct ConversionOutcome {
    std::vector<int> ids;
    std::vector<ProjectSeg> segs; // the records as converted, in order
    std::map<int, QString> segWavs;
    std::vector<ProjectModel::SegPlayingSeconds> joined; // the segments of the joined file, in order
};

struct ConversionRun {
    std::function<std::vector<int>()> select;
    std::function<void(const ConversionOutcome&)> done;
    ProjectSegConvertStatus status;
    std::vector<SegmentPlan> plans;
    std::deque<std::pair<int, int>> waiting; // (plan, sentence) not yet handed to the workers
    int submitted = 0;
    int answered = 0;
    ProjectModelWorkers::Stop stop = std::make_shared<std::atomic<bool>>(false); // no more sentences start
    // Listening: plans are made a few segments first, so the first sentence starts at once on any
    // project, and the rest a slice at a time as the workers run short of sentences; progressed runs on the
    // GUI thread whenever more audio is ready (plans made, a sentence converted), before a finished segment's
    // sentence files are joined and removed; failed runs before a failure's message shows.
    bool listening = false;
    std::function<void()> progressed;
    std::function<void()> failed;
    std::vector<std::vector<bool>> sentenceReady; // per plan
    bool planned = false;                         // every segment has its plan
    bool planning = false;                        // a slice of plans is being made
    size_t plannedIds = 0;                        // outcome.ids planned so far
    bool converted = false;                       // every segment converted and joined
    bool reported = false;  // its end was reported: the follow-up ran or an error box showed
    bool cancelled = false; // cancelled, closed or replaced: results are recorded, nothing follows
    ConversionOutcome outcome;

    void cancel() {
        cancelled = true;
        waiting.clear();
        *stop = true;
    }
};
