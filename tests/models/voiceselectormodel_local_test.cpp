// The installed list of VoiceSelectorModel over generated voices in the store, removal through the
// question box, the display name, and the model as the documents use it.

#include "tests/models/voiceselectormodel_fixture.h"

#include "common/myitemmodel.h"
#include "common/qt_osdirs.h"
#include "project/ttsproject.h"
#include "tests/support/eventloop.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

TestVoiceSpec localVoice(const std::string& name, const std::string& lang, int sex, int quality) {
    TestVoiceSpec spec;
    spec.uid = "v-" + name;
    spec.name = name;
    spec.userName = name;
    spec.lang = lang;
    spec.eng = "Language " + lang; // the list shows the name Qt gives the code, with its region
    spec.native = "Native " + lang;
    spec.sex = sex;
    spec.quality = quality;
    return spec;
}

class InstalledListTest : public VoiceSelectorTest {
protected:
    // Installed oldest first: eva, ana, tom.
    void installThree() {
        installLocal({localVoice("eva", "de_DE", 2, 1), localVoice("ana", "es_ES", 1, 3),
                      localVoice("tom", "en_US", 1, 2)});
    }

    void load() {
        model->loadLocalVoices();
        ASSERT_TRUE(waitIdle());
    }

    // Asks to remove row idx; the question comes once the projects were looked through.
    void ask(int idx) {
        model->removeVoice(idx);
        ASSERT_TRUE(waitIdle());
    }

    void answer(int box, bool yes) {
        boxes.press(box, yes ? 0 : 1);
        ASSERT_TRUE(waitIdle());
        spinFor(100);
    }

    MessageBoxes boxes;
};

} // namespace

TEST_F(InstalledListTest, ListsNewestFirstAndSortsByEachColumn) {
    installThree();
    ListModelCheck check(model->localVoicesModel());
    QSignalSpy loaded(model.get(), &VoiceSelectorModel::localVoicesLoaded);
    model->loadLocalVoices();
    EXPECT_TRUE(model->isLoadingLocalVoices());
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toInt(), 3);
    EXPECT_EQ(localNames(), (Names{"tom", "ana", "eva"}));
    EXPECT_TRUE(model->loadLocalVoicesError().isEmpty());

    const std::pair<VoiceSelectorModel::Sort, Names> cases[] = {
        {VoiceSelectorModel::NameAsc, {"ana", "eva", "tom"}},
        {VoiceSelectorModel::NameDesc, {"tom", "eva", "ana"}},
        // English (United States), German (Germany), Spanish (Spain)
        {VoiceSelectorModel::LangAsc, {"tom", "eva", "ana"}},
        {VoiceSelectorModel::LangDesc, {"ana", "eva", "tom"}},
        {VoiceSelectorModel::SexAsc, {"tom", "ana", "eva"}}, // tom and ana tie: newer first
        {VoiceSelectorModel::SexDesc, {"eva", "tom", "ana"}},
        {VoiceSelectorModel::QualityAsc, {"eva", "tom", "ana"}},
        {VoiceSelectorModel::QualityDesc, {"ana", "tom", "eva"}},
        {VoiceSelectorModel::IdAsc, {"tom", "ana", "eva"}},
    };
    for (const auto& c : cases) {
        model->resortLocalVoices(c.first);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(localNames(), c.second) << c.first;
        EXPECT_EQ(model->localSortBy(), c.first);
    }
    std::vector<int> idx;
    for (const QVariant& v : column(model->localVoicesModel(), "idx")) {
        idx.push_back(v.toInt());
    }
    EXPECT_EQ(idx, (std::vector<int>{0, 1, 2}));
    std::vector<std::string> languages;
    for (const QVariant& v : column(model->localVoicesModel(), "eng_name")) {
        languages.push_back(v.toString().toStdString());
    }
    EXPECT_EQ(languages, (Names{"English (United States)", "Spanish (Spain)", "German (Germany)"}));
    EXPECT_TRUE(model->localHasGenders());
}

// The answer acts on the speaker that was asked about, wherever the list has moved it since, and
// nothing in flight brings a removed speaker back.
TEST_F(InstalledListTest, RemoveVoiceRemovesTheSpeakerAskedAbout) {
    installThree();
    ListModelCheck check(model->localVoicesModel());
    RowCountWatch watch(model->localVoicesModel());
    load();

    ask(0); // tom
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.message(0), QStringLiteral("IDS_CONFIRM_REMOVE_VOICE?"));
    model->resortLocalVoices(VoiceSelectorModel::NameAsc);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(localNames(), (Names{"ana", "eva", "tom"}));
    answer(0, true);
    EXPECT_EQ(localNames(), (Names{"ana", "eva"}));
    EXPECT_FALSE(fs::exists(fs::path(voicesRoot()) / "v-tom")); // its last speaker: the model goes too
    std::vector<int> idx;
    for (const QVariant& v : column(model->localVoicesModel(), "idx")) {
        idx.push_back(v.toInt());
    }
    EXPECT_EQ(idx, (std::vector<int>{0, 1}));

    ask(0);
    answer(1, false);
    EXPECT_EQ(localNames(), (Names{"ana", "eva"}));

    // Asked twice about ana: the second "Yes" finds nothing to remove.
    ask(0);
    ask(0);
    answer(2, true);
    answer(3, true);
    EXPECT_EQ(localNames(), (Names{"eva"}));

    // A sort asked for right after the answer works on the list without eva.
    ask(0);
    boxes.press(4, 0);
    model->resortLocalVoices(VoiceSelectorModel::NameDesc);
    ASSERT_TRUE(waitIdle());
    spinFor(100);
    EXPECT_TRUE(localNames().empty());
    EXPECT_EQ(boxes.count(), 5);
    EXPECT_EQ(watch.mismatches(), 0);
}

// Before a voice goes, the question names the projects that speak with it; other voices get the plain
// question.
TEST_F(InstalledListTest, RemovingAVoiceThatProjectsUseNamesThem) {
    installThree();
    load();
    const std::pair<const char*, const char*> projects[] = {
        {"Chapter <one>", "v-tom"}, {"Letters", "v-ana"}, {"Notes", "v-tom"}};
    for (const auto& p : projects) {
        ProjectVoice voice;
        voice.uid = p.second;
        voice.name = "voice";
        TTSProject project;
        ASSERT_TRUE(project.create(fs::path(projectsDir()) / p.first, p.first, voice, 1.0f))
            << project.lastError();
    }
    ask(0); // tom
    ASSERT_EQ(boxes.count(), 1);
    const QString message = boxes.message(0);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("“tom · English (United States) · medium quality” is used by 2 "
                                          "projects: ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("“Chapter &lt;one&gt;”"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("“Notes”"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("Letters"))) << message.toStdString();
    answer(0, false);
    EXPECT_EQ(localNames(), (Names{"tom", "ana", "eva"}));

    ask(2); // eva: no project uses her
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.message(1), QStringLiteral("IDS_CONFIRM_REMOVE_VOICE?"));
}

TEST_F(InstalledListTest, FailedRemovalShowsTheFailedCallsOwnError) {
    installLocal({localVoice("eva", "de_DE", 2, 1)});
    load();
    // A descriptor that cannot be deleted: a folder with something inside.
    const fs::path descriptor = fs::path(voicesRoot()) / "v-eva" / "speakers" / "spk-0.json";
    fs::remove(descriptor);
    fs::create_directories(descriptor / "keep");

    ask(0);
    answer(0, true);
    ASSERT_EQ(boxes.count(), 2);
    const QString notEmpty = QString::fromStdString(std::generic_category().message(ENOTEMPTY));
    const QString exists = QString::fromStdString(std::generic_category().message(EEXIST));
    EXPECT_TRUE(boxes.message(1) == notEmpty || boxes.message(1) == exists) << boxes.message(1).toStdString();
    EXPECT_EQ(localNames(), (Names{"eva"}));
}

// Fields and dialogs name a voice by its name, its speaker when the model has several, its language
// with the region and its quality; names are filled in one pass.
TEST(VoiceDisplayTest, NamesSpeakerLanguageWithRegionAndQuality) {
    VoiceSelectorModel model;
    struct Case {
        std::string name, userName, lang, eng;
        int quality;
        QString shown;
    };
    const Case cases[] = {
        {"amy", "amy", "en_US", "English", 1, QStringLiteral("amy · English (United States) · low quality")},
        {"amy", "", "en_US", "English", 2, QStringLiteral("amy · English (United States) · medium quality")},
        {"libritts", "p3922", "en_US", "English", 3,
         QStringLiteral("libritts (p3922) · English (United States) · high quality")},
        {"alan", "", "en_GB", "English", 1, QStringLiteral("alan · English (United Kingdom) · low quality")},
        {"Lisa", "", "xx", "Lisaish", 2, QStringLiteral("Lisa · Lisaish · medium quality")},
        {"A%2 %1", "B%1", "de_DE", "German", 2,
         QStringLiteral("A%2 %1 (B%1) · German (Germany) · medium quality")},
    };
    for (const Case& c : cases) {
        LocalVoice voice;
        voice.name = c.name;
        voice.user_name = c.userName;
        voice.lang = c.lang;
        voice.eng = c.eng;
        voice.quality = c.quality;
        EXPECT_EQ(model.voiceDisplay(voice), c.shown);
    }
}

// A document reads rows, hands a row's voice back to the model and hears voiceInstalled.
TEST_F(InstalledListTest, DocumentsUseTheModelThroughItsRegisteredType) {
    startCatalogue();
    qmlRegisterType<VoiceSelectorModel>("VoiceSelectorModel", 1, 0, "VoiceSelectorModel");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import VoiceSelectorModel 1.0
        VoiceSelectorModel {
            id: m
            property string installedAs
            function rowCount() { return m.serverVoicesModel().rowCount() }
            function installFirst() {
                var list = m.serverVoicesModel()
                m.installVoice(list.data(list.index(0, 0), 5))
            }
            function sortInstalledByName() { m.resortLocalVoices(VoiceSelectorModel.NameDesc) }
            onVoiceInstalled: installedAs = m.voiceDisplay(voice)
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> document(component.create());
    ASSERT_TRUE(document) << component.errorString().toStdString();
    auto* m = qobject_cast<VoiceSelectorModel*>(document.get());
    ASSERT_TRUE(m);

    m->setCurLang(QStringLiteral("de_DE"));
    m->reloadServerVoices();
    QVariant rows;
    ASSERT_TRUE(waitUntil([&] {
        QMetaObject::invokeMethod(m, "rowCount", Q_RETURN_ARG(QVariant, rows));
        return rows.toInt() == 1;
    }));
    QMetaObject::invokeMethod(m, "installFirst");
    ASSERT_TRUE(waitUntil([&] { return !m->property("installedAs").toString().isEmpty(); }, 15000));
    EXPECT_EQ(m->property("installedAs").toString(), QStringLiteral("solo · German (Germany) · low quality"));

    QMetaObject::invokeMethod(m, "sortInstalledByName");
    ASSERT_TRUE(waitUntil([&] { return !m->isLoadingLocalVoices(); }));
    EXPECT_EQ(m->localSortBy(), VoiceSelectorModel::NameDesc);
    EXPECT_EQ(boxes.count(), 0);
}
