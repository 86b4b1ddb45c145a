// ProjectModel: export. The options are checked before anything is converted; the export itself runs on
// the project thread from copies taken when it was queued, into a new dated folder beside the others.
#include "models/projectmodel.h"

#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "common/tsfsys.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "project/pathutil.h"

#include <QDate>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* const kAudioTypes[] = {"WAV", "MP3", "AAC"};
const char* const kTextTypes[] = {".txt", ".pdf", ".html", ".docx"};

template <size_t N> bool isOneOf(const QString& value, const char* const (&allowed)[N]) {
    for (const char* item : allowed) {
        if (value == QLatin1String(item)) {
            return true;
        }
    }
    return false;
}

struct ExportJob {
    std::vector<ProjectSeg> segs;
    std::map<int, ProjectVoice> voices;
    std::string folder;
    std::string name;
    std::string audioExt;
    bool merge = true;
    bool withText = false;
    std::string textExt;
    bool withSpeaker = true;
};

struct ExportResult {
    bool ok = false;
    bool nothing = false; // no segment with text to export
    std::string error;
    std::string target;
};

ExportResult exportJob(ProjectModelBackend& b, const ExportJob& job) {
    ExportResult r;
    std::vector<ProjectSeg> segs;
    for (const ProjectSeg& seg : job.segs) {
        // A segment without text has no audio: it is left out of the files and the transcript.
        if (!trim_text(seg.text).empty()) {
            segs.push_back(seg);
        }
    }
    if (segs.empty()) {
        r.nothing = true;
        return r;
    }
    const fs::path target = validPath(fs::path(job.folder) / job.name);
    std::error_code ec;
    tsfsys::createDirectories(target, ec);
    if (ec) {
        r.error = ec.message() + " (" + target.string() + ")";
        return r;
    }
    const std::map<int, ProjectVoice> voices = job.voices;
    const TTSVoiceLookup voiceOf = [voices](int voiceId) {
        auto it = voices.find(voiceId);
        return it == voices.end() ? ProjectVoice() : it->second;
    };
    tts_export(*b.project, segs, voiceOf, target.string(), job.audioExt, job.merge, job.withText, job.textExt,
               job.withSpeaker, b.exportCtx);
    r.ok = b.exportCtx.ok;
    r.error = b.exportCtx.error;
    r.target = target.string();
    return r;
}

} // namespace

void ProjectModel::exportSegs(const QVariantMap& settings) {
    if (closeRequested_) {
        return;
    }
    // Refused before any work: an export that writes nothing must not report success.
    const int segId = settings.value(QStringLiteral("seg_id")).toInt();
    const QUrl url(settings.value(QStringLiteral("save_url")).toString());
    const QString audioType = settings.value(QStringLiteral("audio_type")).toString().toUpper();
    const bool withText = settings.value(QStringLiteral("with_text")).toBool();
    const QString textType = settings.value(QStringLiteral("text_type")).toString();
    QString refusal;
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        refusal = tr("Choose a folder to export into.");
    } else if (!isOneOf(audioType, kAudioTypes)) {
        refusal = tr("Unknown audio format: %1").arg(richText(audioType));
    } else if (withText && !isOneOf(textType, kTextTypes)) {
        refusal = tr("Unknown text format: %1").arg(richText(textType));
    } else if (segId != 0 && rowOf(segId) < 0) {
        refusal = tr("The segment to export no longer exists.");
    } else if (segId == 0 && segs_.empty()) {
        refusal = tr("The project has no text to export.");
    }
    if (!refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    const SegSelector select = [this, segId]() {
        if (segId == 0) {
            return allSegIds();
        }
        return rowOf(segId) >= 0 ? std::vector<int>{segId} : std::vector<int>{};
    };
    convertMergeSegs(
        select, segId == 0 ? wavPath_ : QString(),
        [this, settings](const ConversionOutcome& outcome) { startExport(outcome.segs, settings); });
}

void ProjectModel::startExport(const std::vector<ProjectSeg>& segs, const QVariantMap& settings) {
    // The records as they were converted: a change made since reaches neither the audio nor the text.
    ExportJob job;
    job.segs = segs;
    job.voices = voicesById_;
    job.folder = q2str(QUrl(settings.value(QStringLiteral("save_url")).toString()).toLocalFile());
    job.name = q2str(QStringLiteral("parlona_text2speech_export_%1")
                         .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    job.audioExt = "." + q2str(settings.value(QStringLiteral("audio_type")).toString().toLower());
    job.merge = settings.value(QStringLiteral("audio_merge")).toInt() != 0;
    job.withText = settings.value(QStringLiteral("with_text")).toBool();
    job.textExt = q2str(settings.value(QStringLiteral("text_type")).toString());
    job.withSpeaker = settings.value(QStringLiteral("with_speaker")).toBool();
    beginBusy();
    backend_->job([job](ProjectModelBackend& b) { return exportJob(b, job); },
                  [this](const ExportResult& r) {
                      endBusy();
                      if (r.nothing) {
                          showError(tr("The project has no text to export."));
                      } else if (!r.ok) {
                          showError(richText(r.error));
                      } else {
                          const QUrl folder = QUrl::fromLocalFile(str2q(r.target));
                          MessageBoxContext::global()->alert(
                              QString(), tr("Exported Completed!"),
                              [folder]() { QDesktopServices::openUrl(folder); });
                      }
                  });
}
