#include "app/qmltypes.h"

#include "common/messageboxcontext.h"
#include "models/voiceselectormodel.h"

#include <QtQml>

void registerQmlTypes() {
    qmlRegisterType<MessageBoxContext>("MessageBoxContext", 1, 0, "MessageBoxContext");
    qmlRegisterType<VoiceSelectorModel>("VoiceSelectorModel", 1, 0, "VoiceSelectorModel");
}
