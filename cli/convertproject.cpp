/*
 * Converts a project's stale segments without the interface. planProject reads the voices, the
 * segments and the merged lexicons. It counts current segments as kept, records textless ones as
 * silent, resolves each remaining segment's installed voice and splits its text into sentences.
 * convertProjectStale queues every (segment, sentence) pair and feeds them to the worker manager a
 * few at a time. Each answer advances progress, and a segment whose sentences have all arrived is
 * merged into its audio by finishSegment. A first failure stops the feeding and clears the
 * manager's pending tasks, and the event loop ends once the manager is idle. convertProjectMain
 * parses the command line and prints the counts.
 */
#include "cli/convertproject.h"

#include "cli/batchoptions.h"
#include "cli/voicesdir.h"
#include "common/progressreport.h"
#include "common/qt_osdirs.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "project/segspeed.h"
#include "project/sentencelengths.h"
#include "project/ttsproject.h"
#include "tts/lexicon.h"
#include "tts/lexiconfile.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUsage = "Usage: parlona --convert-project DIR [--voices-dir DIR] [--workers N]\n";

// One segment's work: `sentenceWavs[i]` is where sentence i is written, and `finished` counts its
// sentences answered so far.
struct SegmentWork {
    ProjectSeg seg;
    LocalVoice voice;
    float speed = 1;
    std::vector<std::string> sentences;
    std::vector<std::string> sentenceWavs;
    int finished = 0;
};

std::string voiceLabel(const ProjectVoice& voice) {
    return string_format("%s (%s:%d)", voice.name.c_str(), voice.uid.c_str(), voice.spk);
}

// The segments to convert, in order; segments left without text are recorded as silent at once.
bool planProject(TTSProject& project, std::vector<SegmentWork>& work, ProjectConversion& result,
                 std::string& error) {
    std::map<int, ProjectVoice> voices;
    std::vector<ProjectSeg> segs;
    if (!project.db.voices([&](const ProjectVoice& v) { voices[v.id] = v; }, -1) ||
        !project.db.segs([&](const ProjectSeg& s) { segs.push_back(s); })) {
        error = project.db.lastError();
        return false;
    }
    // The same lexicons as the editor: the project's, then the user's own; what it speaks is the same.
    std::vector<LexiconEntry> projectEntries;
    std::vector<LexiconEntry> userEntries;
    if (!project.db.lexicon(projectEntries)) {
        error = project.db.lastError();
        return false;
    }
    std::string lexiconError;
    if (!loadLexiconFile(userLexiconPath(), userEntries, lexiconError)) {
        std::fprintf(stderr, "Warning: your lexicon is read in part: %s\n", lexiconError.c_str());
    }
    LexiconMatchers lexicon(mergeLexicons(projectEntries, userEntries));
    // A cache keyed by (uid, speaker), so each voice is looked up once. A missing voice fails the
    // whole plan before any sentence is converted.
    std::map<std::pair<std::string, int>, LocalVoice> installed;
    for (ProjectSeg& seg : segs) {
        const std::string wav = project.segWav(seg.id).string();
        std::error_code ec;
        // A segment counts as current only if it was converted after its last change and its audio
        // exists; converted equal to modified is stale.
        if (seg.converted > seg.modified && tsfsys::exists(wav, ec)) {
            ++result.kept;
            continue;
        }
        const auto found = voices.find(seg.voice_id);
        const ProjectVoice voice = found == voices.end() ? ProjectVoice() : found->second;
        std::vector<std::string> sentences;
        if (!trim_text(seg.text).empty()) {
            // The lexicon for the voice's language rewrites the text before it is split into
            // sentences.
            sentences = tts_sentences(lexicon.forLang(voice.lang).apply(seg.text));
        }
        if (sentences.empty()) {
            tsfsys::remove(wav, ec); // no text, so no audio rather than the old text's
            // A silent segment is recorded with 0 seconds and 0 sentences.
            if (!project.db.updateConverted(seg, 0, 0)) {
                error = project.db.lastError();
                return false;
            }
            continue;
        }
        const auto key = std::make_pair(voice.uid, voice.spk);
        if (installed.count(key) == 0) {
            LocalVoice local;
            // A segment whose voice id is not in the project gets a default voice with an empty
            // uid, and fails here.
            if (voice.uid.empty() || !findLocalVoice(voice.uid, voice.spk, local)) {
                error = string_format("Voice %s is not installed in %s.", voiceLabel(voice).c_str(),
                                      voicesRoot().c_str());
                return false;
            }
            installed[key] = local;
        }
        SegmentWork item;
        item.seg = seg;
        item.voice = installed[key];
        item.speed = segSpeed(seg, voices);
        item.sentences = std::move(sentences);
        // Sentence files of an interrupted run never join the new audio.
        tsfsys::removeAll(project.segSentencesDir(seg.id), ec);
        for (size_t i = 0; i < item.sentences.size(); ++i) {
            item.sentenceWavs.push_back(project.segSentencesWav(seg.id, static_cast<int>(i)).string());
        }
        work.push_back(std::move(item));
    }
    return true;
}

// Joins a segment whose sentences have all arrived and records its audio.
bool finishSegment(TTSProject& project, SegmentWork& item, ProjectConversion& result, std::string& error) {
    double seconds = 0;
    if (!tts_merge(item.sentenceWavs, project.segWav(item.seg.id).string(), seconds, error)) {
        return false;
    }
    // The exports' cues and pauses are timed from these; without them they fall back to estimates.
    std::string lengthsError;
    writeSentenceLengths(project.segSentenceLengths(item.seg.id), sentenceFileLengths(item.sentenceWavs),
                         lengthsError);
    std::error_code ec;
    tsfsys::removeAll(project.segSentencesDir(item.seg.id), ec);
    if (!project.db.updateConverted(item.seg, seconds, static_cast<int>(item.sentences.size()))) {
        error = project.db.lastError();
        return false;
    }
    ++result.converted;
    result.sentences += static_cast<int>(item.sentences.size());
    result.seconds += seconds;
    return true;
}

} // namespace

bool convertProjectStale(const std::string& folder, TTSTaskMgr& mgr,
                         const std::function<void(double)>& progress, ProjectConversion& result,
                         std::string& error) {
    result = ProjectConversion();
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(folder) / "ttsdata", ec)) {
        error = folder + " is not a project folder (it has no project database).";
        return false;
    }
    TTSProject project;
    if (!project.open(fs::u8path(folder))) {
        error = project.lastError() + " (" + folder + ")";
        return false;
    }
    std::vector<SegmentWork> work;
    if (!planProject(project, work, result, error)) {
        return false;
    }
    std::deque<std::pair<size_t, size_t>> waiting; // (segment, sentence) not handed out yet
    for (size_t i = 0; i < work.size(); ++i) {
        for (size_t s = 0; s < work[i].sentences.size(); ++s) {
            waiting.emplace_back(i, s);
        }
    }
    // The total is the number of sentences, so progress is answered / total: 3 of 12 gives 0.25.
    const size_t total = waiting.size();
    if (total == 0) {
        progress(1.0);
        return true;
    }
    size_t submitted = 0;
    size_t answered = 0;
    bool failed = false;
    QEventLoop loop;
    std::function<void()> feed;
    // `answered` is counted even after a failure, so that the numbers of submitted and answered
    // tasks stay in step.
    auto onDone = [&](size_t segment, size_t sentence, bool ok, const std::string& message) {
        ++answered;
        if (failed) {
            return;
        }
        SegmentWork& item = work[segment];
        if (!ok) {
            failed = true;
            error = string_format("Segment %d, sentence %d: %s", item.seg.id, static_cast<int>(sentence + 1),
                                  message.c_str());
            // Emptying the queue means feed hands out nothing more.
            waiting.clear();
            mgr.clearPending();
            return;
        }
        progress(static_cast<double>(answered) / static_cast<double>(total));
        // A segment is finished when its last sentence arrives, whatever order the sentences came
        // in.
        if (++item.finished == static_cast<int>(item.sentences.size()) &&
            !finishSegment(project, item, result, error)) {
            error = string_format("Segment %d: %s", item.seg.id, error.c_str());
            failed = true;
            waiting.clear();
            mgr.clearPending();
            return;
        }
        // Each answer frees a slot, so feed tops the queue back up.
        feed();
    };
    // The manager outlives this call: a report that could still arrive later must not reach it.
    const auto alive = std::make_shared<bool>(true);
    // A few sentences wait beside the running ones, so a worker never idles; the rest stay here, where
    // a failure simply stops handing them out.
    feed = [&] {
        // At most max() + 2 tasks are unanswered at once: with 4 workers, up to 6 are submitted.
        while (!failed && !waiting.empty() && submitted - answered < static_cast<size_t>(mgr.max()) + 2) {
            const auto [segment, sentence] = waiting.front();
            waiting.pop_front();
            ++submitted;
            const SegmentWork& item = work[segment];
            tts_convert_process_client(mgr, item.voice, item.speed, {item.sentences[sentence]},
                                       item.sentenceWavs[sentence],
                                       [&onDone, alive, segment = segment,
                                        sentence = sentence](bool ok, const std::string& message, double) {
                                           if (*alive) {
                                               onDone(segment, sentence, ok, message);
                                           }
                                       });
        }
    };
    feed();
    // A task dropped by clearPending may never report: the end is when no worker runs any more.
    QTimer poll;
    // Polling every 50 ms decides the end, not the last answer, since a dropped task may never
    // report.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((failed || (waiting.empty() && answered == submitted)) && mgr.isIdle()) {
            loop.quit();
        }
    });
    poll.start(50);
    loop.exec();
    *alive = false;
    return !failed;
}

int convertProjectMain(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::string folder;
    int workers = 0;
    std::string error;
    // Every option takes a value, and parsing stops at the first error.
    for (int i = 1; i < argc && error.empty(); ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            error = "Missing value after " + arg + ".";
            break;
        }
        const std::string value = argv[++i];
        if (arg == "--convert-project") {
            folder = value;
        } else if (arg == "--voices-dir") {
            useVoicesDir(value, error);
        } else if (arg == "--workers") {
            if (!parseCountOption(value, workers)) {
                error = "Invalid worker count " + value + ": use a whole number from 1 to 1024.";
            }
        } else {
            error = "Unknown option " + arg + ".";
        }
    }
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
        return 1;
    }
    const std::string name = fs::u8path(folder).filename().u8string();
    ProjectConversion result;
    bool ok = false;
    int used = 0;
    {
        // The manager lives in this inner scope, so it is destroyed before the result is printed.
        const std::unique_ptr<TTSTaskMgr> mgr = makeBatchWorkers(workers);
        used = mgr->max();
        ProgressReport report("Converting " + name);
        ok = convertProjectStale(
            folder, *mgr, [&](double f) { report.update(f); }, result, error);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.c_str());
        return 1;
    }
    std::printf(
        "%s: %d segments converted (%d sentences, %.1f s of audio), %d already current; %d workers.\n",
        folder.c_str(), result.converted, result.sentences, result.seconds, result.kept, used);
    return 0;
}
