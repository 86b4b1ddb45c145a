// How the voice selector names and finds voices, over the public collection's real index served on
// loopback: languages with their region sorted by that name, a search over speaker names, model names
// and languages, and the Gender column's flag for a catalogue that names no genders.

#include "tests/models/voiceselectormodel_fixture.h"

#include "common/myitemmodel.h"
#include "tests/support/httpfixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

class CollectionLabelsTest : public VoiceSelectorTest {
protected:
    void SetUp() override {
        VoiceSelectorTest::SetUp();
        std::ifstream in(PARLONA_SOURCE_DIR "/tests/data/voice-index/voices.json", std::ios::binary);
        const std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        collection.on("/voices.json", [index](HttpExchange& ex) { ex.body = index; });
        ASSERT_TRUE(collection.start());
        unsetenv("PARLONA_CATALOG_URL");
        setenv("PARLONA_VOICES_INDEX_URL", collection.url().c_str(), 1);
    }
    void TearDown() override { unsetenv("PARLONA_VOICES_INDEX_URL"); }

    QStringList strings(QAbstractItemModel* list, const char* role) const {
        QStringList out;
        for (const QVariant& v : column(list, role)) {
            out << v.toString();
        }
        return out;
    }

    LoopbackHttpServer collection;
};

} // namespace

TEST_F(CollectionLabelsTest, LanguagesShowTheirRegionAndAreSortedByThatName) {
    model->loadServerLangs();
    ASSERT_TRUE(waitIdle());
    const QStringList names = strings(model->serverLangModel(), "eng_name");
    const QStringList codes = strings(model->serverLangModel(), "lang");
    ASSERT_EQ(names.size(), 38);
    for (int i = 1; i < names.size(); ++i) {
        EXPECT_LE(QString::localeAwareCompare(names[i - 1], names[i]), 0) << names[i - 1].toStdString();
    }
    const std::pair<const char*, const char*> expected[] = {
        {"en_US", "English (United States)"}, {"en_GB", "English (United Kingdom)"},
        {"es_MX", "Spanish (Mexico)"},        {"es_ES", "Spanish (Spain)"},
        {"pt_BR", "Portuguese (Brazil)"},     {"zh_CN", "Chinese (China)"},
    };
    for (const auto& e : expected) {
        const int row = codes.indexOf(QLatin1String(e.first));
        ASSERT_GE(row, 0) << e.first;
        EXPECT_EQ(names[row], QLatin1String(e.second));
    }
}

TEST_F(CollectionLabelsTest, SearchFindsSpeakerNamesModelNamesAndLanguages) {
    model->setCurLang(QStringLiteral("en_US"));
    model->reloadServerVoices();
    ASSERT_TRUE(waitIdle());
    const int all = model->serverVoicesModel()->rowCount();
    ASSERT_GT(all, 1800); // libritts and libritts_r alone have 904 speakers each
    EXPECT_FALSE(model->serverHasGenders());
    const QStringList languages = strings(model->serverVoicesModel(), "language");
    EXPECT_EQ(languages.count(QStringLiteral("English (United States)")), languages.size());

    struct Case {
        const char* keyword;
        int rows;
        const char* aName; // a name every row found has as model or speaker name ("" for any)
    };
    const Case cases[] = {
        {"p3922", 1, "p3922"},         // a libritts speaker
        {"3922", 2, "3922"},           // ... and the libritts_r speaker of the same reader
        {" AWB ", 1, "awb"},           // an arctic speaker, whatever the case and the spaces
        {"arctic", 18 + 24, "arctic"}, // arctic, and l2arctic
        {"lessac", 3, "lessac"},       // a model with three qualities
        {"united states", all, ""},    // the language's name
        {"en_us", all, ""},            // its code
        {"zzz", 0, ""},
    };
    for (const Case& c : cases) {
        model->searchServerVoice(QString::fromLatin1(c.keyword));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(model->serverVoicesModel()->rowCount(), c.rows) << c.keyword;
        const QStringList names = strings(model->serverVoicesModel(), "name");
        const QStringList speakers = strings(model->serverVoicesModel(), "user_name");
        for (int row = 0; row < names.size() && *c.aName; ++row) {
            EXPECT_TRUE(names[row].contains(QLatin1String(c.aName)) ||
                        speakers[row].contains(QLatin1String(c.aName)))
                << c.keyword << ": " << names[row].toStdString() << " " << speakers[row].toStdString();
        }
    }
    model->searchServerVoice(QStringLiteral("p3922"));
    ASSERT_TRUE(waitIdle());
    const ServerVoice found = column(model->serverVoicesModel(), "voice").at(0).value<ServerVoice>();
    LocalVoice asInstalled;
    static_cast<ServerVoice&>(asInstalled) = found;
    EXPECT_EQ(model->voiceDisplay(asInstalled),
              QStringLiteral("libritts (p3922) · English (United States) · high quality"));
}
