/*
 * Points HOME and TMPDIR into a fresh temporary folder and unsets XDG_DATA_HOME and
 * XDG_CACHE_HOME, restoring each variable, or its absence, when destroyed.
 */
#include "tests/support/temphome.h"

#include <QDir>

#include <cstdlib>

// The cache variable's old value is saved by the members' own initializers, which run before the
// body below unsets it.
TempHome::TempHome()
    : oldHome_(qgetenv("HOME")), oldXdg_(qgetenv("XDG_DATA_HOME")), oldTmp_(qgetenv("TMPDIR")),
      hadXdg_(qEnvironmentVariableIsSet("XDG_DATA_HOME")), hadTmp_(qEnvironmentVariableIsSet("TMPDIR")) {
    const QByteArray home = dir_.path().toUtf8();
    qputenv("HOME", home);
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CACHE_HOME");
    // The tmp subfolder is created before TMPDIR points at it.
    QDir(dir_.path()).mkpath(QStringLiteral("tmp"));
    qputenv("TMPDIR", home + "/tmp");
}

TempHome::~TempHome() {
    qputenv("HOME", oldHome_);
    if (hadXdg_) {
        qputenv("XDG_DATA_HOME", oldXdg_);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
    if (hadTmp_) {
        qputenv("TMPDIR", oldTmp_);
    } else {
        qunsetenv("TMPDIR");
    }
    if (hadCache_) {
        qputenv("XDG_CACHE_HOME", oldCache_);
    } else {
        qunsetenv("XDG_CACHE_HOME");
    }
}

std::string TempHome::path() const {
    return dir_.path().toStdString();
}
