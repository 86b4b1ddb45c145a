// Conversion through real worker processes: what is converted, what is recorded, how failures, cancel,
// a replacing conversion and closing end it.
#include "tests/models/projectmodel_fixture.h"

#include "common/qt_osdirs.h"
#include "tests/support/eventloop.h"
#include "tests/support/testvoices.h"

#include <QSignalSpy>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Counts the program starts of this process and its children: the count lives in memory shared with
// the forked children, which make the exec call.
std::atomic<int>* execCount() {
    static auto* count = new (mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                                   MAP_SHARED | MAP_ANONYMOUS, -1, 0)) std::atomic<int>(0);
    return count;
}
using ExecFn = int (*)(const char*, char* const[]);
// Qt starts programs with execv; resolved here, since the forked child must not look symbols up.
const ExecFn realExecv = reinterpret_cast<ExecFn>(dlsym(RTLD_NEXT, "execv"));
const std::atomic<int>* const counter = execCount();

// Progress texts seen, and whether any was beyond 100 %.
struct ProgressLog {
    QStringList texts;
    bool over100 = false;
    void add(const QString& text) {
        texts << text;
        const QString prefix = QStringLiteral("Converting...");
        if (text.startsWith(prefix) && text.endsWith(QLatin1Char('%'))) {
            over100 = over100 || text.mid(prefix.size()).chopped(1).toInt() > 100;
        }
    }
};

} // namespace

extern "C" int execv(const char* path, char* const argv[]) {
    execCount()->fetch_add(1);
    return realExecv(path, argv);
}

class ProjectModelConvertTest : public ProjectModelTest {
protected:
    // Calls act once, on the first sentence result of the running conversion.
    void onFirstSentence(std::function<void()> act) {
        QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged,
                         [this, act, done = false]() mutable {
                             if (!done && model_->convertingProgress().endsWith(QLatin1Char('%'))) {
                                 done = true;
                                 act();
                             }
                         });
    }
    void logProgress() {
        QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged,
                         [this]() { progress_.add(model_->convertingProgress()); });
    }
    // Gives segment `row` a voice of its own through the voice dialog.
    void setVoice(int row, const LocalVoice& voice) {
        model_->segSetting(row);
        ASSERT_TRUE(waitUntil([&]() { return !model_->currentSettingSeg().isEmpty(); }));
        model_->okSegSetting(row, false, voice, 1.0f);
        ASSERT_TRUE(waitUntil([&]() { return model_->currentSettingSeg().isEmpty(); }));
    }

    ProgressLog progress_;
};

TEST_F(ProjectModelConvertTest, PreviewConvertsSentenceBySentenceRecordsAndPlays) {
    ASSERT_TRUE(openModel(makeProject({"One sentence. Two sentences. Three."})));
    sleep(1); // audio made in the second of the last change counts as stale
    const int id = rowId(0);
    logProgress();
    QList<int> previewing;
    bool rowBusy = false;
    QObject::connect(model_.get(), &ProjectModel::previewingSegIdChanged,
                     [&]() { previewing << model_->previewingSegId(); });
    QObject::connect(model_.get(), &ProjectModel::isConvertingChanged,
                     [&]() { rowBusy = rowBusy || model_->isSegConverting(0); });
    model_->previewSeg(0);
    EXPECT_TRUE(model_->isConverting());
    ASSERT_TRUE(waitUntil([&]() { return previewing == QList<int>{id, 0}; }, 60000));
    EXPECT_TRUE(rowBusy);
    EXPECT_FALSE(model_->isSegConverting(0));
    const ProjectSeg seg = storedSeg(id);
    EXPECT_GT(seg.converted, seg.modified);
    EXPECT_EQ(seg.sentences, 3);
    EXPECT_DOUBLE_EQ(seg.seconds, (fs::file_size(segWav(id)) - 44) / 44100.0);
    EXPECT_GT(seg.seconds, 0.5);
    EXPECT_FALSE(fs::exists(folder_ + "/audio/seg" + std::to_string(id) + "-sentences"));
    for (const QString& text : progress_.texts) {
        EXPECT_TRUE(text.isEmpty() || text == "Converting..." || text == "Converting...33%" ||
                    text == "Converting...66%" || text == "Converting...100%")
            << text.toStdString();
    }
    EXPECT_TRUE(progress_.texts.contains("Converting...100%"));
    // A tick that arrives after the end never brings the progress back.
    spinFor(700);
    EXPECT_EQ(model_->convertingProgress(), "");
    EXPECT_FALSE(model_->isConverting());
    EXPECT_TRUE(boxes_.empty());
}

// An abbreviation followed by a long run of Chinese characters without a space once ended the
// worker inside espeak-ng ("stack smashing detected"); it converts like any other text now.
TEST_F(ProjectModelConvertTest, TextThatOnceCrashedTheWorkerConverts) {
    std::string text = "Meeting at 9 a.m";
    for (int i = 0; i < 98; ++i) {
        text += "\u4E2D";
    }
    ASSERT_TRUE(openModel(makeProject({text + " Then we eat."})));
    sleep(1);
    const int id = rowId(0);
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return !model_->isConverting(); }, 60000));
    EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : boxText(0).toStdString());
    const ProjectSeg seg = storedSeg(id);
    EXPECT_GT(seg.converted, seg.modified);
    EXPECT_GT(seg.seconds, 1.0);
}

TEST_F(ProjectModelConvertTest, EachVoiceAndSpeakerSpeaksItsOwnAudio) {
    ASSERT_TRUE(openModel(makeProject({"Same words.", "Same words.", "Same words."})));
    setVoice(1, voiceB0_); // 22050 Hz, speaker 0 of three
    setVoice(2, voiceB1_); // the same model, speaker 1
    sleep(1);
    for (int r = 0; r < 3; ++r) {
        model_->previewSeg(r);
        ASSERT_TRUE(waitQuiet());
    }
    std::vector<std::string> audio;
    for (int r = 0; r < 3; ++r) {
        const ProjectSeg seg = storedSeg(rowId(r));
        EXPECT_GT(seg.converted, seg.modified) << r;
        EXPECT_GT(seg.seconds, 0.3) << r;
        audio.push_back(fileBytes(segWav(rowId(r))));
    }
    EXPECT_NE(audio[0], audio[1]);
    EXPECT_NE(audio[1], audio[2]);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelConvertTest, UpToDateAudioIsNotConvertedAgain) {
    ASSERT_TRUE(openModel(makeProject({"Hello there."})));
    sleep(1);
    const int before = counter->load();
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    ASSERT_GT(counter->load(), before); // the count sees worker starts
    const ProjectSeg first = storedSeg(rowId(0));
    const auto written = fs::last_write_time(segWav(rowId(0)));
    logProgress();
    const int starts = counter->load();
    sleep(1);
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(counter->load(), starts);
    EXPECT_EQ(storedSeg(rowId(0)).converted, first.converted);
    EXPECT_EQ(fs::last_write_time(segWav(rowId(0))), written);
    EXPECT_EQ(progress_.texts, (QStringList{"Converting...", ""}));
}

TEST_F(ProjectModelConvertTest, PreviewRightAfterTypingConvertsTheNewText) {
    ASSERT_TRUE(openModel(makeProject({"Hello."})));
    model_->segTextChanged(0, 20, "First. Second. Third.");
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    const ProjectSeg seg = storedSeg(rowId(0));
    EXPECT_EQ(seg.text, "First. Second. Third.");
    EXPECT_EQ(seg.sentences, 3);
    EXPECT_DOUBLE_EQ(seg.seconds, (fs::file_size(segWav(rowId(0))) - 44) / 44100.0);
}

TEST_F(ProjectModelConvertTest, AudioOfATextChangedDuringConversionIsNotRecordedAsCurrent) {
    ASSERT_TRUE(openModel(makeProject({"One. Two. Three. Four. Five."})));
    sleep(1);
    onFirstSentence([this]() {
        model_->segTextChanged(0, 8, "Changed.");
        model_->updateSegUi(0); // stored now, in the middle of the conversion
        sleep(1);               // so the conversion ends in a later second than the change
    });
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    const ProjectSeg seg = storedSeg(rowId(0));
    EXPECT_EQ(seg.text, "Changed.");
    EXPECT_LE(seg.converted, seg.modified);
}

TEST_F(ProjectModelConvertTest, AMissingVoiceGivesOneEscapedErrorAndConvertsNothing) {
    TestVoiceSpec spec;
    spec.uid = "voice-c";
    spec.name = "<i>Gamma</i>";
    std::string err;
    ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
    LocalVoice gamma;
    ASSERT_TRUE(findLocalVoice("voice-c", 0, gamma));
    ASSERT_TRUE(openModel(makeProject({"First.", "Second."})));
    setVoice(1, gamma);
    ASSERT_TRUE(removeLocalVocie(gamma));
    QList<int> playing;
    QObject::connect(model_.get(), &ProjectModel::playingSegIdChanged,
                     [&]() { playing << model_->playingSegId(); });
    const int starts = counter->load();
    model_->playAll();
    ASSERT_TRUE(waitQuiet());
    spinFor(500);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxText(0),
              "Voice &lt;i&gt;Gamma&lt;/i&gt;(English) is unavailable. Please select another voice.");
    EXPECT_EQ(counter->load(), starts);
    EXPECT_FALSE(model_->isConverting());
    // Play-all started at once and ends without a sound.
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() == 0; }));
    EXPECT_EQ(playing, (QList<int>{rowId(0), 0}));
}

TEST_F(ProjectModelConvertTest, OpeningWarmsAWorkerWithTheDefaultVoiceForTheFirstPreview) {
    const std::string folder = makeProject({"Hello there."});
    warm_ = true;
    const int before = counter->load();
    ASSERT_TRUE(openModel(folder));
    ASSERT_TRUE(waitUntil([&]() { return counter->load() > before; }, 10000));
    spinFor(1500); // it loads the voice and speaks its few words
    const int warmed = counter->load();
    EXPECT_EQ(warmed - before, 1);
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(counter->load(), warmed); // the preview's sentence went to the warm worker
    EXPECT_GT(storedSeg(rowId(0)).converted, 0);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelConvertTest, FailingWorkersGiveOneError) {
    LocalVoice broken;
    ASSERT_TRUE(makeBrokenVoice("voice-broken", broken));
    ASSERT_TRUE(openModel(makeProject({"One. Two. Three. Four."})));
    setVoice(0, broken);
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    spinFor(1500);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxText(0).startsWith("An error occurred.")) << boxText(0).toStdString();
    EXPECT_GT(boxText(0).size(), QString("An error occurred.").size());
    EXPECT_FALSE(model_->isConverting());
    EXPECT_FALSE(model_->isSegConverting(0));
    EXPECT_EQ(model_->previewingSegId(), 0);
}

TEST_F(ProjectModelConvertTest, AWorkerThatCannotStartStopsTheConversionAtOnce) {
    ASSERT_TRUE(openModel(makeProject({"One. Two. Three. Four. Five. Six."})));
    sleep(1);
    model_->setWorkerProgram(QString::fromStdString(home_.path() + "/no-such-worker"));
    const int starts = counter->load();
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    spinFor(500);
    EXPECT_EQ(counter->load() - starts, 1)
        << counter->load(); // one failed start, no attempt for the other sentences
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxText(0).startsWith("An error occurred.")) << boxText(0).toStdString();
    EXPECT_FALSE(model_->isConverting());
}

TEST_F(ProjectModelConvertTest, CancelRecordsWhatFinishedAndPlayAllEndsAfterIt) {
    // The first segment is the first sentence: play hands out no other before it is back.
    ASSERT_TRUE(openModel(makeProject({"A one.", "B one. B two.", "C one. C two.", "D one. D two."})));
    sleep(1);
    QList<int> playing;
    QObject::connect(model_.get(), &ProjectModel::playingSegIdChanged,
                     [&]() { playing << model_->playingSegId(); });
    bool maskShown = false;
    onFirstSentence([&]() {
        model_->cancelConvert();
        maskShown = model_->isLoading();
    });
    model_->playAll();
    ASSERT_TRUE(waitQuiet());
    spinFor(1000);
    EXPECT_TRUE(maskShown);
    EXPECT_FALSE(model_->isConverting());
    EXPECT_EQ(model_->convertingProgress(), "");
    EXPECT_TRUE(boxes_.empty()) << boxText(0).toStdString();
    ASSERT_TRUE(waitUntil([&]() { return model_->playingSegId() == 0; }, 30000));
    int recorded = 0;
    for (const ProjectSeg& seg : stored()) {
        recorded += seg.converted > 0 ? 1 : 0;
    }
    EXPECT_GE(recorded, 1); // the running worker finished the first segment
    EXPECT_LT(recorded, 4);
    // Cancelling with nothing running does nothing.
    model_->cancelConvert();
    EXPECT_FALSE(model_->isLoading());
}

TEST_F(ProjectModelConvertTest, AConversionThatReplacesAnotherCountsOnlyItsOwnResults) {
    ASSERT_TRUE(openModel(makeProject({"One. Two. Three. Four. Five. Six.", "Short."})));
    sleep(1);
    const int second = rowId(1);
    logProgress();
    QList<int> previewing;
    QObject::connect(model_.get(), &ProjectModel::previewingSegIdChanged,
                     [&]() { previewing << model_->previewingSegId(); });
    onFirstSentence([this]() { model_->previewSeg(1); });
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return previewing.contains(second); }, 60000));
    ASSERT_TRUE(waitQuiet());
    // The first preview sounded from the start and ended when the second replaced it.
    EXPECT_EQ(previewing.mid(0, 3), (QList<int>{rowId(0), 0, second}));
    EXPECT_FALSE(progress_.over100);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(storedSeg(rowId(0)).converted, 0); // its sentences never all arrived
    EXPECT_GT(storedSeg(second).converted, 0);
}

TEST_F(ProjectModelConvertTest, ClosingDuringAConversionWaitsForTheWorkersAndEndsThePreview) {
    ASSERT_TRUE(openModel(makeProject({"One. Two. Three. Four. Five."})));
    sleep(1);
    QSignalSpy closed(model_.get(), &ProjectModel::closeTodo);
    QList<int> previewing;
    QObject::connect(model_.get(), &ProjectModel::previewingSegIdChanged,
                     [&]() { previewing << model_->previewingSegId(); });
    onFirstSentence([this]() {
        model_->close();
        model_->close();
    });
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return closed.count() > 0; }, 60000));
    spinFor(1000);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(boxes_.empty());
    // The preview sounded as it converted; closing ended it.
    EXPECT_TRUE(previewing.isEmpty() || previewing.endsWith(0));
    EXPECT_EQ(model_->previewingSegId(), 0);
    model_.reset();
}

TEST_F(ProjectModelConvertTest, DestroyingTheModelDuringAConversionNeitherWaitsForeverNorCrashes) {
    ASSERT_TRUE(openModel(makeProject({"One. Two. Three. Four. Five."})));
    sleep(1);
    bool converting = false;
    onFirstSentence([&]() { converting = true; });
    model_->previewSeg(0);
    ASSERT_TRUE(waitUntil([&]() { return converting; }, 60000));
    model_->segTextChanged(0, 9, "Last one.");
    model_.reset(); // stores the pending typing on its way out
    spinFor(1000);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(stored().front().text, "Last one.");
}

TEST_F(ProjectModelConvertTest, ASegmentWithoutTextLosesItsOldAudio) {
    ASSERT_TRUE(openModel(makeProject({"Hello there.", "World."})));
    sleep(1);
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    ASSERT_TRUE(fs::exists(segWav(rowId(0))));
    model_->segTextChanged(0, 3, " \n ");
    ASSERT_TRUE(waitQuiet());
    sleep(1);
    model_->playAll();
    ASSERT_TRUE(waitQuiet());
    model_->stopPlayingAll();
    const ProjectSeg emptied = storedSeg(rowId(0));
    EXPECT_EQ(emptied.text, "");
    EXPECT_FALSE(fs::exists(segWav(rowId(0))));
    EXPECT_EQ(emptied.seconds, 0);
    EXPECT_GT(emptied.converted, emptied.modified);
}

// The joined audio of a text changed while it was converted is thrown away: the segment's file and its
// sentence lengths keep what they were, and nothing else is left beside them.
TEST_F(ProjectModelConvertTest, AudioOfATextChangedDuringConversionNeverReplacesTheSegmentsFile) {
    ASSERT_TRUE(openModel(makeProject({"One."})));
    sleep(1);
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    model_->stopPreview();
    const int id = rowId(0);
    const std::string before = fileBytes(segWav(id));
    ASSERT_FALSE(before.empty());
    const std::string lengths = folder_ + "/audio/seg" + std::to_string(id) + ".sentences";
    const std::string lengthsBefore = fileBytes(lengths);
    ASSERT_FALSE(lengthsBefore.empty());
    sleep(1);
    model_->segTextChanged(0, 28, "Two. Three. Four. Five. Six.");
    onFirstSentence([this]() {
        model_->segTextChanged(0, 8, "Changed.");
        model_->updateSegUi(0); // stored now, in the middle of the conversion
    });
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    model_->stopPreview();
    EXPECT_EQ(storedSeg(id).text, "Changed.");
    EXPECT_TRUE(fileBytes(segWav(id)) == before) << "the segment's file was replaced";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_ + "/audio")) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"seg" + std::to_string(id) + ".sentences",
                                              "seg" + std::to_string(id) + ".wav"}));
    EXPECT_EQ(fileBytes(lengths), lengthsBefore) << "the lengths of the discarded audio were kept";
}

TEST_F(ProjectModelConvertTest, PreviewingASegmentWithoutTextSaysSoAndPlaysNothing) {
    ASSERT_TRUE(openModel(makeProject({"Hello there.", "World."})));
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    model_->stopPreview();
    spinFor(500);
    model_->segTextChanged(0, 0, "");
    QSignalSpy previewing(model_.get(), &ProjectModel::previewingSegIdChanged);
    model_->previewSeg(0); // stores the emptied text first
    ASSERT_TRUE(waitQuiet());
    spinFor(500);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxText(0), "This segment has no text to play.");
    EXPECT_EQ(previewing.count(), 0);
}

// Sentence folders wait for their segment's sentences; a conversion stopped by Cancel or by closing
// leaves none of them behind.
TEST_F(ProjectModelConvertTest, AStoppedConversionLeavesNoSentenceFolders) {
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "cancel");
        ASSERT_TRUE(openModel(makeProject(std::vector<std::string>(30, "One. Two. Three."))));
        bool started = false;
        onFirstSentence([&]() { started = true; });
        model_->playAll();
        ASSERT_TRUE(waitUntil([&]() { return started; }, 60000));
        if (closing) {
            ASSERT_TRUE(closeModel());
        } else {
            model_->cancelConvert();
            ASSERT_TRUE(waitQuiet());
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder_ + "/audio")) {
            if (entry.is_directory()) {
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(left, std::vector<std::string>{});
        if (model_) {
            ASSERT_TRUE(closeModel());
        }
        fs::remove_all(folder_);
    }
}
