/*
 * Runs the export command: parses the options, opens the project and reads its segments and
 * voices, converts every stale segment through batch workers, rereads the segments, then writes
 * either one file per segment or an audiobook into the output folder. Progress goes to standard
 * error in two phases, converting and then exporting. The written files go to standard output, one
 * path per line. Each failure prints one message and returns 1.
 */
#include "cli/exportcommand.h"

#include "cli/batchoptions.h"
#include "cli/convertproject.h"
#include "common/progressreport.h"
#include "common/tsfsys.h"
#include "export/audiobookexport.h"
#include "export/ttsexport.h"
#include "project/ttsproject.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"

#include <QGuiApplication>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;

const char* const kExportUsage =
    "Usage: parlona --export PROJECT_DIR --format wav|mp3|aac|m4b [--per-segment|--per-chapter]\n"
    "              [--subtitles srt|vtt] [--transcript txt|html|pdf|readalong]\n"
    "              [--loudness audiobook|podcast|off] --out DIR\n";

namespace {

struct ExportOptions {
    std::string project;
    std::string format;
    bool perSegment = false;
    bool perChapter = false;
    std::string subtitles;
    std::string transcript;
    LoudnessTarget loudness = LoudnessTarget::Off;
    std::string out;
};

// An exact, case-sensitive match against the listed spellings, so "WAV" is rejected.
bool oneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* a : allowed) {
        if (value == a) {
            return true;
        }
    }
    return false;
}

// Parsing starts at argv[1], so --export is itself an option that takes the project folder. Every
// option except the two flags consumes the next argument. A value that fails its check falls
// through the chain to the invalid-value branch: "--format ogg" gives "Invalid value for --format:
// ogg." A repeated option keeps its last value.
bool parseArgs(int argc, char* argv[], ExportOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--per-segment") {
            o.perSegment = true;
            continue;
        }
        if (arg == "--per-chapter") {
            o.perChapter = true;
            continue;
        }
        if (i + 1 >= argc) {
            error = "Missing value after " + arg + ".";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--export") {
            o.project = value;
        } else if (arg == "--format" && oneOf(value, {"wav", "mp3", "aac", "m4b"})) {
            o.format = value;
        } else if (arg == "--subtitles" && oneOf(value, {"srt", "vtt"})) {
            o.subtitles = value;
        } else if (arg == "--transcript" && oneOf(value, {"txt", "html", "pdf", "readalong"})) {
            o.transcript = value;
        } else if (arg == "--loudness" && parseLoudnessTarget(value, o.loudness)) {
        } else if (arg == "--out") {
            o.out = value;
        } else if (oneOf(arg, {"--format", "--subtitles", "--transcript", "--loudness"})) {
            error = "Invalid value for " + arg + ": " + value + ".";
            return false;
        } else {
            error = "Unknown option " + arg + ".";
            return false;
        }
    }
    if (o.project.empty() || o.format.empty() || o.out.empty()) {
        error = "--export, --format and --out are required.";
        return false;
    }
    if (o.perSegment && o.perChapter) {
        error = "Choose either --per-segment or --per-chapter.";
        return false;
    }
    // Per-segment export takes none of the audiobook extras: m4b, subtitles, a read-along
    // transcript or any loudness target but off makes it an error.
    if (o.perSegment && (o.format == "m4b" || !o.subtitles.empty() || o.transcript == "readalong" ||
                         o.loudness != LoudnessTarget::Off)) {
        error =
            "--per-segment writes plain wav, mp3 or aac files with an optional txt, html or pdf transcript.";
        return false;
    }
    return true;
}

// Lets the progress report finish its line before the message so the two don't share a line; the
// result is the exit status 1.
int failWith(ProgressReport* report, const std::string& message) {
    if (report) {
        report->finishLine();
    }
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

} // namespace

int export_command_main(int argc, char* argv[]) {
    ExportOptions o;
    std::string error;
    if (!parseArgs(argc, argv, o, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kExportUsage);
        return 1;
    }
    // Standard error is for progress and errors: the encoders' statistics stay out of it.
    av_log_set_level(AV_LOG_ERROR);
    // The PDF transcript is laid out with Qt's painting classes; off screen, no display is needed.
    if (o.transcript == "pdf" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Only a PDF transcript needs the GUI variant. Either object stays alive through the
    // conversion's event loop and the export.
    std::unique_ptr<QCoreApplication> app;
    if (o.transcript == "pdf") {
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    TTSProject project;
    std::error_code ec;
    // Passing an error code keeps a missing folder from throwing. When open fails without a
    // message, the text falls back to "no such folder".
    if (!fs::is_directory(fs::u8path(o.project), ec) || !project.open(fs::u8path(o.project))) {
        return failWith(nullptr, "Cannot open the project " + o.project + ": " +
                                     (project.lastError().empty() ? "no such folder" : project.lastError()));
    }
    std::vector<ProjectSeg> all;
    std::map<int, ProjectVoice> voices;
    if (!project.db.segs([&all](const ProjectSeg& s) { all.push_back(s); }) ||
        !project.db.voices([&voices](const ProjectVoice& v) { voices[v.id] = v; }, -1)) {
        return failWith(nullptr, "Cannot read the project: " + project.db.lastError());
    }
    // Segments whose text is blank after trimming count neither toward the check for text nor
    // toward the export.
    std::vector<ProjectSeg> segs;
    for (const ProjectSeg& s : all) {
        if (!trim_text(s.text).empty()) {
            segs.push_back(s);
        }
    }
    if (segs.empty()) {
        return failWith(nullptr, "The project has no text to export.");
    }

    ProgressReport report("Converting");
    {
        const std::unique_ptr<TTSTaskMgr> workers = makeBatchWorkers(0);
        ProjectConversion converted;
        if (!convertProjectStale(
                o.project, *workers, [&report](double f) { report.update(f); }, converted, error)) {
            return failWith(&report, error);
        }
    }
    // The records as the conversion left them: their audio is current now.
    segs.clear();
    // The same blank-text filter as the first read applies, so segments without text stay out of
    // the export.
    if (!project.db.segs([&segs](const ProjectSeg& s) {
            if (!trim_text(s.text).empty()) {
                segs.push_back(s);
            }
        })) {
        return failWith(&report, "Cannot read the project: " + project.db.lastError());
    }
    report.update(1.0);
    report.finishLine();

    const fs::path out = fs::u8path(o.out);
    // Only a false result with ec set is a failure; false with a clear ec is let through.
    if (!tsfsys::createDirectories(out, ec) && ec) {
        return failWith(nullptr, ec.message() + "(" + o.out + ")");
    }
    // A voice id missing from the project's voices gives a default-constructed ProjectVoice rather
    // than a failure.
    const TTSVoiceLookup voiceOf = [&voices](int id) {
        auto it = voices.find(id);
        return it == voices.end() ? ProjectVoice() : it->second;
    };
    ProgressReport exporting("Exporting");
    TTSExportContext ctx;
    AudiobookResult result;
    // Per-segment export gets only the format and transcript extensions. The audiobook path also
    // gets chapters, subtitles, loudness, pauses and tags, and fills result.
    if (o.perSegment) {
        tts_export(project, segs, voiceOf, out.string(), "." + o.format, false, !o.transcript.empty(),
                   "." + o.transcript, false, ctx);
    } else {
        AudiobookOptions options;
        options.audioExt = "." + o.format;
        options.perChapter = o.perChapter;
        options.subtitles = o.subtitles;
        options.transcript = o.transcript;
        options.loudness = o.loudness;
        options.pauses = projectPauses(project.db);
        options.tags = projectAudioTags(project);
        tts_export_audiobook(
            project, segs, voiceOf, tts_sentences, out.u8string(), options,
            [&exporting](double f) { exporting.update(f); }, ctx, &result);
    }
    // Both exports report failure through ctx, not through a return value.
    if (!ctx.ok) {
        return failWith(&exporting, ctx.error);
    }
    exporting.update(1.0);
    exporting.finishLine();
    // Only the audiobook path fills result, and it is the only path that allows a loudness target.
    if (o.loudness != LoudnessTarget::Off) {
        std::fprintf(stderr, "Loudness %.1f LUFS, true peak %.1f dBTP.\n", result.lufs, result.truePeakDb);
    }
    // Each file name in result is joined to the output folder before printing.
    for (const std::string& file : result.files) {
        std::printf("%s\n", (out / fs::u8path(file)).u8string().c_str());
    }
    return 0;
}
