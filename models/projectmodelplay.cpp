// ProjectModel: previewing one segment and playing the whole project. Both stream: the player starts at
// once on a stream that the conversion fills in reading order, sentence by sentence, while up-to-date
// segments come from their files, with the project's pauses placed as an export places them. Files
// are read on the project thread, the same serial thread that joins a finished segment's sentence
// files, so a sentence is always read before its file goes. Each play-all and preview is a
// generation: callbacks and ticks of an older one change nothing.
#include "models/projectmodel.h"

#include "audio/audiostream.h"
#include "audio/audiostreampiece.h"
#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "export/audiotimeline.h"
#include "models/playtimeline.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "project/projectdb.h"
#include "project/sentencelengths.h"
#include "tts/ttssentences.h"

#include <QTimer>

#include <algorithm>

namespace {

constexpr int kPlayTickMs = 100;
constexpr int kDisplayEveryTicks = 5; // the position shows every 500 ms
constexpr int kStreamRate = 22050;    // the system audio format
// Audio read into memory ahead of the position: enough to ride out a busy moment, small on any project.
constexpr int64_t kAheadFrames = 20 * kStreamRate;
constexpr int kReadsAhead = 8;

} // namespace

// The project thread's side of a stream: the pauses it plays with, which segment it is filling and how
// far into that segment's stretch of the timeline it got. Offsets within a segment count its sentence
// pauses, and the pause after it belongs to it, so positions are those of an export.
struct StreamFeed {
    std::shared_ptr<AudioStream> stream;
    ProjectPauses pauses;
    int segId = 0;
    bool chapter = false;
    int64_t segFrames = 0; // where the next piece of segId goes, from its start
    int64_t segLength = 0; // segId's sound and sentence pauses handed so far (all of it once whole)
    bool segWhole = false; // the rest of segId came from its joined file
};

// One preview or play-all: the stream it plays, the conversion that fills it and how far the stream
// has been handed its pieces.
struct PlaySession {
    uint64_t generation = 0;
    bool all = false;
    std::shared_ptr<ConversionRun> run;
    std::shared_ptr<AudioStream> stream;
    std::shared_ptr<StreamFeed> feed;
    size_t plan = 0;        // the next plan to hand over
    int sentence = 0;       // its next sentence
    int64_t skipFrames = 0; // into the first segment, for a position sought in converted audio
    int reads = 0;          // pieces on their way into the stream
    bool failed = false;    // the conversion failed: what was handed plays, then it ends
    bool handedAll = false;
    bool timelineAsked = false; // a timeline is being worked out for it
    int ticks = 0;
};

namespace {

struct PieceResult {
    bool ok = true;
    QString error;
};

// One piece for the stream: a sentence file, or the rest of the segment's joined file.
struct PieceRequest {
    int segId = 0;
    bool chapter = false;
    std::string sentenceWav;    // empty: the segment's file
    bool laterSentence = false; // a sentence pause goes before it
    std::string segWav;
    std::string text; // the segment's text, to cut its file into sentences as an export does
    int64_t skipFrames = 0;
};

void appendToSeg(StreamFeed& feed, std::vector<float> samples) {
    const int64_t offset = feed.segFrames;
    feed.segFrames += static_cast<int64_t>(samples.size());
    feed.stream->append(feed.segId, std::move(samples), offset);
}

void appendSilence(StreamFeed& feed, int64_t frames) {
    if (frames > 0) {
        appendToSeg(feed, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    }
}

// Appends one piece to the stream with the pauses before it: after the previous segment when this is
// another one, between sentences within one. A segment's file is laid out with its sentence pauses as
// an export lays it out and goes in from where the stream stands in it; a sentence joined meanwhile
// comes from there too.
PieceResult readPieceJob(ProjectModelBackend& b, StreamFeed& feed, const PieceRequest& piece) {
    PieceResult r;
    if (feed.segId == piece.segId && feed.segWhole) {
        return r;
    }
    std::error_code ec;
    const bool sentence = !piece.sentenceWav.empty() && std::filesystem::exists(piece.sentenceWav, ec);
    std::vector<float> samples;
    if (!readStreamPiece(QString::fromStdString(sentence ? piece.sentenceWav : piece.segWav), kStreamRate, 0,
                         samples, r.error)) {
        r.ok = false;
        return r;
    }
    if (feed.segId != piece.segId) {
        // Empty audio starts no segment, so no pause goes around it: an export leaves it out too.
        if (samples.empty()) {
            return r;
        }
        if (feed.segId != 0) {
            appendSilence(feed, feed.segLength + gapBetween(feed.pauses, feed.chapter, piece.chapter) -
                                    feed.segFrames);
        }
        feed.segId = piece.segId;
        feed.chapter = piece.chapter;
        feed.segFrames = piece.skipFrames;
        feed.segLength = 0;
        feed.segWhole = false;
    }
    const int64_t sentenceGap = msToSamples(feed.pauses.sentenceMs);
    if (sentence) {
        if (piece.laterSentence) {
            appendSilence(feed, sentenceGap);
        }
        appendToSeg(feed, std::move(samples));
        feed.segLength = feed.segFrames;
        return r;
    }
    const TimelineSegment layout = layoutSegment(
        ProjectSeg(), timelineSentences(tts_sentences, piece.text), static_cast<int64_t>(samples.size()),
        readSentenceLengths(b.project->segSentenceLengths(piece.segId)), sentenceGap);
    std::vector<float> spread;
    spreadSentences(layout, samples, spread);
    feed.segLength = layout.length;
    feed.segWhole = true;
    if (feed.segFrames < layout.length) {
        spread.erase(spread.begin(), spread.begin() + static_cast<std::ptrdiff_t>(feed.segFrames));
        appendToSeg(feed, std::move(spread));
    }
    return r;
}

// A segment emptied of text has no audio: there is nothing to preview.
bool hasSpeech(const ConversionOutcome& outcome, int segId) {
    for (const ProjectSeg& seg : outcome.segs) {
        if (seg.id == segId) {
            return !trim_text(seg.text).empty();
        }
    }
    return false;
}

} // namespace

QString ProjectModel::playingTimeText(double seconds) {
    const int s = seconds > 0 ? static_cast<int>(seconds) : 0;
    const int hours = s / 3600;
    const int minutes = s / 60 - hours * 60;
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, zero)
        .arg(minutes, 2, 10, zero)
        .arg(s % 60, 2, 10, zero);
}

int ProjectModel::playingSegAt(const std::vector<SegPlayingSeconds>& segments, double pos) {
    double end = 0;
    for (const SegPlayingSeconds& segment : segments) {
        end += segment.seconds;
        if (pos <= end) {
            return segment.segId;
        }
    }
    return 0;
}

void ProjectModel::setPlaybackTap(std::function<void(const float*, size_t)> tap) {
    playbackTap_ = std::move(tap);
}

int ProjectModel::playbackUnderruns() const {
    return session_ ? session_->stream->underruns() : playbackUnderruns_;
}

void ProjectModel::previewSeg(int idx) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    const int segId = segs_[static_cast<size_t>(idx)].id;
    // The text the row shows: typing not stored yet counts. An emptied row has nothing to play.
    auto slot = segEditHandlers_.find(segId);
    const bool typed = slot != segEditHandlers_.end() && slot->second.pending == EditSlot::Kind::Text;
    const QString shown = typed ? slot->second.text : str2q(segs_[static_cast<size_t>(idx)].text);
    if (shown.trimmed().isEmpty()) {
        flushEdits();
        MessageBoxContext::global()->alert(QString(), tr("This segment has no text to play."));
        return;
    }
    endSession();
    endPlayAll();
    auto session = std::make_shared<PlaySession>();
    session->generation = ++previewGeneration_;
    ++playGeneration_;
    convertSegs([this, segId]() { return rowOf(segId) >= 0 ? std::vector<int>{segId} : std::vector<int>{}; },
                // Weak: the conversion run is the session's own, and must not keep it alive.
                [this, weak = std::weak_ptr<PlaySession>(session), segId](const ConversionOutcome& outcome) {
                    if (!session_ || weak.lock() != session_) {
                        return;
                    }
                    if (!hasSpeech(outcome, segId)) {
                        endSession();
                        MessageBoxContext::global()->alert(QString(),
                                                           tr("This segment has no text to play."));
                        return;
                    }
                    pumpSession();
                });
    startSession(session);
    player_.playStream(
        session->stream,
        [this, segId, session](bool ok, const QString& message) {
            if (previewingSegId_ == segId) {
                setPreviewingSegId(0);
            }
            if (session == session_) {
                endSession();
            }
            if (!ok && !closeRequested_) {
                showError(richText(message));
            }
        },
        [this, segId, session]() {
            if (session == session_) {
                setPreviewingSegId(segId);
            }
        });
}

void ProjectModel::stopPreview() {
    if (session_ && !session_->all) {
        endSession();
    }
    player_.stop();
}

void ProjectModel::playAll() {
    playAllFrom(0);
}

void ProjectModel::playAllFrom(int idx) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    setPlayingPaused(false);
    setPlayingTimeDisplay(QStringLiteral("00:00:00"));
    setPlayingProgress(0);
    playingSeconds_.clear();
    pendingSeek_ = -1;
    startPlayAllAt(idx, 0);
}

// Plays the project from a row on, offsetSeconds into it (converted audio only). The work here does
// not grow with the project: the segments are chosen, and the timeline worked out, once the first
// sentence is on its way.
void ProjectModel::startPlayAllAt(int row, double offsetSeconds) {
    endSession();
    if (previewingSegId_ != 0) {
        setPreviewingSegId(0);
    }
    auto session = std::make_shared<PlaySession>();
    session->all = true;
    session->generation = ++playGeneration_;
    ++previewGeneration_;
    session->skipFrames = static_cast<int64_t>(offsetSeconds * kStreamRate);
    const int first = segs_[static_cast<size_t>(row)].id;
    convertSegs(
        [this, first]() {
            // From the row on, as the rows stand once pending typing is stored.
            std::vector<int> ids;
            const int from = rowOf(first);
            for (size_t i = static_cast<size_t>(std::max(from, 0)); from >= 0 && i < segs_.size(); ++i) {
                ids.push_back(segs_[i].id);
            }
            return ids;
        },
        [this, weak = std::weak_ptr<PlaySession>(session)](const ConversionOutcome&) {
            if (session_ && weak.lock() == session_) {
                pumpSession();
            }
        });
    startSession(session);
    setPlayingSegId(first);
    followHeardRow(first);
    player_.playStream(
        session->stream,
        [this, session](bool ok, const QString& message) {
            if (session->generation != playGeneration_) {
                return;
            }
            endSession();
            endPlayAll();
            if (!ok && !closeRequested_) {
                showError(richText(message));
            }
        },
        {}, playingPaused_);
}

void ProjectModel::startSession(const std::shared_ptr<PlaySession>& session) {
    session->stream = std::make_shared<AudioStream>(kStreamRate);
    if (playbackTap_) {
        session->stream->setTap(playbackTap_);
    }
    session->feed = std::make_shared<StreamFeed>();
    session->feed->stream = session->stream;
    // Read when play starts, before any piece: what a pause set for an export was is heard from the
    // next play on.
    backend_->job(
        [feed = session->feed](ProjectModelBackend& b) {
            feed->pauses = projectPauses(b.project->db);
            return true;
        },
        [](bool) {});
    session_ = session;
    setPlayingPreparing(true);
    if (conversion_ && !conversion_->reported && !conversion_->cancelled) {
        session->run = conversion_;
        session->run->listening = true;
        const std::weak_ptr<PlaySession> weak = session;
        session->run->progressed = [this, weak]() {
            if (weak.lock() == session_ && session_) {
                pumpSession();
            }
        };
        session->run->failed = [this, weak]() {
            const auto s = weak.lock();
            if (s && s == session_) {
                s->failed = true;
                pumpSession();
            }
        };
    } else {
        // Closing: nothing converts, so nothing plays.
        finishStream(session);
    }
    if (!playTimer_) {
        playTimer_ = new QTimer(this);
        playTimer_->setInterval(kPlayTickMs);
        connect(playTimer_, &QTimer::timeout, this, [this]() { playTick(); });
    }
    playTimer_->start();
}

// Hands the stream what is ready, in reading order, as far ahead as it keeps.
void ProjectModel::pumpSession() {
    const std::shared_ptr<PlaySession> s = session_;
    if (!s || s->handedAll) {
        return;
    }
    ConversionRun& run = *s->run;
    // Cancelled: what was handed plays and nothing more. A sentence finished after the cancel has its
    // file removed with the run's sentence folders, never joined into its segment's.
    while (!run.cancelled && s->plan < run.plans.size() && s->reads < kReadsAhead &&
           s->stream->bufferedFrames() < kAheadFrames) {
        const SegmentPlan& plan = run.plans[s->plan];
        PieceRequest piece;
        if (plan.upToDate) {
            if (!isHeard(!trim_text(plan.seg.text).empty(), true, plan.seg.seconds)) {
                ++s->plan; // no audio: no text, or silence
                continue;
            }
        } else if (s->sentence == 0 && (run.status.isAssembled(plan.segId) || run.converted)) {
            // Joined already: its sentence files are gone, its file holds them all.
        } else if (plan.sentenceWavs.size() == plan.textSentences &&
                   s->sentence < static_cast<int>(plan.sentenceWavs.size()) &&
                   run.sentenceReady[s->plan][static_cast<size_t>(s->sentence)]) {
            piece.sentenceWav = plan.sentenceWavs[static_cast<size_t>(s->sentence)];
            piece.laterSentence = s->sentence > 0;
        } else {
            // Not converted yet: the stream waits here, at a sentence boundary. Sentences spoken
            // otherwise than an export cuts the text wait for the joined file, which is cut as it cuts it.
            break;
        }
        piece.segId = plan.segId;
        piece.chapter = plan.seg.chapter;
        piece.segWav = plan.segWav;
        if (piece.sentenceWav.empty()) {
            piece.text = plan.seg.text;
            piece.skipFrames = s->plan == 0 ? s->skipFrames : 0;
        }
        if (piece.sentenceWav.empty() || ++s->sentence >= static_cast<int>(plan.sentenceWavs.size())) {
            ++s->plan;
            s->sentence = 0;
        }
        ++s->reads;
        backend_->job([feed = s->feed, piece = std::move(piece)](
                          ProjectModelBackend& b) { return readPieceJob(b, *feed, piece); },
                      [this, s](const PieceResult& r) {
                          --s->reads;
                          if (s != session_) {
                              return;
                          }
                          if (!r.ok) {
                              // What cannot be read ends the playback with the reason, like a file that
                              // cannot play.
                              const bool all = s->all;
                              endSession();
                              player_.stop();
                              if (all) {
                                  ++playGeneration_;
                                  endPlayAll();
                              }
                              if (!closeRequested_) {
                                  showError(richText(r.error));
                              }
                              return;
                          }
                          if (s->all && playingSeconds_.empty()) {
                              refreshTimeline(s); // the first sound is in: the length can show
                          }
                          pumpSession();
                      });
    }
    const bool converted = run.planned && s->plan >= run.plans.size();
    if (converted || s->failed || run.cancelled) {
        finishStream(s);
    }
}

// No more pieces: the stream ends after those already on their way.
void ProjectModel::finishStream(const std::shared_ptr<PlaySession>& session) {
    if (session->handedAll) {
        return;
    }
    session->handedAll = true;
    backend_->run([stream = session->stream]() { stream->finish(); });
}

// The session ends: conversions started for it and still waiting are dropped; what finished stays.
void ProjectModel::endSession() {
    const std::shared_ptr<PlaySession> s = session_;
    if (!s) {
        return;
    }
    session_.reset();
    playbackUnderruns_ = s->stream->underruns();
    setPlayingPreparing(false);
    if (s->run) {
        s->run->progressed = nullptr;
        s->run->failed = nullptr;
        if (s->run == conversion_ && !s->run->reported && !s->run->cancelled) {
            s->run->cancel();
            workers_->clearPending();
            setConvertTicks(0);
            setConvertingProgress(QString());
        }
    }
    if (playTimer_) {
        playTimer_->stop();
    }
}

// Asks the project thread for the whole project's timeline with the session's pauses (never at the
// press); it replaces the one shown when it arrives.
void ProjectModel::refreshTimeline(const std::shared_ptr<PlaySession>& s) {
    if (s->timelineAsked) {
        return;
    }
    s->timelineAsked = true;
    backend_->job([ids = allSegIds(), feed = s->feed, measures = timelineMeasures_](
                      ProjectModelBackend& b) { return playTimeline(b, ids, feed->pauses, *measures); },
                  [this, s](const std::vector<SegPlayingSeconds>& timeline) {
                      s->timelineAsked = false;
                      if (s != session_) {
                          return;
                      }
                      playingSeconds_ = timeline;
                      if (pendingSeek_ >= 0) {
                          const int progress = pendingSeek_;
                          pendingSeek_ = -1;
                          movePlayingProgress(progress);
                          return;
                      }
                      showPlayingPosition(s);
                  });
}

void ProjectModel::playTick() {
    const std::shared_ptr<PlaySession> s = session_;
    if (!s) {
        return;
    }
    pumpSession();
    // Waiting for audio that is not here yet; a pause with audio at hand is no preparing.
    setPlayingPreparing(s->stream->isWaiting() && s->stream->bufferedFrames() <= 1);
    if (!s->all || ++s->ticks % kDisplayEveryTicks != 1) {
        return;
    }
    // Once the first sound is in the stream: the project thread reads it first.
    if (s->handedAll || s->stream->playedFrames() > 0 || s->stream->bufferedFrames() > 0) {
        refreshTimeline(s);
    }
    showPlayingPosition(s);
}

// The heard row, the time, the slider and the length, from the stream's position on the timeline.
void ProjectModel::showPlayingPosition(const std::shared_ptr<PlaySession>& s) {
    const AudioStream::Mark mark = s->stream->playing();
    if (mark.tag != 0 && mark.tag != playingSegId_) {
        setPlayingSegId(mark.tag);
        followHeardRow(mark.tag);
    }
    if (playingSeconds_.empty()) {
        return; // not worked out yet
    }
    const double heard = static_cast<double>(mark.offset) / kStreamRate;
    double start = 0;
    double total = 0;
    bool estimated = false;
    for (const SegPlayingSeconds& segment : playingSeconds_) {
        double seconds = segment.seconds;
        if (segment.segId == mark.tag) {
            start = total;
            if (segment.estimated) {
                seconds = std::max(seconds, heard); // longer than its estimate
            }
        }
        total += seconds;
        estimated = estimated || segment.estimated;
    }
    setPlayingLengthDisplay((estimated ? QStringLiteral("~") : QString()) + playingTimeText(total));
    if (mark.tag == 0) {
        return; // nothing heard yet
    }
    const double pos = start + heard;
    setPlayingTimeDisplay(playingTimeText(pos));
    setPlayingProgress(total > 0 ? std::min(100, static_cast<int>(pos * 100 / total)) : 0);
}

// The row heard becomes the current one a moment later, unless the playback has ended or started
// again meanwhile: a row the user went to after Stop stays theirs.
void ProjectModel::followHeardRow(int segId) {
    requestFocus(segId, focusSegTextCursor_,
                 [this, generation = playGeneration_]() { return generation == playGeneration_; });
}

void ProjectModel::endPlayAll() {
    pendingSeek_ = -1;
    setPlayingSegId(0);
}

void ProjectModel::stopPlayingAll() {
    ++playGeneration_;
    if (session_ && session_->all) {
        endSession();
    }
    player_.stop();
    endPlayAll();
}

void ProjectModel::playPauseResume(bool topause) {
    player_.setPause(topause);
    setPlayingPaused(topause);
    // Again once the player has done what was asked before: a playback pressed a moment ago may not
    // have started yet.
    postHandler_.postToThread(
        [this]() {
            if (session_) {
                player_.setPause(playingPaused_);
            }
        },
        thread());
}

// Seeks in the whole project: converted audio from the very position, text not converted yet from the
// start of its segment, which is converted first. Before the timeline is known, once it is.
void ProjectModel::movePlayingProgress(int progress) {
    if (playingSegId_ == 0 || segs_.empty()) {
        return;
    }
    if (playingSeconds_.empty()) {
        pendingSeek_ = progress;
        setPlayingProgress(std::clamp(progress, 0, 100));
        if (session_ && session_->all) {
            refreshTimeline(session_);
        }
        return;
    }
    double total = 0;
    for (const SegPlayingSeconds& segment : playingSeconds_) {
        total += segment.seconds;
    }
    const double target = total * std::clamp(progress, 0, 100) / 100;
    double start = 0;
    size_t at = 0;
    for (; at + 1 < playingSeconds_.size(); ++at) {
        if (target < start + playingSeconds_[at].seconds) {
            break;
        }
        start += playingSeconds_[at].seconds;
    }
    const SegPlayingSeconds& segment = playingSeconds_[at];
    const int row = rowOf(segment.segId);
    if (row < 0) {
        return; // removed meanwhile
    }
    const double offset = segment.estimated ? 0 : std::clamp(target - start, 0.0, segment.seconds);
    setPlayingTimeDisplay(playingTimeText(start + offset));
    setPlayingProgress(total > 0 ? static_cast<int>((start + offset) * 100 / total) : 0);
    startPlayAllAt(row, offset);
}

void ProjectModel::setPlayingPreparing(bool value) {
    if (playingPreparing_ != value) {
        playingPreparing_ = value;
        emit playingPreparingChanged();
    }
}

void ProjectModel::setPlayingLengthDisplay(const QString& value) {
    if (playingLengthDisplay_ != value) {
        playingLengthDisplay_ = value;
        emit playingLengthDisplayChanged();
    }
}
