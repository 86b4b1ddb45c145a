/*
 * Drives HomeModel through its asynchronous jobs against a temporary home that holds a Documents
 * folder and a generated voice. The jobs are creating a project, importing files, inspecting and
 * previewing them, cancelling and closing. Each test starts a job and waits until the model leaves
 * its loading state. It then judges the outcome by the recorded navigation signals, the recorded
 * message boxes, and the project folders and databases left on disk. Projects are reopened through
 * TTSProject, so the checks read what was written, not the model's own state.
 */
#include "models/homemodel.h"

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "import/documentreader.h"
#include "project/ttsproject.h"
#include "tests/import/docfixtures.h"
#include "tests/models/modeltestsupport.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"
#include "voices/localvoices.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QUrl>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <tuple>

namespace fs = std::filesystem;

namespace {

class HomeModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        installAppTranslation();
        voice = installGeneratedVoice();
        // Documents must exist before any test, so that put() can write files there.
        ASSERT_TRUE(QDir().mkpath(files()));
    }

    QString files() const { return QString::fromStdString(home.path()) + QStringLiteral("/Documents"); }
    QString file(const QString& name) const { return files() + QLatin1Char('/') + name; }
    QUrl fileUrl(const QString& name) const { return QUrl::fromLocalFile(file(name)); }
    // Returns the bare name, so one call can write a file and feed it straight to fileUrl.
    QString put(const QString& name, const QByteArray& bytes) const {
        writeFileBytes(file(name), bytes);
        return name;
    }

    // Waits until the model is idle again and every posted result has been handled.
    void settle() {
        // A timeout records a failure but lets the test go on, since this is EXPECT rather than
        // ASSERT.
        EXPECT_TRUE(waitUntil([&]() { return !model->isLoading(); }, 20000));
        spinFor(20);
    }

    void convert(const QList<QUrl>& urls, float srate = 1.0f) {
        model->convertFiles(urls, voice, srate);
        // convertFiles must switch the busy state on before it returns, so the check comes
        // straight after the call.
        EXPECT_TRUE(model->isLoading());
        settle();
    }

    // Takes one map per file, so that a chosen encoding can travel with each url. Unlike convert,
    // it does not check the busy state.
    void convertWith(const QVariantList& files) {
        model->convertFilesWith(files, voice, 1.0f);
        settle();
    }

    // Lists every entry in the home folder, hidden ones too, as one string, so that two snapshots
    // can be compared.
    QString homeEntries() const {
        return QDir(QString::fromStdString(home.path()))
            .entryList(QDir::AllEntries | QDir::Hidden)
            .join(QLatin1Char(' '));
    }

    // Folder names in the projects folder.
    std::set<std::string> folders() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(projectsDir())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    // Opens the project database and collects the segment texts in the order segs() visits them.
    static std::vector<std::string> segmentTexts(const QString& path) {
        TTSProject project;
        EXPECT_TRUE(project.open(q2str(path))) << project.lastError();
        std::vector<std::string> texts;
        project.db.segs([&](const ProjectSeg& s) { texts.push_back(s.text); });
        return texts;
    }

    // Reads the stored project name, which the tests compare with the original file name or the
    // typed name.
    static std::string projectName(const QString& path) {
        TTSProject project;
        EXPECT_TRUE(project.load(q2str(path)));
        return project.projectName();
    }

    // Member order matters. home is built first and destroyed last, and the spies are built after
    // model because they connect to model.get().
    TempHome home;
    QVariant voice;
    MessageBoxRecorder boxes;
    std::unique_ptr<HomeModel> model = std::make_unique<HomeModel>();
    QSignalSpy toProject{model.get(), &HomeModel::gotoProject};
    QSignalSpy toProjects{model.get(), &HomeModel::gotoProjects};
    QSignalSpy toClose{model.get(), &HomeModel::toClose};
};

// The name CON is stored unchanged, but its folder name is percent-escaped character by character.
// Loading must change twice, on and then off. The project must hold no segments and exactly one
// voice, with the chosen uid and srate 1.3.
TEST_F(HomeModelTest, CreateProjectMakesAnEmptyProjectWithItsVoiceAndOpensIt) {
    QSignalSpy loading(model.get(), &HomeModel::isLoadingChanged);
    model->createProject(QStringLiteral("CON"), voice, 1.3f);
    EXPECT_TRUE(model->isLoading());
    settle();

    ASSERT_EQ(toProject.count(), 1);
    EXPECT_EQ(loading.count(), 2);
    EXPECT_EQ(boxes.count(), 0) << boxes.message(0).toStdString();
    const QString path = toProject.at(0).at(0).toString();
    EXPECT_EQ(fs::path(q2str(path)).filename(), "%43%4f%4e");
    EXPECT_EQ(projectName(path), "CON");
    EXPECT_TRUE(segmentTexts(path).empty());
    TTSProject project;
    ASSERT_TRUE(project.open(q2str(path)));
    std::vector<ProjectVoice> voices;
    project.db.voices([&](const ProjectVoice& v) { voices.push_back(v); }, 0);
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].uid, voice.value<LocalVoice>().uid);
    EXPECT_FLOAT_EQ(voices[0].srate, 1.3f);
}

TEST_F(HomeModelTest, CreateProjectRefusesAnEmptyNameOrVoiceAndWritesNothing) {
    const struct {
        QString name;
        QVariant voice;
        QString message;
    } cases[] = {
        {QString(), voice, QStringLiteral("The project name is empty.")},
        {QStringLiteral(" \t "), voice, QStringLiteral("The project name is empty.")},
        {QStringLiteral("Name"), QVariant(), QStringLiteral("Choose a default voice.")},
        {QStringLiteral("Name"), QVariant::fromValue(LocalVoice()),
         QStringLiteral("Choose a default voice.")},
    };
    // projectsDir() is resolved before the snapshot, so anything it sets up is already counted in
    // homeBefore. The final comparison then sees only the effects of createProject.
    projectsDir();
    const QString homeBefore = homeEntries();
    int box = 0;
    // Each refused call must add exactly one error box with its own message; box counts how many
    // boxes are expected so far.
    for (const auto& c : cases) {
        model->createProject(c.name, c.voice, 1.0f);
        settle();
        ASSERT_EQ(boxes.count(), box + 1) << c.name.toStdString();
        EXPECT_EQ(boxes.message(box), c.message);
        EXPECT_EQ(boxes.icon(box), int(MessageBoxContext::Error));
        ++box;
    }
    EXPECT_EQ(toProject.count(), 0);
    EXPECT_TRUE(folders().empty());
    // An empty name must not turn into a sibling of the projects folder either.
    EXPECT_EQ(homeEntries(), homeBefore);
}

TEST_F(HomeModelTest, ImportingOneFileTwiceMakesNumberedProjectsOfItsLines) {
    // Leading and trailing spaces are trimmed, empty and whitespace-only lines are dropped, and a
    // CRLF ending counts as one line break, giving three segments.
    put(QStringLiteral("notes.txt"), "  First line.  \n\n\t\nSecond line\r\nThird\n");
    convert({fileUrl(QStringLiteral("notes.txt"))});
    // The second import of the same file gets the folder notes(1).txt, while both projects keep
    // the name notes.txt. A single file per import opens that project, not the list.
    convert({fileUrl(QStringLiteral("notes.txt"))});

    ASSERT_EQ(toProject.count(), 2);
    EXPECT_EQ(toProjects.count(), 0);
    EXPECT_EQ(folders(), (std::set<std::string>{"notes.txt", "notes(1).txt"}));
    for (int i = 0; i < 2; ++i) {
        const QString path = toProject.at(i).at(0).toString();
        EXPECT_EQ(projectName(path), "notes.txt");
        EXPECT_EQ(segmentTexts(path), (std::vector<std::string>{"First line.", "Second line", "Third"}));
    }
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(HomeModelTest, ImportingThreeFilesShowsTheProjectsList) {
    // Three files open the projects list instead of a project. b.HTML and c.htm are imported
    // whatever the case of the extension, and c.htm holds plain text with no tags.
    convert({fileUrl(put(QStringLiteral("a.txt"), "alpha")),
             fileUrl(put(QStringLiteral("b.HTML"), "<p>beta</p>")),
             fileUrl(put(QStringLiteral("c.htm"), "gamma"))});

    EXPECT_EQ(toProjects.count(), 1);
    EXPECT_EQ(toProject.count(), 0);
    std::vector<TTSProjectInfo> projects;
    // The names are collected into a set, so the check does not depend on the order ttsprojects
    // lists them in.
    ttsprojects(projects);
    std::set<std::string> names;
    for (const auto& p : projects) {
        names.insert(p.name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.HTML", "c.htm"}));
}

TEST_F(HomeModelTest, AFailingFileIsNamedWithItsReasonAndTheOthersAreImported) {
    // The missing file's name contains markup characters, and the EPUB holds bytes that are not a
    // zip. Both failures are gathered into one box, while the good files are still imported and
    // the list still opens.
    convert({fileUrl(put(QStringLiteral("a.txt"), "alpha")), fileUrl(QStringLiteral("gone <b>.txt")),
             fileUrl(put(QStringLiteral("broken.epub"), "not a zip")),
             fileUrl(put(QStringLiteral("c.txt"), "gamma"))});

    EXPECT_EQ(folders(), (std::set<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(toProjects.count(), 1);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.icon(0), int(MessageBoxContext::Error));
    // Rendered as rich text, so the name is escaped; one line per failed file.
    EXPECT_EQ(boxes.message(0),
              QStringLiteral(
                  "“gone &lt;b&gt;.txt” cannot be read: No such file or directory<br>“broken.epub” cannot be "
                  "read: it is damaged, protected by a password or not of the type its name says."));
    EXPECT_FALSE(model->isLoading());
}

TEST_F(HomeModelTest, ImportDecodesEncodingsAndStripsHtml) {
    // Both encoders omit byte order marks, so the UTF-16 case writes its own mark as U+FEFF at the
    // start of the text.
    QTextEncoder utf16(QTextCodec::codecForName("UTF-16LE"), QTextCodec::IgnoreHeader);
    QTextEncoder cp1251(QTextCodec::codecForName("windows-1251"), QTextCodec::IgnoreHeader);
    const struct {
        QString name;
        QByteArray bytes;
        std::vector<std::string> segments;
    } cases[] = {
        {QStringLiteral("utf16.txt"),
         utf16.fromUnicode(QStringLiteral("\ufeffErste Zeile\r\n\r\n  Zweite  \r\n")),
         {"Erste Zeile", "Zweite"}},
        {QStringLiteral("bom.txt"), QByteArray("\xEF\xBB\xBFHello\nWorld"), {"Hello", "World"}},
        {QStringLiteral("page.HTML"),
         "<html><head><title>T</title></head><body><h1>Chapter</h1><p>One <b>bold</b> word</p>"
         "<p>Tom &amp; Jerry</p></body></html>",
         {"Chapter", "One bold word", "Tom & Jerry"}},
        {QStringLiteral("cyrillic.html"),
         QByteArray("<meta charset=\"windows-1251\"><p>") + cp1251.fromUnicode(QStringLiteral("Привет, мир")),
         {"Привет, мир"}},
        {QStringLiteral("blank.txt"), "\n   \n\t\n", {""}},
    };
    // toProject is cleared for each case, so at(0) is always this case's project. The HTML case
    // expects the title dropped and entities decoded. A file of only whitespace still yields one
    // empty segment rather than none.
    for (const auto& c : cases) {
        toProject.clear();
        convert({fileUrl(put(c.name, c.bytes))});
        ASSERT_EQ(toProject.count(), 1) << c.name.toStdString();
        EXPECT_EQ(segmentTexts(toProject.at(0).at(0).toString()), c.segments) << c.name.toStdString();
    }
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(HomeModelTest, BinaryAndOversizedFilesAreRefusedByName) {
    // The PNG signature makes the file binary despite its .txt name.
    put(QStringLiteral("image.txt"), literalBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"));
    QFile huge(file(QStringLiteral("huge.txt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // resize sets the length to one byte over the text limit without writing content. The expected
    // message gives the size to one decimal as 32.0 MB and the limit as 32 MB.
    ASSERT_TRUE(huge.resize(maxBytesFor(DocFormat::Text) + 1));
    huge.close();

    convert({fileUrl(QStringLiteral("image.txt"))});
    convert({fileUrl(QStringLiteral("huge.txt"))});

    // Each refused file gets its own box because the two were imported separately, and neither one
    // leaves a folder or causes navigation.
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_TRUE(boxes.message(0).startsWith(QStringLiteral("“image.txt” is not a text file.")))
        << boxes.message(0).toStdString();
    EXPECT_EQ(
        boxes.message(1),
        QStringLiteral("“huge.txt” is too large to import (32.0 MB). Files up to 32 MB can be imported."));
    EXPECT_TRUE(folders().empty());
    EXPECT_EQ(toProject.count(), 0);
}

TEST_F(HomeModelTest, ABookKeepsItsChaptersFactsAndCover) {
    const std::vector<FixtureChapter> chapters = {
        {QStringLiteral("One"), {QStringLiteral("First text.")}},
        {QStringLiteral("Two"), {QStringLiteral("Second text."), QStringLiteral("More.")}},
    };
    put(QStringLiteral("book.epub"), makeEpub(QStringLiteral("The Book"), QStringLiteral("An Author"),
                                              QStringLiteral("de"), chapters, false, tinyPng()));
    convert({fileUrl(QStringLiteral("book.epub"))});
    ASSERT_EQ(toProject.count(), 1) << (boxes.count() ? boxes.message(0).toStdString() : std::string());
    const QString path = toProject.at(0).at(0).toString();
    TTSProject project;
    ASSERT_TRUE(project.open(q2str(path)));
    std::vector<ProjectSeg> segs;
    project.db.segs([&](const ProjectSeg& s) { segs.push_back(s); });
    ASSERT_EQ(segs.size(), 5u);
    // Each chapter becomes a segment of its own, flagged as a chapter and carrying its title. Its
    // paragraphs follow with the flag off and an empty title, five segments in all.
    const std::vector<std::tuple<std::string, bool, std::string>> expected = {{"One", true, "One"},
                                                                              {"First text.", false, ""},
                                                                              {"Two", true, "Two"},
                                                                              {"Second text.", false, ""},
                                                                              {"More.", false, ""}};
    for (size_t i = 0; i < segs.size(); ++i) {
        EXPECT_EQ(std::make_tuple(segs[i].text, segs[i].chapter, segs[i].chapterTitle), expected[i]) << i;
    }
    // Book metadata is stored under info keys. book.cover names the file copied into the project
    // folder, which is then compared byte for byte with the source image.
    const std::pair<const char*, std::string> facts[] = {{"book.title", "The Book"},
                                                         {"book.author", "An Author"},
                                                         {"book.language", "de"},
                                                         {"book.cover", "cover.png"}};
    for (const auto& fact : facts) {
        std::string value;
        EXPECT_TRUE(project.db.info(fact.first, value));
        EXPECT_EQ(value, fact.second) << fact.first;
    }
    EXPECT_EQ(QByteArray::fromStdString(readFileBytes(q2str(path) + "/cover.png")), tinyPng());
    EXPECT_EQ(folders(), (std::set<std::string>{"book.epub"})); // no staging folder is left
}

TEST_F(HomeModelTest, CancellingStopsWithinTheFileAndLeavesNothingOfIt) {
    QByteArray big;
    // About 20 MB of short lines makes big.txt take long enough to cancel while it is being
    // imported. small.txt is queued first and is expected to finish.
    while (big.size() < 20 * 1024 * 1024) {
        big += "A line of text that will be a segment of its own in a very long file.\n";
    }
    put(QStringLiteral("big.txt"), big);
    put(QStringLiteral("small.txt"), "small");
    QSignalSpy progress(model.get(), &HomeModel::importProgressChanged);
    model->convertFiles({fileUrl(QStringLiteral("small.txt")), fileUrl(QStringLiteral("big.txt"))}, voice,
                        1.0f);
    EXPECT_TRUE(model->importing());
    // Cancelling only after importFile() reports big.txt shows that the cancel lands inside that
    // file, not between files.
    ASSERT_TRUE(waitUntil([&]() { return model->importFile() == QStringLiteral("big.txt"); }, 20000));
    model->cancelImport();
    settle();
    EXPECT_FALSE(model->importing());
    // Only the finished file remains, and a cancel raises no error box.
    EXPECT_EQ(folders(), (std::set<std::string>{"small.txt"}));
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_GT(progress.count(), 0);
    // The next import is not cancelled.
    convert({fileUrl(QStringLiteral("small.txt"))});
    EXPECT_EQ(folders(), (std::set<std::string>{"small.txt", "small(1).txt"}));
}

TEST_F(HomeModelTest, InspectionShowsEncodingsAndPreviewsAndProposesAVoiceOfTheLanguage) {
    QTextEncoder cp1251(QTextCodec::codecForName("windows-1251"), QTextCodec::IgnoreHeader);
    const QString russian =
        QStringLiteral("Ну что, князь, Генуя и Лукка стали не больше, как поместьями фамилии.");
    // The text is stored in windows-1251 with a trailing newline. Inspection must name that
    // encoding and give a preview without the final newline.
    put(QStringLiteral("war.txt"), cp1251.fromUnicode(russian + QStringLiteral("\nВторая строка.\n")));
    put(QStringLiteral("book.epub"),
        makeEpub(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("en-GB"),
                 {{QStringLiteral("One"), {QStringLiteral("Text.")}}}, false, {}));
    QSignalSpy inspected(model.get(), &HomeModel::filesInspected);
    // The missing third file still gets an entry, with an error that names it, so the list keeps
    // one map per url, in order.
    model->inspectFiles({fileUrl(QStringLiteral("war.txt")), fileUrl(QStringLiteral("book.epub")),
                         fileUrl(QStringLiteral("gone.txt"))});
    ASSERT_TRUE(waitUntil([&]() { return inspected.count() == 1; }, 20000));
    EXPECT_FALSE(model->isLoading()); // no busy mask for the form's reading
    const QVariantList files = inspected.at(0).at(0).toList();
    ASSERT_EQ(files.size(), 3);
    const QVariantMap text = files[0].toMap();
    // Plain text reports textFormat true and wrapped false. The EPUB reports its format and
    // language, with textFormat false.
    EXPECT_EQ(text.value("encoding").toString(), QStringLiteral("windows-1251"));
    EXPECT_EQ(text.value("preview").toString(), russian + QStringLiteral("\nВторая строка."));
    EXPECT_TRUE(text.value("textFormat").toBool());
    EXPECT_FALSE(text.value("wrapped").toBool());
    const QVariantMap book = files[1].toMap();
    EXPECT_EQ(book.value("format").toString(), QStringLiteral("EPUB"));
    EXPECT_EQ(book.value("language").toString(), QStringLiteral("en-GB"));
    EXPECT_FALSE(book.value("textFormat").toBool());
    EXPECT_TRUE(files[2].toMap().value("error").toString().contains(QStringLiteral("gone.txt")));
    // The generated voice speaks en_US: the same language, another region.
    EXPECT_EQ(inspected.at(0).at(1).value<LocalVoice>().uid, voice.value<LocalVoice>().uid);

    // filePreviewed carries the encoding used at index 1 and the preview text at index 2. KOI8-R
    // misreads the windows-1251 bytes, so only the second preview starts with the original words.
    QSignalSpy previewed(model.get(), &HomeModel::filePreviewed);
    model->previewFile(fileUrl(QStringLiteral("war.txt")), QStringLiteral("KOI8-R"));
    model->previewFile(fileUrl(QStringLiteral("war.txt")), QStringLiteral("windows-1251"));
    ASSERT_TRUE(waitUntil([&]() { return previewed.count() == 2; }, 20000));
    EXPECT_EQ(previewed.at(0).at(1).toString(), QStringLiteral("KOI8-R"));
    EXPECT_FALSE(previewed.at(0).at(2).toString().startsWith(QStringLiteral("Ну что")));
    EXPECT_TRUE(previewed.at(1).at(2).toString().startsWith(QStringLiteral("Ну что")));
    // The chosen encoding is the one the import reads with.
    convertWith({QVariantMap{{"url", fileUrl(QStringLiteral("war.txt"))}, {"encoding", "KOI8-R"}}});
    ASSERT_EQ(toProject.count(), 1);
    // The first segment must differ from the original text, which shows that the KOI8-R choice
    // reached the import.
    EXPECT_NE(segmentTexts(toProject.at(0).at(0).toString()).front(), q2str(russian));
}

TEST_F(HomeModelTest, TheProjectIsNamedAfterTheFileNotItsAddress) {
    // The project name keeps the percent sign and the hash. In the folder name only the percent
    // sign is escaped, as %25.
    convert({fileUrl(put(QStringLiteral("50% done #1.txt"), "text"))});
    ASSERT_EQ(toProject.count(), 1);
    EXPECT_EQ(projectName(toProject.at(0).at(0).toString()), "50% done #1.txt");
    EXPECT_EQ(folders(), (std::set<std::string>{"50%25 done #1.txt"}));
}

TEST_F(HomeModelTest, LeavingDuringAnImportWaitsForItAndNeverNavigates) {
    // Calling close() during an import defers the close: loading stays on and toClose is held back
    // until the job ends.
    model->convertFiles({fileUrl(put(QStringLiteral("a.txt"), "alpha"))}, voice, 1.0f);
    model->close();
    model->close();
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(toClose.count(), 0); // never inside close(): the page may destroy the model on toClose

    // Two close calls still produce one toClose and neither gotoProject nor gotoProjects, and the
    // file is imported before the close happens.
    ASSERT_TRUE(waitUntil([&]() { return toClose.count() > 0; }, 20000));
    spinFor(50);
    EXPECT_EQ(toClose.count(), 1);
    EXPECT_EQ(toProject.count() + toProjects.count(), 0);
    EXPECT_EQ(folders(), (std::set<std::string>{"a.txt"})); // the import finished first
    EXPECT_FALSE(model->isLoading());

    // A closed model takes no more work.
    model->createProject(QStringLiteral("late"), voice, 1.0f);
    // No folder for the late project appears, and toClose is not emitted again.
    spinFor(50);
    EXPECT_EQ(folders(), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(toClose.count(), 1);
}

TEST_F(HomeModelTest, DestroyingTheModelStopsAnImportBeforeItsNextFile) {
    QList<QUrl> urls;
    // Five files of 200000 bytes each give the import several steps, and the model is destroyed
    // right after the import starts.
    for (int i = 0; i < 5; ++i) {
        urls << fileUrl(put(QStringLiteral("f%1.txt").arg(i), QByteArray(200000, 'x') + "\n"));
    }
    model->convertFiles(urls, voice, 1.0f);
    model.reset();
    spinFor(50);
    // At most the file already in progress may finish; the rest must not be imported.
    EXPECT_LE(folders().size(), 1u);
}

} // namespace
