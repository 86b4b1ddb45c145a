/*
 * Runs --convert-project on a project folder made in a temporary home, with a two-speaker test
 * voice kept in a separate store. The tests check what the program prints, each segment's
 * converted time and seconds read back through TTSProject, and per-file write times from fileTimes
 * to tell rewritten audio from kept audio. segs() opens the project afresh on each call, so
 * assertions see what the child process stored. The store is passed by --voices-dir or
 * PARLONA_VOICES_DIR, because without either the program looks in the user's own store.
 */
#include "project/ttsproject.h"
#include "tests/cli/clitestsupport.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tts/ttsworker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class ConvertProjectTest : public ::testing::Test {
protected:
    // Two speakers are made so that both spk 1, used by makeProject, and spk 0, used for the
    // second voice, exist in voice "v".
    void SetUp() override {
        voices = home.path() + "/shared-voices";
        TestVoiceSpec spec;
        spec.uid = "v";
        spec.speakers = 2;
        std::string err;
        ASSERT_TRUE(makeTestVoice(voices, spec, err)) << err;
        folder = fs::path(home.path()) / "book";
    }

    // Opens a new TTSProject on each call so the list reflects the last run. EXPECT is used rather
    // than ASSERT because the helper returns a value.
    std::vector<ProjectSeg> segs() {
        TTSProject project;
        std::vector<ProjectSeg> list;
        EXPECT_TRUE(project.open(folder));
        project.db.segs([&](const ProjectSeg& s) { list.push_back(s); });
        return list;
    }

    CommandRun convert(const QStringList& extra = {}) {
        return runCommand(QStringList{"--convert-project", QString::fromStdString(folder.string()),
                                      "--voices-dir", QString::fromStdString(voices)} +
                          extra);
    }

    TempHome home;
    std::string voices;
    fs::path folder;
};

TEST_F(ConvertProjectTest, ConvertsWhatIsStaleAndKeepsWhatIsCurrent) {
    std::string err;
    ASSERT_TRUE(
        makeProject(folder, {"One sentence here.", "Two of them. Really two.", "Three."}, "v", 1, err))
        << err;
    // The store's file times are taken before any run so the last line of the test can show the
    // program never writes to it.
    const auto storeBefore = fileTimes(voices);

    const CommandRun first = convert({"--workers", "2"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Three texts give four sentences because the second text has two. The progress on stderr must
    // reach 100%.
    EXPECT_NE(first.out.find("3 segments converted (4 sentences"), std::string::npos) << first.out;
    EXPECT_NE(first.err.find("100%"), std::string::npos) << "progress ends at 100%: " << first.err;
    TTSProject project;
    ASSERT_TRUE(project.open(folder));
    for (const ProjectSeg& seg : segs()) {
        // A converted segment's converted time must be later than its modified time; the edit
        // below makes them stale again.
        EXPECT_GT(seg.converted, seg.modified) << seg.text;
        EXPECT_GT(seg.seconds, 0) << seg.text;
        EXPECT_TRUE(fs::exists(project.segWav(seg.id))) << seg.text;
        EXPECT_FALSE(fs::exists(project.segWav(seg.id).string() + "-sentences"))
            << "sentence files are removed";
    }
    // These times are the baseline: after the edit only the edited segment's WAV may change.
    const auto audioAfterFirst = fileTimes(project.audioDir());

    // An edited segment is the only one converted again.
    ProjectSeg edited = segs()[1];
    edited.text = "Changed text.";
    ASSERT_TRUE(project.db.updateSeg(edited));
    const CommandRun second = convert();
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("1 segments converted (1 sentences"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("2 already current"), std::string::npos) << second.out;
    const auto audioAfterSecond = fileTimes(project.audioDir());
    for (const ProjectSeg& seg : segs()) {
        const std::string wav = project.segWav(seg.id).string();
        if (seg.id == edited.id) {
            // at() throws if a WAV is missing from the map, so this also requires every segment's
            // audio to still exist.
            EXPECT_NE(audioAfterSecond.at(wav), audioAfterFirst.at(wav));
        } else {
            EXPECT_EQ(audioAfterSecond.at(wav), audioAfterFirst.at(wav)) << "kept: " << seg.text;
        }
    }

    // A lost audio file counts as stale; nothing else is touched.
    fs::remove(project.segWav(segs()[2].id));
    // The third run converts only the segment whose WAV was removed, and a fourth run right after
    // it has nothing left to do.
    const CommandRun third = convert();
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_NE(third.out.find("1 segments converted"), std::string::npos) << third.out;
    const CommandRun fourth = convert();
    EXPECT_NE(fourth.out.find("0 segments converted"), std::string::npos) << fourth.out;

    // Workers: the option, else the CPUs of a Slurm task, else what the machine allows (at least one).
    const struct {
        const char* slurmCpus;
        QStringList extra;
        std::string expected;
    } counts[] = {
        {"3", {}, "; 3 workers."},
        {"3", {"--workers", "2"}, "; 2 workers."},
        {"", {"--workers", "5"}, "; 5 workers."},
        {"not-a-number", {}, "; " + std::to_string(tts_threads()) + " workers."},
    };
    // Each case sets SLURM_CPUS_PER_TASK for the child only. An empty or non-numeric value falls
    // back to tts_threads(), and --workers overrides the variable.
    for (const auto& c : counts) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SLURM_CPUS_PER_TASK", c.slurmCpus);
        const CommandRun run =
            runCommand(QStringList{"--convert-project", QString::fromStdString(folder.string()),
                                   "--voices-dir", QString::fromStdString(voices)} +
                           c.extra,
                       env);
        EXPECT_NE(run.out.find(c.expected), std::string::npos) << c.slurmCpus << ": " << run.out;
    }

    // Compared against the times taken before the first run, so no run may create, change or
    // remove a file in the store.
    EXPECT_EQ(fileTimes(voices), storeBefore) << "the voice store is only read";
}

// A segment in a voice of its own whose speed was never set speaks at the speed next in line (here
// the default voice's), not at speed 0, which the engine refuses.
TEST_F(ConvertProjectTest, ASegmentInItsOwnVoiceWithoutASpeedConverts) {
    std::string err;
    ASSERT_TRUE(makeProject(folder, {"In the default voice."}, "v", 1, err)) << err;
    {
        TTSProject project;
        ASSERT_TRUE(project.open(folder));
        ProjectVoice other;
        other.uid = "v";
        other.spk = 0;
        other.name = "other";
        // The new voice gets an id above 0 and no speed is set for it, which is the case the test
        // name describes.
        const int otherId = project.db.insertVoice(other, "#336699");
        ASSERT_GT(otherId, 0) << project.db.lastError();
        std::vector<ProjectSeg> more(1);
        more[0].text = "In a voice of its own.";
        more[0].voice_id = otherId;
        // Appended after the current last segment, so the project ends with one segment in each
        // voice.
        ASSERT_TRUE(project.db.insertSegsAfter(segs().back().id, more, 0, 0)) << project.db.lastError();
    }
    const CommandRun run = convert();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const ProjectSeg& seg : segs()) {
        EXPECT_GT(seg.converted, seg.modified) << seg.text;
        EXPECT_GT(seg.seconds, 0) << seg.text;
    }
}

// Three folders: a converted-ready project in voice v:0, an empty folder that is not a project,
// and a project whose voice "missing:3" is in no store.
TEST_F(ConvertProjectTest, FailuresExitWithTheReasonAndLeaveThingsAsTheyWere) {
    std::string err;
    ASSERT_TRUE(makeProject(folder, {"Hello."}, "v", 0, err)) << err;
    const fs::path empty = fs::path(home.path()) / "empty";
    fs::create_directories(empty);
    const fs::path other = fs::path(home.path()) / "other-voice";
    ASSERT_TRUE(makeProject(other, {"Hello."}, "missing", 3, err)) << err;

    // Each case must exit with 1 and print its message. The third case omits --voices-dir, so the
    // program falls back to the user's own store in the temporary home, which lacks voice v.
    const struct {
        QStringList args;
        std::string message;
    } failures[] = {
        {{"--convert-project", QString::fromStdString(empty.string())}, "is not a project folder"},
        {{"--convert-project", QString::fromStdString(other.string()), "--voices-dir",
          QString::fromStdString(voices)},
         "Voice test (missing:3) is not installed in " + voices},
        {{"--convert-project", QString::fromStdString(folder.string())},
         "is not installed"}, // the user's own store
        {{"--convert-project", QString::fromStdString(folder.string()), "--voices-dir", "/no/such/store"},
         "The voice store /no/such/store is not a folder."},
        {{"--convert-project", QString::fromStdString(folder.string()), "--workers", "0"},
         "Invalid worker count 0"},
        {{"--convert-project", QString::fromStdString(folder.string()), "--bogus", "1"},
         "Unknown option --bogus."},
        {{"--convert-project"}, "Missing value after --convert-project."},
    };
    for (const auto& f : failures) {
        const CommandRun run = runCommand(f.args);
        EXPECT_EQ(run.exitCode, 1) << f.message;
        EXPECT_NE(run.err.find(f.message), std::string::npos) << run.err;
    }
    // The refused runs must neither create a database in the empty folder nor mark the real
    // project's segment converted.
    EXPECT_FALSE(fs::exists(empty / "ttsdata")) << "no database is made in a folder that is not a project";
    EXPECT_EQ(segs()[0].converted, 0);

    // The variable names the store as the option does.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // PARLONA_VOICES_DIR takes the place of --voices-dir, and a conversion through it succeeds.
    env.insert("PARLONA_VOICES_DIR", QString::fromStdString(voices));
    const CommandRun viaEnv = runCommand({"--convert-project", QString::fromStdString(folder.string())}, env);
    EXPECT_EQ(viaEnv.exitCode, 0) << viaEnv.err;
    EXPECT_GT(segs()[0].converted, 0);

    // A worker that fails stops the run with its reason; the segment keeps its earlier audio.
    TTSProject project;
    ASSERT_TRUE(project.open(folder));
    const auto audioBefore = fileTimes(project.audioDir());
    ProjectSeg seg = segs()[0];
    seg.text = "New words.";
    ASSERT_TRUE(project.db.updateSeg(seg));
    // Overwriting every .onnx file of voice v with text makes the next conversion fail inside a
    // worker.
    for (const auto& entry : fs::directory_iterator(fs::path(voices) / "v")) {
        if (entry.path().extension() == ".onnx") {
            std::ofstream(entry.path(), std::ios::trunc) << "not a model";
        }
    }
    const CommandRun broken = runCommand({"--convert-project", QString::fromStdString(folder.string())}, env);
    EXPECT_EQ(broken.exitCode, 1);
    // The reason names the segment id and sentence number, and the audio folder's file times must
    // equal those taken before the edit.
    EXPECT_NE(broken.err.find("Segment " + std::to_string(seg.id) + ", sentence 1: "), std::string::npos)
        << broken.err;
    EXPECT_EQ(fileTimes(project.audioDir()), audioBefore);
}

} // namespace
