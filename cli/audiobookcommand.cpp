/*
 * Runs the headless audiobook command. It parses the options, refuses books whose names would give
 * the same output, checks the voice is installed and creates the projects and output folders. It
 * then takes each book in turn through import, conversion of stale segments, and export. A book's
 * project folder is derived from its absolute path. The project is reused when the book's
 * fingerprint (path, size, modification time), voice and speed all match; otherwise it is imported
 * into a ".importing" sibling and renamed into place. The export writes into a ".exporting" folder
 * and then moves each file beside OUT/<book>. One set of workers serves every book, each outcome
 * is printed as a line, and the exit status is 1 if any book failed.
 */
#include "cli/audiobookcommand.h"

#include "cli/batchoptions.h"
#include "cli/commandtexts.h"
#include "cli/convertproject.h"
#include "cli/voicesdir.h"
#include "common/progressreport.h"
#include "common/qt_osdirs.h"
#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "export/audiobookexport.h"
#include "project/pathutil.h"
#include "project/projectpauses.h"
#include "project/ttsproject.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Printed after any option error, following the error message.
const char* const kUsage =
    "Usage: parlona --audiobook INPUT... --voice UID[:SPK] [--speed S] [--format m4b|mp3]\n"
    "                [--subtitles srt|vtt] [--loudness audiobook|podcast|off]\n"
    "                --out DIR [--projects DIR] [--voices-dir DIR] [--workers N]\n";

// The project remembers which file it was made from, so a changed book is imported afresh.
const char kSourceKey[] = "audiobook_source";

// The parsed command line. Any option that is not given keeps the default shown here.
struct BookRunOptions {
    std::vector<std::string> books;
    std::string uid;
    int spk = 0;
    float speed = 1.0f;
    std::string format = "m4b";
    std::string subtitles; // "", "srt" or "vtt"
    LoudnessTarget loudness = LoudnessTarget::Audiobook;
    std::string out;
    std::string projects; // empty: OUT/parlona-projects
    // 0 means not given, and makeBatchWorkers then chooses the count.
    int workers = 0;
};

// The result of one book: `error` when `ok` is false, otherwise the written audio path. `reused`
// tells whether a kept project was used, and `conversion` holds the counts printed in the OK line.
struct BookOutcome {
    bool ok = false;
    std::string error;
    std::string output;
    bool reused = false;
    ProjectConversion conversion;
};

// Options may come in any order, and a repeated option overwrites the earlier value. Every option
// other than --audiobook takes the next argument as its value even if it starts with "--", so
// "--out --voice" sets `out` to "--voice".
bool parseArgs(int argc, char* argv[], BookRunOptions& o, std::string& error) {
    bool haveVoice = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--audiobook") {
            // Every argument up to the next option is a book.
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                o.books.push_back(argv[++i]);
            }
            continue;
        }
        // Only a value-taking option can fail here; --audiobook as the last argument simply adds
        // no books.
        if (i + 1 >= argc) {
            error = "Missing value after " + arg + ".";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--voice") {
            if (!parseVoiceOption(value, o.uid, o.spk)) {
                error = "Invalid voice " + value + ": use UID or UID:SPEAKER.";
                return false;
            }
            haveVoice = true;
        } else if (arg == "--speed") {
            if (!parseSpeedOption(value, o.speed)) {
                error = "Invalid speed " + value + ": use a number from 0.1 to 2.0.";
                return false;
            }
        } else if (arg == "--format") {
            if (value != "m4b" && value != "mp3") {
                error = "Unknown format " + value + ": use m4b or mp3.";
                return false;
            }
            o.format = value;
        } else if (arg == "--subtitles") {
            if (value != "srt" && value != "vtt") {
                error = "Unknown subtitles " + value + ": use srt or vtt.";
                return false;
            }
            o.subtitles = value;
        } else if (arg == "--loudness") {
            if (!parseLoudnessTarget(value, o.loudness)) {
                error = "Unknown loudness " + value + ": use audiobook, podcast or off.";
                return false;
            }
        } else if (arg == "--out") {
            o.out = value;
        } else if (arg == "--projects") {
            o.projects = value;
        } else if (arg == "--voices-dir") {
            // useVoicesDir fills in `error` itself.
            if (!useVoicesDir(value, error)) {
                return false;
            }
        } else if (arg == "--workers") {
            if (!parseCountOption(value, o.workers)) {
                error = "Invalid worker count " + value + ": use a whole number from 1 to 1024.";
                return false;
            }
        } else {
            error = "Unknown option " + arg + ".";
            return false;
        }
    }
    // Checked only after every argument has been read, so all the missing items are reported in a
    // single message.
    if (o.books.empty() || !haveVoice || o.out.empty()) {
        error = "--audiobook needs at least one book, --voice and --out.";
        return false;
    }
    return true;
}

// Names the outputs: the stem drops the folders and the last extension, so "books/Moby Dick.epub"
// gives "Moby Dick" and "a.tar.gz" gives "a.tar".
std::string bookName(const std::string& book) {
    return fs::u8path(book).stem().u8string();
}

// What identifies the book's content without reading it: its path, size and modification time.
std::string sourceFingerprint(const fs::path& book) {
    // Errors are ignored. A failed file_size yields the largest uintmax_t and a failed
    // last_write_time yields the minimum file time, so an unreadable file still produces a
    // fingerprint.
    std::error_code ec;
    const auto size = fs::file_size(book, ec);
    // count() is in ticks of the file clock, so any change to the modification time changes the
    // fingerprint.
    const auto time = fs::last_write_time(book, ec).time_since_epoch().count();
    // The three parts are joined by newlines, as in "/books/a.epub\n1024\n<ticks>". The string is
    // compared as a whole with the one stored in the project.
    return string_format("%s\n%llu\n%lld", book.u8string().c_str(), static_cast<unsigned long long>(size),
                         static_cast<long long>(time));
}

// One folder per book file: its name and a digest of its full path, so equal names never share one.
fs::path projectFolderFor(const fs::path& projects, const fs::path& book) {
    // This is a SHA-1 of the full path's UTF-8 bytes, hex encoded, and its first 10 characters
    // follow the stem. So /books/a.epub and /old/a.epub both start with "a-" but end differently.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(book.u8string()), QCryptographicHash::Sha1)
            .toHex();
    return projects / fs::u8path(pathutil::encodeFileNameWin(book.stem().u8string()) + "-" +
                                 digest.left(10).toStdString());
}

// A kept project of the same, unchanged book with the same voice and speed. Another voice or speed
// makes every segment stale, so such a project is simply imported afresh.
bool reusableProject(const fs::path& folder, const std::string& fingerprint, const LocalVoice& voice,
                     float speed) {
    std::error_code ec;
    // Without the ttsdata file the folder holds no project, and a fresh import follows.
    if (!fs::is_regular_file(folder / "ttsdata", ec)) {
        return false;
    }
    TTSProject project;
    std::string source;
    ProjectVoice current;
    // The checks short-circuit in order: open the project, read its stored fingerprint, then read
    // the voice. `current` keeps the last voice the query reports. Speed is compared as floats
    // with ==, so it must match exactly.
    return project.open(folder) && project.db.info(kSourceKey, source) && source == fingerprint &&
           project.db.voices([&](const ProjectVoice& v) { current = v; }, 0) && current.uid == voice.uid &&
           current.spk == voice.spk && current.srate == speed;
}

// Import step: the book's project folder, kept or made. A new one is made beside it and renamed into
// place once complete, so a crash during the import never leaves a project that looks finished.
bool importStep(const BookImport& importBook, const fs::path& book, const fs::path& projects,
                const LocalVoice& voice, float speed, fs::path& folder, bool& reused, std::string& error) {
    // `folder` is set before anything can fail, so the caller always has the path.
    folder = projectFolderFor(projects, book);
    const std::string fingerprint = sourceFingerprint(book);
    reused = reusableProject(folder, fingerprint, voice, speed);
    if (reused) {
        return true;
    }
    fs::path partial = folder;
    partial += ".importing";
    std::error_code ec;
    // A leftover from an interrupted import is cleared first, because the importer is given a
    // folder that does not exist yet.
    tsfsys::removeAll(partial, ec);
    bool ok = importBook(book.u8string(), partial, voice, speed, error);
    if (ok) {
        TTSProject project;
        // The fingerprint is written only after a successful import. A project that lacks it never
        // passes reusableProject, so it is imported again.
        ok = project.open(partial) && project.db.setInfo(kSourceKey, fingerprint);
        if (!ok) {
            // Uses the project's own error if there is one, and falls back to its database's.
            error = project.lastError().empty() ? project.db.lastError() : project.lastError();
        }
    }
    if (ok) {
        // Between this removal and the rename, only the ".importing" folder exists. A crash there
        // leaves nothing that reusableProject accepts, so the next run imports again.
        tsfsys::removeAll(folder, ec); // a project of an older version of the book
        tsfsys::rename(partial, folder, ec);
        if (ec) {
            error = ec.message() + " (" + folder.u8string() + ")";
            ok = false;
        }
    }
    // On any failure, the partial folder is removed.
    if (!ok) {
        tsfsys::removeAll(partial, ec);
    }
    return ok;
}

// Export step: the book with its chapter marks, tags, pauses and loudness (and subtitles beside it) into
// OUT/<book>.<format>, each file replaced only once the whole export is complete.
bool exportStep(const fs::path& folder, const fs::path& output, const BookRunOptions& o, std::string& error) {
    TTSProject project;
    if (!project.open(folder)) {
        error = project.lastError();
        return false;
    }
    // Segments whose text trims to empty are left out of the export, and the voices are keyed by
    // their id for voiceOf.
    std::vector<ProjectSeg> segs;
    std::map<int, ProjectVoice> voices;
    if (!project.db.segs([&](const ProjectSeg& s) {
            if (!trim_text(s.text).empty()) {
                segs.push_back(s);
            }
        }) ||
        !project.db.voices([&](const ProjectVoice& v) { voices[v.id] = v; }, -1)) {
        error = project.db.lastError();
        return false;
    }
    // A book made only of blank text reaches here, and no empty audio file is written.
    if (segs.empty()) {
        error = "The book has no text to speak.";
        return false;
    }
    fs::path staging = output;
    staging += ".exporting";
    std::error_code ec;
    tsfsys::removeAll(staging, ec);
    // Fails only when `ec` is set; a false result without an error is accepted.
    if (!tsfsys::createDirectories(staging, ec) && ec) {
        error = ec.message() + " (" + staging.u8string() + ")";
        return false;
    }
    // A segment whose voice id is not in the project gets a default ProjectVoice instead of
    // failing the export.
    const TTSVoiceLookup voiceOf = [&voices](int id) {
        auto it = voices.find(id);
        return it == voices.end() ? ProjectVoice() : it->second;
    };
    AudiobookOptions options;
    options.audioExt = "." + o.format;
    options.subtitles = o.subtitles;
    options.loudness = o.loudness;
    options.pauses = projectPauses(project.db);
    options.tags = projectAudioTags(project);
    TTSExportContext ctx;
    AudiobookResult result;
    {
        // The report lives only as long as the export call.
        ProgressReport report("Exporting " + output.filename().u8string());
        tts_export_audiobook(
            project, segs, voiceOf, tts_sentences, staging.u8string(), options,
            [&report](double f) { report.update(f); }, ctx, &result);
    }
    // The export reports success and failure through `ctx`, not through a return value.
    bool ok = ctx.ok;
    error = ctx.error;
    // audio.m4b becomes <book>.m4b, audio.vtt <book>.vtt.
    for (size_t i = 0; ok && i < result.files.size(); ++i) {
        const fs::path written = staging / fs::u8path(result.files[i]);
        fs::path target = output;
        target.replace_extension(written.extension());
        tsfsys::rename(written, target, ec);
        if (ec) {
            error = ec.message() + " (" + target.u8string() + ")";
            ok = false;
        }
    }
    // The staging folder is removed whether or not the export succeeded.
    tsfsys::removeAll(staging, ec);
    return ok;
}

BookOutcome convertBook(const BookImport& importBook, const BookRunOptions& o, const fs::path& projects,
                        const LocalVoice& voice, TTSTaskMgr& workers, const std::string& bookArg) {
    BookOutcome r;
    std::error_code ec;
    // The path is made absolute, so the fingerprint and the folder digest do not depend on how the
    // book was written on the command line or on the working directory.
    const fs::path book = fs::absolute(fs::u8path(bookArg), ec);
    if (!fs::is_regular_file(book, ec)) {
        r.error = "It is not a readable file.";
        return r;
    }
    fs::path folder;
    if (!importStep(importBook, book, projects, voice, o.speed, folder, r.reused, r.error)) {
        r.error = "Import failed: " + r.error;
        return r;
    }
    {
        ProgressReport report("Converting " + book.filename().u8string());
        // Only segments that are not current are converted, so a reused project converts just what
        // an earlier run left missing.
        if (!convertProjectStale(
                folder.u8string(), workers, [&](double f) { report.update(f); }, r.conversion, r.error)) {
            // The project folder is kept on failure, so a re-run picks up the converted segments.
            r.error = "Conversion failed: " + r.error + " (the project " + folder.u8string() +
                      " keeps what was converted)";
            return r;
        }
    }
    // The output is named after the argument's file stem, not the document's title.
    const fs::path output = fs::u8path(o.out) / fs::u8path(bookName(bookArg) + "." + o.format);
    if (!exportStep(folder, output, o, r.error)) {
        r.error = "Export failed: " + r.error;
        return r;
    }
    r.output = output.u8string();
    r.ok = true;
    return r;
}

} // namespace

int audiobookMain(int argc, char* argv[], const BookImport& importBook) {
    QCoreApplication app(argc, argv);
    installCommandTexts(app);
    BookRunOptions o;
    std::string error;
    if (!parseArgs(argc, argv, o, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kUsage);
        return 1;
    }
    std::set<std::string> names;
    for (const std::string& book : o.books) {
        // Checked before any work, because outputs are OUT/<stem>.<format>: a.epub and a.pdf, or
        // x/a.epub and y/a.epub, would all write a.m4b.
        if (!names.insert(bookName(book)).second) {
            std::fprintf(stderr, "Two books are named %s: their outputs would overwrite each other.\n",
                         bookName(book).c_str());
            return 1;
        }
    }
    LocalVoice voice;
    // The voice is looked up once, and every book is imported with it.
    if (!findLocalVoice(o.uid, o.spk, voice)) {
        std::fprintf(stderr, "Voice %s:%d is not installed in %s.\n", o.uid.c_str(), o.spk,
                     voicesRoot().c_str());
        return 1;
    }
    // Without --projects, the projects are kept in a parlona-projects folder inside OUT.
    const fs::path projects = fs::u8path(o.projects.empty() ? o.out + "/parlona-projects" : o.projects);
    // Both folders are created up front, and only a reported error stops the command.
    for (const fs::path& dir : {projects, fs::u8path(o.out)}) {
        std::error_code ec;
        tsfsys::createDirectories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "%s (%s)\n", ec.message().c_str(), dir.u8string().c_str());
            return 1;
        }
    }
    // One set of workers for every book: they keep the voice loaded from one book to the next.
    const std::unique_ptr<TTSTaskMgr> workers = makeBatchWorkers(o.workers);
    std::fprintf(stderr, "Projects are kept in %s; %d conversion workers.\n", projects.u8string().c_str(),
                 workers->max());
    int failed = 0;
    for (const std::string& book : o.books) {
        const BookOutcome r = convertBook(importBook, o, projects, voice, *workers, book);
        if (r.ok) {
            std::printf("OK      %s -> %s (%d segments converted, %d kept%s)\n", book.c_str(),
                        r.output.c_str(), r.conversion.converted, r.conversion.kept,
                        r.reused ? ", project reused" : "");
        } else {
            ++failed;
            std::printf("FAILED  %s: %s\n", book.c_str(), r.error.c_str());
        }
        // Flushes after each book, so its line appears as soon as it finishes even when stdout is
        // a pipe.
        std::fflush(stdout);
    }
    std::printf("%d of %d books done, %d failed.\n", static_cast<int>(o.books.size()) - failed,
                static_cast<int>(o.books.size()), failed);
    return failed > 0 ? 1 : 0;
}
