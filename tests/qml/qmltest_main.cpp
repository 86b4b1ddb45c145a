// The Qt Quick test harness: the application's own preparation of the application and of each engine,
// a fresh home folder for the whole run, and the test-only helper types of module ParlonaTest.

#include "app/interfacesetup.h"
#include "tests/qml/editorfixture.h"
#include "tests/qml/projectfixture.h"
#include "tests/qml/testprobes.h"
#include "tests/qml/voicefixture.h"
#include "tests/support/catalogueserver.h"
#include "tests/support/temphome.h"
#include "tests/support/test_environment.h"
#include "tts/ttsworker.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public:
    // Run by hand without a platform chosen, the tests stay off the screen.
    Setup() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            setHeadlessTestEnvironment();
        }
        prepareInterfaceProcess();
    }

public slots:
    void applicationAvailable() {
        prepareInterfaceApplication(*qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
        registerTestProbes();
        registerProjectFixture();
        registerEditorFixture();
        registerVoiceFixture();
        // Workers started before a fixture names the program (a project's warm-up) run the real one.
        TTSTaskMgr::setDefaultWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
        // Pages that list voices never reach the network: tests choose a loopback catalogue.
        if (qEnvironmentVariableIsEmpty("PARLONA_CATALOG_URL")) {
            qputenv("PARLONA_VOICES_INDEX_URL", QByteArray::fromStdString(deadCatalogueUrl()));
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) { prepareQmlEngine(*engine); }

private:
    TempHome home_;
};

QUICK_TEST_MAIN_WITH_SETUP(parlona_qml, Setup)

#include "qmltest_main.moc"
