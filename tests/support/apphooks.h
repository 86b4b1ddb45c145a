#pragma once

// Shared by the test builds of the application that print what they see and act in its window.

#include <QGuiApplication>
#include <QQuickWindow>
#include <QString>

#include <cstdio>

// One line on stdout, flushed at once: the test around the application reads it while it runs.
inline void printLine(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

inline QQuickWindow* mainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->objectName() == QLatin1String("mainWindow")) {
            return qobject_cast<QQuickWindow*>(window);
        }
    }
    return nullptr;
}
