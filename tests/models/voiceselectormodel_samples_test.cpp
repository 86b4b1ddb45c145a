// Speech made on this computer by the voice selector: built-in voices, samples of voices the catalogue
// has none of, the user's own text, and a cached sample that cannot be decoded. Conversions run on the
// real worker executable.

#include "tests/models/voiceselectormodel_fixture.h"

#include "common/myitemmodel.h"
#include "common/qt_osdirs.h"
#include "tests/support/eventloop.h"
#include "tests/support/testaudio.h"
#include "voices/builtinvoices.h"

#include <QSignalSpy>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class LocalSpeechTest : public VoiceSelectorTest {
protected:
    void SetUp() override {
        VoiceSelectorTest::SetUp();
        model->setWorkerProgram(QStringLiteral(PARLONA_EXECUTABLE));
        QObject::connect(model.get(), &VoiceSelectorModel::playingSampleChanged, [this] {
            if (!model->playingSampleUid().isEmpty()) {
                played.push_back(model->playingSampleUid());
            }
        });
    }

    bool waitPlayed(const QString& uid) {
        return waitUntil([&] { return std::count(played.begin(), played.end(), uid) > 0; }, 30000);
    }

    // The WAV made here for (uid, spk): "local" for a sample, "speak" for the user's text.
    static fs::path madeHere(const std::string& uid, int spk, const char* kind) {
        fs::path sample = voiceSamplePath(uid, spk);
        return sample.replace_extension(std::string(kind) + ".wav");
    }

    QStringList column(const char* role) const {
        QStringList out;
        for (const QVariant& v : VoiceSelectorTest::column(model->builtinVoicesModel(), role)) {
            out << v.toString();
        }
        return out;
    }

    MessageBoxes boxes;
    std::vector<QString> played;
};

} // namespace

TEST_F(LocalSpeechTest, BuiltInVoicesAreListedByLanguageAndFoundByIt) {
    ListModelCheck check(model->builtinVoicesModel());
    model->loadBuiltinVoices();
    ASSERT_TRUE(waitIdle());
    const QStringList uids = column("uid");
    EXPECT_GT(uids.size(), 100);
    for (const char* uid : {"espeak-en-us", "espeak-de", "espeak-fr-fr", "espeak-cmn"}) {
        EXPECT_TRUE(uids.contains(QLatin1String(uid))) << uid;
    }
    const QStringList languages = column("eng_name");
    for (int i = 1; i < languages.size(); ++i) {
        EXPECT_LE(QString::localeAwareCompare(languages[i - 1], languages[i]), 0)
            << languages[i].toStdString();
    }
    EXPECT_EQ(languages[uids.indexOf(QStringLiteral("espeak-en-us"))],
              QStringLiteral("English (United States)"));

    model->filterBuiltinVoices(QStringLiteral(" UNITED states "));
    EXPECT_TRUE(column("uid").contains(QStringLiteral("espeak-en-us")));
    EXPECT_FALSE(column("uid").contains(QStringLiteral("espeak-de")));
    model->filterBuiltinVoices(QStringLiteral("german"));
    EXPECT_TRUE(column("uid").contains(QStringLiteral("espeak-de")));
    model->filterBuiltinVoices(QString());
    EXPECT_EQ(column("uid"), uids);

    // Chinese script needs espeak-ng 1.52: older versions say so on the voice.
    const QString notice = column("notice")[uids.indexOf(QStringLiteral("espeak-cmn"))];
    EXPECT_EQ(notice.isEmpty(), !chineseNeedsNewerEspeak("cmn")) << notice.toStdString();
    EXPECT_TRUE(column("notice")[uids.indexOf(QStringLiteral("espeak-de"))].isEmpty());
}

// A voice the catalogue has no sample of gets one made here, from a sentence in its language; so do
// built-in voices. The user's own text is spoken the same way.
TEST_F(LocalSpeechTest, SamplesAndTheUsersTextAreMadeHere) {
    setenv("PARLONA_CATALOG_URL", deadCatalogueUrl().c_str(), 1);
    TestVoiceSpec mine;
    mine.uid = "from-files";
    mine.lang = "de_DE";
    mine.espeakVoice = "de";
    installLocal({mine});
    model->loadLocalVoices();
    model->loadBuiltinVoices();
    ASSERT_TRUE(waitIdle());

    model->playSample(QStringLiteral("from-files"), 0);
    ASSERT_TRUE(waitPlayed(QStringLiteral("from-files")));
    EXPECT_EQ(boxes.count(), 0);
    const fs::path sample = madeHere("from-files", 0, "local");
    ASSERT_TRUE(fs::exists(sample));
    EXPECT_GT(fs::file_size(sample), 44u + 22050u); // half a second or more

    model->playSample(QStringLiteral("espeak-fr-fr"), 0);
    ASSERT_TRUE(waitPlayed(QStringLiteral("espeak-fr-fr")));
    EXPECT_GT(fs::file_size(madeHere("espeak-fr-fr", 0, "local")), 44u + 22050u);

    // The user's text: a longer one takes longer.
    model->speakText(QStringLiteral("espeak-en-us"), 0, QStringLiteral("Hi."));
    ASSERT_TRUE(waitIdle() && waitPlayed(QStringLiteral("espeak-en-us")));
    const auto shortSize = fs::file_size(madeHere("espeak-en-us", 0, "speak"));
    model->speakText(QStringLiteral("espeak-en-us"), 0,
                     QStringLiteral("This sentence of mine is a good deal longer than the first one was."));
    EXPECT_TRUE(model->isMakingSpeech());
    ASSERT_TRUE(waitUntil([&] { return !model->isMakingSpeech(); }, 30000));
    EXPECT_GT(fs::file_size(madeHere("espeak-en-us", 0, "speak")), shortSize * 3);
    EXPECT_EQ(boxes.count(), 0);
    unsetenv("PARLONA_CATALOG_URL");
}

// A cached catalogue sample that cannot be decoded is deleted and fetched again, then plays.
TEST_F(LocalSpeechTest, AnUndecodableCachedSampleIsFetchedAgain) {
    startCatalogue();
    const std::string uid = "en_US-a1-high";
    {
        std::ofstream broken(voiceSamplePath(uid, 0), std::ios::binary);
        broken << "this is not audio";
    }
    model->playSample(QString::fromStdString(uid), 0);
    ASSERT_TRUE(waitUntil([&] { return catalogue->hits("/voice_sample.php") == 1; }, 15000));
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(waitPlayed(QString::fromStdString(uid)));
    EXPECT_GT(fs::file_size(voiceSamplePath(uid, 0)), 1000u);
    EXPECT_EQ(boxes.count(), 0);
}
