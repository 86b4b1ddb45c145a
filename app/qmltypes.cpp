#include "app/qmltypes.h"

#include "common/messageboxcontext.h"
#include "models/mainmodel.h"

#include <QtQml>

// Each model type lives in a module of its own name, in this order.
void registerQmlTypes() {
    qmlRegisterType<MessageBoxContext>("MessageBoxContext", 1, 0, "MessageBoxContext");
    qmlRegisterType<MainModel>("MainModel", 1, 0, "MainModel");
}
