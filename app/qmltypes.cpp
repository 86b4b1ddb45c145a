#include "app/qmltypes.h"

#include "common/messageboxcontext.h"
#include "models/projectmodel.h"

#include <QtQml>

void registerQmlTypes() {
    qmlRegisterType<MessageBoxContext>("MessageBoxContext", 1, 0, "MessageBoxContext");
    qmlRegisterType<ProjectModel>("ProjectModel", 1, 0, "ProjectModel");
}
