/*
 * Picks the process's role from its first argument: a conversion worker, one of the command-line
 * tools, help or version output, or else the interface. On the interface path, the start takes the
 * single-instance guard. When another interface already holds it, this start passes its files over
 * the instance channel and exits with 0. Otherwise it sets up the application, clears leftovers,
 * listens for later starts, loads the main document and hands it the files from its own command
 * line. The guard stays held until runInterface returns, after the event loop ends.
 */
#include "app/startup.h"

#include "app/instancechannel.h"
#include "app/interfacesetup.h"
#include "app/runguard.h"
#include "app/terminationsignals.h"
#include "app/workerlogging.h"
#include "cli/audiobookcommand.h"
#include "cli/bookimport.h"
#include "cli/convertproject.h"
#include "cli/exportcommand.h"
#include "cli/importcommand.h"
#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "models/productinfo.h"
#include "project/projectleftovers.h"
#include "tts/ttssay.h"
#include "tts/ttsworker.h"
#include "tts/workerserver.h"
#include "voices/downloadutil.h"
#include "voices/storeleftovers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QUrl>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: parlona [--help | --version]\n"
    "       parlona --say \"text\" --voice UID[:SPK] [--speed S] [--lexicon FILE.tsv] --out file.wav\n"
    "       parlona --import FILE... [--voice UID[:SPK]] [--speed S] [--lines]\n"
    "       parlona --export PROJECT_DIR --format wav|mp3|aac|m4b [--per-segment|--per-chapter]\n"
    "               [--subtitles srt|vtt] [--transcript txt|html|pdf|readalong]\n"
    "               [--loudness audiobook|podcast|off] --out DIR\n"
    "       parlona --convert   (conversion worker: one request on standard input)\n"
    "       parlona --convert --serve [--idle-exit-ms N] [--voice-memory BYTES] [--threads N]\n"
    "                           (long-lived conversion worker: requests one after another)\n"
    "       parlona --convert-project DIR [--voices-dir DIR] [--workers N]\n"
    "       parlona --audiobook INPUT... --voice UID[:SPK] [--speed S] [--format m4b|mp3]\n"
    "                           --out DIR [--projects DIR] [--voices-dir DIR] [--workers N]\n"
    "\n"
    "       parlona [FILE ...]  (the interface; the files go to the File Converter)\n"
    "\n"
    "Without arguments the interface starts; only one interface runs per user. Starting it again\n"
    "brings the running window to the front and hands it the files named.\n"
    "--say speaks the text with an installed voice into a WAV file, through the same conversion\n"
    "workers as the interface. The text may hold phonemes [[ ... ]] and pauses {{500ms}}; --lexicon\n"
    "applies a pronunciation lexicon (word<TAB>replacement per line). Built-in voices need no download:\n"
    "espeak- and espeak-ng's language (--voice espeak-en-us, espeak-de, ...).\n"
    "--import makes one project per file (text, HTML, Markdown, EPUB, DOCX, ODT, PDF) as the File\n"
    "Converter does, wrapped lines joined into paragraphs unless --lines, and prints each project's "
    "folder.\n"
    "--export converts what is stale, then exports the project into DIR: one file (M4B with chapter\n"
    "marks), one per chapter or one per segment, with subtitles, a transcript and a loudness target.\n"
    "--convert-project converts what is stale in a project; --audiobook imports each book (.txt,\n"
    ".html) into a project kept under --projects (default OUT/parlona-projects), converts what is\n"
    "missing and exports OUT/<book>.m4b or .mp3. Workers: --workers, else SLURM_CPUS_PER_TASK, else\n"
    "what the machine allows. The voice store: --voices-dir or PARLONA_VOICES_DIR (read only).\n";

// Only argv[1] is examined, so 'parlona FILE --help' starts the interface instead.
bool printInfoAndExit(int argc, char* argv[]) {
    if (argc < 2) {
        return false;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s %s\n", PROD_NAME, PROD_VER);
        return true;
    }
    return false;
}

// The results are not examined: a failed step leaves the modules Qt itself ships.
void runShellCommand(const QString& command) {
    const int rc = std::system(command.toUtf8().constData());
    Q_UNUSED(rc)
}

// Unpacks the bundle's private copy of the declarative modules, when the bundle ships one.
void installPrivateQmlModules(QQmlApplicationEngine& engine) {
    const QString exeDir = str2q(executableDir());
    // The archive sits in the Resources folder beside the executable's folder. Without it, nothing
    // is unpacked and the engine keeps its default import paths.
    const QString zip = exeDir + QStringLiteral("/../Resources/_qml_zip");
    if (!QFileInfo::exists(zip)) {
        return;
    }
    const QString target = str2q(appDataDir()) + QStringLiteral("/.qml");
    const QString plugins = target + QStringLiteral("/Plugins");
#ifdef __APPLE__
    runShellCommand(QStringLiteral("ditto -x -k \"%1\" \"%2\"").arg(zip, target));
#else
    // -o overwrites what an earlier run unpacked, and -q keeps the output quiet.
    runShellCommand(QStringLiteral("unzip -o -q \"%1\" -d \"%2\"").arg(zip, target));
#endif
    // The old Plugins link is removed so that ln -s can make a fresh link to the bundle's own
    // plugin folder.
    runShellCommand(QStringLiteral("rm -f \"%1\"").arg(plugins));
    runShellCommand(
        QStringLiteral("ln -s \"%1\" \"%2\"").arg(exeDir + QStringLiteral("/../Plugins"), plugins));
    // This must happen before engine.load, and runInterface calls this function before loading.
    engine.addImportPath(target + QStringLiteral("/Resources/qml"));
}

// The window's own close runs the current page's close protocol before the application quits.
void closeMainWindow() {
    // Falls back to a plain quit when no top-level window is named mainWindow, as before the
    // document has loaded.
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("mainWindow")) {
            qCInfo(lcApp) << "termination signal: closing the main window";
            window->close();
            return;
        }
    }
    QCoreApplication::quit();
}

// Brings the main window to the front; files go to the File Converter.
void activateMainWindow(QQmlApplicationEngine& engine, const QStringList& files) {
    const QList<QObject*> roots = engine.rootObjects();
    // Only the engine's first root object is used; before a successful load there is none, and
    // nothing happens.
    auto* window = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first());
    if (!window) {
        return;
    }
    // Clearing only the minimized flag keeps a maximized or full-screen state.
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->requestActivate();
    if (!files.isEmpty()) {
        QVariantList urls;
        for (const QString& file : files) {
            urls << QUrl::fromLocalFile(file);
        }
        QMetaObject::invokeMethod(window, "importFiles", Q_ARG(QVariant, QVariant(urls)));
    }
}

int runInterface(int argc, char* argv[]) {
    // Installed first, so a signal during startup is still acted on once the loop runs; closing
    // the window lets the page run its own close steps.
    quitOnTerminationSignals(closeMainWindow);
    const QString key = QString::fromLatin1(RUN_GUARD_KEY);
    RunGuard guard(key);
    if (!guard.tryToRun()) {
        // The running interface comes to the front and takes the files; this start ends quietly.
        QCoreApplication app(argc, argv);
        if (!InstanceChannel::tellRunning(key, InstanceChannel::filesOf(app.arguments()))) {
            qCWarning(lcApp) << "an interface runs already but did not answer";
        }
        // The exit status is 0 even when the running interface did not answer, so a second start
        // does not report a failure.
        return 0;
    }
    // This must precede the QApplication constructor, which reads the attribute.
    prepareInterfaceProcess();
    // Widgets too: where the desktop offers no file dialog of its own, Qt shows its widget dialog.
    QApplication app(argc, argv);
    initNetwork(); // before any thread can make a request; workers never need it
    prepareInterfaceApplication(app);
    // What a killed run left half-written goes before anything lists the folders.
    removeVoiceStoreLeftovers();
    removeProjectLeftovers();
    MessageBoxContext::global();
    QQmlApplicationEngine engine;
    // Listening at once, so a later start is heard while the window loads (it is told in the loop).
    InstanceChannel channel(key);
    QObject::connect(&channel, &InstanceChannel::activated, &app,
                     [&engine](const QStringList& files) { activateMainWindow(engine, files); });
    channel.listen();
    installPrivateQmlModules(engine);
    const QUrl mainUrl(QStringLiteral("qrc:/qml/main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [mainUrl](QObject* obj, const QUrl& url) {
            if (!obj && url == mainUrl) {
                // A null object for the main URL means the main document failed to load. The
                // queued connection delivers this from the running event loop, where exit takes
                // effect.
                QCoreApplication::exit(-1);
            }
        },
        Qt::QueuedConnection);
    prepareQmlEngine(engine);
    engine.load(mainUrl);
    // Files named on this start's own command line reach the window just as a later start's files
    // would.
    const QStringList files = InstanceChannel::filesOf(app.arguments());
    if (!files.isEmpty()) {
        activateMainWindow(engine, files);
    }
    return app.exec();
}

} // namespace

int startParlona(int argc, char* argv[]) {
    // Logging is silenced before the application object is built, so Qt messages from its
    // construction are dropped too.
    if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) {
        silenceQtLogging();
        QCoreApplication app(argc, argv);
        // --serve counts only as the second argument; any other second argument runs a single
        // request.
        if (argc >= 3 && std::strcmp(argv[2], "--serve") == 0) {
            return tts_convert_serve_main(argc, argv);
        }
        return tts_convert_process_server();
    }
    if (argc >= 2 && std::strcmp(argv[1], "--import") == 0) {
        return runImportCommand(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--say") == 0) {
        return tts_say_main(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--export") == 0) {
        return export_command_main(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--convert-project") == 0) {
        return convertProjectMain(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "--audiobook") == 0) {
        return audiobookMain(argc, argv, importBookProject);
    }
    if (printInfoAndExit(argc, argv)) {
        return 0;
    }
    // Anything not matched above, including no arguments or only file names, starts the interface.
    return runInterface(argc, argv);
}
