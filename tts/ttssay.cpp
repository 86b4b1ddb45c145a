/*
 * Runs the command-line say mode: it parses the options, finds the installed voice, applies an
 * optional lexicon, warns about markup phonemes the voice lacks and splits the text into
 * sentences. Each sentence is converted by a worker process into its own WAV in a temporary folder
 * beside the output. The sentence files are merged into a temporary file, which is renamed onto
 * the output only when every step succeeded; the folder is removed in every outcome after
 * conversion starts. Errors go to stderr with exit code 1, and success prints a summary and
 * returns 0.
 */
#include "tts/ttssay.h"

#include "common/stringformat.h"
#include "common/tsfsys.h"
#include "tts/engine/markup.h"
#include "tts/engine/markupphonemes.h"
#include "tts/engine/utf8.h"
#include "tts/engine/voiceconfig.h"
#include "tts/lexicon.h"
#include "tts/lexiconfile.h"
#include "tts/ttsconverter.h"
#include "tts/ttssentences.h"
#include "tts/ttsworker.h"
#include "tts/workerprotocol.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const char* const kSayUsage =
    "Usage: parlona --say \"text\" --voice UID[:SPK] [--speed S] [--lexicon FILE.tsv] --out file.wav\n";

// Defaults apply to options that are not given: speaker 0 when --voice has no colon, speed 1.0,
// and no lexicon while `lexicon` is empty.
struct SayOptions {
    std::string text;
    std::string uid;
    int spk = 0;
    float speed = 1.0f;
    std::string out;
    std::string lexicon;
};

// True only when strtod consumes the whole string without a range error: "1.5x" fails because
// `end` stops at 'x', and "" fails because `end` stays at `text`. errno is cleared first because
// strtod sets it only on error.
bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0';
}

// Every option takes a value, so arguments after argv[0] are read in pairs, and a repeated option
// overwrites the earlier one.
bool parseArgs(int argc, char* argv[], SayOptions& options, std::string& error) {
    bool haveText = false;
    bool haveVoice = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A known option that comes last with no value is also an error.
        if (i + 1 >= argc) {
            error = "Missing value after " + arg + ".";
            return false;
        }
        const char* value = argv[++i];
        if (arg == "--say") {
            options.text = value;
            haveText = true;
        } else if (arg == "--voice") {
            const std::string voice = value;
            // The last colon splits the value, so "a:b:2" gives uid "a:b" and speaker 2; with no
            // colon, substr(0, npos) keeps the whole value and the speaker stays 0.
            const size_t colon = voice.rfind(':');
            options.uid = voice.substr(0, colon);
            double spk = 0;
            // The speaker must parse as a whole, non-negative number: "x:-1", "x:1.5" and "x:"
            // fail, while "x:2.0" gives 2.
            if (colon != std::string::npos &&
                (!parseNumber(voice.c_str() + colon + 1, spk) || spk < 0 || spk != static_cast<int>(spk))) {
                error = "Invalid speaker number in --voice " + voice + ".";
                return false;
            }
            options.spk = static_cast<int>(spk);
            // An empty uid, as from ":3", leaves haveVoice false, so the required-option check
            // reports it.
            haveVoice = !options.uid.empty();
        } else if (arg == "--speed") {
            double speed = 0;
            if (!parseNumber(value, speed)) {
                error = std::string("Invalid speed ") + value + ": use a number from 0.1 to 2.0.";
                return false;
            }
            // The range check is left to tts_valid_speed, which fills `error` itself.
            if (!tts_valid_speed(speed, error)) {
                return false;
            }
            options.speed = static_cast<float>(speed);
        } else if (arg == "--out") {
            options.out = value;
        } else if (arg == "--lexicon") {
            options.lexicon = value;
        } else {
            error = "Unknown option " + arg + ".";
            return false;
        }
    }
    if (!haveText || !haveVoice || options.out.empty()) {
        error = "--say, --voice and --out are required.";
        return false;
    }
    return true;
}

// Converts every sentence with worker processes; false with `error` at the first failure.
bool convertSentences(const LocalVoice& voice, float speed, const std::vector<std::string>& sentences,
                      const std::vector<std::string>& files, std::string& error) {
    // Every sentence is queued as its own task writing files[i]. Callbacks may already run inside
    // tts_convert_process_client, because it pumps the manager. The lambdas capture locals by
    // reference, and those locals outlive the event loop below.
    TTSTaskMgr mgr;
    size_t reported = 0;
    bool failed = false;
    QEventLoop loop;
    for (size_t i = 0; i < sentences.size(); ++i) {
        tts_convert_process_client(
            mgr, voice, speed, {sentences[i]}, files[i], [&, i](bool ok, const std::string& message, double) {
                ++reported;
                if (!ok && !failed) {
                    failed = true;
                    error = string_format("Sentence %d failed: %s", static_cast<int>(i + 1), message.c_str());
                    // Clearing the queue stops further sentences from starting; tasks already
                    // running still report.
                    mgr.clearPending();
                }
            });
    }
    // The last report may come from a task that was dropped by clearPending: wait for idleness.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Dropped tasks never call back, so after a failure `reported` can stay below the sentence
        // count. `failed` then ends the wait once no task is running.
        if ((reported == sentences.size() || failed) && mgr.isIdle()) {
            loop.quit();
        }
    });
    poll.start(20);
    // The event loop delivers the worker channels' signals, which drive the callbacks above.
    loop.exec();
    return !failed;
}

// Phonemes in markup that the voice lacks are skipped by the engine; say so once, here.
void warnMissingPhonemes(const LocalVoice& voice, const std::string& text) {
    VoiceConfig config;
    std::string error;
    // Plain text, or a voice config that fails to load, gives no warning; the load error is
    // discarded.
    if (!hasMarkup(text) || !loadVoiceConfig(voice.configPath, config, error)) {
        return;
    }
    std::u32string missing;
    for (char32_t symbol : missingMarkupPhonemes(text, config.phonemes)) {
        missing.push_back(symbol);
    }
    if (!missing.empty()) {
        std::fprintf(stderr, "Warning: the voice has no phonemes %s; they are skipped.\n",
                     u32ToUtf8(missing).c_str());
    }
}

} // namespace

int tts_say_main(int argc, char* argv[]) {
    // The application object provides the event loop for convertSentences and the executable path
    // that the task manager uses as its default worker program.
    QCoreApplication app(argc, argv);
    SayOptions options;
    std::string error;
    if (!parseArgs(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), kSayUsage);
        return 1;
    }
    LocalVoice voice;
    if (!findLocalVoice(options.uid, options.spk, voice)) {
        std::fprintf(stderr, "Voice %s:%d is not installed.\n", options.uid.c_str(), options.spk);
        return 1;
    }
    std::vector<LexiconEntry> entries;
    if (!options.lexicon.empty() && !loadLexiconFile(options.lexicon, entries, error)) {
        std::fprintf(stderr, "The lexicon cannot be used: %s\n", error.c_str());
        return 1;
    }
    const std::string prepared = LexiconMatcher(entries, voice.lang).apply(options.text);
    // The check runs on the lexicon's output, so markup that the lexicon substitutes is checked as
    // well.
    warnMissingPhonemes(voice, prepared);
    const std::vector<std::string> sentences = tts_sentences(prepared);
    // Text with only white space, or text that is not valid UTF-8, gives no sentences.
    if (sentences.empty()) {
        std::fprintf(stderr, "There is no text to speak.\n");
        return 1;
    }
    // Sentence files go into a folder beside the output, which is replaced only once complete.
    const fs::path out = fs::u8path(options.out);
    // For an output "a/b.wav", the sentences go to "a/b.wav.parts.tmp/0.wav", "1.wav" and so on,
    // and the merge goes to "a/b.wav.tmp".
    const fs::path parts = fs::u8path(options.out + ".parts.tmp");
    const fs::path partial = fs::u8path(options.out + ".tmp");
    std::error_code ec;
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    if (!fs::is_directory(tsfsys::status(folder, ec))) {
        std::fprintf(stderr, "%s(%s)\n", std::strerror(ENOENT), folder.u8string().c_str());
        return 1;
    }
    // A folder left by an earlier run is removed first, so stale sentence files never mix with new
    // ones.
    tsfsys::removeAll(parts, ec);
    // False without an error code is not a failure; only `ec` counts.
    if (!tsfsys::createDirectories(parts, ec) && ec) {
        std::fprintf(stderr, "%s(%s)\n", ec.message().c_str(), parts.u8string().c_str());
        return 1;
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < sentences.size(); ++i) {
        files.push_back((parts / string_format("%d.wav", static_cast<int>(i))).u8string());
    }
    double seconds = 0;
    // The merge runs only when every sentence converted.
    bool ok = convertSentences(voice, options.speed, sentences, files, error) &&
              tts_merge(files, partial.u8string(), seconds, error);
    if (ok) {
        tsfsys::rename(partial, out, ec);
        if (ec) {
            error = ec.message() + "(" + options.out + ")";
            ok = false;
        }
    }
    // On failure the merged temporary file is deleted too, so the file at the output path stays as
    // it was.
    tsfsys::removeAll(parts, ec);
    if (!ok) {
        tsfsys::remove(partial, ec);
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("Wrote %s: %d sentences, %.2f seconds.\n", options.out.c_str(),
                static_cast<int>(sentences.size()), seconds);
    return 0;
}
