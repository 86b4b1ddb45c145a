// ProjectModel: export. The options are checked before anything is converted; the export itself runs on
// the project thread from copies taken when it was queued, into a new dated folder beside the others.
#include "models/projectmodel.h"

#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "common/tsfsys.h"
#include "export/audiobookexport.h"
#include "models/projectmodelbackend.h"
#include "models/projectmodelconversion.h"
#include "project/pathutil.h"
#include "project/projectdb.h"
#include "tts/ttssentences.h"

#include <QDate>
#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

const char* const kAudioTypes[] = {"WAV", "MP3", "AAC", "M4B"};
const char* const kTextTypes[] = {".txt", ".pdf", ".html", ".docx", "readalong"};
const char* const kSubtitleTypes[] = {"", "srt", "vtt"};
const char* const kLoudnessTypes[] = {"", "off", "audiobook", "podcast"};

// The export choices remembered per project: option key of the dialog's map and key of the info table.
const struct {
    const char* option;
    const char* info;
} kRememberedChoices[] = {
    {"audio_type", "export.format"},      {"audio_merge", "export.merge"},
    {"per_chapter", "export.perChapter"}, {"subtitles", "export.subtitles"},
    {"loudness", "export.loudness"},      {"with_text", "export.withText"},
    {"text_type", "export.textType"},     {"with_speaker", "export.withSpeaker"},
};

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
    // The whole project as one file or one per chapter, with pauses, cues and loudness.
    bool audiobook = false;
    AudiobookOptions audiobookOptions;
    std::optional<ProjectPauses> pauses; // chosen in the dialog; the project's own otherwise
    std::map<std::string, std::string> remembered;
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
    for (const auto& [key, value] : job.remembered) {
        b.project->db.setInfo(key, value); // a choice not kept is no reason to fail the export
    }
    if (job.pauses) {
        setProjectPauses(b.project->db, *job.pauses);
    }
    if (job.audiobook) {
        AudiobookOptions options = job.audiobookOptions;
        options.pauses = projectPauses(b.project->db);
        options.tags = projectAudioTags(*b.project);
        tts_export_audiobook(*b.project, segs, voiceOf, tts_sentences, target.string(), options, nullptr,
                             b.exportCtx);
    } else {
        tts_export(*b.project, segs, voiceOf, target.string(), job.audioExt, job.merge, job.withText,
                   job.textExt, job.withSpeaker, b.exportCtx);
    }
    r.ok = b.exportCtx.ok;
    r.error = b.exportCtx.error;
    r.target = target.string();
    return r;
}

// A whole-project export of one file or one per chapter takes the audiobook path: the project's pauses,
// chapter marks, cues and loudness. Separate segment files stay the segments' own audio.
void addAudiobookChoices(ExportJob& job, const QVariantMap& settings, size_t segCount) {
    for (const auto& choice : kRememberedChoices) {
        const QVariant value = settings.value(QLatin1String(choice.option));
        if (value.isValid()) {
            job.remembered[choice.info] = q2str(value.toString());
        }
    }
    const QVariant sentence = settings.value(QStringLiteral("pause_sentence"));
    const QVariant segment = settings.value(QStringLiteral("pause_segment"));
    const QVariant chapter = settings.value(QStringLiteral("pause_chapter"));
    if (sentence.isValid() && segment.isValid() && chapter.isValid()) {
        const auto clamp = [](const QVariant& v) { return std::clamp(v.toInt(), 0, kMaxPauseMs); };
        job.pauses = ProjectPauses{clamp(sentence), clamp(segment), clamp(chapter)};
    }
    const bool perChapter = settings.value(QStringLiteral("per_chapter")).toBool();
    const bool wholeProject = settings.value(QStringLiteral("seg_id")).toInt() == 0 && segCount > 1;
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
    if (!parseLoudnessTarget(q2str(settings.value(QStringLiteral("loudness")).toString()), o.loudness)) {
        o.loudness = LoudnessTarget::Off;
    }
    if (job.withText) {
        o.transcript = job.textExt == "readalong" ? "readalong" : job.textExt.substr(1);
        if (o.transcript != "readalong" && o.transcript != "html" && o.transcript != "pdf") {
            o.transcript = "txt";
        }
    }
    o.withSpeaker = job.withSpeaker;
}

QVariantMap readExportChoices(ProjectDb& db) {
    QVariantMap choices;
    for (const auto& choice : kRememberedChoices) {
        std::string value;
        bool found = false;
        if (db.info(choice.info, value, &found) && found) {
            choices.insert(QLatin1String(choice.option), str2q(value));
        }
    }
    const ProjectPauses pauses = projectPauses(db);
    choices.insert(QStringLiteral("pause_sentence"), pauses.sentenceMs);
    choices.insert(QStringLiteral("pause_segment"), pauses.segmentMs);
    choices.insert(QStringLiteral("pause_chapter"), pauses.chapterMs);
    return choices;
}

} // namespace

void ProjectModel::loadExportChoices() {
    if (closeRequested_) {
        return;
    }
    backend_->job([](ProjectModelBackend& b) { return readExportChoices(b.project->db); },
                  [this](const QVariantMap& choices) {
                      if (exportChoices_ != choices) {
                          exportChoices_ = choices;
                          emit exportChoicesChanged();
                      }
                  });
}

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
    addAudiobookChoices(job, settings, segs.size());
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
