#include "app/qmltypes.h"

#include "common/messageboxcontext.h"
#include "models/homemodel.h"
#include "models/lexiconmodel.h"
#include "models/mainmodel.h"
#include "models/projectmodel.h"
#include "models/projectsettingformmodel.h"
#include "models/projectsmodel.h"
#include "models/voiceselectormodel.h"
#include "voices/localvoices.h"

#include <QAbstractItemModel>
#include <QtQml>

// Each model type lives in a module of its own name, in this order.
void registerQmlTypes() {
    // Documents hand over "no voice" as null (a closed dialog, a voice that is not installed).
    QMetaType::registerConverter<std::nullptr_t, LocalVoice>([](std::nullptr_t) { return LocalVoice(); });
    // The models hand their lists out as QAbstractItemModel*: known by name before any document asks,
    // whichever application class (with widgets or without) started first.
    qRegisterMetaType<QAbstractItemModel*>("QAbstractItemModel*");
    qmlRegisterType<MessageBoxContext>("MessageBoxContext", 1, 0, "MessageBoxContext");
    qmlRegisterType<VoiceSelectorModel>("VoiceSelectorModel", 1, 0, "VoiceSelectorModel");
    qmlRegisterType<ProjectSettingFormModel>("ProjectSettingFormModel", 1, 0, "ProjectSettingFormModel");
    qmlRegisterType<ProjectModel>("ProjectModel", 1, 0, "ProjectModel");
    qmlRegisterType<LexiconModel>("LexiconModel", 1, 0, "LexiconModel");
    qmlRegisterType<HomeModel>("HomeModel", 1, 0, "HomeModel");
    qmlRegisterType<ProjectsModel>("ProjectsModel", 1, 0, "ProjectsModel");
    qmlRegisterType<MainModel>("MainModel", 1, 0, "MainModel");
}
