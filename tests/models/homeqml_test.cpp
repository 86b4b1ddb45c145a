// The three models as the home and projects screens use them: created in QML, called with QML values.

#include "common/qt_osdirs.h"
#include "models/homemodel.h"
#include "models/projectsettingformmodel.h"
#include "models/projectsmodel.h"
#include "project/ttsproject.h"
#include "tests/models/modeltestsupport.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// QML that uses the three models the way the screens do. opened collects the paths from
// gotoProject, listShown records gotoProjects, and the form's okTodo captures name, voice and
// srate so that fillForm can hand them to createProject. readProjects creates a ProjectsModel only
// when called, after the import. The Instantiator turns each row of that model's item model into a
// string of index, name and whether created is non-empty, and appends it to rows.
const char kDocument[] = R"(
import QtQml 2.2
import QtQml.Models 2.2
import HomeModel 1.0
import ProjectsModel 1.0
import ProjectSettingFormModel 1.0

QtObject {
    id: root
    property var opened: []
    property bool listShown: false
    property var accepted: null
    property var rows: []

    property HomeModel home: HomeModel {
        onGotoProject: opened.push(path)
        onGotoProjects: listShown = true
    }
    property ProjectSettingFormModel form: ProjectSettingFormModel {
        onOkTodo: accepted = { name: projectName, voice: voice, srate: srate }
    }
    property ProjectsModel projects: null
    property Component projectsPage: Component { ProjectsModel {} }

    function importFiles(urls) { home.convertFiles(urls, testVoice, 1.2) }
    function fillForm() {
        form.projectName = "Book";
        form.voice = testVoice;
        form.srate = 1.5;
        form.ok();
        home.createProject(accepted.name, accepted.voice, accepted.srate);
    }
    function readProjects() {
        projects = projectsPage.createObject(root);
    }
    property Instantiator rowReader: Instantiator {
        model: projects ? projects.projectsItemModel() : null
        delegate: QtObject { property string text: idx + " " + name + " " + (created.length > 0) }
        onObjectAdded: rows.push(object.text)
    }
}
)";

class HomeQmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        installAppTranslation();
        // The types are registered under the module names the document imports, and testVoice is
        // set on the root context. Both happen before the component is created, so its bindings
        // resolve.
        qmlRegisterType<ProjectSettingFormModel>("ProjectSettingFormModel", 1, 0, "ProjectSettingFormModel");
        qmlRegisterType<HomeModel>("HomeModel", 1, 0, "HomeModel");
        qmlRegisterType<ProjectsModel>("ProjectsModel", 1, 0, "ProjectsModel");
        engine.rootContext()->setContextProperty(QStringLiteral("testVoice"), installGeneratedVoice());
        QQmlComponent component(&engine);
        // The document is loaded from memory with an empty URL; if creation fails, the assertion
        // reports the component's errors.
        component.setData(kDocument, QUrl());
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
    }

    // Reads the HomeModel instance held in the root object's home property.
    HomeModel* home() const { return root->property("home").value<HomeModel*>(); }
    // Calls a QML function by name. QML functions take and return QVariant through the
    // meta-object, and the argument count must match, so there are two forms.
    QVariant call(const char* function, const QVariant& arg = QVariant()) {
        QVariant result;
        if (arg.isValid()) {
            EXPECT_TRUE(QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, result),
                                                  Q_ARG(QVariant, arg)));
        } else {
            EXPECT_TRUE(QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, result)));
        }
        return result;
    }

    // Declared in this order so that root is destroyed before the engine that created it, and the
    // temporary home outlives both.
    TempHome home_;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

TEST_F(HomeQmlTest, FileConverterTakesTheDialogsUrlList) {
    const QString docs = QString::fromStdString(home_.path());
    writeFileBytes(docs + QStringLiteral("/one.txt"), "first");
    writeFileBytes(docs + QStringLiteral("/two.html"), "<p>second</p>");
    // The urls go in as a QVariantList, the way a file dialog's selection would.
    call("importFiles", QVariantList{QUrl::fromLocalFile(docs + QStringLiteral("/one.txt")),
                                     QUrl::fromLocalFile(docs + QStringLiteral("/two.html"))});
    ASSERT_TRUE(waitUntil([&]() { return root->property("listShown").toBool(); }, 20000));

    call("readProjects");
    ASSERT_TRUE(waitUntil([&]() { return root->property("rows").toList().size() == 2; }));
    const QStringList rows = root->property("rows").toStringList();
    // Rows may arrive in either order, so each index is accepted with either file name; true means
    // the created value is non-empty.
    EXPECT_TRUE(rows.contains(QStringLiteral("0 one.txt true")) ||
                rows.contains(QStringLiteral("0 two.html true")))
        << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("1 one.txt true")) ||
                rows.contains(QStringLiteral("1 two.html true")));
}

TEST_F(HomeQmlTest, TheSettingsFormsValuesCreateTheProject) {
    // fillForm sets the form's fields, accepts the form and creates the project from what okTodo
    // captured.
    call("fillForm");
    ASSERT_TRUE(waitUntil([&]() { return root->property("opened").toList().size() == 1; }, 20000));
    const QString path = root->property("opened").toList().at(0).toString();
    TTSProject project;
    ASSERT_TRUE(project.open(path.toStdString()));
    EXPECT_EQ(project.projectName(), "Book");
    std::vector<ProjectVoice> voices;
    project.db.voices([&](const ProjectVoice& v) { voices.push_back(v); }, 0);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].uid, "home-test-voice");
    // The stored srate must be the form's 1.5, not the 1.2 the import path passes.
    EXPECT_FLOAT_EQ(voices[0].srate, 1.5f);
}

} // namespace
