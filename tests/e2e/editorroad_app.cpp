// The application exactly as users start it, with one test hook compiled only into this test
// executable: once the main window shows, it walks the whole road of the editor through the window as
// a person would (mouse clicks on the items, keys typed into the focused item), found by object name
// rather than by screen position. The export's folder chooser, a window of the system's, is stood in
// for: it answers with PARLONA_E2E_EXPORT_DIR. The text typed is PARLONA_E2E_TEXT. Each step prints
// "STEP <name>"; a step that does not come true prints "FAIL <why>" and ends the program with status
// 3. Worker processes (--convert) never see the hook.

#include "app/startup.h"
#include "tests/support/apphooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

// The first visible item of that name below root, depth first.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

class Road : public QObject {
    Q_OBJECT
public:
    explicit Road(QQuickWindow* window) : QObject(window), window_(window) {}

    void run() {
        if (walk()) {
            printLine(QStringLiteral("STEP done"));
            window_->close(); // the page closes its model first, then the application quits
        } else {
            QCoreApplication::exit(3);
        }
    }

private:
    bool fail(const QString& why) {
        printLine(QStringLiteral("FAIL ") + why);
        return false;
    }

    bool waitFor(const QString& what, const std::function<bool()>& done, int timeoutMs = 20000) {
        return QTest::qWaitFor(done, timeoutMs) || fail(QStringLiteral("waiting for ") + what);
    }

    QObject* page() const {
        QQuickItem* nav = findItem(window_->contentItem(), QStringLiteral("navUtil"));
        return nav ? nav->property("currentPage").value<QObject*>() : nullptr;
    }

    QObject* model() const {
        QObject* p = page();
        return p ? p->property("dmodel").value<QObject*>() : nullptr;
    }

    QVariant modelValue(const char* name) const {
        QObject* m = model();
        return m ? m->property(name) : QVariant();
    }

    QQuickItem* pageItem(const char* property) const {
        QObject* p = page();
        return p ? p->property(property).value<QQuickItem*>() : nullptr;
    }

    QQuickItem* item(const QString& name, QQuickItem* root = nullptr) const {
        return findItem(root ? root : window_->contentItem(), name);
    }

    bool click(QQuickItem* target, double fx = 0.5, double fy = 0.5) {
        if (!target) {
            return false;
        }
        const QPoint point =
            target->mapToScene(QPointF(target->width() * fx, target->height() * fy)).toPoint();
        // As a hand does: the pointer arrives, then the button goes down and up a moment apart.
        QTest::mouseMove(window_, point, 50);
        QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, point, 80);
        QTest::qWait(50);
        return true;
    }

    bool clickNamed(const QString& name, QQuickItem* root = nullptr) {
        QQuickItem* target = nullptr;
        waitFor(name, [&] { return (target = item(name, root)) != nullptr; });
        return click(target) || fail(QStringLiteral("no item ") + name);
    }

    void type(const QString& text) {
        for (const QChar c : text) {
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(window_, Qt::Key_Return);
            } else {
                QTest::keyClick(window_, c.toLatin1());
            }
        }
    }

    QQuickItem* row(int index) const {
        QQuickItem* list = pageItem("segList");
        QQuickItem* found = nullptr;
        if (list) {
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, found),
                                      Q_ARG(int, index));
        }
        return found;
    }

    int rowCount() const {
        QQuickItem* list = pageItem("segList");
        return list ? list->property("count").toInt() : -1;
    }

    // Picks an entry of a combo box as a person does: opens its list, moves down to it, presses Return.
    bool choose(const QString& comboName, const QString& wanted) {
        QPointer<QQuickItem> combo = item(comboName);
        if (!combo || !click(combo)) {
            return fail(QStringLiteral("no combo box ") + comboName);
        }
        QObject* popup = combo->property("popup").value<QObject*>();
        if (!waitFor(comboName + QStringLiteral(" to open"),
                     [&] { return popup->property("opened").toBool(); })) {
            return false;
        }
        for (int i = 0; i < 6; ++i) {
            QString text;
            QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, text),
                                      Q_ARG(int, combo->property("highlightedIndex").toInt()));
            if (text == wanted) {
                break;
            }
            QTest::keyClick(window_, Qt::Key_Down);
        }
        QTest::keyClick(window_, Qt::Key_Return);
        return waitFor(comboName + QStringLiteral(" to show ") + wanted,
                       [&] { return combo && combo->property("currentText").toString() == wanted; });
    }

    bool step(const char* name) {
        printLine(QStringLiteral("STEP ") + QLatin1String(name));
        return true;
    }

    bool walk() {
        return step("home") && newProject() && step("project") && typeParagraphs() && step("split") &&
               previewSecond() && step("previewed") && playSeekStop() && step("played") &&
               exportMp3WithHtml() && step("exported");
    }

    bool newProject() {
        if (!waitFor(QStringLiteral("the home page"),
                     [&] { return item(QStringLiteral("tileTextToSpeech")) != nullptr; }) ||
            !clickNamed(QStringLiteral("tileTextToSpeech"))) {
            return false;
        }
        QQuickItem* form = nullptr;
        if (!waitFor(QStringLiteral("the settings form"),
                     [&] { return (form = item(QStringLiteral("projectSettingForm"))) != nullptr; })) {
            return false;
        }
        // The voice: the form's field opens the voice selector, whose list of installed voices holds
        // the one generated for the test; a click on its row chooses it.
        QObject* formModel = form->property("dmodel").value<QObject*>();
        QQuickItem* list = nullptr;
        if (!clickNamed(QStringLiteral("voiceField"), form) ||
            !waitFor(QStringLiteral("the installed voices"), [&] {
                list = item(QStringLiteral("localList"));
                return list && list->property("count").toInt() == 1;
            })) {
            return false;
        }
        QTest::qWait(300);
        if (!clickNamed(QStringLiteral("rowName"), list) || !waitFor(QStringLiteral("the chosen voice"), [&] {
                return formModel->property("voice").isValid() && !item(QStringLiteral("voiceSelector"));
            })) {
            return false;
        }
        return clickNamed(QStringLiteral("formOk"), form) &&
               waitFor(QStringLiteral("the editor"), [&] { return modelValue("isOpened").toBool(); });
    }

    bool typeParagraphs() {
        QQuickItem* placeholder = nullptr;
        if (!waitFor(QStringLiteral("the placeholder's keyboard focus"), [&] {
                placeholder = pageItem("placeholder");
                QQuickItem* editor = placeholder ? item(QStringLiteral("segEditor"), placeholder) : nullptr;
                return editor && editor->hasActiveFocus();
            })) {
            return false;
        }
        type(QString::fromUtf8(qgetenv("PARLONA_E2E_TEXT")));
        return waitFor(QStringLiteral("two rows"), [&] {
            return rowCount() == 2 && !modelValue("isLoading").toBool() && row(1) != nullptr;
        });
    }

    bool previewSecond() {
        const int segId = row(1)->property("segid").toInt();
        return click(item(QStringLiteral("segBadge"), row(1))) &&
               waitFor(
                   QStringLiteral("the preview"),
                   [&] { return modelValue("previewingSegId").toInt() == segId; }, 60000) &&
               waitFor(
                   QStringLiteral("the preview's end"),
                   [&] { return modelValue("previewingSegId").toInt() == 0; }, 60000);
    }

    bool playSeekStop() {
        if (!clickNamed(QStringLiteral("playAllButton")) ||
            !waitFor(
                QStringLiteral("play-all"), [&] { return modelValue("playingSegId").toInt() != 0; }, 60000)) {
            return false;
        }
        // Play-all converts as it plays; once both paragraphs are converted a seek lands where asked.
        if (!waitFor(
                QStringLiteral("the conversion"), [&] { return !modelValue("isConverting").toBool(); },
                60000)) {
            return false;
        }
        const int firstSeg = row(0)->property("segid").toInt();
        // Near the end of the slider the second paragraph is heard.
        QQuickItem* slider = item(QStringLiteral("playingSlider"));
        if (!click(slider, 0.85) ||
            !waitFor(
                QStringLiteral("the seek"), [&] { return modelValue("playingProgress").toInt() >= 70; },
                5000) ||
            !waitFor(
                QStringLiteral("the second paragraph"),
                [&] { return modelValue("playingSegId").toInt() != firstSeg; }, 5000)) {
            return false;
        }
        printLine(QStringLiteral("SEEK ") + modelValue("playingTimeDisplay").toString());
        return clickNamed(QStringLiteral("stopButton")) && waitFor(QStringLiteral("play-all to stop"), [&] {
                   return modelValue("playingSegId").toInt() == 0;
               });
    }

    bool exportMp3WithHtml() {
        if (!clickNamed(QStringLiteral("exportButton"))) {
            return false;
        }
        QQuickItem* dialog = nullptr;
        if (!waitFor(QStringLiteral("the export dialog"),
                     [&] { return (dialog = pageItem("exportDialog")) != nullptr; })) {
            return false;
        }
        // The folder chooser's answer.
        const QUrl folder = QUrl::fromLocalFile(QString::fromUtf8(qgetenv("PARLONA_E2E_EXPORT_DIR")));
        QMetaObject::invokeMethod(dialog, "folderChosen", Q_ARG(QVariant, QVariant(folder)));
        if (!waitFor(QStringLiteral("the export settings"),
                     [&] { return dialog->isVisible() && window_->isActive(); })) {
            return false;
        }
        QTest::qWait(300); // laid out and drawn, as a person sees it before reaching for it
        if (!choose(QStringLiteral("audioType"), QStringLiteral("MP3")) ||
            !clickNamed(QStringLiteral("withText"), dialog) ||
            !choose(QStringLiteral("textType"), QStringLiteral("HTML Files(*.html)")) ||
            !clickNamed(QStringLiteral("formOk"), dialog)) {
            return false;
        }
        QQuickItem* box = nullptr;
        if (!waitFor(
                QStringLiteral("the export's notice"),
                [&] { return (box = item(QStringLiteral("messageBox"))) != nullptr; }, 60000)) {
            return false;
        }
        printLine(QStringLiteral("MSGBOX ") +
                  box->property("request").toMap().value(QStringLiteral("msg")).toString());
        return clickNamed(QStringLiteral("messageButton0"), box);
    }

    QQuickWindow* window_;
};

// Addresses handed to the desktop are printed instead of opened.
class UrlPrinter : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { printLine(QStringLiteral("OPEN ") + url.toString()); }
};

void installRoad() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return; // a conversion worker
    }
    auto* printer = new UrlPrinter;
    printer->setParent(QCoreApplication::instance());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), printer, "open");
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll]() {
        QQuickWindow* window = mainWindow();
        if (!window || !window->isExposed()) {
            return;
        }
        poll->deleteLater();
        QTimer::singleShot(0, window, [window]() { (new Road(window))->run(); });
    });
    poll->start(100);
}

} // namespace

int main(int argc, char* argv[]) {
    qAddPreRoutine(installRoad);
    return startParlona(argc, argv);
}

#include "editorroad_app.moc"
