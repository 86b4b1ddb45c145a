#include "app/startup.h"

#include "app/interfacesetup.h"
#include "app/runguard.h"
#include "app/terminationsignals.h"
#include "app/workerlogging.h"
#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "models/productinfo.h"
#include "tts/ttssay.h"
#include "tts/ttsworker.h"
#include "tts/workerserver.h"
#include "voices/downloadutil.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kUsage =
    "Usage: parlona [--help | --version]\n"
    "       parlona --say \"text\" --voice UID[:SPK] [--speed S] --out file.wav\n"
    "       parlona --convert   (conversion worker: one request on standard input)\n"
    "       parlona --convert --serve [--idle-exit-ms N] [--voice-memory BYTES] [--threads N]\n"
    "                           (long-lived conversion worker: requests one after another)\n"
    "\n"
    "Without arguments the interface starts; only one interface runs per user.\n"
    "--say speaks the text with an installed voice into a WAV file, through the same conversion\n"
    "workers as the interface. Built-in voices need no download: espeak- and espeak-ng's language\n"
    "(--voice espeak-en-us, espeak-de, ...).\n";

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
    const QString zip = exeDir + QStringLiteral("/../Resources/_qml_zip");
    if (!QFileInfo::exists(zip)) {
        return;
    }
    const QString target = str2q(appDataDir()) + QStringLiteral("/.qml");
    const QString plugins = target + QStringLiteral("/Plugins");
#ifdef __APPLE__
    runShellCommand(QStringLiteral("ditto -x -k \"%1\" \"%2\"").arg(zip, target));
#else
    runShellCommand(QStringLiteral("unzip -o -q \"%1\" -d \"%2\"").arg(zip, target));
#endif
    runShellCommand(QStringLiteral("rm -f \"%1\"").arg(plugins));
    runShellCommand(
        QStringLiteral("ln -s \"%1\" \"%2\"").arg(exeDir + QStringLiteral("/../Plugins"), plugins));
    engine.addImportPath(target + QStringLiteral("/Resources/qml"));
}

// The window's own close runs the current page's close protocol before the application quits.
void closeMainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("mainWindow")) {
            qCInfo(lcApp) << "termination signal: closing the main window";
            window->close();
            return;
        }
    }
    QCoreApplication::quit();
}

int runInterface(int argc, char* argv[]) {
    quitOnTerminationSignals(closeMainWindow);
    RunGuard guard(QString::fromLatin1(RUN_GUARD_KEY));
    if (!guard.tryToRun()) {
        return 0;
    }
    prepareInterfaceProcess();
    QGuiApplication app(argc, argv);
    initNetwork(); // before any thread can make a request; workers never need it
    prepareInterfaceApplication(app);
    MessageBoxContext::global();
    QQmlApplicationEngine engine;
    installPrivateQmlModules(engine);
    const QUrl mainUrl(QStringLiteral("qrc:/qml/main.qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreated, &app,
        [mainUrl](QObject* obj, const QUrl& url) {
            if (!obj && url == mainUrl) {
                QCoreApplication::exit(-1);
            }
        },
        Qt::QueuedConnection);
    prepareQmlEngine(engine);
    engine.load(mainUrl);
    return app.exec();
}

} // namespace

int startParlona(int argc, char* argv[]) {
    if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) {
        silenceQtLogging();
        QCoreApplication app(argc, argv);
        if (argc >= 3 && std::strcmp(argv[2], "--serve") == 0) {
            return tts_convert_serve_main(argc, argv);
        }
        return tts_convert_process_server();
    }
    if (argc >= 2 && std::strcmp(argv[1], "--say") == 0) {
        return tts_say_main(argc, argv);
    }
    if (printInfoAndExit(argc, argv)) {
        return 0;
    }
    return runInterface(argc, argv);
}
