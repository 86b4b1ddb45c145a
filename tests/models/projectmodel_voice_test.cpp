// The segment voice dialog, the project settings dialog and the default voice.
#include "tests/models/projectmodel_fixture.h"

#include "project/spkcolor.h"
#include "project/ttsproject.h"
#include "tests/support/eventloop.h"
#include "tests/support/filesizelimit.h"

#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace fs = std::filesystem;

class ProjectModelVoiceTest : public ProjectModelTest {
protected:
    // Asks the model for the segment dialog and waits until its data arrives, because segSetting
    // fills currentSettingSeg asynchronously and later calls need the dialog open.
    void openDialog(int row) {
        model_->segSetting(row);
        ASSERT_TRUE(waitUntil([&]() { return !model_->currentSettingSeg().isEmpty(); }));
    }
    void openSettings() {
        model_->openProjSetting();
        ASSERT_TRUE(waitUntil([&]() { return !model_->projSettingInfo().isEmpty(); }));
    }
    // Opens a second ProjectDb on the project's ttsdata and counts every row the voices callback
    // visits, so tests can check how many voice rows were created.
    int voiceRows() const {
        ProjectDb db;
        EXPECT_TRUE(db.open(folder_ + "/ttsdata"));
        int count = 0;
        db.voices([&count](const ProjectVoice&) { ++count; }, -1);
        return count;
    }
};

// The model is built with a default speed of 1.3, so a segment still on the default voice reports
// that speed.
TEST_F(ProjectModelVoiceTest, TheSegmentDialogShowsTheSegmentsVoiceAndSpeed) {
    ASSERT_TRUE(openModel(makeProject({"a", "b"}, 1.3f)));
    openDialog(1);
    const QVariantMap dialog = model_->currentSettingSeg();
    EXPECT_EQ(dialog.value("idx").toInt(), 1);
    EXPECT_EQ(dialog.value("id").toInt(), rowId(1));
    // A voice_id of 0 marks a segment that uses the project's default voice.
    EXPECT_EQ(dialog.value("voice_id").toInt(), 0);
    EXPECT_FLOAT_EQ(dialog.value("srate").toFloat(), 1.3f); // the default voice's speed stands for 0
    EXPECT_EQ(dialog.value("voice").value<LocalVoice>().uid, "voice-a");
    EXPECT_EQ(dialog.value("voice_info").toString(), "Alpha · English (United States) · medium quality");
    // The select_voice flag only appears after an OK without a voice, as the next test shows.
    EXPECT_FALSE(dialog.contains("select_voice"));
    model_->cancelSegSetting();
    EXPECT_TRUE(model_->currentSettingSeg().isEmpty());
}

// The cases run in order on one project, so later cases see the voice rows that earlier ones
// added.
TEST_F(ProjectModelVoiceTest, ChoosingVoicesStoresVoiceRowsAndSpeeds) {
    ASSERT_TRUE(openModel(makeProject({"a", "b", "c"}, 1.0f)));
    const struct {
        const char* name;
        int row;
        bool isDefault;
        LocalVoice voice;
        float speed;
        bool defaultVoiceRow;
        float storedSpeed;
    } cases[] = {
        {"default voice at its speed", 0, true, voiceA_, 1.0f, true, 0.0f},
        {"default voice at its speed, as a slider gives it", 0, true, voiceA_, 1.0000001f, true, 0.0f},
        {"default voice, faster", 0, true, voiceA_, 1.4f, true, 1.4f},
        {"another voice", 1, false, voiceB0_, 0.8f, false, 0.8f},
        {"the same voice again", 2, false, voiceB0_, 1.0f, false, 1.0f},
    };
    // For example, "as a slider gives it" passes 1.0000001, which counts as the project's speed of
    // 1.0, so 0 is stored. At 1.4 the speed differs from the default, so 1.4 is stored as given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openDialog(c.row);
        model_->okSegSetting(c.row, c.isDefault, c.voice, c.speed);
        // OK finishes asynchronously, and an empty currentSettingSeg shows the dialog closed after
        // a successful store.
        ASSERT_TRUE(waitUntil([&]() { return model_->currentSettingSeg().isEmpty(); }));
        const ProjectSeg seg = storedSeg(rowId(c.row));
        EXPECT_EQ(seg.voice_id == 0, c.defaultVoiceRow);
        EXPECT_FLOAT_EQ(seg.srate, c.storedSpeed);
        EXPECT_EQ(row(c.row, "spkname").toString(), c.defaultVoiceRow ? "Alpha" : "Beta");
    }
    // One row for voice B, shared by both segments, in the palette's second colour.
    EXPECT_EQ(voiceRows(), 2);
    EXPECT_EQ(storedSeg(rowId(1)).voice_id, storedSeg(rowId(2)).voice_id);
    EXPECT_EQ(row(2, "spkcolor").toString().toStdString(), spkcolor(1));
}

// An empty LocalVoice is rejected at once with a message box, before any database work, so no wait
// is needed before checking boxes_.
TEST_F(ProjectModelVoiceTest, NoVoiceChosenAsksForOneAndStoresNothing) {
    ASSERT_TRUE(openModel(makeProject({"a"})));
    openDialog(0);
    model_->okSegSetting(0, false, LocalVoice(), 1.0f);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxText(0), "Invalid voice");
    // Pressing the box's first button keeps the dialog open and flags it so the user is asked to
    // pick a voice.
    press(0, 0);
    EXPECT_TRUE(model_->currentSettingSeg().value("select_voice").toBool());
    ASSERT_TRUE(waitQuiet());
    // After the model goes quiet, the voice table still holds only the default voice's row.
    EXPECT_EQ(voiceRows(), 1);
}

// Each trigger makes SQLite fail one step of the store, first inserting the voice row and then
// updating the segment. Each case opens a fresh project and deletes its folder, so a trigger never
// carries into the next case.
TEST_F(ProjectModelVoiceTest, AFailedChoiceLeavesTheSegmentAndTheDialogAsTheyWere) {
    const struct {
        const char* name;
        std::string trigger;
    } cases[] = {
        {"adding the voice row",
         "create trigger t before insert on voice begin select raise(fail, 'no <voice>'); end;"},
        {"storing the segment",
         "create trigger t before update on seg begin select raise(fail, 'no <voice>'); end;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        ASSERT_TRUE(openModel(makeProject({"a"})));
        ASSERT_EQ(sql(c.trigger), "");
        openDialog(0);
        // voiceB1_ has no voice row yet, so storing it needs an insert, which is the step the
        // first trigger fails.
        model_->okSegSetting(0, false, voiceB1_, 1.5f);
        ASSERT_TRUE(waitQuiet());
        ASSERT_EQ(boxes_.size(), 1u);
        // The database error reaches the message box with its angle brackets escaped.
        EXPECT_EQ(boxText(0), "no &lt;voice&gt;");
        // The dialog stays open, and the row still shows the default voice at stored speed 0.
        EXPECT_FALSE(model_->currentSettingSeg().isEmpty());
        EXPECT_EQ(row(0, "spkname").toString(), "Alpha");
        const ProjectSeg shown = row(0, "seg").value<ProjectSeg>();
        EXPECT_EQ(shown.voice_id, 0);
        EXPECT_FLOAT_EQ(shown.srate, 0.0f);
        ASSERT_TRUE(closeModel());
        fs::remove_all(folder_);
    }
}

// The dialog is tied to the segment's id, not its row, so the stale row number 2 passed to OK
// still reaches the segment that moved to row 1.
TEST_F(ProjectModelVoiceTest, TheDialogsChoiceReachesItsSegmentAfterRowsMoved) {
    ASSERT_TRUE(openModel(makeProject({"a", "b", "c"})));
    const int third = rowId(2);
    openDialog(2);
    model_->mergeSeg(1, "b"); // row 2 becomes row 1 while the dialog is open
    ASSERT_TRUE(waitQuiet());
    model_->okSegSetting(2, false, voiceB0_, 1.0f);
    ASSERT_TRUE(waitQuiet());
    EXPECT_NE(storedSeg(third).voice_id, 0);
    EXPECT_EQ(row(1, "spkname").toString(), "Beta");
    EXPECT_EQ(row(0, "spkname").toString(), "Alpha");
}

TEST_F(ProjectModelVoiceTest, ProjectSettingsRenameAndChangeTheDefaultVoice) {
    ASSERT_TRUE(openModel(makeProject({"a", "b"}, 1.0f)));
    openSettings();
    const QVariantMap info = model_->projSettingInfo();
    EXPECT_TRUE(info.value("setting").toBool());
    EXPECT_EQ(info.value("projectName").toString(), "Project");
    EXPECT_FLOAT_EQ(info.value("srate").toFloat(), 1.0f);
    EXPECT_EQ(info.value("voice").value<LocalVoice>().uid, "voice-a");
    openDialog(1);
    model_->okSegSetting(1, false, voiceB0_, 1.0f);
    ASSERT_TRUE(waitQuiet());
    const std::vector<ProjectSeg> before = stored();
    // The pause makes sure a later modified stamp can compare greater than the saved one, even at
    // a resolution of one second.
    sleep(1);

    // Only the name: saved, and no segment becomes stale.
    model_->openProjSettingResult(true, "Renamed <1>", 1.0f, voiceA_);
    // The settings data is cleared as soon as the result is given, before the save finishes.
    EXPECT_TRUE(model_->projSettingInfo().isEmpty());
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(model_->projectName(), "Renamed <1>");
    // Loading a separate TTSProject from the folder shows that the name reached the manifest on
    // disk.
    TTSProject reread;
    ASSERT_TRUE(reread.load(folder_));
    EXPECT_EQ(reread.projectName(), "Renamed <1>");
    EXPECT_EQ(stored()[0].modified, before[0].modified);

    // Another default voice: the default-voice segments only become stale, and show the new voice.
    model_->openProjSettingResult(true, "Renamed <1>", 1.0f, voiceB1_);
    ASSERT_TRUE(waitQuiet());
    // Only row 0 uses the default voice. Row 1 was given voice B above, so its audio is still
    // current.
    EXPECT_GT(stored()[0].modified, before[0].modified);
    EXPECT_EQ(stored()[1].modified, before[1].modified);
    EXPECT_EQ(model_->defaultVoice().value("uid").toString(), "voice-b");
    // voiceB1_ is speaker 1 of voice B, and the default voice keeps that speaker.
    EXPECT_EQ(model_->defaultVoice().value("spk").toInt(), 1);
    EXPECT_EQ(model_->defaultVoice().value("voice").value<LocalVoice>().spk, 1);
    EXPECT_EQ(row(0, "spkname").toString(), "Beta");
    EXPECT_GT(row(0, "seg").value<ProjectSeg>().modified, before[0].modified);
    // Cancelling changes nothing.
    model_->openProjSettingResult(false, QString(), 0, LocalVoice());
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(model_->projectName(), "Renamed <1>");
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelVoiceTest, ADefaultSpeedChangeOfOneSliderStepMakesTheAudioStale) {
    const struct {
        float from;
        float to;
        bool stale;
    } cases[] = {{1.2f, 1.3f, true}, {0.3f, 0.4f, true}, {1.0f, 1.1f, true}, {1.0f, 1.02f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        ASSERT_TRUE(openModel(makeProject({"a"}, c.from)));
        const int64_t modified = stored()[0].modified;
        sleep(1);
        model_->openProjSettingResult(true, "Project", c.to, voiceA_);
        ASSERT_TRUE(waitQuiet());
        EXPECT_EQ(stored()[0].modified > modified, c.stale);
        EXPECT_FLOAT_EQ(model_->defaultVoice().value("srate").toFloat(), c.stale ? c.to : c.from);
        ASSERT_TRUE(closeModel());
        fs::remove_all(folder_);
    }
}

// In the first case the manifest cannot be written, and in the second it cannot be parsed. In
// both, one message box appears, the name stays and the manifest bytes do not change.
TEST_F(ProjectModelVoiceTest, ANameThatCannotBeSavedKeepsTheOldNameAndTheManifest) {
    const struct {
        const char* name;
        bool breakManifest;
        QString message;
    } cases[] = {
        {"the manifest cannot be written", false, ""},
        {"the manifest could not be read", true,
         "The project file \"manifest\" could not be read, so the name was not changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        const std::string folder = makeProject({"a"});
        if (c.breakManifest) {
            std::ofstream(folder + "/manifest", std::ios::trunc) << "{broken";
        }
        const std::string manifest = fileBytes(folder + "/manifest");
        ASSERT_TRUE(openModel(folder));
        const QString name = model_->projectName();
        std::unique_ptr<FileSizeLimit> fullDisk;
        if (!c.breakManifest) {
            // Writes past 8 bytes fail, so the manifest cannot be rewritten.
            fullDisk = std::make_unique<FileSizeLimit>(8); // no manifest fits
        }
        model_->openProjSettingResult(true, "New name", 1.0f, voiceA_);
        ASSERT_TRUE(waitQuiet());
        // The limit is lifted before any checks, so closing the model and removing the folder can
        // still write.
        fullDisk.reset();
        ASSERT_EQ(boxes_.size(), 1u);
        // Only the unreadable-manifest case checks the exact text.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(boxText(0), c.message);
        }
        EXPECT_EQ(model_->projectName(), name);
        EXPECT_EQ(fileBytes(folder + "/manifest"), manifest);
        ASSERT_TRUE(closeModel());
        fs::remove_all(folder);
    }
}
