// Previewing and playing the whole project through the audio player (SDL's silent driver plays in real
// time), and the mapping of a position to the segment heard.
#include "tests/models/projectmodel_fixture.h"

#include "tests/support/eventloop.h"

#include <QSignalSpy>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(ProjectModelPlaying, TimeDisplay) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"},     {59.99, "00:00:59"},   {61, "00:01:01"}, {3725.9, "01:02:05"},
                 {86399, "23:59:59"}, {360000, "100:00:00"}, {-3, "00:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProjectModel::playingTimeText(c.seconds), c.text) << c.seconds;
    }
}

TEST(ProjectModelPlaying, PositionToSegment) {
    const std::vector<ProjectModel::SegPlayingSeconds> segments = {{7, 3.5}, {9, 2.0}};
    const struct {
        double pos;
        int segId;
    } cases[] = {{0, 7}, {3.5, 7}, {3.6, 9}, {5.5, 9}, {5.6, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ProjectModel::playingSegAt(segments, c.pos), c.segId) << c.pos;
    }
    EXPECT_EQ(ProjectModel::playingSegAt({}, 0), 0);
}

TEST_F(ProjectModelTest, PlayAllJoinsTheSegmentsAndFollowsTheOneHeard) {
    ASSERT_TRUE(openModel(makeProject({"One two three four.", "Five six seven eight."})));
    const int first = rowId(0);
    const int second = rowId(1);
    sleep(1);
    QList<int> playing;
    QList<int> focus;
    QObject::connect(model_.get(), &ProjectModel::playingSegIdChanged,
                     [&]() { playing << model_->playingSegId(); });
    QObject::connect(model_.get(), &ProjectModel::focusSegIdChanged,
                     [&]() { focus << model_->focusSegId(); });
    model_->playAll();
    ASSERT_TRUE(waitUntil([&]() { return playing.contains(second); }, 60000));
    ASSERT_TRUE(waitUntil([&]() { return focus.endsWith(second); }));
    ASSERT_TRUE(waitUntil([&]() { return playing.endsWith(0); }, 60000));
    // In order, each once (a tick may come late on a loaded machine, but never goes back).
    EXPECT_EQ(playing.first(), first);
    EXPECT_EQ(playing.count(first), 1);
    EXPECT_EQ(playing.count(second), 1);
    EXPECT_LT(playing.indexOf(first), playing.indexOf(second));
    EXPECT_TRUE(focus.contains(first));
    EXPECT_NE(model_->playingTimeDisplay(), "00:00:00");
    EXPECT_GT(model_->playingProgress(), 0);
    // audio.wav holds both segment files' audio, in order, behind one header.
    const std::string joined = fileBytes(folder_ + "/audio/audio.wav");
    const std::string a = fileBytes(segWav(first));
    const std::string b = fileBytes(segWav(second));
    ASSERT_EQ(joined.size(), a.size() + b.size() - 44);
    EXPECT_EQ(joined.substr(44), a.substr(44) + b.substr(44));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelTest, PauseStopSeekAndANewPlayAll) {
    ASSERT_TRUE(openModel(makeProject({"One two three four five six.", "Seven eight nine ten eleven."})));
    const int second = rowId(1);
    model_->playAll();
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() != 0; }, 60000));
    model_->playPauseResume(true);
    EXPECT_TRUE(model_->playingPaused());
    // Seeking to 90 % while paused: the next tick names the second segment.
    model_->movePlayingProgress(90);
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() == second; }));
    model_->stopPlayingAll();
    EXPECT_EQ(model_->playingSegId(), 0);
    const QString shown = model_->playingTimeDisplay();
    spinFor(1200);
    EXPECT_EQ(model_->playingTimeDisplay(), shown); // the tick stopped with play-all
    // A new play-all starts unpaused.
    model_->playAll();
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() != 0; }, 60000));
    EXPECT_FALSE(model_->playingPaused());
    model_->stopPlayingAll();
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelTest, AnotherPreviewReplacesThePlayingOne) {
    ASSERT_TRUE(openModel(makeProject({"A rather long first segment to listen to.", "Second."})));
    const int first = rowId(0);
    const int second = rowId(1);
    QList<int> previewing;
    QObject::connect(model_.get(), &ProjectModel::previewingSegIdChanged,
                     [&]() { previewing << model_->previewingSegId(); });
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == first; }, 60000));
    model_->previewSeg(1);
    ASSERT_TRUE(waitUntil([&]() { return previewing.endsWith(0) && previewing.contains(second); }, 60000));
    EXPECT_EQ(previewing, (QList<int>{first, 0, second, 0}));
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == first; }, 60000));
    model_->stopPreview();
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == 0; }));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelTest, PlayAllOfAnEmptyProjectWritesAnEmptyFileAndPlaysNothing) {
    ASSERT_TRUE(openModel(makeProject({})));
    QSignalSpy playing(model_.get(), &ProjectModel::playingSegIdChanged);
    model_->playAll();
    ASSERT_TRUE(waitQuiet());
    spinFor(300);
    EXPECT_EQ(fs::file_size(folder_ + "/audio/audio.wav"), 44u);
    EXPECT_EQ(playing.count(), 0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelTest, AFileThatCannotBePlayedIsReported) {
    ASSERT_TRUE(openModel(makeProject({"Hello."})));
    sleep(1);
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == 0; }, 10000));
    // Current audio that no longer decodes: the player's reason, escaped, and the row is idle again.
    std::ofstream(segWav(rowId(0)), std::ios::trunc) << "<not audio>";
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return !boxes_.empty(); }, 10000));
    EXPECT_TRUE(boxText(0).startsWith("Can not open WAV File!")) << boxText(0).toStdString();
    EXPECT_EQ(model_->previewingSegId(), 0);
}
