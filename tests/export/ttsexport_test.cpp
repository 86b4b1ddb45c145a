/*
 * Tests tts_export, which copies or encodes each segment's audio, or the joined project audio,
 * into an export folder, optionally adds a transcript, and reports through a TTSExportContext. The
 * fixture builds a project with three segment WAVs and an empty export folder; run() passes the
 * fixture's shared context, so a test reads ctx_.ok, ctx_.error and the files afterwards and
 * resets fields itself between runs. Together the tests fix file naming, progress order,
 * cancelling, failure messages (system strings, the last 100 characters of an ffmpeg log) and the
 * rule that a failed or cancelled file leaves nothing behind.
 */
#include "exportfixtures.h"

#include "export/ffmpegcmd.h"
#include "export/ttsexport.h"
#include "project/ttsproject.h"
#include "tests/support/filesizelimit.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A project folder with converted segments 3, 5 and 7 of different lengths and an export folder.
class TTSExportTest : public ::testing::Test {
protected:
    // The arguments grow with the id (id 3 gives 6615 and 350, id 7 gives 15435 and 550), so every
    // segment file has different content.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The project has to be loaded before segWav and wavPath are used, since both resolve
        // inside the project folder.
        project_.load(dir_.filePath("project").toStdString());
        out_ = dir_.filePath("export").toStdString();
        fs::create_directories(out_);
        for (int id : {3, 5, 7}) {
            ProjectSeg s;
            s.id = id;
            s.text = "Segment " + std::to_string(id);
            segs_.push_back(s);
            ASSERT_TRUE(writeTestWav(project_.segWav(id).string(), 2205 * id, 200 + 50 * id));
        }
    }
    std::string exported(const std::string& name) const { return (fs::path(out_) / name).string(); }
    // Names are sorted so that comparisons do not depend on the order in which the directory is
    // listed.
    std::vector<std::string> exportedNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void run(const std::vector<ProjectSeg>& segs, const std::string& audioExt, bool combine,
             bool withText = false, const std::string& textExt = ".txt") {
        tts_export(project_, segs, voiceOf, out_, audioExt, combine, withText, textExt, true, ctx_);
    }
    // Every id maps to the same voice, so a text transcript starts with "Anna:".
    static ProjectVoice voiceOf(int) {
        ProjectVoice v;
        v.name = "Anna";
        v.color = "#A22A2B";
        return v;
    }

    QTemporaryDir dir_;
    TTSProject project_;
    std::string out_;
    std::vector<ProjectSeg> segs_;
    TTSExportContext ctx_;
};

// One file per segment, numbered in play order (not by database id), so any player plays them in turn.
TEST_F(TTSExportTest, WavExportCopiesEachSegmentByteForByteInPlayOrder) {
    // A stale 002.wav with other content is in place, so the byte comparison shows that existing
    // files are overwritten.
    ASSERT_TRUE(writeFileBytes(exported("002.wav"), "an older export"));
    // Ids in play order are 7, 3, 5, so 001.wav must hold segment 7's bytes.
    const std::vector<ProjectSeg> playOrder = {segs_[2], segs_[0], segs_[1]};
    run(playOrder, ".wav", false);
    EXPECT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), (std::vector<std::string>{"001.wav", "002.wav", "003.wav"}));
    for (size_t i = 0; i < playOrder.size(); ++i) {
        EXPECT_EQ(readFileBytes(exported(exportSegFileName(i, playOrder.size(), ".wav"))),
                  readFileBytes(project_.segWav(playOrder[i].id).string()));
    }
}

// Numbers are the zero-based index plus one, padded to at least three digits, and to the number of
// digits in the count when that is larger: 1000 files use four digits, 10000 use five.
TEST(ExportSegFileName, NumbersInPlayOrderWithTheDigitsTheCountNeeds) {
    const struct {
        size_t index;
        size_t count;
        const char* ext;
        const char* name;
    } cases[] = {
        {0, 1, ".mp3", "001.mp3"},     {1, 3, ".wav", "002.wav"},     {98, 999, ".aac", "099.aac"},
        {998, 999, ".aac", "999.aac"}, {0, 1000, ".mp3", "0001.mp3"}, {9999, 10000, ".wav", "10000.wav"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(exportSegFileName(c.index, c.count, c.ext), c.name) << c.index << " of " << c.count;
    }
}

// Progress goes up to 100 through every file, then through the transcript.
TEST_F(TTSExportTest, ProgressRisesThroughTheAudioThenTheTranscript) {
    std::vector<std::pair<ExportPhase, int>> seen;
    ctx_.progress = [&](ExportPhase phase, int percent) { seen.emplace_back(phase, percent); };
    run(segs_, ".mp3", false, true, ".txt");
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    ASSERT_GE(seen.size(), 4u);
    // Within one phase each report must be higher than the last; the value may drop only where the
    // phase changes.
    for (size_t i = 1; i < seen.size(); ++i) {
        if (seen[i].first == seen[i - 1].first) {
            EXPECT_GT(seen[i].second, seen[i - 1].second) << i;
        }
    }
    EXPECT_EQ(seen.front().first, ExportPhase::Audio);
    // The audio phase ends with exactly 100. After it come only the transcript's 0 and 100.
    const auto audioEnd = std::find(seen.begin(), seen.end(), std::make_pair(ExportPhase::Audio, 100));
    ASSERT_NE(audioEnd, seen.end());
    // At least one value strictly between 0 and 100 proves that progress is reported during the
    // audio, not only at its ends.
    EXPECT_TRUE(
        std::any_of(seen.begin(), audioEnd, [](const auto& p) { return p.second > 0 && p.second < 100; }));
    using Steps = std::vector<std::pair<ExportPhase, int>>;
    EXPECT_EQ(Steps(audioEnd + 1, seen.end()),
              (Steps{{ExportPhase::Transcript, 0}, {ExportPhase::Transcript, 100}}));
}

// A stop during a long file ends it at once: nothing under its name, nothing beside it, no transcript.
TEST_F(TTSExportTest, CancelInTheMiddleOfALongFileStopsItAndLeavesNothing) {
    // A long joined file is exported for each format, and the progress callback raises cancel once
    // it reports 10 or more. Cancelling counts as success with no error; the last report stays
    // below 100, and the folder holds neither audio nor a transcript.
    for (const char* ext : {".wav", ".mp3", ".aac"}) {
        SCOPED_TRACE(ext);
        ASSERT_TRUE(writeTestWav(project_.wavPath().string(), 22050 * 120, 440));
        // The previous iteration left cancel raised, so it is cleared before the next run.
        ctx_.cancel = false;
        int last = -1;
        ctx_.progress = [&](ExportPhase, int percent) {
            last = percent;
            if (percent >= 10) {
                ctx_.cancel = true;
            }
        };
        run(segs_, ext, true, true, ".txt");
        EXPECT_TRUE(ctx_.ok) << ctx_.error;
        EXPECT_TRUE(ctx_.error.empty());
        EXPECT_GE(last, 10);
        EXPECT_LT(last, 100);
        EXPECT_EQ(exportedNames(), std::vector<std::string>{});
    }
}

// With three segments the joined WAV is copied unchanged to audio.wav. With one segment the
// combine flag is ignored and a numbered file is written.
TEST_F(TTSExportTest, CombinedOnlyWithMoreThanOneSegment) {
    ASSERT_TRUE(writeTestWav(project_.wavPath().string(), 22050, 300));
    run(segs_, ".wav", true);
    EXPECT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), std::vector<std::string>{"audio.wav"});
    EXPECT_EQ(readFileBytes(exported("audio.wav")), readFileBytes(project_.wavPath().string()));

    fs::remove(exported("audio.wav"));
    run({segs_[1]}, ".wav", true);
    EXPECT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), std::vector<std::string>{"001.wav"});
}

TEST_F(TTSExportTest, Mp3ExportIsStereoAt22050) {
    run({segs_[0]}, ".mp3", false);
    ASSERT_TRUE(ctx_.ok) << ctx_.error;
    const DecodedAudio out = decodeAudio(exported("001.mp3"));
    ASSERT_TRUE(out.valid);
    EXPECT_EQ(out.format, "mp3");
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sampleRate, 22050);
}

// SetUp never writes the joined audio. The WAV copy reports the bare system message, while the
// ffmpeg formats report ffmpeg's line, which starts with the path. The expected text is cut to its
// last 100 characters when it is longer.
TEST_F(TTSExportTest, MissingJoinedAudioFailsAtOnceWithoutTranscript) {
    struct Case {
        const char* ext;
        std::string error;
    };
    const std::vector<Case> cases = {
        {".wav", "No such file or directory"},
        {".mp3", project_.wavPath().string() + ": No such file or directory\n"},
        {".aac", project_.wavPath().string() + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        run(segs_, c.ext, true, true, ".txt");
        EXPECT_FALSE(ctx_.ok) << c.ext;
        const std::string expected = c.error.size() > 100 ? c.error.substr(c.error.size() - 100) : c.error;
        EXPECT_EQ(ctx_.error, expected) << c.ext;
        EXPECT_TRUE(exportedNames().empty()) << c.ext;
    }
}

// A disk that fills up during the copy or the encoding leaves no file, whole or partial.
TEST_F(TTSExportTest, AFullDiskFailsTheExportAndLeavesNothing) {
    // Whether the limit is hit during the copy or during encoding, the export fails with a message
    // and the folder ends up empty, with no transcript either.
    for (const char* ext : {".wav", ".mp3", ".aac"}) {
        SCOPED_TRACE(ext);
        {
            const FileSizeLimit limit(1000);
            run(segs_, ext, false, true, ".txt");
        }
        EXPECT_FALSE(ctx_.ok);
        EXPECT_FALSE(ctx_.error.empty());
        EXPECT_EQ(exportedNames(), std::vector<std::string>{});
    }
    // The copy of a WAV file names the system's reason, not a general input/output error: under the
    // size limit the write fails with EFBIG, on a full disk with ENOSPC ("No space left on device").
    {
        // This runs WAV again on its own to check the exact message.
        const FileSizeLimit limit(1000);
        run(segs_, ".wav", false, true, ".txt");
    }
    EXPECT_EQ(ctx_.error, std::strerror(EFBIG));
}

// Segment 5 is the second in order, so 001.wav (segment 3) is written and kept, the export stops
// there, and neither 003.wav nor a transcript appears.
TEST_F(TTSExportTest, StopsAtTheFirstFailedSegment) {
    fs::remove(project_.segWav(5));
    run(segs_, ".wav", false, true, ".txt");
    EXPECT_FALSE(ctx_.ok);
    EXPECT_EQ(ctx_.error, "No such file or directory");
    EXPECT_EQ(exportedNames(), std::vector<std::string>{"001.wav"});

    // The next export starts afresh.
    run({segs_[0]}, ".wav", false);
    EXPECT_TRUE(ctx_.ok);
    EXPECT_TRUE(ctx_.error.empty());
}

// The project sits under a 150-character directory, so ffmpeg's error line, which begins with the
// path, is longer than 100 characters. The probe runs ffmpeg directly to capture that log, and the
// export's error must equal its last 100 characters.
TEST_F(TTSExportTest, LongFFmpegFailureLogGivesItsLast100Characters) {
    const fs::path deep = fs::path(dir_.path().toStdString()) / std::string(150, 'd');
    project_.load(deep);
    ASSERT_FALSE(fs::exists(project_.wavPath()));
    std::string log;
    ASSERT_NE(ffmpeg_main({"-vn", "-i", project_.wavPath().string(), "-ac", "2", "-ar", "22050", "-y",
                           exported("probe.mp3")},
                          &log),
              0);
    ASSERT_GT(log.size(), 100u);

    run(segs_, ".mp3", true);
    EXPECT_FALSE(ctx_.ok);
    EXPECT_EQ(ctx_.error, log.substr(log.size() - 100));
}

// The loop never clears the folder, so text.txt from the first case is still there for the final
// check that .docx gets the same bytes as .txt.
TEST_F(TTSExportTest, TranscriptWriterFollowsTheExtension) {
    struct Case {
        const char* ext;
        std::string prefix;
    };
    const std::vector<Case> cases = {
        {".txt", "Anna:\nSegment 3\n\n"},
        {".docx", "Anna:\nSegment 3\n\n"},
        {".html", "<!DOCTYPE html>\n"},
        {".pdf", "%PDF-"},
    };
    for (const Case& c : cases) {
        run(segs_, ".wav", false, true, c.ext);
        EXPECT_TRUE(ctx_.ok) << c.ext << ": " << ctx_.error;
        const std::string text = readFileBytes(exported(std::string("text") + c.ext));
        EXPECT_EQ(text.substr(0, c.prefix.size()), c.prefix) << c.ext;
    }
    EXPECT_EQ(readFileBytes(exported("text.docx")), readFileBytes(exported("text.txt")));
}

// A directory named text.txt makes the transcript fail after all the audio is written. That
// failure becomes the result, and the audio files are kept.
TEST_F(TTSExportTest, TranscriptFailureBecomesTheResult) {
    fs::create_directories(exported("text.txt"));
    run(segs_, ".wav", false, true, ".txt");
    EXPECT_FALSE(ctx_.ok);
    EXPECT_EQ(ctx_.error, "Is a directory");
    EXPECT_TRUE(fs::exists(exported("003.wav")));
}

// The context starts out as a failure, so the result shows that ok and error are reset even when
// there is nothing to export.
TEST_F(TTSExportTest, NoSegmentsWritesNothing) {
    ctx_.ok = false;
    ctx_.error = "earlier";
    run({}, ".wav", true, true, ".txt");
    EXPECT_TRUE(ctx_.ok);
    EXPECT_TRUE(ctx_.error.empty());
    EXPECT_TRUE(exportedNames().empty());
}

// Segment 5's audio is a pipe: the export blocks on it until the test has set the cancel flag, so the
// flag is raised exactly while the second file is being converted: that file stops too.
TEST_F(TTSExportTest, CancelDuringAFileStopsItAndWritesNothingAfter) {
    // Opening the FIFO for writing blocks until the export opens it for reading, so cancel is
    // raised just as the second file starts. Only 001.mp3 remains, with no transcript.
    const std::string wav5 = readFileBytes(project_.segWav(5).string());
    fs::remove(project_.segWav(5));
    ASSERT_EQ(mkfifo(project_.segWav(5).c_str(), 0600), 0);
    std::thread feeder([&] {
        FILE* pipe = std::fopen(project_.segWav(5).c_str(), "wb");
        ctx_.cancel = true;
        std::fwrite(wav5.data(), 1, wav5.size(), pipe);
        std::fclose(pipe);
    });
    run(segs_, ".mp3", false, true, ".txt");
    // The thread is joined before the checks so that it cannot outlive the fixture's paths.
    feeder.join();
    EXPECT_TRUE(ctx_.ok) << ctx_.error;
    EXPECT_EQ(exportedNames(), std::vector<std::string>{"001.mp3"});
}

// A stop that comes before the export starts is kept: nothing is written.
TEST_F(TTSExportTest, ACancelBeforeTheStartWritesNothing) {
    // A cancel raised before the call is not cleared by the export, so nothing is written, and the
    // result still counts as success.
    ctx_.cancel = true;
    run(segs_, ".wav", false, true, ".txt");
    EXPECT_TRUE(ctx_.ok);
    EXPECT_EQ(exportedNames(), std::vector<std::string>{});
}

} // namespace
