// ProjectModel: marking, renaming and unmarking the segments where chapters start.
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "models/projectmodel.h"
#include "models/projectmodelbackend.h"

namespace {

ProjectStoreResult chapterJob(ProjectModelBackend& b, int segId, bool chapter, const std::string& title) {
    ProjectStoreResult r;
    const ProjectSeg* stored = b.find(segId);
    if (!stored) {
        // The segment is gone: reported as ok so no error box shows, and with no record the GUI
        // side changes nothing.
        r.ok = r.gone = true;
        return r;
    }
    // The database is written first, so on failure neither it nor the stored record changes and
    // the error goes back to the GUI.
    if (!b.project->db.setChapter(segId, chapter, title)) {
        r.error = b.project->db.lastError();
        return r;
    }
    ProjectSeg seg = *stored;
    seg.chapter = chapter;
    seg.chapterTitle = chapter ? title : std::string();
    // keep counts this as a change and moves the segment's version on, so audio of this segment
    // converting now is dropped when it is joined.
    b.keep(seg);
    r.segs.push_back(seg);
    r.ok = true;
    return r;
}

} // namespace

void ProjectModel::setChapter(int idx, const QString& title) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    const ProjectSeg& seg = segs_[static_cast<size_t>(idx)];
    // A chapter without a title of its own is named by its heading: the segment's text.
    QString name = title.simplified();
    if (name.isEmpty()) {
        name = str2q(seg.text).simplified();
    }
    // Both title and text blank, for example "  ", give an empty name, so the call unmarks the
    // chapter instead.
    storeChapter(seg.id, !name.isEmpty(), q2str(name));
}

void ProjectModel::unsetChapter(int idx) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    storeChapter(segs_[static_cast<size_t>(idx)].id, false, std::string());
}

void ProjectModel::storeChapter(int segId, bool chapter, const std::string& title) {
    beginBusy();
    backend_->job(
        [segId, chapter, title](ProjectModelBackend& b) { return chapterJob(b, segId, chapter, title); },
        [this, segId](const ProjectStoreResult& r) {
            // Paired with the beginBusy above, on every outcome.
            endBusy();
            if (!r.ok) {
                showError(richText(r.error));
                return;
            }
            const int row = rowOf(segId);
            // The row may have gone on the GUI side meanwhile, and a gone result carries no
            // record.
            if (row < 0 || r.segs.empty()) {
                return;
            }
            ProjectSeg& seg = segs_[static_cast<size_t>(row)];
            seg.chapter = r.segs.front().chapter;
            seg.chapterTitle = r.segs.front().chapterTitle;
            segsModel_->update(row, 1);
        });
}
