// Export from the editor model: options checked first, the dated folder and its numbered variant, the
// files written, and what a segment without text contributes.
#include "tests/models/projectmodel_fixture.h"

#include "project/ttsproject.h"
#include "tests/support/eventloop.h"
#include "tests/support/testaudio.h"

#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Receives what the model asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // The slot is registered as the handler for file URLs; each URL the model asks the desktop to
    // open is appended to the list.
    void open(const QUrl& url) { urls << url; }

public:
    QList<QUrl> urls;
};

// The names are sorted, so comparisons do not depend on the order of directory iteration.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The success notice as the user reads it (the translation is installed).
QString exported() {
    // Translating through the model's context gives the same string the model shows, whatever
    // translation is loaded.
    return QCoreApplication::translate("ProjectModel", "Exported Completed!");
}

} // namespace

class ProjectModelExportTest : public ProjectModelTest {
protected:
    void SetUp() override {
        // The base setup runs first because home_, used for the export folder, is set there.
        ProjectModelTest::SetUp();
        exportDir_ = home_.path() + "/exports";
        fs::create_directory(exportDir_);
        // file: URLs go to catcher_, so no program is started and the tests can check each open
        // request.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher_, "open");
    }
    void TearDown() override {
        // The handler is removed before the base teardown so that no later test reaches catcher_.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ProjectModelTest::TearDown();
    }
    // seg_id 0 exports the whole project and any other value exports just that segment.
    // audio_merge 1 writes one combined file and 0 writes one file per segment.
    QVariantMap options(int segId, const char* audio, int merge, bool withText = false,
                        const char* text = ".txt") const {
        return {{"seg_id", segId},
                {"save_url", QUrl::fromLocalFile(QString::fromStdString(exportDir_)).toString()},
                {"audio_type", audio},
                {"audio_merge", merge},
                {"with_text", withText},
                {"text_type", text},
                {"with_speaker", true}};
    }
    // Exports and presses the result box's first button; the box text's first line.
    QString exportWith(const QVariantMap& settings) {
        // The box count before the export, so the first box after it is this export's.
        const size_t before = boxes_.size();
        model_->exportSegs(settings);
        EXPECT_TRUE(waitUntil([&]() { return boxes_.size() > before; }, 60000));
        EXPECT_TRUE(waitQuiet());
        // Without a new box an empty string is returned, so the caller's comparison fails instead
        // of reading past the list.
        if (boxes_.size() <= before) {
            return QString();
        }
        press(static_cast<int>(before), 0);
        // Only the text before the first <br/> is returned: the notice without the folder line.
        return boxText(static_cast<int>(before)).section(QStringLiteral("<br/>"), 0, 0);
    }
    // The export folder is named after today's date; a suffix such as "(1)" picks the numbered
    // folder used when that name is taken.
    fs::path dated(const char* suffix = "") const {
        return fs::path(exportDir_) / ("parlona_text2speech_export_" +
                                       QDate::currentDate().toString("yyyyMMdd").toStdString() + suffix);
    }

    void makeLongProject(int segments, double seconds);

    std::string exportDir_;
    UrlCatcher catcher_;
};

TEST_F(ProjectModelExportTest, SeparateWavFilesAreTheSegmentAudioInADatedFolderThenItsVariant) {
    ASSERT_TRUE(openModel(makeProject({"First segment.", "Second segment."})));
    // The sleep puts the conversion's time in a later second than the segments' modified time.
    sleep(1);
    EXPECT_EQ(exportWith(options(0, "WAV", 0)), exported());
    const int first = rowId(0);
    const int second = rowId(1);
    const std::string a = "001.wav";
    const std::string b = "002.wav";
    // Separate files are numbered with three digits in row order.
    ASSERT_EQ(filesIn(dated()), (std::vector<std::string>{a, b}));
    // Each exported file is the segment's own audio file, byte for byte.
    EXPECT_EQ(fileBytes((dated() / a).string()), fileBytes(segWav(first)));
    EXPECT_EQ(fileBytes((dated() / b).string()), fileBytes(segWav(second)));
    // One request asks for the new folder to be opened.
    ASSERT_EQ(catcher_.urls.size(), 1);
    EXPECT_EQ(catcher_.urls.front(), QUrl::fromLocalFile(QString::fromStdString(dated().string())));

    // The same day again: the first free numbered folder; one segment alone, even when combined.
    EXPECT_EQ(exportWith(options(second, "WAV", 1)), exported());
    EXPECT_EQ(filesIn(dated("(1)")), std::vector<std::string>{a});
    EXPECT_EQ(fileBytes((dated("(1)") / a).string()), fileBytes(segWav(second)));
}

// A project whose voice is built in converts through the workers and exports, with nothing of it
// installed.
TEST_F(ProjectModelExportTest, ABuiltInVoiceConvertsAndExports) {
    const std::string folder = makeProject({"Hello from a basic voice.", "It needs no download at all."});
    // Row 0 is the default voice; pointing it at a built-in voice uid makes the whole project use
    // that voice.
    ASSERT_EQ(sql("update voice set uid='espeak-en-us', spk=0, name='Basic offline voice' where id=0"), "");
    ASSERT_TRUE(openModel(folder));
    EXPECT_EQ(exportWith(options(0, "WAV", 1)), exported());
    ASSERT_EQ(filesIn(dated()), std::vector<std::string>{"audio.wav"});
    const std::string wav = fileBytes((dated() / "audio.wav").string());
    // 44 header bytes plus two seconds of 16-bit mono audio at 22050 samples per second.
    ASSERT_GT(wav.size(), 44u + 2u * 22050u * 2u); // more than two seconds of speech
    uint32_t rate = 0;
    uint16_t channels = 0;
    // In a standard WAV header the channel count sits at byte 22 and the sample rate at byte 24.
    std::memcpy(&channels, wav.data() + 22, 2);
    std::memcpy(&rate, wav.data() + 24, 4);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(boxes_.size(), 1u); // only the export's notice: no conversion failed
}

TEST_F(ProjectModelExportTest, CombinedMp3WithATranscript) {
    // The special characters test the HTML transcript's escaping.
    ASSERT_TRUE(openModel(makeProject({"First segment.", "Second <segment> & more."})));
    EXPECT_EQ(exportWith(options(0, "MP3", 1, true, ".html")), exported());
    EXPECT_EQ(filesIn(dated()), (std::vector<std::string>{"audio.mp3", "text.html"}));
    EXPECT_GT(fs::file_size(dated() / "audio.mp3"), 1000u);
    const std::string html = fileBytes((dated() / "text.html").string());
    EXPECT_NE(html.find("Second &lt;segment&gt; &amp; more."), std::string::npos);
    // The speaker's name is written along with the text because with_speaker is on.
    EXPECT_NE(html.find("Alpha"), std::string::npos);
}

TEST_F(ProjectModelExportTest, APdfTranscriptIsPaintedWhileTheProjectThreadWaits) {
    ASSERT_TRUE(openModel(makeProject({"First segment.", "Second segment."})));
    EXPECT_EQ(exportWith(options(0, "WAV", 1, true, ".pdf")), exported());
    EXPECT_EQ(filesIn(dated()), (std::vector<std::string>{"audio.wav", "text.pdf"}));
    // Every PDF file begins with "%PDF-".
    EXPECT_EQ(fileBytes((dated() / "text.pdf").string()).substr(0, 5), "%PDF-");
}

TEST_F(ProjectModelExportTest, ASegmentWithoutTextIsLeftOut) {
    // The whitespace-only segment gets no audio file, and the numbering leaves no gap for it.
    ASSERT_TRUE(openModel(makeProject({"Spoken.", "  ", "Also spoken."})));
    EXPECT_EQ(exportWith(options(0, "WAV", 0, true)), exported());
    EXPECT_EQ(filesIn(dated()), (std::vector<std::string>{"001.wav", "002.wav", "text.txt"}));
    // For each segment the transcript has the speaker's name and a colon, then the text, then a
    // blank line.
    EXPECT_EQ(fileBytes((dated() / "text.txt").string()), "Alpha:\nSpoken.\n\nAlpha:\nAlso spoken.\n\n");
}

TEST_F(ProjectModelExportTest, ExportsThatWouldWriteNothingAreRefusedBeforeAnyWork) {
    ASSERT_TRUE(openModel(makeProject({"Spoken.", " "})));
    const int blank = rowId(1);
    QVariantMap noFolder = options(0, "WAV", 1);
    noFolder["save_url"] = "";
    QVariantMap remoteFolder = options(0, "WAV", 1);
    remoteFolder["save_url"] = "https://example.org/folder";
    // Every message is HTML-escaped; the unknown audio type is shown upper-cased.
    const struct {
        const char* name;
        QVariantMap settings;
        QString message;
    } cases[] = {
        {"no folder", noFolder, "Choose a folder to export into."},
        {"not a local folder", remoteFolder, "Choose a folder to export into."},
        {"unknown audio type", options(0, "OGG<b>", 1), "Unknown audio format: OGG&lt;B&gt;"},
        {"unknown text type", options(0, "WAV", 1, true, ".rtf"), "Unknown text format: .rtf"},
        {"a segment that is gone", options(987654, "WAV", 1), "The segment to export no longer exists."},
        {"a segment without text", options(blank, "WAV", 1), "The project has no text to export."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy converting(model_.get(), &ProjectModel::isConvertingChanged);
        EXPECT_EQ(exportWith(c.settings), c.message);
        // Every case but the blank segment is refused before conversion starts, so
        // isConvertingChanged never fires.
        if (QString(c.name) != "a segment without text") {
            EXPECT_EQ(converting.count(), 0);
        }
        // No case leaves a folder or a file behind.
        EXPECT_TRUE(filesIn(exportDir_).empty());
    }
    ASSERT_TRUE(closeModel());
    fs::remove_all(folder_);
    // An empty project is refused with the same message as a blank segment.
    ASSERT_TRUE(openModel(makeProject({})));
    EXPECT_EQ(exportWith(options(0, "WAV", 1)), "The project has no text to export.");
    EXPECT_TRUE(filesIn(exportDir_).empty());
    EXPECT_TRUE(catcher_.urls.isEmpty());
}

TEST_F(ProjectModelExportTest, TypingWhileExportingReachesNeitherTheAudioNorTheTranscript) {
    ASSERT_TRUE(openModel(makeProject({"Before."})));
    bool typed = false;
    // Once the conversion is done and the export is queued, the segment changes.
    QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged, [&]() {
        // "Writing audio" means the conversion is done and the export's content is already
        // settled.
        if (model_->convertingProgress().startsWith("Writing audio") && !typed) {
            typed = true;
            model_->segTextChanged(0, 6, "After.");
            model_->updateSegUi(0);
        }
    });
    EXPECT_EQ(exportWith(options(0, "WAV", 0, true)), exported());
    ASSERT_TRUE(typed);
    // The transcript holds the text as it was when the export began.
    EXPECT_EQ(fileBytes((dated() / "text.txt").string()), "Alpha:\nBefore.\n\n");
    // The typing still reached the database.
    EXPECT_EQ(storedSeg(rowId(0)).text, "After.");
}

TEST_F(ProjectModelExportTest, DestroyingTheModelDuringAPdfExportDoesNotHang) {
    // Many segments with current audio already: the export goes straight to its files, and the PDF
    // takes one turn of the GUI thread's event loop per bubble.
    ASSERT_TRUE(openModel(makeProject(std::vector<std::string>(300, "A segment for the transcript."))));
    // The model is closed before the database and the audio files are changed under it.
    ASSERT_TRUE(closeModel());
    // Converted later than modified marks every segment's audio as current, so the export converts
    // nothing.
    ASSERT_EQ(sql("update seg set converted = modified + 100"), "");
    for (const ProjectSeg& seg : stored()) {
        ASSERT_TRUE(writeTestWav(segWav(seg.id), testTone(0.1, 22050, 440, 0.3), 22050, 1));
    }
    ASSERT_TRUE(openModel(folder_));
    model_->exportSegs(options(0, "WAV", 1, true, ".pdf"));
    // The combined audio is written before the PDF, so its file appearing shows that the PDF step
    // is under way.
    ASSERT_TRUE(waitUntil([&]() { return fs::exists(dated() / "audio.wav"); }, 60000));
    // The model is destroyed while the PDF is still being painted.
    model_.reset();
    // The export ends on its own, its PDF complete, with nobody to tell.
    const auto complete = [&]() {
        const std::string pdf = fileBytes((dated() / "text.pdf").string());
        // A finished PDF ends with "%%EOF", so the marker is looked for only in the last few
        // bytes.
        return pdf.size() > 6 && pdf.find("%%EOF", pdf.size() - 7) != std::string::npos;
    };
    EXPECT_TRUE(waitUntil(complete, 60000));
    spinFor(300);
    // With the model gone, no result box is shown.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ProjectModelExportTest, AudioConvertedForListeningIsNotConvertedAgainForExport) {
    ASSERT_TRUE(openModel(makeProject({"First segment. It has two sentences.", "Second segment."})));
    sleep(1);
    // Playing converts every segment, and the wait covers that conversion.
    model_->playAll();
    ASSERT_TRUE(waitQuiet()); // converted while it plays
    model_->stopPlayingAll();
    const std::vector<ProjectSeg> listened = stored();
    for (const ProjectSeg& seg : listened) {
        ASSERT_GT(seg.converted, seg.modified) << seg.id;
    }
    // The existing comment's point: a second conversion would leave a later converted time.
    sleep(1); // a conversion now would record a later time
    QStringList progress;
    QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged,
                     [&]() { progress << model_->convertingProgress(); });
    EXPECT_EQ(exportWith(options(0, "WAV", 0)), exported());
    const std::vector<ProjectSeg> exportedSegs = stored();
    ASSERT_EQ(exportedSegs.size(), listened.size());
    for (size_t i = 0; i < listened.size(); ++i) {
        // Unchanged converted times show the export reused the audio made for listening.
        EXPECT_EQ(exportedSegs[i].converted, listened[i].converted) << listened[i].id;
    }
    for (const QString& step : progress) {
        EXPECT_FALSE(step.startsWith("Converting") && step.contains('%'))
            << step.toStdString(); // no sentence ran
    }
    // The files are the audio made for listening, byte for byte.
    EXPECT_EQ(fileBytes((dated() / "001.wav").string()), fileBytes(segWav(rowId(0))));
    EXPECT_EQ(fileBytes((dated() / "002.wav").string()), fileBytes(segWav(rowId(1))));
}

// Segments whose audio is long and current already: an export goes straight to joining and encoding.
void ProjectModelExportTest::makeLongProject(int segments, double seconds) {
    // makeProject sets folder_, which the lines below use.
    makeProject(std::vector<std::string>(static_cast<size_t>(segments), "A long segment."));
    // Converted later than modified marks each segment's audio as current.
    ASSERT_EQ(sql("update seg set converted = modified + 100"), "");
    fs::create_directories(folder_ + "/audio");
    for (const ProjectSeg& seg : stored()) {
        // Each segment gets a tone of the given length in place of converted speech, so the export
        // starts at once with a long encode.
        ASSERT_TRUE(writeTestWav(segWav(seg.id), testTone(seconds, 22050, 440, 0.3), 22050, 1));
    }
}

TEST_F(ProjectModelExportTest, TheNoticeNamesTheFolderAndOffersToOpenIt) {
    ASSERT_TRUE(openModel(makeProject({"First segment.", "Second segment."})));
    model_->exportSegs(options(0, "WAV", 1));
    ASSERT_TRUE(waitUntil([&]() { return !boxes_.empty(); }, 60000));
    const QString folder = QString::fromStdString(dated().string());
    // The folder's path is HTML-escaped in the notice.
    EXPECT_EQ(boxText(0), exported() + "<br/>The files are in " + folder.toHtmlEscaped() + ".");
    EXPECT_EQ(boxes_[0].value("buttonNames").toStringList(), (QStringList{"Open Folder", "OK"}));
    // Button 1, "OK", opens nothing.
    press(0, 1);
    EXPECT_TRUE(catcher_.urls.isEmpty());
    // Button 0, "Open Folder", asks for the export folder to be opened.
    press(0, 0);
    ASSERT_EQ(catcher_.urls.size(), 1);
    EXPECT_EQ(catcher_.urls.front(), QUrl::fromLocalFile(folder));
}

// Where no file manager can be started (the offscreen platform opens nothing), the user is told where
// the files are instead.
TEST_F(ProjectModelExportTest, WithoutAFileManagerTheNoticeSaysWhereTheFilesAre) {
    ASSERT_TRUE(openModel(makeProject({"First segment."})));
    // With the handler removed, opening goes to the platform, which here starts nothing.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    model_->exportSegs(options(0, "WAV", 1));
    ASSERT_TRUE(waitUntil([&]() { return !boxes_.empty(); }, 60000));
    press(0, 0);
    // The failure to open brings a second box.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxText(1), "No file manager could be started. The files are in " +
                              QString::fromStdString(dated().string()).toHtmlEscaped() + ".");
}

// Every step after the choice shows its percent in the control bar, with Cancel (isConverting) on.
TEST_F(ProjectModelExportTest, ProgressShowsEveryStepInPercent) {
    ASSERT_TRUE(openModel(makeProject({"First segment.", "Second segment."})));
    QStringList steps;
    bool cancellable = true;
    QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged, [&]() {
        const QString text = model_->convertingProgress();
        if (text.isEmpty()) {
            return;
        }
        // The flag stays true only if every progress text arrived while isConverting was true.
        cancellable = cancellable && model_->isConverting();
        // The step is the text before "..."; a repeated step is recorded once.
        const QString step = text.section(QStringLiteral("..."), 0, 0);
        if (steps.isEmpty() || steps.last() != step) {
            steps << step;
        }
        const QString percent = text.section(QStringLiteral("..."), 1);
        // After "..." there is either nothing or one to three digits and a percent sign.
        EXPECT_TRUE(percent.isEmpty() || QRegularExpression("^\\d{1,3}%$").match(percent).hasMatch())
            << text.toStdString();
    });
    // One combined file is built from the segments' audio in one pass with the pauses: no joining step.
    EXPECT_EQ(exportWith(options(0, "MP3", 1, true, ".txt")), exported());
    EXPECT_EQ(steps, (QStringList{"Converting", "Encoding", "Writing the transcript"}));
    EXPECT_TRUE(cancellable);
    // The progress text is cleared once the export ends.
    EXPECT_EQ(model_->convertingProgress(), "");
}

// Cancel, leaving the page or closing the window stop a long export in the middle of its encoding; its
// folder goes, and nothing is reported.
TEST_F(ProjectModelExportTest, StoppingALongExportLeavesNoFile) {
    // The same export is stopped twice: once by Cancel and once by closing the model.
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "cancel");
        // Two segments of 300 seconds each make the encoding long enough to stop in its middle.
        makeLongProject(2, 300);
        ASSERT_TRUE(openModel(folder_));
        QString progress;
        QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged,
                         [&]() { progress = model_->convertingProgress(); });
        model_->exportSegs(options(0, "AAC", 1, true));
        ASSERT_TRUE(waitUntil(
            [&]() { return progress.startsWith("Encoding...") && progress != "Encoding...0%"; }, 120000));
        QElapsedTimer stopping;
        stopping.start();
        if (closing) {
            ASSERT_TRUE(closeModel());
        } else {
            model_->cancelConvert();
            // Cancelling is reported at once, before the work has stopped.
            EXPECT_EQ(progress, "Cancelling...");
            ASSERT_TRUE(waitQuiet());
            EXPECT_EQ(model_->convertingProgress(), "");
            ASSERT_TRUE(closeModel());
        }
        // The time taken to stop is written to the test report.
        RecordProperty(closing ? "close_ms" : "cancel_ms", static_cast<int>(stopping.elapsed()));
        // The export folder was removed along with its partial files.
        EXPECT_TRUE(filesIn(exportDir_).empty());
        EXPECT_TRUE(boxes_.empty());
        fs::remove_all(folder_);
    }
}

TEST_F(ProjectModelExportTest, TheLastExportsChoicesAreKeptWithTheProject) {
    ASSERT_TRUE(openModel(makeProject({"First segment.", "Second segment."})));
    // A project that was never exported has no choices stored.
    EXPECT_TRUE(model_->exportChoices().isEmpty());
    QSignalSpy changed(model_.get(), &ProjectModel::exportChoicesChanged);
    EXPECT_EQ(exportWith(options(0, "MP3", 0, true, ".html")), exported());
    // One export changes the stored choices once.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(closeModel());
    ASSERT_TRUE(openModel(folder_));
    const QVariantMap choices = model_->exportChoices();
    EXPECT_EQ(choices.value("audio_type").toString(), "MP3");
    EXPECT_EQ(choices.value("audio_merge").toInt(), 0);
    EXPECT_TRUE(choices.value("with_text").toBool());
    EXPECT_EQ(choices.value("text_type").toString(), ".html");
    EXPECT_TRUE(choices.value("with_speaker").toBool());
    // The save folder is kept as the same URL string the options gave.
    EXPECT_EQ(choices.value("save_url").toString(), options(0, "MP3", 0).value("save_url").toString());
    // seg_id names one segment and is not kept with the choices.
    EXPECT_FALSE(choices.contains("seg_id"));
}

#include "projectmodel_export_test.moc"

TEST_F(ProjectModelExportTest, AudiobookChoicesReachTheFilesAndAreRememberedWithThePauses) {
    const std::string folder =
        makeProject({"Chapter one", "It begins. It goes on.", "Chapter two", "It ends."});
    {
        // The project is opened directly to mark the chapters, then closed when the block ends,
        // before the model opens it.
        TTSProject project;
        ASSERT_TRUE(project.open(folder));
        std::vector<int> ids;
        project.db.segs([&ids](const ProjectSeg& s) { ids.push_back(s.id); });
        ASSERT_EQ(ids.size(), 4u);
        // setChapter marks the segment as the start of a chapter with that title.
        ASSERT_TRUE(project.db.setChapter(ids[0], true, "Chapter one"));
        ASSERT_TRUE(project.db.setChapter(ids[2], true, "Chapter two"));
    }
    ASSERT_TRUE(openModel(folder));
    QVariantMap settings = options(0, "M4B", 1, true, "readalong");
    settings["per_chapter"] = true;
    settings["subtitles"] = "srt";
    settings["loudness"] = "podcast";
    settings["pause_sentence"] = 100;
    settings["pause_segment"] = 400;
    settings["pause_chapter"] = 1200;
    EXPECT_EQ(exportWith(settings), exported());
    // Per-chapter export gives each chapter its own two-digit-numbered audio and subtitle files;
    // the read-along page is one file for all chapters.
    EXPECT_EQ(filesIn(dated()),
              (std::vector<std::string>{"01 Chapter one.m4a", "01 Chapter one.srt", "01 Chapter one.vtt",
                                        "02 Chapter two.m4a", "02 Chapter two.srt", "02 Chapter two.vtt",
                                        "readalong.html"}));

    // Remembered with the project: a model opened afresh offers them again.
    ASSERT_TRUE(closeModel());
    ASSERT_TRUE(openModel(folder));
    // The choices load asynchronously, so the test waits until they arrive.
    model_->loadExportChoices();
    ASSERT_TRUE(
        waitUntil([&]() { return model_->exportChoices().value("audio_type").toString() == "M4B"; }, 10000));
    const QVariantMap choices = model_->exportChoices();
    // The values are compared as strings, so the boolean per_chapter and the text choices go
    // through the same check.
    for (const char* key : {"audio_type", "per_chapter", "subtitles", "loudness", "text_type"}) {
        EXPECT_EQ(choices.value(key).toString(), settings.value(key).toString()) << key;
    }
    EXPECT_EQ(choices.value("pause_sentence").toInt(), 100);
    EXPECT_EQ(choices.value("pause_segment").toInt(), 400);
    EXPECT_EQ(choices.value("pause_chapter").toInt(), 1200);
}
