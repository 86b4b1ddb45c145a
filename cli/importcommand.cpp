/*
 * Runs the import command: parses file names and options, checks that the named voice, or at least
 * some voice, is installed, and then passes the files to the import run. A builder turns each
 * document that is read into a new project, choosing a voice for each document and sharing one
 * stop flag with the run. Progress goes to standard error during the run. Afterwards the new
 * project folders are printed to standard output and the errors to standard error.
 */
#include "cli/importcommand.h"

#include "cli/commandtexts.h"
#include "common/progressreport.h"
#include "common/q2str.h"
#include "import/importrun.h"
#include "project/projectbuild.h"
#include "tts/projectvoice.h"
#include "voices/localvoices.h"
#include "voices/voicelanguage.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char* const kImportUsage = "  parlona --import FILE... [--voice UID[:SPK]] [--speed S] [--lines]\n";

struct ImportArgs {
    std::vector<ImportFileChoice> files;
    std::string uid;
    int spk = 0;
    float speed = 1.0f;
};

// Accepts only a whole decimal number from 0 to 100000: "3" passes, while "3a", "-1" and an empty
// string fail.
bool parseSpeaker(const std::string& text, int& spk) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 100000) {
        return false;
    }
    spk = static_cast<int>(value);
    return true;
}

// Parsing starts at argv[2], past the command's own option. --lines may appear anywhere and
// applies to every file. Any other argument that is not two dashes followed by more text is taken
// as a file, so "--" on its own counts as a file name.
bool parseArgs(int argc, char* argv[], ImportArgs& args, std::string& error) {
    bool lines = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--lines") {
            lines = true;
        } else if (arg == "--voice" || arg == "--speed") {
            if (!hasValue) {
                error = arg + " needs a value.";
                return false;
            }
            const std::string value = argv[++i];
            if (arg == "--voice") {
                // The last colon splits off the speaker. "abc:3" gives uid "abc" and speaker 3,
                // and "abc" keeps speaker 0. ":3" and "abc:" are rejected.
                const size_t colon = value.rfind(':');
                args.uid = value.substr(0, colon);
                if (args.uid.empty() ||
                    (colon != std::string::npos && !parseSpeaker(value.substr(colon + 1), args.spk))) {
                    error = "Invalid voice: " + value;
                    return false;
                }
            } else {
                char* end = nullptr;
                const double speed = std::strtod(value.c_str(), &end);
                // The whole value must be a finite number from 0.1 to 2; "1.5x" and "nan" fail.
                if (value.empty() || *end != '\0' || !std::isfinite(speed) || speed < 0.1 || speed > 2.0) {
                    error = "Invalid speed: " + value + " (0.1 to 2)";
                    return false;
                }
                args.speed = static_cast<float>(speed);
            }
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            error = "Unknown option: " + arg;
            return false;
        } else {
            ImportFileChoice choice;
            // Stored as an absolute path, decoded from the local 8-bit encoding.
            choice.path = QFileInfo(QString::fromLocal8Bit(arg.c_str())).absoluteFilePath();
            args.files.push_back(choice);
        }
    }
    for (ImportFileChoice& file : args.files) {
        file.options.lines = lines ? LineMode::Separate : LineMode::Auto;
    }
    if (args.files.empty()) {
        error = "No file to import.";
        return false;
    }
    return true;
}

} // namespace

int runImportCommand(int argc, char* argv[]) {
    // The Qt application exists before parsing, which already uses QFileInfo.
    QCoreApplication app(argc, argv);
    installCommandTexts(app);
    ImportArgs args;
    std::string error;
    if (!parseArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "%s\nUsage:\n%s", error.c_str(), kImportUsage);
        return 1;
    }
    std::vector<LocalVoice> installed;
    localVoices(installed);
    LocalVoice chosen;
    // An unknown --voice fails before any file is read. Without --voice, at least one installed
    // voice is required, because the builder falls back to the first one.
    if (!args.uid.empty() && !findLocalVoice(args.uid, args.spk, chosen)) {
        std::fprintf(stderr, "Voice %s:%d is not installed.\n", args.uid.c_str(), args.spk);
        return 1;
    }
    if (args.uid.empty() && installed.empty()) {
        std::fprintf(stderr, "No voice is installed; install one or name it with --voice.\n");
        return 1;
    }
    // Without --voice each book speaks with an installed voice of its language, else the newest voice.
    std::atomic<bool> stop{false};
    const ProjectBuilder build = [&](const QString& name, const Document& doc,
                                     const std::function<void(double)>& progress, QString& error) {
        // With --voice, chosen is used as given, and short-circuiting skips the language lookup.
        LocalVoice voice = chosen;
        if (args.uid.empty() && !voiceForLanguage(installed, q2str(doc.language), voice)) {
            voice = installed.front();
        }
        std::string failure;
        const auto folder =
            buildProject(doc, name, projectVoiceFrom(voice), args.speed, stop, progress, failure);
        error = str2q(failure);
        return str2q(folder.string());
    };
    ImportOutcome outcome;
    {
        ProgressReport report("import");
        // A progress call with a non-empty file name relabels the report, so the line names the
        // file being imported.
        outcome = importDocuments(args.files, build, stop, [&](double fraction, const QString& file) {
            if (!file.isEmpty()) {
                report.setLabel(q2str(file));
            }
            report.update(fraction);
        });
        report.finishLine();
    }
    for (const QString& path : outcome.paths) {
        std::printf("%s\n", q2str(path).c_str());
    }
    // Flushing standard output first gets the folders out before the errors when both streams go
    // to one place.
    std::fflush(stdout);
    for (const QString& message : outcome.errors) {
        std::fprintf(stderr, "%s\n", q2str(message).c_str());
    }
    return outcome.errors.isEmpty() ? 0 : 1;
}
