/*
 * These tests cover the project settings form: the name it proposes from today's date and the
 * project folders that already exist, setters that signal only real changes, and the checks that
 * ok() makes. ok() either emits okTodo or shows one alert with a single OK button. TempHome gives
 * each test its own home, so projectsDir starts empty, and MessageBoxRecorder keeps every box that
 * is shown.
 */
#include "models/projectsettingformmodel.h"

#include "common/qt_osdirs.h"
#include "tests/models/modeltestsupport.h"
#include "tests/support/temphome.h"
#include "voices/localvoices.h"

#include <QDate>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

// Wraps a LocalVoice that has only uid, spk and seq set, the fields these tests compare.
QVariant voiceOf(const std::string& uid, int spk, int seq = 0) {
    LocalVoice v;
    v.uid = uid;
    v.spk = spk;
    v.seq = seq;
    return QVariant::fromValue(v);
}

class ProjectSettingFormModelTest : public ::testing::Test {
protected:
    void SetUp() override { installAppTranslation(); }

    TempHome home;
    MessageBoxRecorder boxes;
};

// The base name is "Project-" plus the date as yyyyMMdd. When the base and base(1) folders exist,
// the first free name is base(2).
TEST_F(ProjectSettingFormModelTest, ProposesTodaysFirstFreeProjectName) {
    const std::string base =
        "Project-" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
    const fs::path projects = projectsDir();
    EXPECT_EQ(ProjectSettingFormModel().projectName().toStdString(), base);
    fs::create_directories(projects / base);
    fs::create_directories(projects / (base + "(1)"));
    ProjectSettingFormModel form;
    EXPECT_EQ(form.projectName().toStdString(), base + "(2)");
    EXPECT_EQ(form.srate(), 1.0f);
    EXPECT_FALSE(form.voice().isValid());
}

// Each setter is called once with no change, once with a change and once with the same value
// again, so only the middle call may signal.
TEST_F(ProjectSettingFormModelTest, SettersNotifyOnlyRealChanges) {
    ProjectSettingFormModel form;
    QSignalSpy names(&form, &ProjectSettingFormModel::projectNameChanged);
    QSignalSpy speeds(&form, &ProjectSettingFormModel::srateChanged);
    QSignalSpy voices(&form, &ProjectSettingFormModel::voiceChanged);

    form.setProjectName(form.projectName());
    form.setProjectName(QStringLiteral("A"));
    form.setProjectName(QStringLiteral("A"));
    EXPECT_EQ(names.count(), 1);

    form.setSrate(1.0000001f); // within the fuzzy tolerance
    form.setSrate(1.1f);
    form.setSrate(1.1f);
    EXPECT_EQ(speeds.count(), 1);
    EXPECT_FLOAT_EQ(form.srate(), 1.1f);

    // The form starts without a valid voice, so clearing it changes nothing. Voices count as the
    // same when uid and spk match, even if seq differs. Changing the speaker and then clearing
    // make the count 3.
    form.setVoice(QVariant());
    form.setVoice(voiceOf("amy", 0));
    form.setVoice(voiceOf("amy", 0, 7)); // the same speaker from another list
    EXPECT_EQ(voices.count(), 1);
    form.setVoice(voiceOf("amy", 1));
    form.setVoice(QVariant());
    EXPECT_EQ(voices.count(), 3);
}

TEST_F(ProjectSettingFormModelTest, OkChecksNameVoiceAndSpeed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* label;
        QString name;
        QVariant voice;
        float srate;
        QString alert; // empty: accepted
    } cases[] = {
        {"valid", QStringLiteral("Book"), voiceOf("amy", 0), 1.0f, QString()},
        {"slider ends", QStringLiteral("Book"), voiceOf("amy", 0), 0.1f, QString()},
        {"slider end", QStringLiteral("Book"), voiceOf("amy", 0), 2.0f, QString()},
        {"empty name", QString(), voiceOf("amy", 0), 1.0f, QStringLiteral("The project name is empty.")},
        {"blank name", QStringLiteral("   "), voiceOf("amy", 0), 1.0f,
         QStringLiteral("The project name is empty.")},
        {"no voice", QStringLiteral("Book"), QVariant(), 1.0f, QStringLiteral("Choose a default voice.")},
        {"voice without uid", QStringLiteral("Book"), voiceOf("", 0), 1.0f,
         QStringLiteral("Choose a default voice.")},
        {"not a voice", QStringLiteral("Book"), QVariant(QStringLiteral("amy")), 1.0f,
         QStringLiteral("Choose a default voice.")},
        {"speed 0", QStringLiteral("Book"), voiceOf("amy", 0), 0.0f,
         QStringLiteral("The speed must be between 0.1x and 2.0x.")},
        {"speed 2.5", QStringLiteral("Book"), voiceOf("amy", 0), 2.5f,
         QStringLiteral("The speed must be between 0.1x and 2.0x.")},
        {"speed NaN", QStringLiteral("Book"), voiceOf("amy", 0), nan,
         QStringLiteral("The speed must be between 0.1x and 2.0x.")},
    };
    for (const auto& c : cases) {
        ProjectSettingFormModel form;
        form.setProjectName(c.name);
        form.setVoice(c.voice);
        form.setSrate(c.srate);
        // The spy is made after the setters, so it counts only what ok() emits.
        QSignalSpy accepted(&form, &ProjectSettingFormModel::okTodo);
        // The recorder collects boxes across all cases, so each case checks from its own starting
        // count.
        const int before = boxes.count();
        form.ok();
        if (c.alert.isEmpty()) {
            EXPECT_EQ(accepted.count(), 1) << c.label;
            EXPECT_EQ(boxes.count(), before) << c.label;
            continue;
        }
        EXPECT_EQ(accepted.count(), 0) << c.label;
        ASSERT_EQ(boxes.count(), before + 1) << c.label;
        EXPECT_EQ(boxes.message(before), c.alert) << c.label;
        EXPECT_EQ(boxes.icon(before), int(MessageBoxContext::Alert)) << c.label;
        EXPECT_EQ(boxes.request(before).value(QStringLiteral("buttonNames")).toList(),
                  QVariantList{QStringLiteral("OK")});
    }
}

} // namespace
