// Previewing and playing the whole project through the audio player (SDL's silent driver plays in real
// time): both sound while the rest converts, and what they sound is exactly the converted audio.
#include "tests/models/projectmodel_fixture.h"

#include "common/qt_osdirs.h"
#include "export/audiotimeline.h"
#include "project/projectpauses.h"
#include "project/ttsproject.h"
#include "tests/support/eventloop.h"
#include "tests/support/testaudio.h"
#include "tests/support/testvoices.h"

#include <QCoreApplication>
#include <QDate>
#include <QSignalSpy>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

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

namespace {

// What playback sounded, sample by sample, as the system format's 16-bit values.
class HeardAudio {
public:
    std::function<void(const float*, size_t)> tap() {
        return [this](const float* samples, size_t count) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 0; i < count; ++i) {
                samples_.push_back(static_cast<int16_t>(std::lround(samples[i] * 32768.0f)));
            }
        };
    }
    std::vector<int16_t> samples() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    // As a WAV export writes them.
    std::vector<int16_t> written() const {
        std::vector<int16_t> out;
        for (const int16_t sample : samples()) {
            out.push_back(static_cast<int16_t>(std::round(static_cast<float>(sample) / 32768.0f * 32767.0f)));
        }
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        samples_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
};

// The samples of segment files joined in order, as joining them into one file gives them.
std::vector<int16_t> joinedSamples(const std::vector<std::string>& wavs) {
    std::vector<int16_t> out;
    for (const std::string& wav : wavs) {
        const std::string bytes = fileBytes(wav);
        EXPECT_GT(bytes.size(), 44u) << wav;
        for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
            out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        }
    }
    return out;
}

void storePauses(const std::string& folder, const ProjectPauses& pauses) {
    TTSProject project;
    ASSERT_TRUE(project.open(folder));
    ASSERT_TRUE(setProjectPauses(project.db, pauses));
}

} // namespace

class ProjectModelPlayTest : public ProjectModelTest {
protected:
    // Gives segment `row` a voice of its own through the voice dialog.
    void setVoice(int row, const LocalVoice& voice) {
        model_->segSetting(row);
        ASSERT_TRUE(waitUntil([&]() { return !model_->currentSettingSeg().isEmpty(); }));
        model_->okSegSetting(row, false, voice, 1.0f);
        ASSERT_TRUE(waitUntil([&]() { return model_->currentSettingSeg().isEmpty(); }));
    }
    // Sound has reached the output: the stream has played samples.
    bool sounding() const { return model_->playingSegId() != 0 && !model_->playingPreparing(); }
    // Plays the whole project to its end.
    void playToTheEnd() {
        QList<int> playing;
        const auto connection = QObject::connect(model_.get(), &ProjectModel::playingSegIdChanged,
                                                 [&]() { playing << model_->playingSegId(); });
        model_->playAll();
        EXPECT_TRUE(waitUntil([&]() { return playing.endsWith(0); }, 60000));
        QObject::disconnect(connection);
    }
    // Exports the whole project as one WAV file with these pauses, chosen in the export dialog; its
    // samples.
    std::vector<int16_t> exportWav(const ProjectPauses& pauses) {
        const std::string dir = home_.path() + "/exports";
        fs::remove_all(dir);
        fs::create_directory(dir);
        const size_t before = boxes_.size();
        model_->exportSegs({{"seg_id", 0},
                            {"save_url", QUrl::fromLocalFile(QString::fromStdString(dir)).toString()},
                            {"audio_type", "WAV"},
                            {"audio_merge", 1},
                            {"with_text", false},
                            {"text_type", ".txt"},
                            {"with_speaker", true},
                            {"pause_sentence", pauses.sentenceMs},
                            {"pause_segment", pauses.segmentMs},
                            {"pause_chapter", pauses.chapterMs}});
        EXPECT_TRUE(waitUntil([&]() { return boxes_.size() > before; }, 60000));
        EXPECT_TRUE(waitQuiet());
        if (boxes_.size() <= before) {
            return {};
        }
        EXPECT_TRUE(boxText(static_cast<int>(before))
                        .startsWith(QCoreApplication::translate("ProjectModel", "Exported Completed!")))
            << boxText(static_cast<int>(before)).toStdString();
        press(static_cast<int>(before), 1);
        boxes_.resize(before);
        const std::string wav = dir + "/parlona_text2speech_export_" +
                                QDate::currentDate().toString("yyyyMMdd").toStdString() + "/audio.wav";
        return joinedSamples({wav});
    }

    HeardAudio heard_;
};

TEST_F(ProjectModelPlayTest, PlayAllSoundsWhileTheRestIsStillConverting) {
    // More than the generated voice converts before the first sound is noticed, even on a quiet machine.
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) {
        texts.push_back("The keeper climbed the steps. He lit the great lamp. The boats came home.");
    }
    ASSERT_TRUE(openModel(makeProject(texts)));
    QList<bool> preparing;
    QObject::connect(model_.get(), &ProjectModel::playingPreparingChanged,
                     [&]() { preparing << model_->playingPreparing(); });
    model_->playAll();
    // At once: playing, waiting for its first sentence.
    EXPECT_EQ(model_->playingSegId(), rowId(0));
    EXPECT_TRUE(model_->playingPreparing());
    ASSERT_TRUE(waitUntil([&]() { return sounding(); }, 60000));
    EXPECT_FALSE(fs::exists(segWav(rowId(39))));
    EXPECT_EQ(storedSeg(rowId(39)).converted, 0);
    EXPECT_TRUE(model_->isConverting());
    // The whole length is an estimate until the text is converted.
    ASSERT_TRUE(waitUntil([&]() { return !model_->playingLengthDisplay().isEmpty(); }));
    EXPECT_TRUE(model_->playingLengthDisplay().startsWith('~'))
        << model_->playingLengthDisplay().toStdString();
    model_->stopPlayingAll();
    EXPECT_EQ(preparing.first(), true);
    EXPECT_TRUE(preparing.contains(false));
    EXPECT_TRUE(boxes_.empty());
}

// What is heard is what is exported, sample for sample: sentences streamed as they convert and a
// segment from its file alike, with the pauses between sentences, between segments and around a
// chapter title, and without the segment that has no text.
TEST_F(ProjectModelPlayTest, PlayAllSoundsExactlyTheExportedAudioWithItsPauses) {
    const std::string folder = makeProject(
        {"One two three. Four five six.", "Part two", "Seven eight nine ten.", "   ", "Eleven. Twelve."});
    const ProjectPauses pauses{150, 400, 900};
    storePauses(folder, pauses);
    {
        TTSProject project;
        ASSERT_TRUE(project.open(folder));
        std::vector<int> ids;
        project.db.segs([&ids](const ProjectSeg& s) { ids.push_back(s.id); });
        ASSERT_EQ(ids.size(), 5u);
        ASSERT_TRUE(project.db.setChapter(ids[1], true, "Part two"));
    }
    ASSERT_TRUE(openModel(folder));
    sleep(1);
    const std::vector<int> ids = {rowId(0), rowId(1), rowId(2), rowId(4)};
    // The last segment is current and plays from its file; the others convert as they play.
    model_->previewSeg(4);
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == ids[3]; }, 60000));
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == 0; }, 60000));
    ASSERT_TRUE(waitQuiet());
    const int64_t lastConverted = storedSeg(ids[3]).converted;
    ASSERT_GT(lastConverted, 0);
    ASSERT_FALSE(fs::exists(segWav(ids[0])));
    QList<int> playing;
    QObject::connect(model_.get(), &ProjectModel::playingSegIdChanged,
                     [&]() { playing << model_->playingSegId(); });
    model_->setPlaybackTap(heard_.tap());
    model_->playAll();
    ASSERT_TRUE(waitUntil([&]() { return playing.endsWith(0); }, 60000));
    EXPECT_EQ(storedSeg(ids[3]).converted, lastConverted); // played from its file, not converted again
    const std::vector<int16_t> heard = heard_.written();
    const std::vector<int16_t> exported = exportWav(pauses);
    ASSERT_EQ(heard.size(), exported.size());
    EXPECT_TRUE(heard == exported);
    // Sentences and segments with the pauses of the project between them.
    const std::vector<int16_t> speech =
        joinedSamples({segWav(ids[0]), segWav(ids[1]), segWav(ids[2]), segWav(ids[3])});
    EXPECT_EQ(heard.size(), speech.size() + 2 * msToSamples(pauses.sentenceMs) +
                                2 * msToSamples(pauses.chapterMs) + msToSamples(pauses.segmentMs));
    // The heard segment follows the sound, forwards only.
    EXPECT_EQ(playing.first(), ids[0]);
    EXPECT_TRUE(playing.contains(ids[3]));
    for (int id : ids) {
        EXPECT_LE(playing.count(id), 1) << id;
    }
    EXPECT_EQ(model_->playingLengthDisplay(), ProjectModel::playingTimeText(exported.size() / 22050.0));
    EXPECT_EQ(model_->playbackUnderruns(), 0) << "the project converts far faster than it plays";
    EXPECT_TRUE(boxes_.empty());
}

// The pauses chosen in the export dialog are kept with the project and heard from the next play on,
// each by exactly its length; pauses of 0 play sentences and segments back to back.
TEST_F(ProjectModelPlayTest, ThePausesOfTheLastExportAreHeardInTheNextPlay) {
    const std::string folder = makeProject({"One two three. Four five six.", "Seven eight nine."});
    storePauses(folder, {0, 0, 0});
    ASSERT_TRUE(openModel(folder));
    model_->setPlaybackTap(heard_.tap());
    playToTheEnd();
    const std::vector<int16_t> speech = joinedSamples({segWav(rowId(0)), segWav(rowId(1))});
    EXPECT_TRUE(heard_.samples() == speech);

    const ProjectPauses pauses{250, 600, 1500};
    const std::vector<int16_t> exported = exportWav(pauses);
    heard_.clear();
    playToTheEnd();
    EXPECT_EQ(heard_.samples().size(), speech.size() + msToSamples(250) + msToSamples(600));
    EXPECT_TRUE(heard_.written() == exported);

    // A preview has the pauses between its sentences, and none after it.
    heard_.clear();
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == rowId(0); }, 60000));
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == 0; }, 60000));
    EXPECT_EQ(heard_.samples().size(), joinedSamples({segWav(rowId(0))}).size() + msToSamples(250));
    EXPECT_TRUE(boxes_.empty());
}

// A segment whose audio is empty (text that says nothing, such as a row of stars) is left out by play
// and export alike: one segment pause between its neighbours, not one on each side of it.
TEST_F(ProjectModelPlayTest, ASegmentThatSaysNothingHasNoPausesHeardOrExported) {
    const std::string folder = makeProject({"One two three.", "* * *", "Four five six."});
    const ProjectPauses pauses{150, 400, 900};
    storePauses(folder, pauses);
    {
        TTSProject project;
        ASSERT_TRUE(project.open(folder));
        std::vector<ProjectSeg> segs;
        project.db.segs([&segs](const ProjectSeg& s) { segs.push_back(s); });
        ASSERT_EQ(segs.size(), 3u);
        ASSERT_TRUE(writeTestWav(project.segWav(segs[1].id).string(), {}, 22050, 1));
        ASSERT_TRUE(project.db.updateConverted(segs[1], 0, 1));
    }
    ASSERT_TRUE(openModel(folder));
    model_->setPlaybackTap(heard_.tap());
    playToTheEnd();
    const std::vector<int16_t> exported = exportWav(pauses);
    const std::vector<int16_t> heard = heard_.written();
    const std::vector<int16_t> speech = joinedSamples({segWav(rowId(0)), segWav(rowId(2))});
    EXPECT_EQ(heard.size(), speech.size() + msToSamples(pauses.segmentMs));
    ASSERT_EQ(heard.size(), exported.size());
    EXPECT_TRUE(heard == exported);
    EXPECT_TRUE(boxes_.empty());
}

// A lexicon entry that speaks one sentence as two: the sentence files no longer match the sentences an
// export cuts the text into, so play waits for the joined file and cuts it as the export does.
TEST_F(ProjectModelPlayTest, SentencesSpokenOtherwiseThanWrittenAreCutAsTheExportCutsThem) {
    const std::string folder =
        makeProject({"We met the staff etc on the hill. Then we left.", "Goodbye now."});
    const ProjectPauses pauses{200, 500, 1000};
    storePauses(folder, pauses);
    ASSERT_TRUE(openModel(folder));
    LexiconEntry entry;
    entry.word = "etc";
    entry.replacement = "and many others. They all came";
    LexiconEdit edit;
    edit.projectChanged = {entry};
    bool changed = false;
    model_->changeLexicon(edit, [&](const LexiconState& state) { changed = state.ok; });
    ASSERT_TRUE(waitUntil([&]() { return changed; }));
    model_->setPlaybackTap(heard_.tap());
    playToTheEnd();
    const std::vector<int16_t> exported = exportWav(pauses);
    const std::vector<int16_t> heard = heard_.written();
    ASSERT_EQ(heard.size(), exported.size());
    EXPECT_TRUE(heard == exported);
    EXPECT_EQ(storedSeg(rowId(0)).sentences, 3) << "spoken as three sentences";
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelPlayTest, StopWhileStreamingEndsTheConversionAndKeepsWhatFinished) {
    // Far more than can be converted before the first sound, even on a busy machine.
    const int segments = 200;
    std::vector<std::string> texts;
    for (int i = 0; i < segments; ++i) {
        texts.push_back("The keeper climbed the steps. He lit the great lamp. The boats came home.");
    }
    ASSERT_TRUE(openModel(makeProject(texts)));
    model_->playAll();
    ASSERT_TRUE(waitUntil([&]() { return sounding(); }, 60000));
    model_->stopPlayingAll();
    EXPECT_EQ(model_->playingSegId(), 0);
    EXPECT_FALSE(model_->playingPreparing());
    EXPECT_FALSE(model_->isConverting());
    ASSERT_TRUE(waitQuiet());
    spinFor(1500); // workers that were running report, and are joined
    auto recorded = [this]() {
        int n = 0;
        for (const ProjectSeg& seg : stored()) {
            if (seg.converted > 0) {
                ++n;
                EXPECT_TRUE(fs::exists(segWav(seg.id))) << seg.id;
                EXPECT_GT(seg.seconds, 0) << seg.id;
            }
        }
        return n;
    };
    const int kept = recorded();
    EXPECT_LT(kept, segments);
    spinFor(1500);
    EXPECT_EQ(recorded(), kept); // nothing goes on converting
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelPlayTest, AFailingSentenceStopsPlayAllWithItsMessageAfterWhatPlayed) {
    LocalVoice broken;
    ASSERT_TRUE(makeBrokenVoice("voice-broken", broken));
    const std::string folder =
        makeProject({"First one. First two.", "Second one.", "Third fails.", "Fourth."});
    storePauses(folder, {0, 0, 0}); // compared with the segments' audio back to back
    ASSERT_TRUE(openModel(folder));
    setVoice(2, broken);
    const std::vector<int> ids = {rowId(0), rowId(1), rowId(2)};
    model_->setPlaybackTap(heard_.tap());
    model_->playAll();
    ASSERT_TRUE(waitUntil([&]() { return !boxes_.empty(); }, 60000));
    EXPECT_TRUE(boxText(0).startsWith("An error occurred.")) << boxText(0).toStdString();
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() == 0; }, 60000));
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_GT(storedSeg(ids[0]).converted, 0);
    EXPECT_GT(storedSeg(ids[1]).converted, 0);
    EXPECT_EQ(storedSeg(ids[2]).converted, 0);
    // Everything before the failure played, and nothing after it.
    const std::vector<int16_t> expected = joinedSamples({segWav(ids[0]), segWav(ids[1])});
    const std::vector<int16_t> got = heard_.samples();
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST_F(ProjectModelPlayTest, SeekingIntoTextNotConvertedYetConvertsThereFirstAndPlaysOn) {
    std::vector<std::string> texts;
    for (int i = 0; i < 5; ++i) {
        texts.push_back("The keeper climbed the steps. He lit the great lamp. The boats came home.");
    }
    ASSERT_TRUE(openModel(makeProject(texts)));
    const int last = rowId(4);
    model_->playAll();
    // Right at the press: the seek is made as soon as the project's timeline is worked out.
    model_->movePlayingProgress(95);
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() == last; }));
    ASSERT_TRUE(waitUntil([&]() { return sounding(); }, 60000));
    spinFor(600); // a position tick
    EXPECT_EQ(model_->playingSegId(), last);
    EXPECT_FALSE(fs::exists(segWav(rowId(2)))); // the text before the seek waits
    EXPECT_TRUE(model_->playingLengthDisplay().startsWith('~'));
    EXPECT_GE(model_->playingProgress(), 60); // the last of five estimated segments starts at 80 %
    model_->stopPlayingAll();
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelPlayTest, PausedAtThePressPlayAllWaitsWithItsAudioAndResumes) {
    ASSERT_TRUE(openModel(makeProject({"One two three four five six seven.", "Eight nine ten eleven."})));
    model_->playAll();
    model_->playPauseResume(true);
    // The audio arrives, but nothing sounds: it is no longer preparing and the position stays.
    ASSERT_TRUE(waitUntil([&]() { return !model_->playingPreparing(); }, 60000));
    spinFor(1500);
    EXPECT_EQ(model_->playingTimeDisplay(), "00:00:00");
    EXPECT_EQ(model_->playingProgress(), 0);
    EXPECT_NE(model_->playingSegId(), 0);
    model_->playPauseResume(false);
    ASSERT_TRUE(waitUntil([&]() { return model_->playingTimeDisplay() != "00:00:00"; }, 10000));
    model_->stopPlayingAll();
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelPlayTest, PreviewOfALongSegmentSoundsBeforeItIsConverted) {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "The keeper climbed the steps and lit the great lamp. ";
    }
    ASSERT_TRUE(openModel(makeProject({text})));
    const int id = rowId(0);
    model_->previewSeg(0);
    EXPECT_TRUE(model_->playingPreparing());
    ASSERT_TRUE(
        waitUntil([&]() { return model_->previewingSegId() == id && !model_->playingPreparing(); }, 60000));
    EXPECT_FALSE(fs::exists(segWav(id)));
    EXPECT_TRUE(model_->isSegConverting(0));
    model_->stopPreview();
    ASSERT_TRUE(waitUntil([&]() { return model_->previewingSegId() == 0; }));
    EXPECT_FALSE(model_->isConverting());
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

TEST_F(ProjectModelTest, PlayAllOfAnEmptyProjectPlaysNothing) {
    ASSERT_TRUE(openModel(makeProject({})));
    QSignalSpy playing(model_.get(), &ProjectModel::playingSegIdChanged);
    model_->playAll();
    ASSERT_TRUE(waitQuiet());
    spinFor(300);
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
