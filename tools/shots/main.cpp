// Renders the main window in chosen states to PNG files, to look at screens without clicking through
// them. Needs a display (tools/screenshots runs it under xvfb-run).
//
//   parlona-shots OUTDIR [--wait MS] [NAME[@MS]=SCRIPT ...]
//
// Every scene starts from a fresh main window on its home page. SCRIPT is JavaScript evaluated in the
// window's scope, so it sees the window's ids and functions (navUtil, leftNav, mainHeader,
// msgPresenter, mainmodel, openPage, showAbout, toast, ...) and the global values (msgboxctx, ...).
// The picture is taken MS milliseconds later (default --wait, 800). Without scenes, the shell's own are
// drawn: each page, the main menu, the About box, a question, a notice, a toast, the maximised
// window, every shared control and a settings dialog; a bare NAME draws one of those.

#include "app/interfacesetup.h"
#include "app/startup.h"
#include "common/messageboxcontext.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Scene {
    QString name;
    int waitMs;
    QString script;
};

std::vector<Scene> shellScenes(int waitMs) {
    return {
        {QStringLiteral("home"), waitMs, QString()},
        {QStringLiteral("projects"), waitMs,
         QStringLiteral("leftNav.current = 'projects'; openPage('Projects.qml')")},
        {QStringLiteral("voices"), waitMs,
         QStringLiteral("leftNav.current = 'voices'; openPage('Voices.qml')")},
        {QStringLiteral("menu"), waitMs, QStringLiteral("mainHeader.openMenu()")},
        {QStringLiteral("about"), waitMs, QStringLiteral("showAbout()")},
        {QStringLiteral("question"), waitMs,
         QStringLiteral("msgPresenter.show({title: '', msg: 'Confirm to delete this text segment?', icon: 3, "
                        "buttons: [4, 8], buttonNames: ['Yes', 'No'], cbs: [null, null]})")},
        {QStringLiteral("voice-clone"), waitMs, QStringLiteral("mainmodel.openVoiceClone()")},
        {QStringLiteral("toast"), 450, QStringLiteral("toast('The project has been saved.')")},
        {QStringLiteral("maximized"), waitMs, QStringLiteral("showMaximized()")},
        {QStringLiteral("controls"), waitMs, QStringLiteral("openPage('qrc:/shots/ControlsGallery.qml')")},
        {QStringLiteral("settings"), waitMs,
         QStringLiteral(
             "Qt.createQmlObject('import \"qrc:/qml\"; MySettingForm { title: \"Export Settings\"; "
             "MySettingForm_Item { width: parent.width; title: \"Save Path:\"; "
             "detail: \"/home/user/Documents\" } }', contentItem)")},
    };
}

void wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window is transparent around its body; a plain backdrop shows the shadow as on a desktop.
QImage onBackdrop(const QImage& window) {
    QImage out(window.size(), QImage::Format_RGB32);
    out.fill(QColor(0xC9, 0xCD, 0xD4));
    QPainter painter(&out);
    painter.drawImage(0, 0, window);
    return out;
}

bool render(QQmlEngine& engine, QQmlComponent& component, const Scene& scene, const QDir& out) {
    QTextStream err(stderr);
    QObject* root = component.create();
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window) {
        err << "the main window could not be created: " << component.errorString() << "\n";
        delete root;
        return false;
    }
    window->setPosition(0, 0);
    wait(600);
    bool ok = true;
    if (!scene.script.isEmpty()) {
        QQmlExpression expression(qmlContext(root), root, scene.script);
        expression.evaluate();
        if (expression.hasError()) {
            err << scene.name << ": " << expression.error().toString() << "\n";
            ok = false;
        }
    }
    wait(scene.waitMs);
    const QString path = out.filePath(scene.name + QStringLiteral(".png"));
    if (!onBackdrop(window->grabWindow()).save(path)) {
        err << "cannot write " << path << "\n";
        ok = false;
    } else {
        QTextStream(stdout) << path << "\n";
    }
    delete root;
    engine.collectGarbage();
    wait(50);
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    // Scenes that convert text start their conversion workers from this program.
    if (argc >= 2 && std::strcmp(argv[1], "--convert") == 0) {
        return startParlona(argc, argv);
    }
    prepareInterfaceProcess();
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: parlona-shots OUTDIR [--wait MS] [NAME[@MS]=SCRIPT ...]\n";
        return 2;
    }
    const QDir out(args.takeFirst());
    if (!out.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "cannot create " << out.path() << "\n";
        return 1;
    }
    int waitMs = 800;
    std::vector<Scene> scenes;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--wait") && !args.isEmpty()) {
            waitMs = args.takeFirst().toInt();
            continue;
        }
        const int eq = arg.indexOf(QLatin1Char('='));
        QString name = eq < 0 ? arg : arg.left(eq);
        int sceneWait = -1;
        const int at = name.indexOf(QLatin1Char('@'));
        if (at >= 0) {
            sceneWait = name.mid(at + 1).toInt();
            name = name.left(at);
        }
        scenes.push_back({name, sceneWait, eq < 0 ? QString() : arg.mid(eq + 1)});
    }
    const std::vector<Scene> known = shellScenes(waitMs);
    for (Scene& scene : scenes) {
        for (const Scene& shell : known) {
            if (scene.script.isEmpty() && shell.name == scene.name) {
                scene.script = shell.script;
                scene.waitMs = scene.waitMs < 0 ? shell.waitMs : scene.waitMs;
            }
        }
        if (scene.waitMs < 0) {
            scene.waitMs = waitMs;
        }
    }
    if (scenes.empty()) {
        scenes = known;
    }

    prepareInterfaceApplication(app);
    MessageBoxContext::global();
    QQmlEngine engine;
    prepareQmlEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/main.qml")));
    if (component.isError()) {
        QTextStream(stderr) << component.errorString() << "\n";
        return 1;
    }
    bool ok = true;
    for (const Scene& scene : scenes) {
        ok = render(engine, component, scene, out) && ok;
    }
    return ok ? 0 : 1;
}
