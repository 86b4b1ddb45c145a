/*
 * Runs the shared startup steps in order: a process attribute before the application object
 * exists, then translation, font, icon and renderer once it does, then the engine's types and
 * global context values before a document loads. prepareQmlEngine may run for several engines, but
 * the types are registered only on its first call. The font family chosen here is both applied to
 * the application and published to documents, so both use the same name.
 */
#include "app/interfacesetup.h"

#include "app/qmltypes.h"
#include "app/renderbackend.h"
#include "common/logging.h"
#include "common/messageboxcontext.h"
#include "models/productinfo.h"
#include "models/updatenotice.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>

#include <mutex>

#ifndef PARLONA_WEBSITE_URL
// Without a build-time definition, the address is empty.
#define PARLONA_WEBSITE_URL ""
#endif
#ifndef PARLONA_HELP_URL
#define PARLONA_HELP_URL ""
#endif

const char* interfaceFontFamily() {
#ifdef Q_OS_MACOS
    return "Arial";
#else
    // Metric-compatible with Arial, which the layouts were sized for; installed by scripts/setup.
    return "Liberation Sans";
#endif
}

void prepareInterfaceProcess() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
}

void prepareInterfaceApplication(QGuiApplication& app) {
    // Where the interface's own settings (such as the last folders of its file dialogs) are kept.
    QCoreApplication::setOrganizationName(QStringLiteral("Parlona"));
    QCoreApplication::setApplicationName(QStringLiteral("parlona_text2speech"));
    // The translator is parented to the application, so it lives as long as the installed
    // translation is in use. A failed load leaves the texts untranslated.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/translators/text2speech_en_US.qm"))) {
        app.installTranslator(translator);
    } else {
        qCWarning(lcApp) << "the translation is missing from the resource bundle";
    }
    const QString family = QString::fromLatin1(interfaceFontFamily());
    // The family is applied only when it is installed; otherwise Qt's default family stays, and
    // the warning names it.
    if (QFontDatabase().hasFamily(family)) {
        QFont font = QGuiApplication::font();
        font.setFamily(family);
        QGuiApplication::setFont(font);
    } else {
        qCWarning(lcApp) << "font" << family << "is not installed; texts use"
                         << QGuiApplication::font().family();
    }
    QIcon icon(QStringLiteral(":/res/icon64.png"));
    // The second file gives the icon a larger image for high-density screens.
    icon.addFile(QStringLiteral(":/res/icon64@2x.png"));
    QGuiApplication::setWindowIcon(icon);
    // Runs last here, still before any window exists, which the renderer choice requires.
    chooseSceneGraphBackend();
}

void prepareQmlEngine(QQmlEngine& engine) {
    // Registration is process-wide, so a second engine, as in the test harness, must not register
    // the types again.
    static std::once_flag registered;
    std::call_once(registered, registerQmlTypes);

    const std::string updateServer = configuredUpdateServer();
    // Without a configured update server, the page is an empty string.
    const QString updatePage =
        updateServer.empty() ? QString() : QString::fromStdString(updatePageAddress(updateServer));

    QQmlContext* ctx = engine.rootContext();
    // These values must be in the root context before engine.load, because documents read them as
    // they are created.
    ctx->setContextProperty(QStringLiteral("engine"), &engine);
    ctx->setContextProperty(QStringLiteral("msgboxctx"), MessageBoxContext::global());
    ctx->setContextProperty(QStringLiteral("PROD_NAME"), QObject::tr(PROD_NAME));
    ctx->setContextProperty(QStringLiteral("PROD_VER"), QString::fromLatin1(PROD_VER));
    ctx->setContextProperty(QStringLiteral("PROD_VERID"), PROD_VERID);
    ctx->setContextProperty(QStringLiteral("PROD_UID"), QString::fromLatin1(PROD_UID));
    ctx->setContextProperty(QStringLiteral("FONTSIZE_TITLE1"), 20);
    ctx->setContextProperty(QStringLiteral("FONTSIZE_TITLE"), 17);
    ctx->setContextProperty(QStringLiteral("FONTSIZE_DEF"), 14);
    ctx->setContextProperty(QStringLiteral("FONTSIZE_SUB"), 13);
    ctx->setContextProperty(QStringLiteral("FONTSIZE_SUB2"), 11);
    ctx->setContextProperty(QStringLiteral("FONTSIZE_SUB3"), 9);
    ctx->setContextProperty(QStringLiteral("TEXTCOLOR_MAIN"), QStringLiteral("black"));
    ctx->setContextProperty(QStringLiteral("TEXTCOLOR_MAIN2"), QStringLiteral("#333333"));
    ctx->setContextProperty(QStringLiteral("FONTFAMILY_MAIN"), QString::fromLatin1(interfaceFontFamily()));
    ctx->setContextProperty(QStringLiteral("MAIN_COLOR"), QStringLiteral("#02BAFF"));
    // The maker's pages; an empty address hides the entry that would open it.
    ctx->setContextProperty(QStringLiteral("PROD_WEB_URL"), QString::fromUtf8(PARLONA_WEBSITE_URL));
    ctx->setContextProperty(QStringLiteral("PROD_HELP_URL"), QString::fromUtf8(PARLONA_HELP_URL));
    ctx->setContextProperty(QStringLiteral("PROD_UPDATE_PAGE"), updatePage);
}
