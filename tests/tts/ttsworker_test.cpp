/*
 * Runs the worker program as a child process and checks its one-shot protocol: a request with a
 * length prefix and a JSON body on standard input. On success the worker writes a complete
 * system-format WAV at the requested path and exits 0 with nothing on either output stream. On
 * failure it exits 1 with exactly one message on standard error and leaves the output path as it
 * was. The fixture builds two test voices for each test; runWorker, framed and requestBody supply
 * the process run and the request bytes. Later cases stall the input, truncate the model, point
 * the output at a folder, break the resampler or move the program away from its phoneme data.
 */
#include "tts/ttsworker.h"

#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tests/tts/wavtestutil.h"
#include "tests/tts/workerprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Long enough that the single voice at speed 1 gives over a second of audio, which the speed
// ratios are measured against.
const char* const kSentence = "The quick brown fox jumps over the lazy dog.";

// Counts sign changes between neighbouring samples, with zero counted as non-negative, as a rough
// pitch measure for the same text. It returns a double so the relative differences below divide
// without integer truncation.
double zeroCrossings(const std::vector<int16_t>& samples) {
    int count = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        count += (samples[i - 1] < 0) != (samples[i] < 0);
    }
    return count;
}

class WorkerProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The single voice has one speaker, so a request for its speaker 1 is an uninstalled
        // speaker. The multi voice has speakers 0 to 2 at another sample rate.
        for (const auto& [uid, rate, speakers] :
             {std::make_tuple("single", 22050, 1), std::make_tuple("multi", 16000, 3)}) {
            TestVoiceSpec spec;
            spec.uid = uid;
            spec.sampleRate = rate;
            spec.speakers = speakers;
            std::string err;
            ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
        }
    }

    std::string out(const std::string& name) const { return home_.path() + "/" + name; }

    TempHome home_;
};

TEST_F(WorkerProtocolTest, GoodRequestsWriteSystemFormatFiles) {
    // spk and srate are placed into the JSON as raw text. "\"2\"" therefore sends the speaker as a
    // string, and both "1" and "1.0" are tried as the speed.
    const struct {
        const char* name;
        const char* uid;
        QByteArray spk;
        QByteArray srate;
    } cases[] = {
        {"single", "single", "0", "1"},         {"single-slow", "single", "0", "0.5"},
        {"multi", "multi", "1", "1.0"},         {"multi-text-spk", "multi", "\"2\"", "1"},
        {"multi-spk2", "multi", "2", "1"},      {"multi-fast", "multi", "2", "2"},
        {"multi-slowest", "multi", "2", "0.1"},
    };
    for (const auto& c : cases) {
        const std::string wav = out(std::string(c.name) + ".wav");
        const WorkerRun run = runWorker(framed(requestBody(c.uid, c.spk, c.srate, wav, {kSentence})));
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err.constData();
        EXPECT_TRUE(run.err.isEmpty()) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_TRUE(readWav(wav).isSystemFormatAndComplete()) << c.name;
    }
    // Durations are compared with the single voice at speed 1. Speed 0.5 gives 1.25 times as long,
    // 2 gives 0.5 times and 0.1 gives 1.45 times, so length is not the plain inverse of speed. The
    // multi voice at speed 1 matches the single voice.
    const double normal = readWav(out("single.wav")).seconds();
    EXPECT_GT(normal, 1.0);
    EXPECT_NEAR(readWav(out("single-slow.wav")).seconds() / normal, 1.25, 0.01);
    EXPECT_NEAR(readWav(out("multi.wav")).seconds() / normal, 1.0, 0.01);
    EXPECT_NEAR(readWav(out("multi-fast.wav")).seconds() / normal, 0.5, 0.01);
    EXPECT_NEAR(readWav(out("multi-slowest.wav")).seconds() / normal, 1.45, 0.01);
    // The speaker sets the pitch: speaker 2 given as text sounds like speaker 2, not like speaker 1.
    const double spk1 = zeroCrossings(readWav(out("multi.wav")).samples);
    const double spk2 = zeroCrossings(readWav(out("multi-spk2.wav")).samples);
    const double text2 = zeroCrossings(readWav(out("multi-text-spk.wav")).samples);
    // Speaker 2 must differ from speaker 1 by more than 5 % in crossings, while the speaker sent
    // as text must stay within 1 % of the numeric speaker 2.
    EXPECT_GT(std::abs(spk2 - spk1) / spk1, 0.05);
    EXPECT_LT(std::abs(text2 - spk2) / spk2, 0.01);
}

TEST_F(WorkerProtocolTest, FailuresExitWithOneAndExactMessage) {
    const std::string wav = out("fail.wav");
    const std::string missingDirWav = out("no/such/fail.wav");
    QByteArray announcedMore = framed("{\"voice_uid\":\"single\"}");
    // Setting the first prefix byte to 100 makes the prefix announce more bytes than the short
    // body holds, so reading the body fails rather than parsing it.
    announcedMore[0] = static_cast<char>(100);
    // The number in each message marks the failing stage. (0) is a missing or short length prefix.
    // (1) is a body shorter than announced or a negative length. (2) is a body that is not exactly
    // one JSON object or holds a NUL. Speeds outside 0.1 to 2.0, a string speed and a missing
    // speed (reported as 0) are rejected.
    const struct {
        const char* name;
        QByteArray input;
        std::string message;
    } cases[] = {
        {"empty input", QByteArray(), "Invalid input(0)."},
        {"short prefix", QByteArray("\x05\x00", 2), "Invalid input(0)."},
        {"short body", announcedMore, "Invalid input(1)."},
        {"negative length", QByteArray("\xfb\xff\xff\xff{}", 6), "Invalid input(1)."},
        {"not json", framed("voice"), "Invalid input(2)."},
        {"not an object", framed("[\"single\"]"), "Invalid input(2)."},
        {"junk after the object", framed(requestBody("single", "0", "1", wav, {kSentence}) + "junk"),
         "Invalid input(2)."},
        {"a second object", framed(requestBody("single", "0", "1", wav, {kSentence}) + "{}"),
         "Invalid input(2)."},
        {"NUL inside",
         framed(
             requestBody("single", "0", "1", wav, {kSentence}).replace("single", QByteArray("sin\0gle", 8))),
         "Invalid input(2)."},
        {"negative speed", framed(requestBody("single", "0", "-1000", wav, {kSentence})),
         "Invalid speed -1000: use a number from 0.1 to 2.0."},
        {"huge slowdown", framed(requestBody("single", "0", "-100000", wav, {kSentence})),
         "Invalid speed -100000: use a number from 0.1 to 2.0."},
        {"too fast", framed(requestBody("single", "0", "2.5", wav, {kSentence})),
         "Invalid speed 2.5: use a number from 0.1 to 2.0."},
        {"not a number", framed(requestBody("single", "0", "\"nan\"", wav, {kSentence})),
         "Invalid speed nan: use a number from 0.1 to 2.0."},
        {"speed missing", framed(requestBody("single", "0", "", wav, {kSentence})),
         "Invalid speed 0: use a number from 0.1 to 2.0."},
        {"unknown voice", framed(requestBody("nope", "3", "1", wav, {kSentence})), "Invalid voice: nope(3)."},
        {"uninstalled speaker", framed(requestBody("single", "1", "1", wav, {kSentence})),
         "Invalid voice: single(1)."},
        {"missing folder", framed(requestBody("single", "0", "1", missingDirWav, {kSentence})),
         "Convert sentence failed. Resample failed. " + std::string(std::strerror(ENOENT)) + "(" +
             missingDirWav + ")"},
    };
    for (const auto& c : cases) {
        const WorkerRun run = runWorker(c.input);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err.toStdString(), c.message) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        // Every case except the missing-folder one targets fail.wav, and none of them may create
        // it.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(wav))) << c.name;
    }
}

// Standard error belongs to the failure message, even with every debug category of ours turned on.
TEST_F(WorkerProtocolTest, DebugLoggingKeepsStandardErrorClean) {
    // Every debug category under the program's logging prefix is switched on in this process's
    // environment for the two runs. It is unset right after them, before any check, so no later
    // test inherits it.
    qputenv("QT_LOGGING_RULES", "parlona.*.debug=true");
    const WorkerRun good = runWorker(framed(requestBody("single", "0", "1", out("ok.wav"), {kSentence})));
    const WorkerRun bad = runWorker(framed(requestBody("nope", "0", "1", out("no.wav"), {kSentence})));
    qunsetenv("QT_LOGGING_RULES");
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.err.toStdString(), "");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err.toStdString(), "Invalid voice: nope(0).");
}

TEST_F(WorkerProtocolTest, EngineRefusalRemovesTheFile) {
    // Cutting the model to 16 bytes leaves a file the engine refuses to load.
    std::filesystem::resize_file(std::filesystem::path(voicesRoot()) / "single" / "single.onnx", 16);
    const std::string wav = out("refused.wav");
    const WorkerRun run = runWorker(framed(requestBody("single", "0", "1", wav, {kSentence})));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("Load failed. ")) << run.err.constData();
    // The message must be longer than the 13-character prefix, so the engine's reason follows it.
    EXPECT_GT(run.err.size(), 13);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(wav)));
}

// Sends the first bytes of a request and keeps the input open, with the stalled-input limit
// shortened; the run ends with the worker's exit or, after 15 s, a kill (finished stays false).
WorkerRun runStalled(const QByteArray& bytes) {
    WorkerRun run;
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARLONA_WORKER_BODY_TIMEOUT_MS"), QStringLiteral("300"));
    worker.setProcessEnvironment(env);
    worker.start(QStringLiteral(PARLONA_EXECUTABLE), {QStringLiteral("--convert")});
    if (!worker.waitForStarted(10000)) {
        return run;
    }
    // The write channel is never closed, so the worker sees no end of input. Only its shortened
    // body timeout can end the read before the 15 s wait runs out.
    worker.write(bytes);
    worker.waitForBytesWritten(10000);
    run.finished = worker.waitForFinished(15000);
    if (!run.finished) {
        worker.kill();
        worker.waitForFinished();
    }
    // After a kill, exitCode and the error text are whatever QProcess holds for the killed
    // process; callers check finished first.
    run.exitCode = worker.exitCode();
    run.err = worker.readAllStandardError();
    return run;
}

// A sender that stops half-way through the body, or inside the length prefix: the worker gives up
// after the stalled-input limit even though its input stays open.
TEST_F(WorkerProtocolTest, StalledInputFailsAfterTheLimit) {
    const QByteArray request = framed(requestBody("single", "0", "1", out("stalled.wav"), {kSentence}));
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"half the body", request.left(request.size() / 2), "Invalid input(1)."},
        {"half the prefix", QByteArray("\x40\x00", 2), "Invalid input(0)."},
    };
    for (const auto& c : cases) {
        const WorkerRun run = runStalled(c.bytes);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_EQ(run.err.toStdString(), c.message) << c.name;
    }
}

// The audio is written under another name and renamed only when complete: a failure leaves what
// was at the output path (a file, even a folder) as it was, and no partial file beside it.
TEST_F(WorkerProtocolTest, FailuresLeaveTheOutputPathAlone) {
    const std::string file = out("kept.wav");
    const std::string folder = out("folder.wav");
    { std::ofstream(file) << "earlier audio"; }
    ASSERT_TRUE(std::filesystem::create_directory(folder));

    // Three failures at different stages, aimed at the same paths: an unknown voice, an output
    // path that is a folder, and a model the engine refuses.
    const WorkerRun bad = runWorker(framed(requestBody("nope", "0", "1", file, {kSentence})));
    EXPECT_EQ(bad.exitCode, 1);
    const WorkerRun intoFolder = runWorker(framed(requestBody("single", "0", "1", folder, {kSentence})));
    EXPECT_EQ(intoFolder.exitCode, 1);
    EXPECT_TRUE(intoFolder.err.contains(folder.c_str())) << intoFolder.err.constData();
    // The model is truncated only after the folder case, so that case fails on the output path and
    // its message names the folder rather than a load error.
    std::filesystem::resize_file(std::filesystem::path(voicesRoot()) / "single" / "single.onnx", 16);
    const WorkerRun refused = runWorker(framed(requestBody("single", "0", "1", file, {kSentence})));
    EXPECT_EQ(refused.exitCode, 1);

    std::ifstream in(file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "earlier audio");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // Leftovers are looked for under each output name plus .tmp.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
}

// What the libraries print (ONNX Runtime's coloured error line, libswresample's complaints) never
// reaches the one-shot worker's standard error: only its own one-line message does.
TEST_F(WorkerProtocolTest, LibraryMessagesStayOffStandardError) {
    // A rate libswresample refuses: it prints "[SWR @ 0x...] Failed to initialize resampler" itself.
    const std::filesystem::path config = std::filesystem::path(voicesRoot()) / "single" / "single.onnx.json";
    QFile file(QString::fromStdString(config.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // The sample rate becomes the largest 32-bit signed value, which the resampler refuses to
    // initialise with. The assertion that follows catches a replace that matched nothing because
    // the config's spacing differed.
    text.replace("\"sample_rate\": 22050", "\"sample_rate\": 2147483647");
    ASSERT_TRUE(text.contains("2147483647"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    const WorkerRun rate = runWorker(framed(requestBody("single", "0", "1", out("r.wav"), {kSentence})));
    EXPECT_EQ(rate.exitCode, 1);
    EXPECT_EQ(rate.err.toStdString(), "Convert sentence failed. Init resampler failed.");

    // The model is truncated on top of the edited config, so this run fails while loading and the
    // "Load failed." message shows the rate was never reached.
    std::filesystem::resize_file(std::filesystem::path(voicesRoot()) / "single" / "single.onnx", 16);
    const WorkerRun refused = runWorker(framed(requestBody("single", "0", "1", out("r.wav"), {kSentence})));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.startsWith("Load failed. ")) << refused.err.constData();
    // Neither an escape character, which starts terminal colour codes, nor a line break may
    // appear, so the message stays a single clean line.
    EXPECT_FALSE(refused.err.contains('\x1b')) << refused.err.constData();
    EXPECT_FALSE(refused.err.contains('\n')) << refused.err.constData();
}

// A copy of the program outside the build has no phoneme data beside it.
TEST_F(WorkerProtocolTest, MissingPhonemeDataFails) {
    // The copy sits in bundle/bin and looks for its data in ../Resources/espeak-ng-data relative
    // to that folder, which does not exist. The expected message joins the text and the path with
    // no space between them.
    const QString bin = QString::fromStdString(out("bundle/bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString copy = bin + QStringLiteral("/parlona");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PARLONA_EXECUTABLE), copy));
    const std::string wav = out("x.wav");
    const WorkerRun run = runWorker(framed(requestBody("single", "0", "1", wav, {kSentence})), copy);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.toStdString(),
              "Invalid eSpeakDataPath." + bin.toStdString() + "/../Resources/espeak-ng-data");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(wav)));
}

} // namespace
