// ProjectModel: conversion of segments to speech. A run first lets the edits queued before it be stored,
// then plans on the project thread (which segments are stale, their voices and sentences), hands the
// sentences to the worker processes a few at a time, joins each segment's sentence files on the project
// thread, and records the audio only when the segment has not changed since it was planned.
#include "models/projectmodel.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "common/tsfsys.h"
#include "export/audiotimeline.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "project/segspeed.h"
#include "project/sentencelengths.h"
#include "tts/lexicon.h"
#include "tts/sentencecache.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr size_t kFirstListeningSlice = 4;
constexpr size_t kListeningSlice = 25;
// Listening: more segments are planned once fewer sentences than this wait for a worker.
constexpr size_t kPlanAheadSentences = 16;

struct AssembleResult {
    bool ok = true;
    std::string error;
    std::optional<ProjectSeg> recorded;
};

struct JoinResult {
    bool ok = false;
    std::string error;
    std::vector<ProjectModel::SegPlayingSeconds> joined;
};

SentenceCache sentenceCacheOf(const TTSProject& project) {
    return SentenceCache(project.path() / "sentence-cache");
}

// Keeps the sentence cache within its size, oldest first; a file just taken from it is the newest.
void pruneSentenceCache(ProjectModelBackend& b) {
    sentenceCacheOf(*b.project).prune();
}

ConversionPlanResult planJob(ProjectModelBackend& b, const std::vector<int>& ids,
                             const std::map<int, ProjectVoice>& voices, bool prune) {
    ConversionPlanResult r;
    TTSProject& project = *b.project;
    // Pruned before this plan takes files from it; the joins of the plan store into it, never prune.
    SentenceCache cache = sentenceCacheOf(project);
    if (prune) {
        cache.prune();
    }
    for (int id : ids) {
        const ProjectSeg* stored = b.find(id);
        if (!stored) {
            continue;
        }
        SegmentPlan plan;
        plan.segId = id;
        plan.seg = *stored;
        plan.segWav = project.segWav(id).string();
        std::error_code ec;
        if (stored->converted > stored->modified && tsfsys::exists(plan.segWav, ec)) {
            plan.upToDate = true;
            r.plans.push_back(plan);
            continue;
        }
        auto found = voices.find(stored->voice_id);
        const ProjectVoice voice = found == voices.end() ? ProjectVoice() : found->second;
        if (!trim_text(stored->text).empty()) {
            plan.sentences = tts_sentences(b.lexicon().forLang(voice.lang).apply(stored->text));
        }
        if (plan.sentences.empty()) {
            // No text left, so no audio either, rather than the audio of the old text.
            tsfsys::remove(plan.segWav, ec);
            ProjectSeg seg = *stored;
            if (project.db.updateConverted(seg, 0, 0)) {
                b.keepConverted(seg);
                r.recorded.push_back(seg);
                plan.seg = seg;
            } else {
                qCWarning(lcModels) << "cannot record segment" << id
                                    << "as silent:" << project.db.lastError().c_str();
            }
            plan.upToDate = true;
            r.plans.push_back(plan);
            continue;
        }
        std::optional<LocalVoice> installed = installedVoice(voice);
        if (!installed) {
            r.ok = false;
            r.voiceName = voice.name;
            r.voiceNative = voice.native;
            r.plans.clear();
            return r;
        }
        plan.voice = *installed;
        plan.textSentences = timelineSentences(tts_sentences, stored->text).size();
        plan.speed = segSpeed(*stored, voices);
        plan.version = b.version(id);
        // Sentence files left by an interrupted conversion never join the new audio.
        plan.sentenceDir = project.segSentencesDir(id).string();
        tsfsys::removeAll(plan.sentenceDir, ec);
        for (size_t i = 0; i < plan.sentences.size(); ++i) {
            const std::string key = SentenceCache::key(plan.voice, plan.speed, plan.sentences[i]);
            const fs::path hit = cache.find(key);
            plan.sentenceKeys.push_back(key);
            plan.cached.push_back(!hit.empty());
            plan.sentenceWavs.push_back(
                hit.empty() ? project.segSentencesWav(id, static_cast<int>(i)).string() : hit.string());
        }
        r.plans.push_back(plan);
    }
    return r;
}

AssembleResult assembleJob(ProjectModelBackend& b, const SegmentPlan& plan) {
    AssembleResult r;
    std::error_code ec;
    const fs::path sentenceDir = plan.sentenceDir;
    if (!b.find(plan.segId)) {
        tsfsys::removeAll(sentenceDir, ec); // removed meanwhile
        return r;
    }
    std::vector<std::string> inputs;
    for (const std::string& wav : plan.sentenceWavs) {
        if (tsfsys::exists(wav, ec)) {
            inputs.push_back(wav);
        }
    }
    // Joined under a name of its own: the segment's file is replaced only by audio that is still current.
    const std::string joined = plan.segWav + ".new";
    double seconds = 0;
    if (!tts_merge(inputs, joined, seconds, r.error)) {
        r.ok = false;
        return r;
    }
    // Measured now: the sentence files go to the cache or away next.
    const std::vector<int64_t> sentenceLengths = sentenceFileLengths(inputs);
    SentenceCache cache = sentenceCacheOf(*b.project);
    for (size_t i = 0; i < plan.sentenceWavs.size(); ++i) {
        if (!plan.cached[i] && tsfsys::exists(plan.sentenceWavs[i], ec)) {
            cache.store(plan.sentenceKeys[i], plan.sentenceWavs[i]);
        }
    }
    tsfsys::removeAll(sentenceDir, ec);
    if (b.version(plan.segId) != plan.version) {
        tsfsys::remove(joined, ec); // changed while it was converted: this audio is not the segment's
        return r;
    }
    tsfsys::rename(joined, plan.segWav, ec);
    if (ec) {
        r.ok = false;
        r.error = ec.message() + " (" + plan.segWav + ")";
        tsfsys::remove(joined, ec);
        return r;
    }
    // Beside the audio they describe. Only for exports' pauses and cues: without the file they fall back to
    // estimated sentence ends.
    std::string lengthsError;
    if (!writeSentenceLengths(b.project->segSentenceLengths(plan.segId), sentenceLengths, lengthsError)) {
        qCWarning(lcModels) << "cannot keep the sentence lengths:" << lengthsError.c_str();
    }
    ProjectSeg seg = *b.find(plan.segId);
    if (!b.project->db.updateConverted(seg, seconds, static_cast<int>(plan.sentences.size()))) {
        r.ok = false;
        r.error = b.project->db.lastError();
        return r;
    }
    b.keepConverted(seg);
    r.recorded = seg;
    return r;
}

JoinResult joinJob(ProjectModelBackend& b, const std::vector<int>& ids, const std::string& outPath) {
    JoinResult r;
    std::vector<std::string> inputs;
    for (int id : ids) {
        const fs::path wav = b.project->segWav(id);
        std::error_code ec;
        const uintmax_t size = fs::file_size(wav, ec);
        if (ec) {
            continue;
        }
        inputs.push_back(wav.string());
        r.joined.push_back({id, size > 44 ? static_cast<double>(size - 44) / 44100.0 : 0.0});
    }
    double seconds = 0;
    r.ok = tts_merge(inputs, outPath, seconds, r.error);
    return r;
}

} // namespace

void ProjectModel::convertSegs(SegSelector select, ConversionDone done) {
    if (closeRequested_) {
        return;
    }
    if (conversion_ && !conversion_->reported) {
        // Replaced: what its workers finish is still recorded, but it reports nothing.
        conversion_->cancel();
    }
    auto run = std::make_shared<ConversionRun>();
    run->select = std::move(select);
    run->done = std::move(done);
    conversion_ = run;
    bumpConvertTick();
    setConvertingProgress(QString());
    // Pending typing is stored first and the segments are chosen once it is back, so the conversion
    // never records the audio of an older text as current.
    flushEdits();
    backend_->job([](ProjectModelBackend&) { return true; },
                  [this, run](bool) {
                      if (run != conversion_ || run->cancelled) {
                          return;
                      }
                      run->outcome.ids = run->select();
                      // Workers of a replaced run finish first: their sentence files would mix with
                      // this run's.
                      workers_->clearPending();
                      whenWorkersIdle([this, run]() {
                          if (run == conversion_ && !run->cancelled) {
                              planConversion(run);
                          }
                      });
                  });
}

void ProjectModel::convertMergeSegs(SegSelector select, const QString& outPath, ConversionDone done) {
    if (closeRequested_) {
        return;
    }
    setConvertTicks(1);
    convertSegs(std::move(select), [this, outPath, done](const ConversionOutcome& outcome) {
        setConvertTicks(0);
        if (outPath.isEmpty()) {
            done(outcome);
            return;
        }
        beginBusy();
        const std::string out = q2str(outPath);
        backend_->job([ids = outcome.ids, out](ProjectModelBackend& b) { return joinJob(b, ids, out); },
                      [this, outcome, done](const JoinResult& r) {
                          endBusy();
                          if (closeRequested_) {
                              return;
                          }
                          if (!r.ok) {
                              showError(richText(r.error));
                              return;
                          }
                          ConversionOutcome joined = outcome;
                          joined.joined = r.joined;
                          done(joined);
                      });
    });
}

void ProjectModel::planConversion(const std::shared_ptr<ConversionRun>& run) {
    planSlice(run, 0);
}

// Listening plans a few segments first, so sound never waits for the planning of a long project, and
// the rest a slice at a time as the workers need it: planning competes neither with the first sentence
// nor, on a long project, with the conversion.
void ProjectModel::planAhead(const std::shared_ptr<ConversionRun>& run) {
    if (run->planned || run->planning || run->reported || run->cancelled) {
        return;
    }
    const bool firstPending = run->submitted > 0 && run->answered == 0;
    if (run->listening && (firstPending || run->waiting.size() >= kPlanAheadSentences)) {
        return;
    }
    planSlice(run, run->plannedIds);
}

void ProjectModel::planSlice(const std::shared_ptr<ConversionRun>& run, size_t from) {
    const std::vector<int>& all = run->outcome.ids;
    const size_t count = !run->listening ? all.size() : from == 0 ? kFirstListeningSlice : kListeningSlice;
    const size_t next = std::min(all.size(), from + count);
    const std::vector<int> ids(all.begin() + static_cast<std::ptrdiff_t>(from),
                               all.begin() + static_cast<std::ptrdiff_t>(next));
    const std::map<int, ProjectVoice> voices = voicesById_;
    // Listening prunes the cache after its first sentence instead (onSentenceDone).
    const bool prune = !run->listening && from == 0;
    run->planning = true;
    backend_->job([ids, voices, prune](ProjectModelBackend& b) { return planJob(b, ids, voices, prune); },
                  [this, run, from, next](const ConversionPlanResult& r) {
                      run->planning = false;
                      run->plannedIds = next;
                      for (const ProjectSeg& seg : r.recorded) {
                          applyConverted(seg);
                      }
                      if (run != conversion_ || run->cancelled || run->reported) {
                          return;
                      }
                      if (!r.ok) {
                          finishConversion(run, false,
                                           tr("Voice %1(%2) is unavailable. Please select another voice.")
                                               .arg(richText(r.voiceName), richText(r.voiceNative)));
                          return;
                      }
                      for (const SegmentPlan& plan : r.plans) {
                          const int index = static_cast<int>(run->plans.size());
                          run->plans.push_back(plan);
                          const int sentences = plan.upToDate ? 0 : plan.toConvert();
                          // Sentences taken from the cache are ready for listening at once.
                          run->sentenceReady.push_back(plan.upToDate ? std::vector<bool>() : plan.cached);
                          if (!plan.upToDate && sentences == 0) {
                              run->status.addSegToAssemble(plan.segId);
                              assembleSeg(run, index);
                          } else {
                              run->status.addSeg(plan.segId, sentences);
                          }
                          for (size_t s = 0; s < plan.cached.size(); ++s) {
                              if (!plan.cached[s]) {
                                  run->waiting.emplace_back(index, static_cast<int>(s));
                              }
                          }
                          run->outcome.segWavs[plan.segId] = str2q(plan.segWav);
                          run->outcome.segs.push_back(plan.seg);
                      }
                      run->planned = next >= run->outcome.ids.size();
                      bumpConvertTick();
                      feedWorkers(run);
                      planAhead(run);
                      if (run->progressed) {
                          run->progressed();
                      }
                      if (run->reported) {
                          return;
                      }
                      bumpConvertTick();
                      if (from == 0) {
                          setConvertingProgress(tr("Converting..."));
                      }
                      if (run->planned && run->status.isAllFinished()) {
                          finishConversion(run, true, QString());
                      }
                  });
}

void ProjectModel::feedWorkers(const std::shared_ptr<ConversionRun>& run) {
    // Two sentences wait beside the running ones: when one starts, the other lets the manager start the
    // next worker ahead. The rest stay here, where a failure or a cancel simply stops handing them out.
    // Listening: one sentence until the first is back, so no other worker starts beside the one that
    // converts it and takes the cores it needs.
    const int limit = run->listening && run->answered == 0 ? 1 : workers_->max() + 2;
    while (!run->reported && !run->cancelled && !run->waiting.empty() &&
           run->submitted - run->answered < limit) {
        const auto [planIndex, sentence] = run->waiting.front();
        run->waiting.pop_front();
        const SegmentPlan& plan = run->plans[static_cast<size_t>(planIndex)];
        ++run->submitted;
        workers_->convert(plan.voice, plan.speed, plan.sentences[static_cast<size_t>(sentence)],
                          plan.sentenceWavs[static_cast<size_t>(sentence)], run->stop,
                          [this, run, planIndex = planIndex,
                           sentence = sentence](bool ok, const std::string& message, double seconds) {
                              onSentenceDone(run, planIndex, sentence, ok, message, seconds);
                          });
    }
}

void ProjectModel::onSentenceDone(const std::shared_ptr<ConversionRun>& run, int planIndex, int sentence,
                                  bool ok, const std::string& message, double seconds) {
    ++run->answered;
    if (!run->reported) {
        const int segId = run->plans[static_cast<size_t>(planIndex)].segId;
        if (!ok) {
            if (!run->cancelled) {
                finishConversion(run, false, tr("IDS_ERROR_OCCURED.") + richText(message));
            }
        } else {
            postProgressTick(run);
            run->status.addFinished(segId, seconds);
            run->sentenceReady[static_cast<size_t>(planIndex)][static_cast<size_t>(sentence)] = true;
            // A listener takes the sentence before a finished segment's sentence files go.
            if (run->progressed && !run->cancelled) {
                run->progressed();
            }
            if (run->status.hasAllSentences(segId)) {
                assembleSeg(run, planIndex);
            }
            if (run->listening && run->answered == 1) {
                backend_->job(
                    [](ProjectModelBackend& b) {
                        pruneSentenceCache(b);
                        return true;
                    },
                    [](bool) {});
            }
            feedWorkers(run);
            planAhead(run);
        }
    }
}

void ProjectModel::assembleSeg(const std::shared_ptr<ConversionRun>& run, int planIndex) {
    const SegmentPlan plan = run->plans[static_cast<size_t>(planIndex)];
    backend_->job([plan](ProjectModelBackend& b) { return assembleJob(b, plan); },
                  [this, run, segId = plan.segId](const AssembleResult& r) {
                      if (r.recorded) {
                          applyConverted(*r.recorded);
                      }
                      run->status.setAssembled(segId);
                      if (run->reported || run->cancelled) {
                          return;
                      }
                      bumpConvertTick();
                      if (!r.ok) {
                          finishConversion(run, false, tr("IDS_ERROR_OCCURED.") + richText(r.error));
                      } else if (run->planned && run->status.isAllFinished()) {
                          finishConversion(run, true, QString());
                      }
                  });
}

void ProjectModel::finishConversion(const std::shared_ptr<ConversionRun>& run, bool ok,
                                    const QString& richMessage) {
    if (run->reported) {
        return; // only the first end of a run is reported
    }
    run->reported = true;
    run->converted = ok;
    run->waiting.clear();
    *run->stop = true;
    if (run == conversion_) {
        workers_->clearPending();
    }
    postHandler_.postToThread(
        [this, run, ok, richMessage]() {
            if (run == conversion_) {
                setConvertTicks(0);
                setConvertingProgress(QString());
                run->status.clear();
            }
            if (run->cancelled || closeRequested_) {
                return;
            }
            if (ok) {
                run->done(run->outcome);
            } else {
                if (run->failed) {
                    run->failed();
                }
                showError(richMessage);
            }
        },
        thread());
}

void ProjectModel::postProgressTick(const std::shared_ptr<ConversionRun>& run) {
    postHandler_.postToThread(
        [this, run]() {
            if (run != conversion_ || run->reported || run->cancelled) {
                return; // a tick that arrives after the end must not bring the progress back
            }
            bumpConvertTick();
            int total = 0;
            int finished = 0;
            double seconds = 0;
            run->status.total(total, finished, seconds);
            int percent = total > 0 ? finished * 100 / total : 0;
            if (!run->planned && !run->outcome.ids.empty()) {
                // Planned a slice at a time: of the whole run, as far as the planned part tells.
                percent = static_cast<int>(static_cast<size_t>(percent) * run->plannedIds /
                                           run->outcome.ids.size());
            }
            setConvertingProgress(tr("Converting...%1%").arg(percent));
        },
        thread());
}

void ProjectModel::cancelConvert() {
    if (convertTicks_ == 0 || closeRequested_) {
        return;
    }
    if (exportCtx_) {
        cancelExport();
        return;
    }
    const std::shared_ptr<ConversionRun> run = conversion_;
    if (run) {
        run->cancel();
    }
    beginBusy();
    workers_->clearPending();
    whenWorkersIdle([this, run]() {
        // What the running workers finished is joined and recorded before the controls come back.
        backend_->job(
            [](ProjectModelBackend& b) {
                if (b.project) {
                    removeSentenceFolders(*b.project);
                }
                return true;
            },
            [this, run](bool) {
                endBusy();
                if (run == conversion_) {
                    setConvertTicks(0);
                    setConvertingProgress(QString());
                    if (run) {
                        run->status.clear();
                    }
                }
            });
    });
}

bool ProjectModel::isSegConverting(int idx) {
    if (idx < 0 || idx >= static_cast<int>(segs_.size()) || !conversion_) {
        return false;
    }
    return conversion_->status.isSegConverting(segs_[static_cast<size_t>(idx)].id);
}

void ProjectModel::applyConverted(const ProjectSeg& seg) {
    const int row = rowOf(seg.id);
    if (row >= 0) {
        ProjectSeg& own = segs_[static_cast<size_t>(row)];
        own.converted = seg.converted;
        own.seconds = seg.seconds;
        own.sentences = seg.sentences;
    }
}

void ProjectModel::bumpConvertTick() {
    ++convertTicks_;
    emit isConvertingChanged();
}

void ProjectModel::setConvertTicks(int ticks) {
    if (convertTicks_ != ticks) {
        convertTicks_ = ticks;
        emit isConvertingChanged();
    }
}

void ProjectSegConvertStatus::addSeg(int segId, int total) {
    QMutexLocker lock(&mutex_);
    statuses_[segId] = Status{total, 0, 0, total == 0};
}

void ProjectSegConvertStatus::addSegToAssemble(int segId) {
    QMutexLocker lock(&mutex_);
    statuses_[segId] = Status{0, 0, 0, false};
}

int SegmentPlan::toConvert() const {
    return static_cast<int>(std::count(cached.begin(), cached.end(), false));
}

void ProjectSegConvertStatus::addFinished(int segId, double seconds) {
    QMutexLocker lock(&mutex_);
    Status& status = statuses_[segId];
    ++status.finished;
    status.seconds += seconds;
}

void ProjectSegConvertStatus::setAssembled(int segId) {
    QMutexLocker lock(&mutex_);
    statuses_[segId].assembled = true;
}

void ProjectSegConvertStatus::total(int& total, int& finished, double& seconds) const {
    QMutexLocker lock(&mutex_);
    total = finished = 0;
    seconds = 0;
    for (const auto& entry : statuses_) {
        total += entry.second.total;
        finished += entry.second.finished;
        seconds += entry.second.seconds;
    }
}

bool ProjectSegConvertStatus::isAssembled(int segId) const {
    QMutexLocker lock(&mutex_);
    auto it = statuses_.find(segId);
    return it != statuses_.end() && it->second.assembled;
}

bool ProjectSegConvertStatus::isAllFinished() const {
    QMutexLocker lock(&mutex_);
    for (const auto& entry : statuses_) {
        if (entry.second.finished < entry.second.total || !entry.second.assembled) {
            return false;
        }
    }
    return true;
}

bool ProjectSegConvertStatus::isSegConverting(int segId) const {
    QMutexLocker lock(&mutex_);
    auto it = statuses_.find(segId);
    return it != statuses_.end() && !it->second.assembled;
}

bool ProjectSegConvertStatus::hasAllSentences(int segId) const {
    QMutexLocker lock(&mutex_);
    auto it = statuses_.find(segId);
    return it != statuses_.end() && it->second.finished >= it->second.total;
}

void ProjectSegConvertStatus::clear() {
    QMutexLocker lock(&mutex_);
    statuses_.clear();
}
