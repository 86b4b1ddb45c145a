// The editor page itself (Project.qml with its rows, bubbles and control bar) over a 10,000-segment
// project: opening it, then typing a word, a line break that splits and a Backspace that merges, as key
// events into the rows' editors, near the top and in the middle of the list. Prints how long after the
// last key each edit was stored and the longest stall of the GUI thread's event loop, over all rounds and
// in the median round, beside the stalls of an empty event loop, of the page left alone and of the machine
// itself. Offscreen the page is laid out but not drawn; under xvfb-run it is drawn too.
//
//   bench_editor_page [segments=10000] [rounds=10]

#include "app/interfacesetup.h"
#include "bench/models/benchsupport.h"
#include "models/projectmodel.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tests/support/test_environment.h"
#include "tts/ttsworker.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFloorMs = 10000; // each floor: the empty event loop, the idle page, the machine

const char kPageQml[] = R"(
import QtQuick 2.12
import "qrc:/qml"
Item {
    width: 1024; height: 768
    property alias page: page
    // What the main window gives its pages.
    QtObject { id: leftNav; property string current }
    QtObject { id: navUtil; function nav(name) {} }
    Project { id: page; anchors.fill: parent; projectPath: benchProjectPath }
}
)";

// The scene graph's own account of each frame on the GUI thread (Qt's render loop timing, whole
// milliseconds): polish is the layout of the page, rows made included; render is the software
// renderer's painting, which a window with a graphics processor does on its render thread instead.
struct FrameTimes {
    int polishMs = 0;
    int renderMs = 0;
    void reset() { *this = FrameTimes(); }
    void keepLongest(int polish, int render) {
        polishMs = std::max(polishMs, polish);
        renderMs = std::max(renderMs, render);
    }
};
FrameTimes frames;
QtMessageHandler previousHandler = nullptr;

int fieldOf(const QString& message, const QString& name) {
    const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral("=(\\d+)")).match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void frameTimingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::strcmp(context.category, "qt.scenegraph.time.renderloop") == 0) {
        frames.keepLongest(fieldOf(message, QStringLiteral("polish")),
                           fieldOf(message, QStringLiteral("render")));
        return;
    }
    previousHandler(type, context, message);
}

// Keys go to the window, where the focused row editor takes them, a key every 120 ms. Returns when the
// last key was pressed.
double typeKeys(QQuickView& view, const QString& keys, const StoreWatch& watch) {
    double last = 0;
    for (const QChar c : keys) {
        QTest::keyClick(&view, c.toLatin1());
        last = watch.nowMs();
        spinFor(120);
    }
    return last;
}

} // namespace

int main(int argc, char** argv) {
    // Under xvfb-run the page is drawn too.
    if (qEnvironmentVariableIsSet("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    setHeadlessTestEnvironment();
    QLoggingCategory::setFilterRules(QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    previousHandler = qInstallMessageHandler(frameTimingHandler);
    prepareInterfaceProcess();
    QGuiApplication app(argc, argv);
    prepareInterfaceApplication(app);
    const int segments = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    TempHome home;
    const std::string folder = makeEditBenchProject("page", segments);
    if (folder.empty()) {
        return 1;
    }

    // The worker the page starts at opening (to load the voice early) is the application's: this
    // program would run another bench in its place, which competes for the processor throughout.
    TTSTaskMgr::setDefaultWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
    QQuickView view;
    prepareQmlEngine(*view.engine());
    view.rootContext()->setContextProperty(QStringLiteral("benchProjectPath"),
                                           QString::fromStdString(folder));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    StallMeter meter;
    const StallFloor empty = measureEmptyEventLoop(meter, kFloorMs / 1000.0);
    QElapsedTimer opening;
    opening.start();
    const QString qml = QString::fromStdString(home.path() + "/page.qml");
    QFile file(qml);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPageQml) < 0) {
        return 1;
    }
    file.close();
    view.setSource(QUrl::fromLocalFile(qml));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    view.show();
    auto* page = view.rootObject()->property("page").value<QQuickItem*>();
    auto* model = qobject_cast<ProjectModel*>(page->property("dmodel").value<QObject*>());
    auto* list = page->property("segList").value<QQuickItem*>();
    if (!model || !list) {
        std::fprintf(stderr, "the page has no model or list\n");
        return 1;
    }
    waitUntil([&]() { return list->property("count").toInt() == segments; }, 60000);
    const double openMs = msSince(opening);
    spinFor(300);
    const double openStall = meter.worstMs();
    const double openBusy = meter.worstBusyMs();
    if (list->property("count").toInt() != segments) {
        std::fprintf(stderr, "the page shows %d rows, expected %d\n", list->property("count").toInt(),
                     segments);
        return 1;
    }

    // The page's floor: left alone, no key pressed.
    meter.reset();
    frames.reset();
    spinFor(kFloorMs);
    FrameTimes idleFrames;
    idleFrames.keepLongest(frames.polishMs, frames.renderMs);
    const double idleStall = meter.worstMs();
    const double idleBusy = meter.worstBusyMs();
    const double idleOverFrame = meter.overFrame() / meter.seconds();
    const StallFloor machine = measureMachineStalls(kFloorMs / 1000.0);

    StoreWatch watch(*model);
    EditFigures typing("type a word"), splitting("split (Enter, words)"), merging("merge (backspace)");
    FrameTimes typingFrames, splittingFrames, mergingFrames;
    for (int round = 0; round < rounds; ++round) {
        const int row = round % 2 == 0 ? 3 : segments / 2; // on screen, then far down the list
        QMetaObject::invokeMethod(page, "focusRow", Q_ARG(QVariant, row), Q_ARG(QVariant, 1 << 30),
                                  Q_ARG(QVariant, true));
        spinFor(300);

        meter.reset();
        frames.reset();
        typing.storedAfterMs.push_back(watch.storedAfter(typeKeys(view, QStringLiteral(" extra"), watch)));
        typing.add(meter);
        typingFrames.keepLongest(frames.polishMs, frames.renderMs);

        // A line break and a few words: stored, they become a new row after this one.
        meter.reset();
        frames.reset();
        QTest::keyClick(&view, Qt::Key_Return);
        splitting.storedAfterMs.push_back(
            watch.storedAfter(typeKeys(view, QStringLiteral("A new line"), watch)));
        if (!waitUntil([&]() { return list->property("count").toInt() == segments + 1; }, 5000)) {
            std::fprintf(stderr, "the line break made no new row\n");
            return 1;
        }
        spinFor(300);
        splitting.add(meter);
        splittingFrames.keepLongest(frames.polishMs, frames.renderMs);

        // Backspace at the start of the new row joins it to the one before.
        QMetaObject::invokeMethod(page, "focusRow", Q_ARG(QVariant, row + 1), Q_ARG(QVariant, 0),
                                  Q_ARG(QVariant, false));
        spinFor(300);
        meter.reset();
        frames.reset();
        const double pressed = watch.nowMs();
        QTest::keyClick(&view, Qt::Key_Backspace);
        merging.storedAfterMs.push_back(watch.storedAfter(pressed));
        spinFor(300);
        merging.add(meter);
        mergingFrames.keepLongest(frames.polishMs, frames.renderMs);
    }
    const int rowsLeft = list->property("count").toInt();

    std::printf(
        "%d segments on the editor page, %d rounds (typing, split, merge; rows 3 and %d alternately)\n",
        segments, rounds, segments / 2);
    printEditFigures(openMs, openStall, openBusy, {&typing, &splitting, &merging});
    printEmptyEventLoop(empty);
    std::printf(
        "idle page, %d s without a key: longest GUI stall %.1f ms (busy %.1f ms), %.2f stalls over 16 "
        "ms/s\n",
        kFloorMs / 1000, idleStall, idleBusy, idleOverFrame);
    printMachineStalls(machine);
    std::printf("longest frame phases on the GUI thread, polish (layout) / render (software painting):\n");
    const std::pair<const char*, const FrameTimes*> phases[] = {{"type a word", &typingFrames},
                                                                {"split", &splittingFrames},
                                                                {"merge", &mergingFrames},
                                                                {"idle", &idleFrames}};
    for (const auto& [name, f] : phases) {
        std::printf("  %-12s %3d ms / %3d ms\n", name, f->polishMs, f->renderMs);
    }
    // Leaving the page closes its model; nothing to navigate to afterwards.
    QMetaObject::invokeMethod(page, "nav", Q_ARG(QVariant, QVariant()));
    waitUntil([&]() { return !model->isOpened() && !model->isClosing(); }, 10000);
    if (rowsLeft != segments) {
        std::fprintf(stderr, "%d rows left, expected %d\n", rowsLeft, segments);
        return 1;
    }
    return 0;
}
