// ProjectModel: previewing one segment and playing the whole project. Both stream: the player starts at
// once on a stream that the conversion fills in reading order, sentence by sentence, while up-to-date
// segments come from their files. Files are read on the project thread, the same serial thread that
// joins a finished segment's sentence files, so a sentence is always read before its file goes. Each
// play-all and preview is a generation: callbacks and ticks of an older one change nothing.
#include "models/projectmodel.h"

#include "audio/audiostream.h"
#include "audio/audiostreampiece.h"
#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "project/projectdb.h"

#include <QTimer>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kPlayTickMs = 100;
constexpr int kDisplayEveryTicks = 5; // the position shows every 500 ms
constexpr int kStreamRate = 22050;    // the system audio format
// Audio read into memory ahead of the position: enough to ride out a busy moment, small on any project.
constexpr int64_t kAheadFrames = 20 * kStreamRate;
constexpr int kReadsAhead = 8;
// Speech speed for a text when nothing of its voice is converted yet: about 15 characters a second.
constexpr double kDefaultSecondsPerChar = 0.066;

int utf8Chars(const std::string& text) {
    int chars = 0;
    for (const char c : text) {
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return chars;
}

bool hasCurrentAudio(const ProjectSeg& seg) {
    return seg.converted > seg.modified;
}

} // namespace

// The project thread's side of a stream: which segment it is filling and how much of it went in.
struct StreamFeed {
    std::shared_ptr<AudioStream> stream;
    int segId = 0;
    int64_t segFrames = 0; // frames of segId appended so far, from its start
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
    int ticks = 0;
};

namespace {

struct PieceResult {
    bool ok = true;
    QString error;
};

// Appends one piece to the stream: a sentence file, or the segment's joined file from where the
// stream stands in it. A sentence joined meanwhile comes from the segment's file instead.
PieceResult readPieceJob(StreamFeed& feed, int segId, const std::string& sentenceWav,
                         const std::string& segWav, int64_t skipFrames) {
    PieceResult r;
    if (feed.segId != segId) {
        feed.segId = segId;
        feed.segFrames = skipFrames;
        feed.segWhole = false;
    }
    if (feed.segWhole) {
        return r;
    }
    std::error_code ec;
    const bool sentence = !sentenceWav.empty() && std::filesystem::exists(sentenceWav, ec);
    std::vector<float> samples;
    if (!readStreamPiece(QString::fromStdString(sentence ? sentenceWav : segWav), kStreamRate,
                         sentence ? 0 : feed.segFrames, samples, r.error)) {
        r.ok = false;
        return r;
    }
    feed.segWhole = !sentence;
    const int64_t offset = feed.segFrames;
    feed.segFrames += static_cast<int64_t>(samples.size());
    feed.stream->append(segId, std::move(samples), offset);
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
    startPlayAllAt(idx, 0);
}

// Plays the project from a row on, offsetSeconds into it (converted audio only).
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
    std::vector<int> ids;
    for (size_t i = static_cast<size_t>(row); i < segs_.size(); ++i) {
        ids.push_back(segs_[i].id);
    }
    convertSegs(
        [this, ids]() {
            std::unordered_set<int> rows;
            for (const ProjectSeg& seg : segs_) {
                rows.insert(seg.id);
            }
            std::vector<int> present;
            for (int id : ids) {
                if (rows.count(id) != 0) {
                    present.push_back(id);
                }
            }
            return present;
        },
        [this, weak = std::weak_ptr<PlaySession>(session)](const ConversionOutcome&) {
            if (session_ && weak.lock() == session_) {
                pumpSession();
            }
        });
    startSession(session);
    const int first = ids.front();
    setPlayingSegId(first);
    requestFocus(first, focusSegTextCursor_);
    refreshTimeline();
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
    while (s->plan < run.plans.size() && s->reads < kReadsAhead &&
           s->stream->bufferedFrames() < kAheadFrames) {
        const SegmentPlan& plan = run.plans[s->plan];
        std::string sentenceWav;
        if (plan.upToDate) {
            if (plan.seg.seconds <= 0) {
                ++s->plan; // no audio: no text, or silence
                continue;
            }
        } else if (s->sentence == 0 && run.status.isAssembled(plan.segId)) {
            // Joined already: its sentence files are gone, its file holds them all.
        } else if (s->sentence < static_cast<int>(plan.sentenceWavs.size()) &&
                   run.sentenceReady[s->plan][static_cast<size_t>(s->sentence)]) {
            sentenceWav = plan.sentenceWavs[static_cast<size_t>(s->sentence)];
        } else {
            break; // not converted yet: the stream waits here, at a sentence boundary
        }
        const int64_t skip = s->plan == 0 && sentenceWav.empty() ? s->skipFrames : 0;
        const int segId = plan.segId;
        const std::string segWav = plan.segWav;
        if (sentenceWav.empty() || ++s->sentence >= static_cast<int>(plan.sentenceWavs.size())) {
            ++s->plan;
            s->sentence = 0;
        }
        ++s->reads;
        backend_->job(
            [feed = s->feed, segId, sentenceWav, segWav, skip](ProjectModelBackend&) {
                return readPieceJob(*feed, segId, sentenceWav, segWav, skip);
            },
            [this, s](const PieceResult& r) {
                --s->reads;
                if (s != session_) {
                    return;
                }
                if (!r.ok) {
                    // What cannot be read ends the playback with the reason, like a file that cannot play.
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

// The project's timeline: stored lengths for converted segments, estimates from the text for the rest
// (the project's own seconds per character of each voice, once some of it is converted).
void ProjectModel::refreshTimeline() {
    std::unordered_map<int, std::pair<double, double>> perVoice; // voice id: seconds, characters
    double allSeconds = 0;
    double allChars = 0;
    for (const ProjectSeg& seg : segs_) {
        if (hasCurrentAudio(seg) && seg.seconds > 0) {
            const int chars = utf8Chars(seg.text);
            auto& v = perVoice[seg.voice_id];
            v.first += seg.seconds;
            v.second += chars;
            allSeconds += seg.seconds;
            allChars += chars;
        }
    }
    const double fallback = allChars > 0 ? allSeconds / allChars : kDefaultSecondsPerChar;
    const int heardId = session_ ? session_->stream->playing().tag : 0;
    const double heardSeconds =
        session_ ? static_cast<double>(session_->stream->playing().offset) / kStreamRate : 0;
    playingSeconds_.resize(segs_.size());
    for (size_t i = 0; i < segs_.size(); ++i) {
        const ProjectSeg& seg = segs_[i];
        SegPlayingSeconds& entry = playingSeconds_[i];
        entry.segId = seg.id;
        entry.estimated = !hasCurrentAudio(seg);
        if (!entry.estimated) {
            entry.seconds = seg.seconds;
            continue;
        }
        const auto v = perVoice.find(seg.voice_id);
        const double perChar =
            v != perVoice.end() && v->second.second > 0 ? v->second.first / v->second.second : fallback;
        entry.seconds = perChar * utf8Chars(seg.text);
        if (seg.id == heardId) {
            entry.seconds = std::max(entry.seconds, heardSeconds);
        }
    }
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
    refreshTimeline();
    const AudioStream::Mark mark = s->stream->playing();
    double start = 0;
    double total = 0;
    bool estimated = false;
    for (const SegPlayingSeconds& segment : playingSeconds_) {
        if (segment.segId == mark.tag) {
            start = total;
        }
        total += segment.seconds;
        estimated = estimated || segment.estimated;
    }
    setPlayingLengthDisplay((estimated ? QStringLiteral("~") : QString()) + playingTimeText(total));
    if (mark.tag == 0) {
        return; // nothing heard yet
    }
    const double pos = start + static_cast<double>(mark.offset) / kStreamRate;
    setPlayingTimeDisplay(playingTimeText(pos));
    if (mark.tag != playingSegId_) {
        setPlayingSegId(mark.tag);
        requestFocus(mark.tag, focusSegTextCursor_);
    }
    setPlayingProgress(total > 0 ? std::min(100, static_cast<int>(pos * 100 / total)) : 0);
}

void ProjectModel::endPlayAll() {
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
// start of its segment, which is converted first.
void ProjectModel::movePlayingProgress(int progress) {
    if (playingSegId_ == 0 || segs_.empty()) {
        return;
    }
    refreshTimeline();
    double total = 0;
    for (const SegPlayingSeconds& segment : playingSeconds_) {
        total += segment.seconds;
    }
    const double target = total * std::clamp(progress, 0, 100) / 100;
    double start = 0;
    size_t row = 0;
    for (; row + 1 < playingSeconds_.size(); ++row) {
        if (target < start + playingSeconds_[row].seconds) {
            break;
        }
        start += playingSeconds_[row].seconds;
    }
    const SegPlayingSeconds& at = playingSeconds_[row];
    const double offset = at.estimated ? 0 : std::clamp(target - start, 0.0, at.seconds);
    setPlayingTimeDisplay(playingTimeText(start + offset));
    setPlayingProgress(total > 0 ? static_cast<int>((start + offset) * 100 / total) : 0);
    startPlayAllAt(static_cast<int>(row), offset);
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
