// Editing a 10,000-segment project through the editor model, shown in a list view as the editor page
// shows it: opening, typing, splitting and merging near the top and in the middle of the list. Prints
// the longest stall of the GUI thread's event loop and how long after the last keystroke each edit was
// stored (the model stores 500 ms after the last change).
//
//   bench_projectmodel_edit [segments=10000] [rounds=10]

#include "bench/models/benchsupport.h"
#include "models/projectmodel.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickView>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kListQml[] = R"(
import QtQuick 2.9
ListView {
    width: 800; height: 900
    model: segs
    spacing: 8
    delegate: TextEdit { width: 700; wrapMode: TextEdit.Wrap; text: segtext; textFormat: TextEdit.PlainText }
}
)";

// Types a word letter by letter into row `row` (a keystroke every 120 ms). Returns when the last key
// was typed.
double typeWord(ProjectModel& model, int row, const QString& before, const QString& word,
                const StoreWatch& watch) {
    QString text = before;
    double last = 0;
    for (const QChar c : word) {
        text += c;
        model.segTextChanged(row, text.size(), text);
        last = watch.nowMs();
        spinFor(120);
    }
    return last;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int segments = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    TempHome home;
    const std::string folder = makeEditBenchProject("edit", segments);
    if (folder.empty()) {
        return 1;
    }

    ProjectModel model;
    QQuickView view;
    view.rootContext()->setContextProperty(QStringLiteral("segs"), model.segsItemModel());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    const QString qml = QString::fromStdString(home.path() + "/list.qml");
    QFile file(qml);
    if (!file.open(QIODevice::WriteOnly) || file.write(kListQml) < 0) {
        return 1;
    }
    file.close();
    view.setSource(QUrl::fromLocalFile(qml));
    view.show();
    spinFor(500); // the empty list's first frame
    StallMeter meter;
    QElapsedTimer opening;
    opening.start();
    model.open(QString::fromStdString(folder));
    waitUntil([&]() { return model.isOpened(); }, 30000);
    const double openMs = msSince(opening);
    spinFor(300);
    const double openStall = meter.worstMs();
    const double openBusy = meter.worstBusyMs();
    if (model.segsItemModel()->rowCount() != segments) {
        std::fprintf(stderr, "opened %d rows, expected %d\n", model.segsItemModel()->rowCount(), segments);
        return 1;
    }

    StoreWatch watch(model);
    EditFigures typing("type a word"), splitting("split (line break)"), merging("merge (backspace)");
    for (int round = 0; round < rounds; ++round) {
        const int row = round % 2 == 0 ? 3 : segments / 2; // on screen, then far down the list
        const QString original = model.segsItemModel()
                                     ->data(model.segsItemModel()->index(row, 0), 4) // segtext
                                     .toString();
        meter.reset();
        typing.storedAfterMs.push_back(
            watch.storedAfter(typeWord(model, row, original, QStringLiteral(" extra"), watch)));
        typing.add(meter);

        meter.reset();
        const QString typed = original + QStringLiteral(" extra");
        const QString split = typed + QStringLiteral("\nA new line");
        double pressed = watch.nowMs();
        model.segTextChanged(row, split.size(), split);
        splitting.storedAfterMs.push_back(watch.storedAfter(pressed));
        spinFor(300);
        splitting.add(meter);

        meter.reset();
        pressed = watch.nowMs();
        model.mergeSeg(row + 1, QStringLiteral("A new line"));
        merging.storedAfterMs.push_back(watch.storedAfter(pressed));
        spinFor(300);
        merging.add(meter);
    }
    const int rowsLeft = model.segsItemModel()->rowCount();

    std::printf("%d segments, %d rounds (typing, split, merge; rows 3 and %d alternately)\n", segments,
                rounds, segments / 2);
    printEditFigures(openMs, openStall, openBusy, {&typing, &splitting, &merging});
    model.close();
    waitUntil([&]() { return !model.isClosing(); }, 10000);
    return rowsLeft == segments ? 0 : 1;
}
