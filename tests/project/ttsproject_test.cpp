/*
 * Exercises projects on disk: creating and opening a folder that holds a JSON manifest and a
 * ttsdata database, listing projects under projectsDir, saving the manifest, audio paths in the
 * audio folder, and removal of partial audio at start. Each test holds a TempHome, and project
 * folders are made under projectsDir(). Faults are planted with plain files, symbolic links, a
 * FIFO and FileSizeLimit. Results are checked by reading the files directly.
 */
#include "project/ttsproject.h"
#include "tests/support/filesizelimit.h"

#include "common/qt_osdirs.h"
#include "project/projectleftovers.h"
#include "project/spkcolor.h"
#include "tests/project/rawdb.h"
#include "tests/support/temphome.h"
#include "tests/support/testfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace fs = std::filesystem;

namespace {

// This is the voice create() stores as id 0, and its fields are checked after reopening.
ProjectVoice defaultVoice() {
    ProjectVoice v;
    v.uid = "en_US-test";
    v.spk = 1;
    v.name = "Tester";
    return v;
}

// Returns wall-clock seconds, the unit created() uses, to bracket the creation time.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class TTSProjectTest : public ::testing::Test {
protected:
    // Names a folder directly under projectsDir, where ttsprojects looks.
    fs::path folder(const std::string& name) const { return fs::path(projectsDir()) / name; }

    // A project folder holding only the given manifest text.
    fs::path manifestOnly(const std::string& name, const std::string& manifest) const {
        const fs::path f = folder(name);
        fs::create_directories(f);
        writeFileBytes((f / "manifest").string(), manifest);
        return f;
    }

    TempHome home;
};

TEST_F(TTSProjectTest, CreateWritesFolderManifestDatabaseAndDefaultVoice) {
    const int64_t before = nowSeconds();
    TTSProject project;
    // The colon in the name and the extra nested level show that create makes every missing folder
    // on the way.
    const fs::path f = folder("My: Project") / "nested";
    ASSERT_TRUE(project.create(f, "My: Project", defaultVoice(), 1.25f)) << project.lastError();
    EXPECT_EQ(project.path(), f);
    EXPECT_TRUE(fs::is_regular_file(f / "ttsdata"));

    const std::string manifest = readFileBytes((f / "manifest").string());
    // Offset 2 puts project_name right after the two bytes that open the object.
    EXPECT_EQ(manifest.find("\"project_name\""), 2u) << manifest; // written first
    // No temporary manifest remains after a successful write.
    EXPECT_FALSE(fs::exists(f / "manifest.tmp"));

    TTSProject opened;
    ASSERT_TRUE(opened.open(f)) << opened.lastError();
    EXPECT_EQ(opened.projectName(), "My: Project");
    EXPECT_GE(opened.created(), before);
    EXPECT_LE(opened.created(), nowSeconds());
    std::vector<ProjectVoice> voices;
    ASSERT_TRUE(opened.db.voices([&](const ProjectVoice& v) { voices.push_back(v); }, -1));
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].id, 0);
    EXPECT_EQ(voices[0].uid, "en_US-test");
    // create gives the first voice a colour without one being passed.
    EXPECT_EQ(voices[0].color, "#A22A2B");
    // The speed passed to create lands in the voice's srate.
    EXPECT_FLOAT_EQ(voices[0].srate, 1.25f);
}

TEST_F(TTSProjectTest, CreateWhereNoFolderCanBeMadeFails) {
    writeFileBytes((fs::path(projectsDir()) / "plain").string(), "x");
    TTSProject project;
    // plain is a file, so nothing can be made beneath it. The error reported is SQLite's own open
    // message.
    EXPECT_FALSE(project.create(folder("plain") / "p", "p", defaultVoice(), 1.0f));
    EXPECT_EQ(project.lastError(), "unable to open database file");
}

TEST_F(TTSProjectTest, OpenWithoutDatabaseFailsEvenWithAManifest) {
    const fs::path f = manifestOnly("nodb", R"({"project_name": "x", "created": 5})");
    TTSProject project;
    // Open does not make a database where none exists, and the folder is left without ttsdata.
    EXPECT_FALSE(project.open(f));
    EXPECT_EQ(project.lastError(), "Invalid database.");
    EXPECT_FALSE(fs::exists(f / "ttsdata"));
}

TEST_F(TTSProjectTest, OpenRefusesAForeignDatabaseFileAndKeepsIt) {
    const fs::path f = manifestOnly("foreign", R"({"project_name": "x", "created": 5})");
    writeFileBytes((f / "ttsdata").string(), "these are someone's notes, not a database\n");
    TTSProject project;
    EXPECT_FALSE(project.open(f));
    // The prefix is followed by a reason, and the foreign file is neither replaced nor truncated.
    EXPECT_NE(project.lastError().find("Invalid database. "), std::string::npos) << project.lastError();
    EXPECT_EQ(readFileBytes((f / "ttsdata").string()), "these are someone's notes, not a database\n");
}

TEST_F(TTSProjectTest, ABrokenManifestStillOpensButIsNotListed) {
    // Invalid JSON, a JSON array and an empty file each leave the name empty and created at 0. The
    // database still opens, but ttsprojects leaves the folder out.
    for (const char* manifest : {"not json {", "[1, 2]", ""}) {
        SCOPED_TRACE(manifest);
        const fs::path f = folder("broken");
        // This clears the previous iteration's project so that create starts fresh.
        fs::remove_all(f);
        {
            TTSProject project;
            ASSERT_TRUE(project.create(f, "Broken", defaultVoice(), 1.0f));
            ProjectSeg seg;
            seg.text = "still here";
            std::vector<ProjectSeg> out;
            // The stored text is what the reopen must still find despite the broken manifest.
            ASSERT_TRUE(project.db.updateAndSplitSeg(seg, seg.text, out));
        }
        writeFileBytes((f / "manifest").string(), manifest);
        TTSProject project;
        ASSERT_TRUE(project.open(f)) << project.lastError();
        EXPECT_EQ(project.projectName(), "");
        EXPECT_EQ(project.created(), 0);
        std::vector<std::string> texts;
        ASSERT_TRUE(project.db.segs([&](const ProjectSeg& s) { texts.push_back(s.text); }));
        EXPECT_EQ(texts, std::vector<std::string>{"still here"});
        std::vector<TTSProjectInfo> list;
        ttsprojects(list);
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(TTSProjectTest, ProjectsAreListedNewestFirstSkippingPlainFiles) {
    manifestOnly("old", R"({"project_name": "Old", "created": 100})");
    manifestOnly("new", R"({"project_name": "New", "created": 300})");
    manifestOnly("mid", R"({"project_name": "Mid", "created": 200})");
    writeFileBytes((fs::path(projectsDir()) / "stray.txt").string(),
                   R"({"project_name": "File", "created": 999})");
    const fs::path elsewhere = fs::path(home.path()) / "elsewhere";
    fs::create_directories(elsewhere);
    writeFileBytes((elsewhere / "manifest").string(), R"({"project_name": "Linked", "created": 250})");
    // A folder reached through a symbolic link is listed like a real one. stray.txt is a plain
    // file and is skipped despite its valid JSON.
    fs::create_directory_symlink(elsewhere, folder("link"));

    // The stale entry shows that ttsprojects replaces the list rather than appending to it.
    std::vector<TTSProjectInfo> list = {{"stale", "x", 1}};
    ttsprojects(list);
    std::vector<std::string> names;
    for (const auto& info : list) {
        names.push_back(info.name);
    }
    // The list is ordered by created, descending: 300, 250, 200, 100.
    EXPECT_EQ(names, (std::vector<std::string>{"New", "Linked", "Mid", "Old"}));
    EXPECT_EQ(list[0].path, folder("new").string());
    EXPECT_EQ(list[0].created, 300);
}

TEST_F(TTSProjectTest, SavingKeepsUnknownManifestMembersInOrder) {
    const fs::path f = manifestOnly("keep", R"({"x": 1, "project_name": "A", "created": 7})");
    TTSProject project;
    // load reads only the manifest, so this folder needs no database.
    ASSERT_TRUE(project.load(f));
    project.setProjectName("B");
    ASSERT_TRUE(project.saveManifest()) << project.lastError();
    TTSProject again;
    ASSERT_TRUE(again.load(f));
    EXPECT_EQ(again.projectName(), "B");
    EXPECT_EQ(again.created(), 7);
    const std::string text = readFileBytes((f / "manifest").string());
    // The unknown member x stays ahead of project_name, so saving keeps the parsed object's member
    // order.
    EXPECT_LT(text.find("\"x\""), text.find("\"project_name\"")) << text;
}

TEST_F(TTSProjectTest, SaveManifestReportsTheSystemError) {
    TTSProject unloaded;
    EXPECT_FALSE(unloaded.saveManifest()); // no folder: nothing lands in the working directory
    EXPECT_FALSE(fs::exists("manifest.tmp"));
    TTSProject project;
    project.load(folder("missing-folder"));
    // Saving into a folder that does not exist reports the system's text for the failed file open.
    EXPECT_FALSE(project.saveManifest());
    EXPECT_EQ(project.lastError(), "No such file or directory");
    // Without a loaded manifest object, setProjectName does nothing.
    project.setProjectName("ignored without a manifest object");
    EXPECT_EQ(project.projectName(), "");
}

TEST_F(TTSProjectTest, AManifestThatDoesNotFitKeepsThePreviousOne) {
    const fs::path f = manifestOnly("full", R"({"project_name": "Before", "created": 7})");
    TTSProject project;
    ASSERT_TRUE(project.load(f));
    // A 4000-byte name cannot fit under the 1000-byte file size limit set below.
    project.setProjectName(std::string(4000, 'n'));
    {
        const FileSizeLimit limit(1000);
        EXPECT_FALSE(project.saveManifest());
    }
    EXPECT_EQ(project.lastError(), "File too large");
    TTSProject again;
    ASSERT_TRUE(again.load(f));
    // The old manifest survives, because the new one is written to a temporary that is dropped
    // after the failure.
    EXPECT_EQ(again.projectName(), "Before");
    EXPECT_EQ(std::distance(fs::directory_iterator(f), fs::directory_iterator()), 1); // no temporary
}

TEST_F(TTSProjectTest, AudioPathsAndTheirSideEffects) {
    TTSProject project;
    const fs::path f = folder("audio");
    ASSERT_TRUE(project.create(f, "Audio", defaultVoice(), 1.0f));
    const fs::path audio = f / "audio";
    // The audio folder is made only as a side effect of the first path call.
    EXPECT_FALSE(fs::exists(audio));
    EXPECT_EQ(project.wavPath(), audio / "audio.wav");
    EXPECT_TRUE(fs::is_directory(audio));
    EXPECT_EQ(project.segWav(12), audio / "seg12.wav");
    EXPECT_FALSE(fs::exists(audio / "seg3-sentences"));
    EXPECT_EQ(project.segSentencesWav(3, 0), audio / "seg3-sentences" / "0.wav");
    EXPECT_TRUE(fs::is_directory(audio / "seg3-sentences")); // made even though nothing is written yet
    EXPECT_EQ(project.segSentencesDir(3), audio / "seg3-sentences");

    writeFileBytes(project.wavPath().string(), "joined");
    writeFileBytes(project.segWav(3).string(), "seg");
    writeFileBytes(project.segSentencesWav(3, 1).string(), "sentence");
    writeFileBytes(project.segWav(4).string(), "other");
    // This removes segment 3's wav, its sentence folder and the joined audio.wav, while other
    // segments' files stay.
    project.removeSegWav(3);
    EXPECT_FALSE(fs::exists(audio / "audio.wav"));
    EXPECT_FALSE(fs::exists(audio / "seg3.wav"));
    EXPECT_FALSE(fs::exists(audio / "seg3-sentences"));
    EXPECT_TRUE(fs::exists(audio / "seg4.wav"));

    writeFileBytes(project.wavPath().string(), "joined");
    project.removeSegWav(99); // never converted: still drops the joined file
    EXPECT_FALSE(fs::exists(audio / "audio.wav"));
}

// A symbolic link in place of the audio folder leads out of the project: removing a segment's audio
// never deletes anything through it.
TEST_F(TTSProjectTest, RemovingAudioNeverFollowsALinkOutOfTheProject) {
    TTSProject project;
    const fs::path f = folder("linked");
    ASSERT_TRUE(project.create(f, "Linked", defaultVoice(), 1.0f));
    const fs::path outside = fs::path(home.path()) / "precious";
    fs::create_directories(outside / "seg3-sentences");
    writeFileBytes((outside / "audio.wav").string(), "keep");
    writeFileBytes((outside / "seg3.wav").string(), "keep");
    writeFileBytes((outside / "seg3-sentences" / "0.wav").string(), "keep");
    // The audio folder itself is now a link to outside the project.
    fs::create_directory_symlink(outside, f / "audio");

    project.removeSegWav(3);
    EXPECT_TRUE(fs::exists(outside / "audio.wav"));
    EXPECT_TRUE(fs::exists(outside / "seg3.wav"));
    EXPECT_TRUE(fs::exists(outside / "seg3-sentences" / "0.wav"));

    // Links inside a real audio folder are removed as links; their targets stay.
    fs::remove(f / "audio");
    fs::create_directories(f / "audio");
    fs::create_symlink(outside / "seg3.wav", f / "audio" / "seg3.wav");
    fs::create_directory_symlink(outside / "seg3-sentences", f / "audio" / "seg3-sentences");
    project.removeSegWav(3);
    // symlink_status looks at the link itself, so these pass only once the links are gone; their
    // targets are checked below.
    EXPECT_FALSE(fs::exists(fs::symlink_status(f / "audio" / "seg3.wav")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(f / "audio" / "seg3-sentences")));
    EXPECT_TRUE(fs::exists(outside / "seg3.wav"));
    EXPECT_TRUE(fs::exists(outside / "seg3-sentences" / "0.wav"));
}

// A FIFO named like a manifest would block any reader until a writer came: the list is made without
// ever waiting on it. The limit is on the test itself, and a failing run releases the reader.
TEST_F(TTSProjectTest, AFifoManifestNeverHangsTheProjectsList) {
    TTSProject good;
    ASSERT_TRUE(good.create(folder("good"), "Good", defaultVoice(), 1.0f));
    const fs::path fifo = folder("fifo") / "manifest";
    fs::create_directories(fifo.parent_path());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The listing runs on another thread, so a blocked open cannot hang the test body.
    auto listing = std::async(std::launch::async, []() {
        std::vector<TTSProjectInfo> list;
        ttsprojects(list);
        return list;
    });
    if (listing.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader stuck opening the FIFO is let through by this write-side open, and the close
        // gives it end of file. The thread can then finish before the future's destructor waits
        // for it.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        ::close(fd);
        FAIL() << "the projects list waited on a FIFO";
    }
    const std::vector<TTSProjectInfo> list = listing.get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Good");
    TTSProject opened;
    // load also refuses the FIFO, and returns without waiting on it.
    EXPECT_FALSE(opened.load(folder("fifo")));
}

// On a full disk SQLite cannot make the shared-memory file a write-ahead-log database needs even for
// reading. A project closed cleanly still opens, for reading, and says why it cannot be edited.
TEST_F(TTSProjectTest, AFullDiskOpensTheProjectForReadingOnly) {
    const fs::path f = folder("full");
    {
        TTSProject project;
        ASSERT_TRUE(project.create(f, "Full", defaultVoice(), 1.0f));
        std::vector<ProjectSeg> segs(1);
        segs[0].text = "Kept text.";
        ASSERT_TRUE(project.db.insertSegsAfter(0, segs, 0, 0));
    }
    // A clean close leaves no shared-memory file, so the next open has to create one.
    ASSERT_FALSE(fs::exists(f / "ttsdata-shm"));
    const auto before = fs::file_size(f / "ttsdata");
    TTSProject project;
    {
        const FileSizeLimit limit(1024);
        // Under a 1024-byte file size limit the shared-memory file cannot be made, yet open still
        // succeeds, in a read-only state.
        ASSERT_TRUE(project.open(f)) << project.lastError();
    }
    EXPECT_FALSE(project.db.readOnlyReason().empty());
    EXPECT_NE(project.db.readOnlyReason().find("cannot be edited"), std::string::npos);
    std::vector<std::string> texts;
    ASSERT_TRUE(project.db.segs([&](const ProjectSeg& seg) { texts.push_back(seg.text); }));
    EXPECT_EQ(texts, std::vector<std::string>{"Kept text."});
    std::vector<ProjectSeg> more(1);
    more[0].text = "Not stored.";
    // The insert is refused, and the database file size stays what it was.
    EXPECT_FALSE(project.db.insertSegsAfter(0, more, 0, 0));
    EXPECT_EQ(fs::file_size(f / "ttsdata"), before);

    // With room again it opens for editing as before.
    TTSProject again;
    ASSERT_TRUE(again.open(f)) << again.lastError();
    EXPECT_TRUE(again.db.readOnlyReason().empty());
}

// Partial audio of a conversion or a join that was killed goes at the next start; what may still be
// written, finished audio and anything behind a link stay.
TEST_F(TTSProjectTest, StalePartialAudioIsRemovedAtStart) {
    TTSProject project;
    const fs::path f = folder("partial");
    ASSERT_TRUE(project.create(f, "Partial", defaultVoice(), 1.0f));
    // Writes a file and backdates its modification time by age, so the cleanup sees it as old or
    // recent.
    const auto aged = [](const fs::path& path, std::chrono::seconds age) {
        writeFileBytes(path.string(), "partial");
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    };
    const fs::path audio = project.audioDir();
    const fs::path sentences = project.segSentencesDir(3);
    aged(audio / "seg3.wav.tmp", std::chrono::hours(1));
    aged(sentences / "0.wav.tmp", std::chrono::hours(1));
    // At only five seconds old, this partial may still be in progress and must stay.
    aged(sentences / "1.wav.tmp", std::chrono::seconds(5));
    aged(audio / "seg3.wav", std::chrono::hours(1));
    aged(sentences / "0.wav", std::chrono::hours(1));
    const fs::path outside = fs::path(home.path()) / "elsewhere";
    fs::create_directories(outside);
    aged(outside / "keep.tmp", std::chrono::hours(1));
    // This sentence-folder name is a link to outside, so its old .tmp must not be reached.
    fs::create_directory_symlink(outside, audio / "seg4-sentences");

    // Exactly the two hour-old .tmp files inside the project are counted as removed.
    EXPECT_EQ(removeProjectLeftovers(), 2);
    EXPECT_FALSE(fs::exists(audio / "seg3.wav.tmp"));
    EXPECT_FALSE(fs::exists(sentences / "0.wav.tmp"));
    EXPECT_TRUE(fs::exists(sentences / "1.wav.tmp"));
    EXPECT_TRUE(fs::exists(audio / "seg3.wav"));
    EXPECT_TRUE(fs::exists(sentences / "0.wav"));
    EXPECT_TRUE(fs::exists(outside / "keep.tmp"));
}

} // namespace
