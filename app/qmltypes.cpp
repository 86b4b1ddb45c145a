#include "app/qmltypes.h"

#include "common/messageboxcontext.h"
#include "models/homemodel.h"
#include "models/projectsettingformmodel.h"
#include "models/projectsmodel.h"

#include <QtQml>

void registerQmlTypes() {
    qmlRegisterType<MessageBoxContext>("MessageBoxContext", 1, 0, "MessageBoxContext");
    qmlRegisterType<ProjectSettingFormModel>("ProjectSettingFormModel", 1, 0, "ProjectSettingFormModel");
    qmlRegisterType<HomeModel>("HomeModel", 1, 0, "HomeModel");
    qmlRegisterType<ProjectsModel>("ProjectsModel", 1, 0, "ProjectsModel");
}
