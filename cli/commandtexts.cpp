/*
 * Loads the English translation from the resources and installs it only if it loads. The
 * application owns the translator.
 */
#include "cli/commandtexts.h"

#include <QCoreApplication>
#include <QTranslator>

void installCommandTexts(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral(":/translators/text2speech_en_US.qm"))) {
        app.installTranslator(translator);
    }
}
