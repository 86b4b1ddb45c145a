// The application exactly as users start it, with two test hooks around it, compiled only into this
// test executable: addresses handed to the desktop are printed ("OPEN <url>") instead of opened, and
// each message box is printed ("MSGBOX <text>") and, when PARLONA_TEST_PRESS names a button index,
// answered by clicking that button in the window as a person would.

#include "app/startup.h"
#include "common/messageboxcontext.h"
#include "tests/support/apphooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

namespace {

// The last item of that name in the visual tree (the newest message box is drawn last).
QQuickItem* lastItemNamed(QQuickItem* root, const QString& name) {
    QQuickItem* found = root->objectName() == name ? root : nullptr;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* item = lastItemNamed(child, name)) {
            found = item;
        }
    }
    return found;
}

// Clicks the button of the newest message box.
void pressButton(const QString& name) {
    QQuickWindow* window = mainWindow();
    if (!window) {
        printLine(QStringLiteral("NO WINDOW"));
        return;
    }
    QQuickItem* button = lastItemNamed(window->contentItem(), name);
    if (!button) {
        printLine(QStringLiteral("NO BUTTON ") + name);
        return;
    }
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
}

class Hooks : public QObject {
    Q_OBJECT
public:
    explicit Hooks(QObject* parent) : QObject(parent) {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
        connect(MessageBoxContext::global(), &MessageBoxContext::msgbox, this,
                [](const QVariantMap& request) {
                    printLine(QStringLiteral("MSGBOX ") + request.value(QStringLiteral("msg")).toString());
                    const QByteArray press = qgetenv("PARLONA_TEST_PRESS");
                    if (!press.isEmpty()) {
                        const QString name = QStringLiteral("messageButton") + QString::fromLatin1(press);
                        QTimer::singleShot(300, [name] { pressButton(name); });
                    }
                });
    }

public slots:
    void open(const QUrl& url) { printLine(QStringLiteral("OPEN ") + url.toString()); }
};

void installHooks() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        new Hooks(QCoreApplication::instance());
    }
}

} // namespace

int main(int argc, char* argv[]) {
    qAddPreRoutine(installHooks);
    return startParlona(argc, argv);
}

#include "testapp_main.moc"
