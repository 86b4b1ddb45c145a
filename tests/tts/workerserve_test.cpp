/*
 * Tests the worker's serve mode by comparing it with its one-shot mode. Each framed request goes
 * to one long-lived ServeWorker and also to a fresh one-shot run. The reply's ok and message must
 * then match the one-shot exit code and standard error. Further tests cover the voice cache under
 * a memory bound, reported as the loaded flag and a most-recent-first list of voices. They also
 * cover exit after idling, the answer to a truncated frame, and refusal of bad options. SetUp
 * builds three two-speaker test voices, a, b and c, in the temporary home.
 */
#include "tts/voicecache.h"

#include "common/qt_osdirs.h"
#include "tests/support/temphome.h"
#include "tests/support/testvoices.h"
#include "tests/tts/wavtestutil.h"
#include "tests/tts/workerprocess.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

const char* const kSentence = "The quick brown fox jumps over the lazy dog.";

// A reply without a "voices" array gives an empty list.
QStringList voicesOf(const QJsonObject& reply) {
    QStringList uids;
    for (const QJsonValue& v : reply.value(QStringLiteral("voices")).toArray()) {
        uids << v.toString();
    }
    return uids;
}

class ServeWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* uid : {"a", "b", "c"}) {
            TestVoiceSpec spec;
            spec.uid = uid;
            spec.speakers = 2;
            std::string err;
            ASSERT_TRUE(makeTestVoice(voicesRoot(), spec, err)) << err;
        }
    }

    std::string out(const std::string& name) const { return home_.path() + "/" + name; }

    // Frames a one-sentence request for the given voice and speaker, with srate sent as the JSON
    // value 1.
    QByteArray say(const char* uid, const std::string& wav, const QByteArray& spk = "0") const {
        return framed(requestBody(uid, spk, "1", wav, {kSentence}));
    }

    TempHome home_;
};

// Request after request, each answer is what the one-shot worker would have said: success with the
// file's duration, or the same failure message. A request that is not an object does not end the
// worker; the end of input ends it with status 0.
TEST_F(ServeWorkerTest, AnswersEachRequestLikeTheOneShotWorker) {
    // The folder does not exist, so writing the output file there has to fail.
    const std::string missingDir = out("no/such/x.wav");
    const struct {
        const char* name;
        QByteArray input;
        std::string wav;
    } cases[] = {
        {"good", say("a", out("a.wav")), out("a.wav")},
        {"other speaker", say("a", out("a1.wav"), "1"), out("a1.wav")},
        {"unknown voice", say("nope", out("n.wav")), out("n.wav")},
        {"not an object", framed("[1]"), ""},
        {"not json", framed("voice"), ""},
        {"missing folder", say("b", missingDir), missingDir},
        {"uninstalled speaker", say("b", out("b9.wav"), "9"), out("b9.wav")},
        {"junk after the object", framed(requestBody("a", "0", "1", out("j.wav"), {kSentence}) + "junk"),
         out("j.wav")},
        {"refused speed", framed(requestBody("a", "0", "-1000", out("s.wav"), {kSentence})), out("s.wav")},
        {"rate libswresample refuses", say("c", out("c.wav")), out("c.wav")},
        {"good again", say("b", out("b.wav")), out("b.wav")},
    };
    // libswresample prints its own complaint about this rate; it must not reach standard error.
    const QString config = QString::fromStdString(voicesRoot() + "/c/c.onnx.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Gives voice c a rate that libswresample refuses; the contains check makes sure the
    // replacement really happened, so the case is not silently run against an untouched
    // configuration.
    QByteArray text = file.readAll().replace("\"sample_rate\": 22050", "\"sample_rate\": 2147483647");
    file.close();
    ASSERT_TRUE(text.contains("2147483647"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    ServeWorker worker;
    ASSERT_TRUE(worker.started());
    // Each case goes to the serve worker first, then to a one-shot run with the same bytes; that
    // run writes the same output path again, so the file read below is the one it left.
    for (const auto& c : cases) {
        const QJsonObject reply = worker.request(c.input);
        ASSERT_FALSE(reply.isEmpty()) << c.name;
        const WorkerRun oneShot = runWorker(c.input);
        const bool ok = reply.value(QStringLiteral("ok")).toBool();
        EXPECT_EQ(ok, oneShot.exitCode == 0) << c.name;
        EXPECT_EQ(reply.value(QStringLiteral("message")).toString().toStdString(), oneShot.err.toStdString())
            << c.name;
        if (ok) {
            const WavFile wav = readWav(c.wav);
            EXPECT_TRUE(wav.isSystemFormatAndComplete()) << c.name;
            EXPECT_DOUBLE_EQ(reply.value(QStringLiteral("seconds")).toDouble(), wav.seconds()) << c.name;
        } else if (!c.wav.empty()) {
            // A failed request must leave no output file at its path.
            EXPECT_FALSE(QFile::exists(QString::fromStdString(c.wav))) << c.name;
        }
    }
    worker.closeInput();
    // Closing the input is the end of input that must end the worker with status 0, with nothing
    // left unread on standard output.
    EXPECT_EQ(worker.waitForExit(), 0);
    EXPECT_TRUE(worker.leftover().isEmpty());
    EXPECT_TRUE(worker.err().isEmpty());
}

// A voice already loaded is not read again, whatever speaker or speed; the least recently used one
// goes first when the next would not fit the memory bound.
TEST_F(ServeWorkerTest, KeepsRecentVoicesWithinTheMemoryBound) {
    const std::filesystem::path model = std::filesystem::path(voicesRoot()) / "a" / "a.onnx";
    // The bound is two and a half times the estimate for voice a's model, so two voices of that
    // estimate fit and a third one forces an eviction.
    const int64_t one = TTSVoiceCache::estimateBytes(static_cast<int64_t>(std::filesystem::file_size(model)));
    ServeWorker worker({QStringLiteral("--voice-memory"), QString::number(2 * one + one / 2)});
    ASSERT_TRUE(worker.started());
    const struct {
        const char* uid;
        QByteArray spk;
        bool loaded;
        QStringList voices;
    } steps[] = {
        {"a", "0", true, {"a"}},       {"b", "0", true, {"b", "a"}},
        {"a", "1", false, {"a", "b"}}, {"c", "0", true, {"c", "a"}}, // b was used longest ago
        {"b", "1", true, {"b", "c"}},  {"c", "1", false, {"c", "b"}},
    };
    // i is incremented inside the request call, so the number printed by a failing check counts
    // steps from 1.
    int i = 0;
    for (const auto& s : steps) {
        // Each step writes its own file, so no step sees the output of another.
        const QJsonObject reply = worker.request(say(s.uid, out("s" + std::to_string(i++) + ".wav"), s.spk));
        ASSERT_TRUE(reply.value(QStringLiteral("ok")).toBool()) << i;
        EXPECT_EQ(reply.value(QStringLiteral("loaded")).toBool(), s.loaded) << i;
        EXPECT_EQ(voicesOf(reply), s.voices) << i;
    }
}

TEST_F(ServeWorkerTest, EndsWhenIdle) {
    ServeWorker worker({QStringLiteral("--idle-exit-ms"), QStringLiteral("200")});
    ASSERT_TRUE(worker.started());
    // After one served request no more input arrives; the worker must then exit by itself with
    // status 0 well within the 10 s wait, far beyond the 200 ms idle limit.
    ASSERT_TRUE(worker.request(say("a", out("a.wav"))).value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(worker.waitForExit(10000), 0);
}

// A body cut short leaves the stream without framing: the worker answers, then stops.
TEST_F(ServeWorkerTest, LostFramingIsAnsweredThenEnds) {
    QByteArray truncated = say("a", out("cut.wav"));
    // Dropping 5 bytes leaves the length prefix promising more than is sent; with endInput true,
    // the input ends inside the body.
    truncated.chop(5);
    ServeWorker worker;
    ASSERT_TRUE(worker.started());
    ASSERT_TRUE(worker.request(say("a", out("a.wav"))).value(QStringLiteral("ok")).toBool());
    const QJsonObject reply = worker.request(truncated, 60000, true);
    EXPECT_EQ(reply.value(QStringLiteral("message")).toString(), QStringLiteral("Invalid input(1)."));
    EXPECT_EQ(worker.waitForExit(), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(out("cut.wav"))));
}

TEST_F(ServeWorkerTest, BadOptionsAreRefused) {
    // Zero threads, a memory bound that is not a number, an option with no value and an unknown
    // option; each must fail with status 1, an error text on standard error and nothing on
    // standard output.
    for (const QStringList& options : {QStringList{QStringLiteral("--threads"), QStringLiteral("0")},
                                       QStringList{QStringLiteral("--voice-memory"), QStringLiteral("lots")},
                                       QStringList{QStringLiteral("--idle-exit-ms")},
                                       QStringList{QStringLiteral("--color"), QStringLiteral("1")}}) {
        const WorkerRun run =
            runParlona(QStringList{QStringLiteral("--convert"), QStringLiteral("--serve")} + options);
        EXPECT_EQ(run.exitCode, 1) << options.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.startsWith("Invalid ")) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
