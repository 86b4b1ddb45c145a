/*
 * Probes OpenGL at startup by making a context current on an offscreen surface. When that fails,
 * it switches to the software renderer, unless an environment variable already picks the backend.
 */
#include "app/renderbackend.h"

#include "common/logging.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

bool openGLWorks() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        return false;
    }
    context.doneCurrent();
    return true;
}

void chooseSceneGraphBackend() {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        return;
    }
    if (openGLWorks()) {
        return;
    }
    qCInfo(lcApp) << "OpenGL is not available; the interface is drawn by the software renderer";
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}
