// ProjectModel: previewing one segment and playing the whole project. Play-all joins every segment file
// into the project's audio file and plays that; the segment heard follows from the position and the
// lengths of the joined files. Each play-all and preview is a generation: callbacks and ticks of an
// older one change nothing.
#include "models/projectmodel.h"

#include "common/messageboxcontext.h"
#include "models/projectmodelconversion.h"
#include "project/projectdb.h"

#include <QTimer>

namespace {

constexpr int kPlayTickMs = 500;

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

void ProjectModel::previewSeg(int idx) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    const int segId = segs_[static_cast<size_t>(idx)].id;
    player_.stop();
    const uint64_t generation = ++previewGeneration_;
    convertSegs([this, segId]() { return rowOf(segId) >= 0 ? std::vector<int>{segId} : std::vector<int>{}; },
                [this, segId, generation](const ConversionOutcome& outcome) {
                    auto wav = outcome.segWavs.find(segId);
                    if (generation != previewGeneration_ || wav == outcome.segWavs.end()) {
                        return;
                    }
                    if (!hasSpeech(outcome, segId)) {
                        MessageBoxContext::global()->alert(QString(),
                                                           tr("This segment has no text to play."));
                        return;
                    }
                    player_.play(
                        wav->second,
                        [this, segId](bool ok, const QString& message) {
                            if (previewingSegId_ == segId) {
                                setPreviewingSegId(0);
                            }
                            if (!ok && !closeRequested_) {
                                showError(richText(message));
                            }
                        },
                        [this, segId]() { setPreviewingSegId(segId); });
                });
}

void ProjectModel::stopPreview() {
    player_.stop();
}

void ProjectModel::playAll() {
    if (closeRequested_) {
        return;
    }
    const uint64_t generation = ++playGeneration_;
    convertMergeSegs(
        [this]() { return allSegIds(); }, wavPath_,
        [this, generation](const ConversionOutcome& outcome) { startPlayAll(generation, outcome.joined); });
}

void ProjectModel::startPlayAll(uint64_t generation, const std::vector<SegPlayingSeconds>& joined) {
    if (generation != playGeneration_ || closeRequested_ || segs_.empty()) {
        return;
    }
    if (!playTimer_) {
        playTimer_ = new QTimer(this);
        playTimer_->setInterval(kPlayTickMs);
        connect(playTimer_, &QTimer::timeout, this, [this]() { playTick(); });
    }
    setPlayingTimeDisplay(QStringLiteral("00:00:00"));
    playingSeconds_ = joined;
    const int first = segs_.front().id;
    setPlayingSegId(first);
    setPlayingPaused(false);
    setFocusSegId(0);
    requestFocus(first, focusSegTextCursor_);
    playTimer_->start();
    player_.play(wavPath_,
                 [this, generation](bool ok, const QString& message) {
                     if (generation != playGeneration_) {
                         return;
                     }
                     endPlayAll();
                     if (!ok && !closeRequested_) {
                         showError(richText(message));
                     }
                 },
                 {});
}

void ProjectModel::playTick() {
    // Before the sound starts and after it has run out the position reads 0: showing that would send
    // the highlight back to the first segment until the end is reported.
    if (!player_.isSounding()) {
        return;
    }
    const double pos = player_.currentSeconds();
    setPlayingTimeDisplay(playingTimeText(pos));
    const int heard = playingSegAt(playingSeconds_, pos);
    if (heard != 0 && heard != playingSegId_) {
        setPlayingSegId(heard);
        requestFocus(heard, focusSegTextCursor_);
    }
    double total = 0;
    for (const SegPlayingSeconds& segment : playingSeconds_) {
        total += segment.seconds;
    }
    setPlayingProgress(total != 0 ? static_cast<int>(pos * 100 / total) : 0);
}

void ProjectModel::endPlayAll() {
    if (playTimer_) {
        playTimer_->stop();
    }
    setPlayingSegId(0);
}

void ProjectModel::stopPlayingAll() {
    ++playGeneration_;
    player_.stop();
    endPlayAll();
}

void ProjectModel::playPauseResume(bool topause) {
    player_.setPause(topause);
    setPlayingPaused(topause);
}

void ProjectModel::movePlayingProgress(int progress) {
    int total = 0;
    for (const SegPlayingSeconds& segment : playingSeconds_) {
        total = static_cast<int>(total + segment.seconds);
    }
    player_.seekSeconds(total * progress / 100);
}
