// ProjectModel: segment editing. A segment's typing is stored 500 ms after its last change, on the
// project thread, from the stored record (only the text comes from the editor); results find their
// segment again by id. A row is never refreshed while its segment has typing pending or on its way,
// since the refresh would put the stored text back into the editor.
#include "models/projectmodel.h"

#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "models/projectmodelbackend.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// Gathers each segment's typing, merges and removals in an edit slot keyed by segment id, and runs
// them as backend jobs whose results come back to the model's thread. segTextChanged schedules a
// text edit; scheduleEdit delays it, and runPendingEdit sends it through storeText or storeMerge.
// applyStoredText and applyMerge bring the results into segs_ and the row model. A slot counts its
// stores in flight and keeps the last text sent; it lives only while an edit is pending or in
// flight, and finishEditSlot then drops it and applies any refresh asked for meanwhile.
constexpr int kEditDelayMs = 500;
// Cursor position used for the end of a row's text, since the largest int lies past any text
// length.
constexpr int kCursorAtEnd = std::numeric_limits<int>::max();

// Runs on the backend. A nonzero id with no stored record reports ok and gone. An unchanged
// single-line text returns the stored record without writing. Anything else goes through
// updateAndSplitSeg, and the backend keeps each resulting record. From id 0 the database gets a
// default record, so every such store makes new segments.
ProjectStoreResult storeTextJob(ProjectModelBackend& b, int segId, const std::string& text) {
    ProjectStoreResult r;
    ProjectSeg base; // the placeholder of an empty project: a new segment with the default voice
    if (segId != 0) {
        const ProjectSeg* stored = b.find(segId);
        if (!stored) {
            r.ok = r.gone = true;
            return r;
        }
        base = *stored;
        // Only blanks around the stored text: storing it would only make its audio stale.
        const std::string trimmed = trim_text(text);
        if (trimmed == base.text && trimmed.find('\n') == std::string::npos) {
            r.ok = true;
            r.segs.push_back(base);
            return r;
        }
    }
    ProjectDb& db = b.project->db;
    if (!db.updateAndSplitSeg(base, text, r.segs)) {
        r.error = db.lastError();
        return r;
    }
    for (const ProjectSeg& seg : r.segs) {
        b.keep(seg);
    }
    r.ok = true;
    return r;
}

// Joins mergedId into keptId, the row before it; if either is no longer stored the result is ok
// and gone. The database merges into a copy of the kept record and deletes the merged segment's
// audio through the callback. The backend then forgets mergedId and keeps the joined record, which
// is the only one in the result.
ProjectStoreResult mergeJob(ProjectModelBackend& b, int keptId, int mergedId, const std::string& text) {
    ProjectStoreResult r;
    const ProjectSeg* kept = b.find(keptId);
    if (!kept || !b.find(mergedId)) {
        r.ok = r.gone = true;
        return r;
    }
    ProjectSeg merged = *kept;
    TTSProject& project = *b.project;
    if (!project.db.mergeSegs(merged, mergedId, text, [&project](int id) { project.removeSegWav(id); })) {
        r.error = project.db.lastError();
        return r;
    }
    b.drop(mergedId);
    b.keep(merged);
    r.segs.push_back(merged);
    r.ok = true;
    return r;
}

// Removes the segment from the database and the backend, deleting its audio through the callback.
// An id already gone reports ok and gone, so the caller still drops the row.
ProjectStoreResult removeJob(ProjectModelBackend& b, int segId) {
    ProjectStoreResult r;
    if (!b.find(segId)) {
        r.ok = r.gone = true;
        return r;
    }
    TTSProject& project = *b.project;
    if (!project.db.removeSeg(segId, [&project](int id) { project.removeSegWav(id); })) {
        r.error = project.db.lastError();
        return r;
    }
    b.drop(segId);
    r.ok = true;
    return r;
}

} // namespace

// Takes the editor's text for row idx and its cursor position csp; idx -1 with no rows stands for
// the placeholder, id 0. The cursor counts as at the end only when it equals the text length,
// which later decides where focus lands after a split.
void ProjectModel::segTextChanged(int idx, int csp, const QString& text) {
    if (closeRequested_ || !isOpened_) {
        return;
    }
    int segId = 0;
    QString stored;
    if (idx >= 0 && idx < static_cast<int>(segs_.size())) {
        segId = segs_[static_cast<size_t>(idx)].id;
        stored = str2q(segs_[static_cast<size_t>(idx)].text);
    } else if (idx != -1 || !segs_.empty()) {
        return; // only the placeholder of an empty project has no row
    }
    // Compared with what will be stored once the stores on their way are back.
    auto it = segEditHandlers_.find(segId);
    const bool sending = it != segEditHandlers_.end() && it->second.inFlight > 0;
    // While stores are in flight the text is compared with the last one sent, so typing back to it
    // drops the pending edit instead of storing it twice. For example, with "ab" sent, typing
    // "abc" and then deleting the c cancels the pending "abc".
    if (text == (sending ? it->second.sentText : stored)) {
        cancelPendingEdit(segId);
        return;
    }
    scheduleEdit(segId, EditSlot::Kind::Text, text, csp == text.size());
}

void ProjectModel::initSegText(const QString& text) {
    if (segs_.empty()) {
        // Goes through the placeholder path, so the text is delayed and stored like typing.
        segTextChanged(-1, 0, text);
    }
}

void ProjectModel::updateSegUi(int idx) {
    if (idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    const int segId = segs_[static_cast<size_t>(idx)].id;
    // A row with typing waiting or in flight is not redrawn now. The refresh is marked, the
    // pending edit is sent at once, and finishEditSlot redraws the row once nothing is left.
    if (editBusy(segId)) {
        segEditHandlers_[segId].refresh = true;
        runPendingEdit(segId);
        return;
    }
    segsModel_->update(idx, 1);
}

void ProjectModel::mergeSeg(int idx, const QString& text) {
    // Row 0 has no row before it to merge into.
    if (closeRequested_ || idx < 1 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    // One deliberate key, not typing to gather: the rows join as soon as the database has them.
    const int segId = segs_[static_cast<size_t>(idx)].id;
    // scheduleEdit replaces any typing still pending for this segment with the merge, which
    // carries the row's text. runPendingEdit then sends it without the delay.
    scheduleEdit(segId, EditSlot::Kind::Merge, text, false);
    runPendingEdit(segId);
}

void ProjectModel::removeSeg(int idx) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    const int segId = segs_[static_cast<size_t>(idx)].id;
    // The answer comes later, so the model is reached only through a QPointer.
    QPointer<ProjectModel> self(this);
    MessageBoxContext::global()->question(
        QString(), tr("IDS_CONFIRM_TO_REMOVE_SEG?"),
        [self, segId]() {
            if (self) {
                self->removeSegConfirmed(segId);
            }
        },
        {}, MessageBoxContext::Question);
}

void ProjectModel::removeSegConfirmed(int segId) {
    // The row may have gone while the question was open.
    if (closeRequested_ || rowOf(segId) < 0) {
        return;
    }
    // Drops typing that waits for the segment, so no delayed store runs for it after the removal
    // is queued.
    cancelPendingEdit(segId);
    beginBusy();
    backend_->job([segId](ProjectModelBackend& b) { return removeJob(b, segId); },
                  [this, segId](const ProjectStoreResult& r) {
                      endBusy();
                      if (!r.ok) {
                          showError(richText(r.error));
                          return;
                      }
                      segEditHandlers_.erase(segId);
                      // Rows may have moved while the job ran, so the row is found again by id.
                      const int row = rowOf(segId);
                      if (row >= 0) {
                          segs_.erase(segs_.begin() + row);
                          segsModel_->updateRemove(row, 1);
                      }
                  });
}

// Creates the slot on first use. Each call cancels the earlier timer and starts a new one, so a
// text is sent 500 ms after the last change. order gives every edit a rising number that
// flushEdits sorts by.
void ProjectModel::scheduleEdit(int segId, EditSlot::Kind kind, const QString& text, bool atEnd) {
    EditSlot& slot = segEditHandlers_[segId];
    slot.delay.reset();
    slot.pending = kind;
    slot.text = text;
    slot.atEnd = atEnd;
    slot.order = ++editOrder_;
    slot.waiting = false;
    slot.delay.postToThreadDelay([this, segId]() { runPendingEdit(segId); }, kEditDelayMs, thread());
}

void ProjectModel::runPendingEdit(int segId) {
    auto it = segEditHandlers_.find(segId);
    if (it == segEditHandlers_.end() || it->second.pending == EditSlot::Kind::None) {
        return;
    }
    EditSlot& slot = it->second;
    // The timer is stopped because the edit is sent now.
    slot.delay.reset();
    // The fields are copied and the slot is cleared before sending, because storeText and
    // storeMerge change the slot again. From here on the slot is busy only through its stores in
    // flight.
    const EditSlot::Kind kind = slot.pending;
    const QString text = slot.text;
    const bool atEnd = slot.atEnd;
    slot.pending = EditSlot::Kind::None;
    slot.waiting = false;
    if (kind == EditSlot::Kind::Text) {
        storeText(segId, text, atEnd);
    } else {
        storeMerge(segId, text);
    }
}

void ProjectModel::cancelPendingEdit(int segId) {
    auto it = segEditHandlers_.find(segId);
    if (it == segEditHandlers_.end()) {
        return;
    }
    it->second.delay.reset();
    it->second.pending = EditSlot::Kind::None;
    it->second.waiting = false;
    // Drops the slot and redraws a row that asked for it, unless stores are still in flight.
    finishEditSlot(segId);
}

// Sends every pending edit at once, oldest first. Edits marked waiting are skipped; they go when
// the store they wait for is back.
void ProjectModel::flushEdits() {
    std::vector<std::pair<uint64_t, int>> pending;
    // Entries are collected first, since runPendingEdit changes the slot map.
    for (const auto& [id, slot] : segEditHandlers_) {
        if (slot.pending != EditSlot::Kind::None && !slot.waiting) {
            pending.emplace_back(slot.order, id);
        }
    }
    // Pairs sort by order first, so edits go out in the sequence they were made.
    std::sort(pending.begin(), pending.end());
    for (const auto& entry : pending) {
        runPendingEdit(entry.second);
    }
}

// With no slot the segment is idle.
bool ProjectModel::editBusy(int segId) const {
    auto it = segEditHandlers_.find(segId);
    return it != segEditHandlers_.end() &&
           (it->second.pending != EditSlot::Kind::None || it->second.inFlight > 0);
}

void ProjectModel::finishEditSlot(int segId) {
    auto it = segEditHandlers_.find(segId);
    // A busy slot stays; this runs again when its last store is back.
    if (it == segEditHandlers_.end() || editBusy(segId)) {
        return;
    }
    const bool refresh = it->second.refresh;
    segEditHandlers_.erase(it);
    const int row = rowOf(segId);
    if (refresh && row >= 0) {
        segsModel_->update(row, 1);
    }
}

// Redraws the row now, or once finishEditSlot drops a busy segment's slot.
void ProjectModel::requestRefresh(int segId) {
    if (editBusy(segId)) {
        segEditHandlers_[segId].refresh = true;
        return;
    }
    const int row = rowOf(segId);
    if (row >= 0) {
        segsModel_->update(row, 1);
    }
}

// A segment with no row is ignored.
void ProjectModel::replaceSeg(const ProjectSeg& seg) {
    const int row = rowOf(seg.id);
    if (row >= 0) {
        segs_[static_cast<size_t>(row)] = seg;
        requestRefresh(seg.id);
    }
}

// Sends a segment's text, or the placeholder's (id 0), to storeTextJob. Several stores of one
// segment may be in flight at once, and sentText keeps the last one for segTextChanged and
// keepFailedText.
void ProjectModel::storeText(int segId, const QString& text, bool atEnd) {
    EditSlot& slot = segEditHandlers_[segId];
    if (segId == 0) {
        if (!segs_.empty()) {
            finishEditSlot(segId); // the placeholder is gone
            return;
        }
        // Only one placeholder store may be in flight, since a second one from id 0 would make new
        // segments again. The text waits, marked so that flushEdits skips it, and
        // continuePlaceholder sends it after the first store is back.
        if (slot.inFlight > 0) {
            // Its first text is still being stored; what was typed since continues that text.
            slot.pending = EditSlot::Kind::Text;
            slot.text = text;
            slot.atEnd = atEnd;
            slot.waiting = true;
            return;
        }
    } else if (rowOf(segId) < 0) {
        finishEditSlot(segId);
        return;
    }
    ++slot.inFlight;
    slot.sentText = text;
    beginBusy();
    const std::string utf8 = q2str(text);
    // The job gets its own UTF-8 copy of the text, made on the model's thread.
    backend_->job([segId, utf8](ProjectModelBackend& b) { return storeTextJob(b, segId, utf8); },
                  [this, segId, atEnd](const ProjectStoreResult& r) { applyStoredText(segId, atEnd, r); });
}

void ProjectModel::applyStoredText(int segId, bool atEnd, const ProjectStoreResult& r) {
    endBusy();
    // The slot may already be gone. The text last sent is read before anything below changes the
    // slot.
    auto it = segEditHandlers_.find(segId);
    QString sent;
    if (it != segEditHandlers_.end()) {
        --it->second.inFlight;
        sent = it->second.sentText;
    }
    if (!r.ok) {
        keepFailedText(segId, atEnd, r.error);
    } else if (!r.gone && !r.segs.empty() && segId == 0) {
        // A store from the placeholder appends its new rows, because the project had no rows when
        // it was sent. Focus goes to the end of the last new row.
        const int first = static_cast<int>(segs_.size());
        segs_.insert(segs_.end(), r.segs.begin(), r.segs.end());
        segsModel_->updateInsert(first, static_cast<int>(r.segs.size()));
        requestFocus(r.segs.back().id, kCursorAtEnd);
        // Typing that waited during the first store is now sent into the new rows.
        if (it != segEditHandlers_.end() && it->second.pending == EditSlot::Kind::Text) {
            const QString later = it->second.text;
            it->second.pending = EditSlot::Kind::None;
            it->second.waiting = false;
            continuePlaceholder(sent, later);
        }
    } else if (!r.gone && !r.segs.empty()) {
        // The first record replaces the row. Without a split the row is not redrawn, since the
        // editor already shows that text.
        const int row = rowOf(segId);
        if (row >= 0) {
            segs_[static_cast<size_t>(row)] = r.segs.front();
            const int added = static_cast<int>(r.segs.size()) - 1;
            // Records after the first are rows split off after it. For example, three records
            // insert two rows at row+1, and focus goes to the last one: at its end if the cursor
            // was at the end, otherwise at its start.
            if (added > 0) {
                segs_.insert(segs_.begin() + row + 1, r.segs.begin() + 1, r.segs.end());
                segsModel_->updateInsert(row + 1, added);
                requestRefresh(segId);
                moveFocus(r.segs.back().id, atEnd ? kCursorAtEnd : 0);
            }
        }
    }
    // Success re-arms the failure alert for the next failure.
    if (r.ok && it != segEditHandlers_.end()) {
        it->second.failureShown = false;
    }
    finishEditSlot(segId);
    // A merge waiting on this store may go now.
    resumeWaitingMerges();
}

void ProjectModel::keepFailedText(int segId, bool atEnd, const std::string& error) {
    // The row keeps what was typed (it is not refreshed while its text waits) and the text is stored
    // again with the next change or on close. Once closing, a store that fails is given up, so that
    // close never waits for a database that refuses.
    EditSlot& slot = segEditHandlers_[segId];
    // The alert shows once per run of failures.
    if (!slot.failureShown) {
        slot.failureShown = true;
        MessageBoxContext::global()->alert(
            QString(), tr("Your text could not be stored; it is stored again with your next change.") +
                           QStringLiteral("<br/>") + richText(error));
    }
    if (closeRequested_) {
        slot.delay.reset();
        slot.pending = EditSlot::Kind::None;
        slot.waiting = false;
        return;
    }
    // Newer pending typing wins over the failed text. Otherwise the failed text is queued again
    // with a new order but no timer.
    if (slot.pending == EditSlot::Kind::None) {
        slot.pending = EditSlot::Kind::Text;
        slot.text = slot.sentText;
        slot.atEnd = atEnd;
        slot.order = ++editOrder_;
    }
    slot.waiting = false; // the placeholder's later typing no longer waits for a first store
}

// Sends what was typed into the placeholder while its first text was stored, into the last new
// row. Only typing that extends the first text is sent. No rows, an unchanged text, or an edit
// inside the first text keeps only the first.
void ProjectModel::continuePlaceholder(const QString& firstText, const QString& laterText) {
    if (segs_.empty() || !laterText.startsWith(firstText) || laterText.size() == firstText.size()) {
        if (laterText != firstText) {
            qCInfo(lcModels) << "placeholder text changed while its first text was stored; keeping the first";
        }
        return;
    }
    const ProjectSeg& last = segs_.back();
    // lastIndexOf gives -1 when there is no newline, so the whole text is the last line. For
    // example, first "Hi\nthere" and later "Hi\nthere now" give lastLine "there", and "there now"
    // is stored into the last row.
    const QString lastLine = firstText.mid(firstText.lastIndexOf(QLatin1Char('\n')) + 1);
    // The last stored row came from the last line, unless that line was blank.
    const QString start = lastLine.trimmed().isEmpty() ? str2q(last.text) + QLatin1Char('\n') : lastLine;
    storeText(last.id, start + laterText.mid(firstText.size()), true);
}

// Joins segId into the row before it; row 0 or a vanished row stops here.
void ProjectModel::storeMerge(int segId, const QString& text) {
    const int row = rowOf(segId);
    if (row < 1) {
        finishEditSlot(segId);
        return;
    }
    const int prevId = segs_[static_cast<size_t>(row - 1)].id;
    // The previous segment's typing is stored first; it may split, and the merge then joins the
    // segment that precedes once that store is back.
    runPendingEdit(prevId);
    // The slot is looked up only after runPendingEdit(prevId), which can create slots.
    EditSlot& slot = segEditHandlers_[segId];
    auto prev = segEditHandlers_.find(prevId);
    // While the previous segment's store is in flight, the merge waits, marked waiting.
    // resumeWaitingMerges sends it when a store or merge is back.
    if (prev != segEditHandlers_.end() && prev->second.inFlight > 0) {
        slot.pending = EditSlot::Kind::Merge;
        slot.text = text;
        slot.waiting = true;
        return;
    }
    ++slot.inFlight;
    slot.sentText = text;
    beginBusy();
    const std::string utf8 = q2str(text);
    // The job gets copies of both ids and the text, and the result is applied by id.
    backend_->job([prevId, segId, utf8](ProjectModelBackend& b) { return mergeJob(b, prevId, segId, utf8); },
                  [this, prevId, segId, text](const ProjectStoreResult& r) {
                      endBusy();
                      applyMerge(prevId, segId, text, r);
                  });
}

// Applies a merge result. A failure only alerts: the rows stay as they were and the merge is not
// queued again.
void ProjectModel::applyMerge(int prevId, int segId, const QString& mergedText, const ProjectStoreResult& r) {
    auto it = segEditHandlers_.find(segId);
    if (it != segEditHandlers_.end()) {
        --it->second.inFlight;
    }
    if (!r.ok) {
        MessageBoxContext::global()->alert(QString(), richText(r.error));
    } else if (!r.gone) {
        // Keys that reached the merged row while the database joined the rows continue in the kept one.
        QString typedSince;
        if (it != segEditHandlers_.end()) {
            // Pending text equal to mergedText is not new typing.
            if (it->second.pending == EditSlot::Kind::Text && it->second.text != mergedText) {
                typedSince = it->second.text;
            }
            it->second.delay.reset();
            it->second.pending = EditSlot::Kind::None;
            it->second.waiting = false;
            // The merged row is removed below, so its slot's timer and refresh are dropped.
            it->second.refresh = false;
        }
        const int removed = rowOf(segId);
        if (removed >= 0) {
            segs_.erase(segs_.begin() + removed);
            segsModel_->updateRemove(removed, 1);
        }
        const QString kept = str2q(r.segs.front().text);
        const QString tail = mergedText.trimmed();
        // join is where the merged text starts in the kept row. For example, kept "Hello world"
        // and mergedText "world" give tail "world" and join 11 - 5 = 6. If the kept text does not
        // end with the tail, join is its length.
        const int join = !tail.isEmpty() && kept.endsWith(tail) ? kept.size() - tail.size() : kept.size();
        replaceSeg(r.segs.front());
        int cursor = join;
        if (!typedSince.isEmpty()) {
            // Keys typed before the merged text move the cursor by their count. For example,
            // typedSince "big world" with mergedText "world" gives cursor 6 + 4 = 10. "Hello big
            // world" is then stored for the kept row at once, and the row is redrawn when that
            // store is back.
            cursor = join + (typedSince.endsWith(mergedText) ? typedSince.size() - mergedText.size() : 0);
            scheduleEdit(prevId, EditSlot::Kind::Text, kept.left(join) + typedSince, false);
            segEditHandlers_[prevId].refresh = true;
            runPendingEdit(prevId);
        }
        // The cursor goes to the join, in the step that removed the row.
        moveFocus(prevId, cursor);
    }
    finishEditSlot(segId);
    resumeWaitingMerges();
}

// Sends every merge that waits for a store; waiting placeholder text is left to applyStoredText.
// Ids are collected first, since sending changes the map, and a merge whose previous row is still
// storing goes back to waiting.
void ProjectModel::resumeWaitingMerges() {
    std::vector<int> waiting;
    for (const auto& [id, slot] : segEditHandlers_) {
        if (slot.waiting && slot.pending == EditSlot::Kind::Merge) {
            waiting.push_back(id);
        }
    }
    for (int id : waiting) {
        runPendingEdit(id);
    }
}
