/*
 * Installs a handler that discards every Qt log message in the process.
 */
#include "app/workerlogging.h"

#include <QtGlobal>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void silenceQtLogging() {
    qInstallMessageHandler(dropMessage);
}
