/*
 * Converts stale segments in two passes. The first pass builds one job per segment that has text
 * but no current audio, resolving its installed voice, its speed and its sentence files, and it
 * fails before any work is done if a voice is missing. The second pass queues every sentence with
 * the worker manager and runs an event loop until all of them have answered. Each segment's
 * sentence files are then joined into its audio and the segment is recorded.
 */
#include "cli/staleconversion.h"

#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "project/sentencelengths.h"
#include "project/ttsproject.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"
#include "voices/localvoices.h"

#include <QEventLoop>
#include <QTimer>

namespace fs = std::filesystem;

namespace {

struct Job {
    size_t index = 0; // into segs
    LocalVoice voice;
    float speed = 1;
    std::vector<std::string> sentences;
    std::vector<std::string> wavs;
};

// A segment is current only when its conversion time is later than its last change and its audio
// file exists; anything else counts as stale.
bool isStale(const TTSProject& project, const ProjectSeg& seg) {
    std::error_code ec;
    return !(seg.converted > seg.modified && tsfsys::exists(project.segWav(seg.id), ec));
}

} // namespace

bool convertStaleSegments(TTSProject& project, std::vector<ProjectSeg>& segs,
                          const std::map<int, ProjectVoice>& voices, const ConversionProgress& progress,
                          std::string& error) {
    std::vector<Job> jobs;
    int total = 0;
    for (size_t i = 0; i < segs.size(); ++i) {
        const ProjectSeg& seg = segs[i];
        if (trim_text(seg.text).empty() || !isStale(project, seg)) {
            continue;
        }
        Job job;
        job.index = i;
        auto found = voices.find(seg.voice_id);
        const ProjectVoice voice = found == voices.end() ? ProjectVoice() : found->second;
        if (!findLocalVoice(voice.uid, voice.spk, job.voice)) {
            error = string_format("The voice %s (%s) is not installed.", voice.name.c_str(),
                                  voice.native.c_str());
            return false;
        }
        // The segment's own rate is used, except that a zero rate on voice id 0 takes the voice's
        // rate.
        job.speed = seg.srate;
        if (seg.srate == 0 && seg.voice_id == 0) {
            job.speed = voice.srate;
        }
        job.sentences = tts_sentences(seg.text);
        std::error_code ec;
        tsfsys::removeAll(project.segSentencesDir(seg.id), ec); // leftovers of an interrupted run
        for (size_t k = 0; k < job.sentences.size(); ++k) {
            job.wavs.push_back(project.segSentencesWav(seg.id, static_cast<int>(k)).string());
        }
        // total counts sentences, not segments: two stale segments with three and two sentences
        // give 5.
        total += static_cast<int>(job.sentences.size());
        jobs.push_back(std::move(job));
    }
    if (jobs.empty()) {
        return true;
    }
    TTSTaskMgr mgr;
    int done = 0;
    int reported = 0;
    bool failed = false;
    for (const Job& job : jobs) {
        for (size_t k = 0; k < job.sentences.size(); ++k) {
            // Each sentence is its own request with its own wav, so progress advances per
            // sentence.
            tts_convert_process_client(
                mgr, job.voice, job.speed, {job.sentences[k]}, job.wavs[k],
                [&, k, id = segs[job.index].id](bool ok, const std::string& message, double) {
                    // reported counts every answer, failed or not, so the loop can tell when all
                    // have come back. Only the first failure sets error and calls clearPending.
                    ++reported;
                    if (ok) {
                        ++done;
                        if (progress) {
                            progress(done, total);
                        }
                    } else if (!failed) {
                        failed = true;
                        error = string_format("Segment %d, sentence %d failed: %s", id,
                                              static_cast<int>(k + 1), message.c_str());
                        mgr.clearPending();
                    }
                });
        }
    }
    QEventLoop loop;
    QTimer poll;
    // Polled every 20 ms. The loop also waits for the manager to be idle, so requests already
    // under way finish before their files are removed or merged.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((reported == total || failed) && mgr.isIdle()) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
    // On failure no segment is merged: every job's sentence folder is removed and the records stay
    // unchanged.
    if (failed) {
        for (const Job& job : jobs) {
            std::error_code ec;
            tsfsys::removeAll(project.segSentencesDir(segs[job.index].id), ec);
        }
        return false;
    }
    // Segments are merged and recorded one at a time. A failure stops the loop, leaving earlier
    // segments recorded and later ones stale. Errors writing sentence lengths are ignored.
    for (const Job& job : jobs) {
        ProjectSeg& seg = segs[job.index];
        double seconds = 0;
        const std::string wav = project.segWav(seg.id).string();
        bool ok = tts_merge(job.wavs, wav, seconds, error);
        if (ok) {
            std::string ignored;
            writeSentenceLengths(project.segSentenceLengths(seg.id), sentenceFileLengths(job.wavs), ignored);
            ok = project.db.updateConverted(seg, seconds, static_cast<int>(job.sentences.size()));
            if (!ok) {
                error = project.db.lastError();
            }
        }
        std::error_code ec;
        tsfsys::removeAll(project.segSentencesDir(seg.id), ec);
        if (!ok) {
            return false;
        }
    }
    return true;
}
