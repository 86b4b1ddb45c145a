// ProjectModel: the segment voice dialog, the project settings dialog and the default voice. Whether a
// voice is installed is read on the project thread, so the dialogs open when that answer is back; the
// choices are stored there too, on a copy of the stored record, and applied here only once stored.
#include "models/projectmodel.h"

#include "common/messageboxcontext.h"
#include "common/myitemmodel.h"
#include "common/q2str.h"
#include "models/projectfolders.h"
#include "models/projectmodelbackend.h"
#include "models/voicelabel.h"
#include "project/segspeed.h"
#include "project/spkcolor.h"

#include <QPointer>

#include <chrono>
#include <cmath>
#include <unordered_map>

namespace {

// Half a step of the dialogs' speed sliders (0.1): closer speeds are the same speed.
constexpr float kSpeedTolerance = 0.05f;

// What settingsJob hands back to the GUI thread. nameSaved and voiceSaved start true, so a step
// that is skipped reads as a success. The voice fields are meaningful only when voiceChanged is
// set.
struct SettingsResult {
    bool nameSaved = true;
    std::string nameError;
    // Kept apart from nameSaved so that the GUI shows its own message instead of lastError text.
    bool manifestUnreadable = false;
    bool voiceChanged = false;
    bool voiceSaved = true;
    std::string voiceError;
    ProjectVoice voice;
    std::optional<LocalVoice> installed;
    // Pairs of segment id and new modification time, which refreshDefaultVoiceRows applies to the
    // rows.
    std::vector<std::pair<int, int64_t>> modified;
};

// A voice that is not installed reaches the dialogs as an invalid QVariant.
QVariant voiceVariant(const std::optional<LocalVoice>& voice) {
    return voice ? QVariant::fromValue(*voice) : QVariant();
}

// The voice row for a segment: the default (0), an existing row of the same voice, or a new row.
ProjectStoreResult segVoiceJob(ProjectModelBackend& b, int segId, bool isDefaultVoice,
                               const LocalVoice& chosen, float srate) {
    // Runs on the project thread. r starts with ok unset, and every failure returns the database's
    // lastError.
    ProjectStoreResult r;
    const ProjectSeg* stored = b.find(segId);
    // A segment deleted in the meantime counts as success with gone set. The GUI then closes the
    // dialog without replacing any row.
    if (!stored) {
        r.ok = r.gone = true;
        return r;
    }
    ProjectDb& db = b.project->db;
    // Id 0 is the project's default voice row, used as is.
    int voiceId = 0;
    if (!isDefaultVoice) {
        const ProjectVoice row = projectVoiceFrom(chosen);
        // A result of 0 is treated as no match outside the default row. A new row is inserted only
        // then, so choosing the same voice twice reuses one row.
        voiceId = db.findVoiceExceptDefault(row);
        if (voiceId == 0) {
            // A negative last id is treated as a failed read: voiceId stays 0 and the error path
            // below is taken. Otherwise the new row's colour follows it, for example last id 3
            // gives spkcolor(4).
            const int last = db.lastVoiceId();
            voiceId = last < 0 ? 0 : db.insertVoice(row, spkcolor(last + 1));
        }
        // Reading the row back fills r.voice. The GUI caches it even if updateSeg fails
        // afterwards, because the row already exists in the database.
        if (voiceId <= 0 || !db.voices([&r](const ProjectVoice& voice) { r.voice = voice; }, voiceId)) {
            r.error = db.lastError();
            return r;
        }
    }
    // A copy is written, and the backend keeps it only after updateSeg succeeds, so a failed write
    // leaves its stored segment untouched.
    ProjectSeg seg = *stored;
    seg.voice_id = voiceId;
    // Arrives as 0 when okSegSetting found the default voice at the default speed.
    seg.srate = srate;
    if (!db.updateSeg(seg)) {
        r.error = db.lastError();
        return r;
    }
    b.keep(seg);
    r.segs.push_back(seg);
    r.ok = true;
    return r;
}

SettingsResult settingsJob(ProjectModelBackend& b, const std::string& name,
                           const std::optional<ProjectVoice>& voice, float srate) {
    SettingsResult r;
    TTSProject& project = *b.project;
    // If the manifest could not be read, the name is left as it is and the cause is reported
    // separately.
    if (!b.manifestReadable) {
        r.nameSaved = false;
        r.manifestUnreadable = true;
    } else if (name != project.projectName()) {
        // The old name is kept so that a failed save puts the in-memory name back, matching what
        // is on disk.
        const std::string old = project.projectName();
        project.setProjectName(name);
        if (!project.saveManifest()) {
            r.nameSaved = false;
            r.nameError = project.lastError();
            project.setProjectName(old);
        }
    }
    // No voice means neither the default voice nor the default speed changed.
    if (!voice) {
        return r;
    }
    r.voiceChanged = true;
    ProjectDb& db = project.db;
    // voices can succeed without calling back. Without a row read, r.voice would be a blank
    // record, so that case also counts as a failure.
    bool read = false;
    if (!db.setDefaultVoice(*voice, srate, spkcolor(0)) ||
        !db.voices(
            [&r, &read](const ProjectVoice& row) {
                r.voice = row;
                read = true;
            },
            0) ||
        !read) {
        r.voiceSaved = false;
        r.voiceError = db.lastError();
        return r;
    }
    // One Unix-seconds timestamp is shared by every segment marked below.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    r.modified = b.markDefaultVoiceSegsModified(now);
    // Whether the voice is installed is looked up here, on the project thread, as the dialogs do.
    r.installed = installedVoice(r.voice);
    return r;
}

} // namespace

// The segment and its voice are copied now because segs_ may change before the reply. The new
// generation makes any earlier dialog reply go stale.
void ProjectModel::segSetting(int idx) {
    if (closeRequested_ || idx < 0 || idx >= static_cast<int>(segs_.size())) {
        return;
    }
    const ProjectSeg seg = segs_[static_cast<size_t>(idx)];
    const ProjectVoice voice = voiceOf(seg.voice_id);
    const uint64_t generation = ++dialogGeneration_;
    backend_->job([voice](ProjectModelBackend&) { return installedVoice(voice); },
                  [this, seg, voice, generation](const std::optional<LocalVoice>& installed) {
                      // The row is looked up again by id because rows may have moved. A deleted
                      // segment gives -1, and no dialog opens.
                      const int row = rowOf(seg.id);
                      // A different generation means the dialog was cancelled or another one was
                      // opened after this request.
                      if (generation != dialogGeneration_ || closeRequested_ || row < 0) {
                          return;
                      }
                      QVariantMap dialog;
                      dialog.insert(QStringLiteral("idx"), row);
                      dialog.insert(QStringLiteral("id"), seg.id);
                      // The speed it is spoken at, by the rule every conversion follows.
                      dialog.insert(QStringLiteral("srate"), segSpeed(seg, voicesById_));
                      dialog.insert(QStringLiteral("voice_id"), seg.voice_id);
                      dialog.insert(QStringLiteral("voice"), voiceVariant(installed));
                      // Named as the voice fields name installed voices.
                      ServerVoice shown;
                      shown.uid = voice.uid;
                      shown.name = voice.name;
                      shown.lang = voice.lang;
                      shown.eng = voice.eng;
                      shown.native = voice.native;
                      shown.quality = voice.quality;
                      dialog.insert(QStringLiteral("voice_info"), voiceLabel(shown));
                      setCurrentSettingSeg(dialog);
                  });
}

void ProjectModel::cancelSegSetting() {
    // Makes a still-pending open reply stale, so it cannot show the dialog after a cancel.
    ++dialogGeneration_;
    setCurrentSettingSeg(QVariantMap());
}

void ProjectModel::okSegSetting(int idx, bool isDefaultVoice, const LocalVoice& voice, float srate) {
    if (closeRequested_) {
        return;
    }
    // The dialog names its segment by id: rows may have moved while it was open.
    int segId = currentSettingSeg_.value(QStringLiteral("id")).toInt();
    // A missing "id" reads as 0, and only then does the index passed in name the segment.
    if (segId == 0 && idx >= 0 && idx < static_cast<int>(segs_.size())) {
        segId = segs_[static_cast<size_t>(idx)].id;
    }
    if (rowOf(segId) < 0) {
        return;
    }
    if (!isDefaultVoice && voice.uid.empty()) {
        // The QPointer covers the model being destroyed before the error box is closed. The check
        // inside reopens voice selection only if this segment's dialog is still the current one.
        QPointer<ProjectModel> self(this);
        MessageBoxContext::global()->error(QString(), tr("IDS_INVALID_VOICE"), [self, segId]() {
            if (self && self->currentSettingSeg_.value(QStringLiteral("id")).toInt() == segId) {
                QVariantMap dialog = self->currentSettingSeg_;
                dialog.insert(QStringLiteral("select_voice"), true);
                self->setCurrentSettingSeg(dialog);
            }
        });
        return;
    }
    const float defaultSpeed = voiceOf(0).srate;
    // For example, with a default of 1.0, a slider at 1.04 stores 0 and a slider at 1.2 stores
    // 1.2. Another voice always keeps its value.
    const float speed = isDefaultVoice && std::fabs(srate - defaultSpeed) < kSpeedTolerance ? 0 : srate;
    // Paired with endBusy at the top of the reply, so the failure path also ends the busy state.
    beginBusy();
    backend_->job([segId, isDefaultVoice, voice, speed](
                      ProjectModelBackend& b) { return segVoiceJob(b, segId, isDefaultVoice, voice, speed); },
                  [this, segId](const ProjectStoreResult& r) {
                      endBusy();
                      // Cached before ok is checked, because a voice row inserted before a failing
                      // updateSeg still exists.
                      if (r.voice) {
                          voicesById_[r.voice->id] = *r.voice;
                      }
                      if (!r.ok) {
                          showError(richText(r.error)); // the dialog stays open, the segment as it was
                          return;
                      }
                      // A gone segment replaces nothing, but the dialog is still closed below.
                      if (!r.gone) {
                          replaceSeg(r.segs.front());
                      }
                      // Closes the dialog only if it still shows this segment.
                      if (currentSettingSeg_.value(QStringLiteral("id")).toInt() == segId) {
                          setCurrentSettingSeg(QVariantMap());
                      }
                  });
}

void ProjectModel::openProjSetting() {
    if (closeRequested_) {
        return;
    }
    const ProjectVoice voice = voiceOf(0);
    // As in segSetting, the generation makes a reply stale when a cancel or a newer dialog comes
    // first.
    const uint64_t generation = ++dialogGeneration_;
    backend_->job([voice](ProjectModelBackend&) { return installedVoice(voice); },
                  [this, voice, generation](const std::optional<LocalVoice>& installed) {
                      if (generation != dialogGeneration_ || closeRequested_) {
                          return;
                      }
                      QVariantMap dialog;
                      dialog.insert(QStringLiteral("setting"), true);
                      dialog.insert(QStringLiteral("projectName"), projectName_);
                      dialog.insert(QStringLiteral("srate"), voice.srate);
                      dialog.insert(QStringLiteral("voice"), voiceVariant(installed));
                      setProjSettingInfo(dialog);
                  });
}

void ProjectModel::openProjSettingResult(bool res, const QString& name, float srate,
                                         const LocalVoice& voice) {
    // Bumped and cleared before res is checked, so both a cancel and an OK close the dialog and
    // drop any open reply still in flight.
    ++dialogGeneration_;
    setProjSettingInfo(QVariantMap());
    if (!res || closeRequested_) {
        return;
    }
    const ProjectVoice current = voiceOf(0);
    // Without a chosen voice only the speed can change.
    ProjectVoice chosen = voice.uid.empty() ? current : projectVoiceFrom(voice);
    std::optional<ProjectVoice> changed;
    // For example, with a current speed of 1.0, 1.03 counts as unchanged and 1.2 as changed. A new
    // uid or spk is always a change.
    if (chosen.uid != current.uid || chosen.spk != current.spk ||
        std::fabs(current.srate - srate) >= kSpeedTolerance) {
        changed = chosen;
    }
    beginBusy();
    // Converted here for the job; the QString is kept for setProjectName once the save is known.
    const std::string utf8 = q2str(name);
    backend_->job(
        [utf8, changed, srate](ProjectModelBackend& b) { return settingsJob(b, utf8, changed, srate); },
        [this, name](const SettingsResult& r) {
            endBusy();
            // The name and voice outcomes are handled independently, so a failed rename still lets
            // the voice result apply.
            if (r.manifestUnreadable) {
                showError(tr("The project file \"manifest\" could not be read, so the name was not "
                             "changed."));
            } else if (!r.nameSaved) {
                showError(richText(r.nameError));
            } else {
                setProjectName(name);
            }
            if (!r.voiceChanged) {
                return;
            }
            if (!r.voiceSaved) {
                showError(richText(r.voiceError));
                return;
            }
            // The cache is updated before the rows are refreshed, so they see the new default
            // voice.
            voicesById_[0] = r.voice;
            applyDefaultVoice(r.voice, r.installed);
            refreshDefaultVoiceRows(r.modified);
        });
}

void ProjectModel::applyDefaultVoice(const ProjectVoice& voice, const std::optional<LocalVoice>& installed) {
    // The "voice" key is an invalid variant when the stored default voice is not installed.
    QVariantMap map;
    map.insert(QStringLiteral("uid"), str2q(voice.uid));
    map.insert(QStringLiteral("spk"), voice.spk);
    map.insert(QStringLiteral("name"), str2q(voice.name));
    map.insert(QStringLiteral("color"), str2q(voice.color));
    map.insert(QStringLiteral("srate"), voice.srate);
    map.insert(QStringLiteral("voice"), voiceVariant(installed));
    setDefaultVoice(map);
}

void ProjectModel::refreshDefaultVoiceRows(const std::vector<std::pair<int, int64_t>>& modified) {
    // Indexed by segment id for lookups per row.
    const std::unordered_map<int, int64_t> times(modified.begin(), modified.end());
    int first = -1; // start of the run of rows to refresh
    // Groups consecutive rows to refresh into one update each. The loop runs one step past the end
    // so that a run reaching the last row is flushed. For example, with 5 rows and rows 2 to 4
    // marked, the sentinel at row 5 calls update(2, 3).
    for (int row = 0; row <= static_cast<int>(segs_.size()); ++row) {
        auto it = row < static_cast<int>(segs_.size()) ? times.find(segs_[static_cast<size_t>(row)].id)
                                                       : times.end();
        bool refresh = false;
        if (it != times.end()) {
            segs_[static_cast<size_t>(row)].modified = it->second;
            // A row being edited gets its new time now, but its refresh waits on its edit
            // handler's flag.
            refresh = !editBusy(it->first);
            if (!refresh) {
                segEditHandlers_[it->first].refresh = true;
            }
        }
        if (refresh && first < 0) {
            first = row;
        } else if (!refresh && first >= 0) {
            segsModel_->update(first, row - first);
            first = -1;
        }
    }
}
