// ProjectModel: export. The options are checked before anything is converted; the export itself runs on
// the project thread from copies taken when it was queued, into a new dated folder beside the others.
// Its progress shows where the conversion's did, in percent for every step, and Cancel, leaving the
// page or closing the window stop it within a fraction of a second and take its folder away.
#include "models/projectmodel.h"

#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "common/tsfsys.h"
#include "export/audiobookexport.h"
#include "export/ttsexport.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "project/pathutil.h"
#include "project/projectdb.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Checks an export request, remembers its options, converts the chosen segments and then exports
// them in a backend job. exportSegs refuses invalid settings, rememberExportChoices keeps them,
// and convertSegs produces the records. startExport copies those records into an ExportJob, which
// exportJob runs through either the audiobook path or tts_export. A shared TTSExportContext
// carries the cancel flag and the progress callback. exportCtx_ holds it while the export runs, so
// another export is refused until finishExport clears it.
const char* const kAudioTypes[] = {"WAV", "MP3", "AAC", "M4B"};
const char* const kTextTypes[] = {".txt", ".pdf", ".html", ".docx", "readalong"};
const char* const kSubtitleTypes[] = {"", "srt", "vtt"};
const char* const kLoudnessTypes[] = {"", "off", "audiobook", "podcast"};

// Exact, case-sensitive match against one list. The audio type is upper-cased before it is
// checked; the other values are not.
template <size_t N> bool isOneOf(const QString& value, const char* const (&allowed)[N]) {
    for (const char* item : allowed) {
        if (value == QLatin1String(item)) {
            return true;
        }
    }
    return false;
}

// Passed into the backend job by value, so the job owns every field it reads.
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
    // The whole project as one file or one per chapter, with pauses, cues and loudness.
    bool audiobook = false;
    AudiobookOptions audiobookOptions;
    std::optional<ProjectPauses> pauses; // chosen in the dialog; the project's own otherwise
};

// cancelled and nothing each take their own path in finishExport; target is the folder the export
// made.
struct ExportResult {
    bool ok = false;
    bool nothing = false; // no segment with text to export
    bool cancelled = false;
    std::string error;
    std::string target;
};

// Joins the segments' files into the project's audio file, which a combined export encodes.
bool joinForExport(ProjectModelBackend& b, const std::vector<ProjectSeg>& segs, std::string& error) {
    // Only segments whose audio file exists are joined. A file that cannot be checked is left out
    // rather than failing the join.
    std::vector<std::string> inputs;
    for (const ProjectSeg& seg : segs) {
        const fs::path wav = b.project->segWav(seg.id);
        std::error_code ec;
        if (tsfsys::exists(wav, ec)) {
            inputs.push_back(wav.string());
        }
    }
    double seconds = 0;
    // The joined length is not used.
    return tts_merge(inputs, b.project->wavPath().string(), seconds, error);
}

// Runs on the backend thread. ctx.cancel is checked before and after the join and after the
// export, and joining reports the join step in percent.
ExportResult exportJob(ProjectModelBackend& b, const ExportJob& job, TTSExportContext& ctx,
                       const std::function<void(int)>& joining) {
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
    // The audiobook path assembles its own timeline with pauses.
    if (!job.audiobook && job.merge && segs.size() > 1 && !ctx.cancel) {
        joining(0);
        if (!joinForExport(b, segs, r.error)) {
            return r;
        }
        joining(100);
    }
    if (ctx.cancel) {
        r.cancelled = true;
        return r;
    }
    // The folder is the chosen one with the dated name, passed through validPath.
    const fs::path target = validPath(fs::path(job.folder) / job.name);
    std::error_code ec;
    tsfsys::createDirectories(target, ec);
    if (ec) {
        // The error names the folder that could not be made.
        r.error = ec.message() + " (" + target.string() + ")";
        return r;
    }
    const std::map<int, ProjectVoice> voices = job.voices;
    // The lookup owns its copy of the voices, and an unknown voice id yields a default
    // ProjectVoice.
    const TTSVoiceLookup voiceOf = [voices](int voiceId) {
        auto it = voices.find(voiceId);
        return it == voices.end() ? ProjectVoice() : it->second;
    };
    if (job.pauses) {
        // The dialog's pauses are written to the project before exporting, so they remain the
        // project's pauses afterwards.
        setProjectPauses(b.project->db, *job.pauses);
    }
    if (job.audiobook) {
        AudiobookOptions options = job.audiobookOptions;
        // The audiobook reads the pauses back from the database, which now holds the dialog's
        // choice if one was made.
        options.pauses = projectPauses(b.project->db);
        options.tags = projectAudioTags(*b.project);
        const ExportProgress progress = [&ctx](double fraction) {
            if (ctx.progress) {
                // The fraction becomes a truncated whole percent: 0.456 gives 45.
                ctx.progress(ExportPhase::Audio, static_cast<int>(fraction * 100));
            }
        };
        tts_export_audiobook(*b.project, segs, voiceOf, tts_sentences, target.string(), options, progress,
                             ctx);
    } else {
        tts_export(*b.project, segs, voiceOf, target.string(), job.audioExt, job.merge, job.withText,
                   job.textExt, job.withSpeaker, ctx);
    }
    if (ctx.cancel) {
        // Stopped: the folder this export made goes, so no file of it stays under a final name.
        tsfsys::removeAll(target, ec);
        r.cancelled = true;
        return r;
    }
    // A finished export reports what the exporters left in ctx.
    r.ok = ctx.ok;
    r.error = ctx.error;
    r.target = target.string();
    return r;
}

// A whole-project export of one file or one per chapter takes the audiobook path: the project's pauses,
// chapter marks, cues and loudness. Separate segment files stay the segments' own audio.
void addAudiobookChoices(ExportJob& job, const QVariantMap& settings, size_t segCount) {
    // Pauses count only when all three are given. Each is clamped to 0..kMaxPauseMs, so -20
    // becomes 0.
    const QVariant sentence = settings.value(QStringLiteral("pause_sentence"));
    const QVariant segment = settings.value(QStringLiteral("pause_segment"));
    const QVariant chapter = settings.value(QStringLiteral("pause_chapter"));
    if (sentence.isValid() && segment.isValid() && chapter.isValid()) {
        const auto clamp = [](const QVariant& v) { return std::clamp(v.toInt(), 0, kMaxPauseMs); };
        job.pauses = ProjectPauses{clamp(sentence), clamp(segment), clamp(chapter)};
    }
    const bool perChapter = settings.value(QStringLiteral("per_chapter")).toBool();
    // A project of one segment, or a single chosen segment, is never a whole-project export.
    const bool wholeProject = settings.value(QStringLiteral("seg_id")).toInt() == 0 && segCount > 1;
    // An M4B file always takes the audiobook path. Otherwise only a whole-project export that is
    // joined or split per chapter does.
    job.audiobook = job.audioExt == ".m4b" || (wholeProject && (job.merge || perChapter));
    if (!job.audiobook) {
        if (job.textExt == "readalong") {
            job.textExt = ".html"; // separate segment files have no one timeline to read along with
        }
        return;
    }
    AudiobookOptions& o = job.audiobookOptions;
    o.audioExt = job.audioExt;
    o.perChapter = wholeProject && perChapter;
    o.subtitles = q2str(settings.value(QStringLiteral("subtitles")).toString());
    // A loudness the parser refuses falls back to Off.
    if (!parseLoudnessTarget(q2str(settings.value(QStringLiteral("loudness")).toString()), o.loudness)) {
        o.loudness = LoudnessTarget::Off;
    }
    if (job.withText) {
        // The transcript type is the text extension without its dot, so ".pdf" gives "pdf". Any
        // type other than readalong, html and pdf, such as .docx, becomes txt.
        o.transcript = job.textExt == "readalong" ? "readalong" : job.textExt.substr(1);
        if (o.transcript != "readalong" && o.transcript != "html" && o.transcript != "pdf") {
            o.transcript = "txt";
        }
    }
    o.withSpeaker = job.withSpeaker;
}

// The last export's options with the project's pauses, which play-all uses too.
QVariantMap readExportChoices(ProjectDb& db) {
    std::string json;
    QVariantMap choices;
    // Without stored choices, only the pauses are returned.
    if (db.info(kExportChoicesKey, json)) {
        choices = ProjectModel::exportChoicesFrom(json);
    }
    // The project's pauses always replace any pauses kept with the choices.
    const ProjectPauses pauses = projectPauses(db);
    choices.insert(QStringLiteral("pause_sentence"), pauses.sentenceMs);
    choices.insert(QStringLiteral("pause_segment"), pauses.segmentMs);
    choices.insert(QStringLiteral("pause_chapter"), pauses.chapterMs);
    return choices;
}

} // namespace

QVariantMap ProjectModel::exportChoicesFrom(const std::string& json) {
    // Text that does not parse as a JSON object yields an empty map.
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).toVariant().toMap();
}

void ProjectModel::loadExportChoices() {
    if (closeRequested_) {
        return;
    }
    backend_->job([](ProjectModelBackend& b) { return readExportChoices(b.project->db); },
                  [this](const QVariantMap& choices) {
                      // The signal fires only when the choices differ from those already held.
                      if (exportChoices_ != choices) {
                          exportChoices_ = choices;
                          emit exportChoicesChanged();
                      }
                  });
}

void ProjectModel::exportSegs(const QVariantMap& settings) {
    // Only one export runs at a time; exportCtx_ is set from startExport until finishExport.
    if (closeRequested_ || exportCtx_) {
        return;
    }
    // Refused before any work: an export that writes nothing must not report success.
    const int segId = settings.value(QStringLiteral("seg_id")).toInt();
    const QUrl url(settings.value(QStringLiteral("save_url")).toString());
    const QString audioType = settings.value(QStringLiteral("audio_type")).toString().toUpper();
    const bool withText = settings.value(QStringLiteral("with_text")).toBool();
    const QString textType = settings.value(QStringLiteral("text_type")).toString();
    QString refusal;
    // The checks run in this order, and only the first refusal is shown.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        refusal = tr("Choose a folder to export into.");
    } else if (!isOneOf(audioType, kAudioTypes)) {
        refusal = tr("Unknown audio format: %1").arg(richText(audioType));
    } else if (withText && !isOneOf(textType, kTextTypes)) {
        refusal = tr("Unknown text format: %1").arg(richText(textType));
    } else if (!isOneOf(settings.value(QStringLiteral("subtitles")).toString(), kSubtitleTypes) ||
               !isOneOf(settings.value(QStringLiteral("loudness")).toString(), kLoudnessTypes)) {
        refusal = tr("Unknown subtitle or loudness choice.");
    } else if (segId != 0 && rowOf(segId) < 0) {
        refusal = tr("The segment to export no longer exists.");
    } else if (segId == 0 && segs_.empty()) {
        refusal = tr("The project has no text to export.");
    }
    if (!refusal.isEmpty()) {
        showError(refusal);
        return;
    }
    rememberExportChoices(settings);
    // The selector reads the rows each time it is called, so a chosen segment removed by then
    // yields an empty list.
    const SegSelector select = [this, segId]() {
        if (segId == 0) {
            return allSegIds();
        }
        return rowOf(segId) >= 0 ? std::vector<int>{segId} : std::vector<int>{};
    };
    // The export starts from the records the conversion returns.
    convertSegs(select,
                [this, settings](const ConversionOutcome& outcome) { startExport(outcome.segs, settings); });
}

void ProjectModel::rememberExportChoices(const QVariantMap& settings) {
    QVariantMap choices = settings;
    // The segment id is left out, so the kept choices do not point at one segment.
    choices.remove(QStringLiteral("seg_id"));
    if (choices == exportChoices_) {
        return;
    }
    exportChoices_ = choices;
    emit exportChoicesChanged();
    const std::string json = QJsonDocument::fromVariant(choices).toJson(QJsonDocument::Compact).toStdString();
    // The choices are kept in the project database in the background; a failure is only logged.
    backend_->job(
        [json](ProjectModelBackend& b) {
            const bool kept = b.project->db.setInfo(kExportChoicesKey, json);
            if (!kept) {
                qCWarning(lcModels) << "cannot keep the export choices:" << b.project->db.lastError().c_str();
            }
            return kept;
        },
        [](bool) {});
}

void ProjectModel::startExport(const std::vector<ProjectSeg>& segs, const QVariantMap& settings) {
    // The records as they were converted: a change made since reaches neither the audio nor the text.
    ExportJob job;
    job.segs = segs;
    job.voices = voicesById_;
    job.folder = q2str(QUrl(settings.value(QStringLiteral("save_url")).toString()).toLocalFile());
    // The folder name carries the current date as yyyyMMdd.
    job.name = q2str(QStringLiteral("parlona_text2speech_export_%1")
                         .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    // For example, "MP3" becomes ".mp3".
    job.audioExt = "." + q2str(settings.value(QStringLiteral("audio_type")).toString().toLower());
    job.merge = settings.value(QStringLiteral("audio_merge")).toInt() != 0;
    job.withText = settings.value(QStringLiteral("with_text")).toBool();
    job.textExt = q2str(settings.value(QStringLiteral("text_type")).toString());
    job.withSpeaker = settings.value(QStringLiteral("with_speaker")).toBool();
    addAudiobookChoices(job, settings, segs.size());
    // The job and the model share the context; exportCtx_ marks it as the export that is running.
    const std::shared_ptr<TTSExportContext> ctx = std::make_shared<TTSExportContext>();
    exportCtx_ = ctx;
    const bool encoded = job.audioExt != ".wav";
    // The control bar shows the progress with Cancel, as during the conversion before it.
    setConvertTicks(1);
    // The first message matches the first step exportJob takes: joining when several segments are
    // combined outside the audiobook path.
    if (job.merge && segs.size() > 1 && !job.audiobook) {
        setConvertingProgress(tr("Joining...%1%").arg(0));
    } else {
        setConvertingProgress(encoded ? tr("Encoding...%1%").arg(0) : tr("Writing audio...%1%").arg(0));
    }
    backend_->job(
        [this, job, ctx, encoded](ProjectModelBackend& b) {
            // Progress is posted to the model's thread. It is dropped once this export is
            // cancelled or is no longer the current one, so "Cancelling..." stays shown.
            const auto show = [this, &b, ctx](QString text) {
                b.post([this, ctx, text]() {
                    if (ctx == exportCtx_ && !ctx->cancel) {
                        setConvertingProgress(text);
                    }
                });
            };
            // The callback is set on the backend thread before the export and cleared after it, so
            // no progress is posted once the job returns.
            ctx->progress = [show, encoded](ExportPhase phase, int percent) {
                if (phase == ExportPhase::Transcript) {
                    show(tr("Writing the transcript...%1%").arg(percent));
                } else {
                    show(encoded ? tr("Encoding...%1%").arg(percent)
                                 : tr("Writing audio...%1%").arg(percent));
                }
            };
            ExportResult r =
                exportJob(b, job, *ctx, [show](int percent) { show(tr("Joining...%1%").arg(percent)); });
            ctx->progress = nullptr;
            return r;
        },
        [this, ctx](const ExportResult& r) {
            finishExport(ctx, r.ok, r.cancelled, r.nothing, r.error, r.target);
        });
}

void ProjectModel::finishExport(const std::shared_ptr<TTSExportContext>& ctx, bool ok, bool cancelled,
                                bool nothing, const std::string& error, const std::string& target) {
    // Only the current export clears the control bar.
    if (ctx == exportCtx_) {
        exportCtx_.reset();
        setConvertTicks(0);
        setConvertingProgress(QString());
    }
    // A cancelled export, or one that ends while the window closes, shows no message.
    if (cancelled || closeRequested_) {
        return;
    }
    if (nothing) {
        showError(tr("The project has no text to export."));
    } else if (!ok) {
        showError(richText(error));
    } else {
        showExported(str2q(target));
    }
}

void ProjectModel::showExported(const QString& folder) {
    const QString shown = richText(QDir::toNativeSeparators(folder));
    const QUrl url = QUrl::fromLocalFile(folder);
    // The folder opens only when its button is chosen. If no file manager starts, the alert still
    // names the folder.
    const MessageBoxContext::CallBack open = [url, shown]() {
        if (!QDesktopServices::openUrl(url)) {
            MessageBoxContext::global()->alert(
                QString(), tr("No file manager could be started. The files are in %1.").arg(shown));
        }
    };
    MessageBoxContext::global()->open(QString(),
                                      tr("Exported Completed!") + QStringLiteral("<br/>") +
                                          tr("The files are in %1.").arg(shown),
                                      MessageBoxContext::Suc,
                                      {{MessageBoxContext::Yes, tr("Open Folder"), open},
                                       {MessageBoxContext::OK, MessageBoxContext::okText(), {}}});
}

void ProjectModel::cancelExport() {
    // Cancel sets the flag only once. The job sees it at its next check, and finishExport clears
    // the bar.
    if (exportCtx_ && !exportCtx_->cancel) {
        exportCtx_->cancel = true;
        setConvertingProgress(tr("Cancelling..."));
    }
}
