// The catalogue lists of VoiceSelectorModel against the real catalogue server: languages, the speakers
// of a language, search, sort, and busy flags shared by several kinds of work.

#include "tests/models/voiceselectormodel_fixture.h"

#include "common/myitemmodel.h"
#include "tests/support/eventloop.h"

#include <QSignalSpy>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

std::vector<std::string> texts(const std::vector<QVariant>& values) {
    std::vector<std::string> out;
    for (const QVariant& v : values) {
        out.push_back(v.toString().toStdString());
    }
    return out;
}

class CatalogueListTest : public VoiceSelectorTest {
protected:
    void showLanguage(const char* lang) {
        model->setCurLang(QString::fromLatin1(lang));
        model->reloadServerVoices();
        ASSERT_TRUE(waitIdle());
    }
};

} // namespace

TEST_F(CatalogueListTest, LanguagesAreFetchedOnceAfterSuccessAndAgainAfterFailure) {
    startCatalogue();
    ListModelCheck check(model->serverLangModel());
    const std::string live = catalogue->proxyUrl();

    setenv("PARLONA_CATALOG_URL", deadCatalogueUrl().c_str(), 1);
    model->loadServerLangs();
    EXPECT_TRUE(model->isLoadingServerLangs());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(
        model->loadServerLangsError().startsWith(QStringLiteral("Network connection error!<br/>CURL: ")))
        << model->loadServerLangsError().toStdString();
    EXPECT_EQ(model->serverLangModel()->rowCount(), 0);

    // The failure left the list empty, so the next call tries again; a call while one is on its way
    // makes no second request.
    setenv("PARLONA_CATALOG_URL", live.c_str(), 1);
    catalogue->setRule("/langs.php", ProxyRule{300, false});
    model->loadServerLangs();
    model->loadServerLangs();
    EXPECT_TRUE(model->loadServerLangsError().isEmpty());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(catalogue->hits("/langs.php"), 1);
    MyItemModel* langs = model->serverLangModel();
    // Named with their region and sorted by that name.
    EXPECT_EQ(texts(column(langs, "lang")), (std::vector<std::string>{"en_US", "de_DE"}));
    EXPECT_EQ(texts(column(langs, "eng_name")),
              (std::vector<std::string>{"English (United States)", "German (Germany)"}));
    EXPECT_EQ(texts(column(langs, "native_name")), (std::vector<std::string>{"English", "Deutsch"}));

    QSignalSpy busy(model.get(), &VoiceSelectorModel::isLoadingServerLangsChanged);
    model->loadServerLangs();
    spinFor(300);
    EXPECT_EQ(catalogue->hits("/langs.php"), 1);
    EXPECT_EQ(busy.count(), 0);
}

// Language A then B, a sort or a search of A overtaken by B: whatever finishes late, the list only
// ever shows rows of the chosen language, and its row count never changes unannounced.
TEST_F(CatalogueListTest, LateResultsNeverShowUnderTheNewLanguage) {
    startCatalogue();
    MyItemModel* list = model->serverVoicesModel();
    ListModelCheck check(list);
    RowCountWatch watch(list);
    int foreignRows = 0;
    auto checkRows = [&] {
        for (const QVariant& v : column(list, "voice")) {
            foreignRows += v.value<ServerVoice>().lang != model->curLang().toStdString();
        }
    };
    QObject::connect(list, &QAbstractItemModel::modelReset, checkRows);
    QObject::connect(list, &QAbstractItemModel::dataChanged, checkRows);
    auto settle = [&] {
        return waitUntil([&] {
            watch.check();
            return !model->isLoadingServerVoices() && !model->isLoadingServerLangs();
        });
    };

    // No language: the list empties and nothing is asked.
    model->reloadServerVoices();
    EXPECT_FALSE(model->isLoadingServerVoices());
    EXPECT_EQ(catalogue->hits("/voices.php"), 0);

    const std::vector<std::function<void()>> overtaken = {
        [&] {},
        [&] { model->resortServerVoices(VoiceSelectorModel::NameAsc); },
        [&] { model->searchServerVoice(QStringLiteral("amy")); },
    };
    for (const auto& beforeSwitch : overtaken) {
        model->setCurLang(QStringLiteral("en_US"));
        model->reloadServerVoices();
        if (&beforeSwitch != &overtaken.front()) {
            ASSERT_TRUE(settle());
            EXPECT_EQ(list->rowCount(), 4);
        }
        beforeSwitch();
        model->setCurLang(QStringLiteral("de_DE"));
        model->reloadServerVoices();
        ASSERT_TRUE(settle());
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(column(list, "name").front().toString(), QStringLiteral("solo"));
    }
    EXPECT_EQ(foreignRows, 0);
    EXPECT_EQ(watch.mismatches(), 0);
}

TEST_F(CatalogueListTest, SearchIgnoresCaseAndSurroundingSpacesAndTheLatestKeywordWins) {
    startCatalogue();
    ListModelCheck check(model->serverVoicesModel());
    showLanguage("en_US");

    model->searchServerVoice(QStringLiteral("  AMY "));
    EXPECT_TRUE(model->isLoadingServerLangs()); // a search shows on this flag, not on the list's
    EXPECT_FALSE(model->isLoadingServerVoices());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownSeqs(), (std::vector<int>{2, 3, 4}));

    model->searchServerVoice(QStringLiteral("zzz"));
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(shownSeqs().empty());

    // The empty keyword gives the whole list back at once, in server order.
    model->resortServerVoices(VoiceSelectorModel::QualityAsc);
    ASSERT_TRUE(waitIdle());
    model->searchServerVoice(QStringLiteral(" "));
    EXPECT_EQ(shownSeqs(), (std::vector<int>{1, 2, 3, 4}));

    std::vector<std::vector<int>> shown;
    QObject::connect(model->serverVoicesModel(), &QAbstractItemModel::modelReset,
                     [&] { shown.push_back(shownSeqs()); });
    model->searchServerVoice(QStringLiteral("amy"));
    model->searchServerVoice(QStringLiteral("less"));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(shownSeqs(), (std::vector<int>{1}));
    for (const auto& rows : shown) {
        EXPECT_TRUE(rows.empty() || rows == std::vector<int>{1});
    }
}

TEST_F(CatalogueListTest, SortsByEachColumnWithServerOrderForTies) {
    startCatalogue();
    MyItemModel* list = model->serverVoicesModel();
    ListModelCheck check(list);
    showLanguage("en_US");
    QSignalSpy resets(list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(list, &QAbstractItemModel::dataChanged);

    // seq: name, sex, quality = 1: lessac, 1, 3; 2: amy, 2, 1; 3: amy, 1, 1; 4: Amy, 2, 2.
    const std::pair<VoiceSelectorModel::Sort, std::vector<int>> cases[] = {
        {VoiceSelectorModel::NameAsc, {4, 2, 3, 1}},    {VoiceSelectorModel::NameDesc, {1, 2, 3, 4}},
        {VoiceSelectorModel::SexAsc, {1, 3, 2, 4}},     {VoiceSelectorModel::SexDesc, {2, 4, 1, 3}},
        {VoiceSelectorModel::QualityAsc, {2, 3, 4, 1}}, {VoiceSelectorModel::QualityDesc, {1, 4, 2, 3}},
        {VoiceSelectorModel::IdDesc, {1, 2, 3, 4}},     {VoiceSelectorModel::LangDesc, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        model->resortServerVoices(c.first);
        EXPECT_TRUE(model->isLoadingServerLangs());
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(shownSeqs(), c.second) << c.first;
        EXPECT_EQ(model->sortBy(), c.first);
        EXPECT_EQ(model->serverSortBy(), c.first);
    }
    // Sorting the rows on screen keeps the view: a change of every row, never a reset.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), static_cast<int>(std::size(cases)));

    // A search gives server order; a sort asked for while it runs sorts its result.
    RowCountWatch watch(list);
    model->searchServerVoice(QStringLiteral("amy"));
    EXPECT_EQ(model->serverSortBy(), VoiceSelectorModel::IdAsc);
    model->resortServerVoices(VoiceSelectorModel::NameAsc);
    ASSERT_TRUE(waitUntil([&] {
        watch.check();
        return !model->isLoadingServerLangs();
    }));
    EXPECT_EQ(shownSeqs(), (std::vector<int>{4, 2, 3}));
    EXPECT_EQ(model->serverSortBy(), VoiceSelectorModel::NameAsc);
    EXPECT_EQ(watch.mismatches(), 0);
}

// A flag shared by two kinds of work stays up until both have finished.
TEST_F(CatalogueListTest, BusyFlagsStayUpWhileAnyOfTheirWorkRuns) {
    startCatalogue();
    catalogue->setRule("/voice_sample.php", ProxyRule{800, false});
    model->setCurLang(QStringLiteral("en_US"));
    model->reloadServerVoices();
    model->playSample(QStringLiteral("en_US-a1-high"), 0);
    ASSERT_TRUE(waitUntil([&] { return model->serverVoicesModel()->rowCount() == 4; }));
    EXPECT_TRUE(model->isLoadingServerVoices());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(catalogue->hits("/voice_sample.php"), 1);
}

// A list fetch that stalls never holds up a close: its transfer is cancelled, toClose comes at once,
// and the same fetch works afterwards.
TEST_F(CatalogueListTest, CloseDuringAStalledListFetchEndsItAtOnce) {
    startCatalogue();
    const std::pair<std::string, std::function<void()>> fetches[] = {
        {"/langs.php", [&] { model->loadServerLangs(); }},
        {"/voices.php",
         [&] {
             model->setCurLang(QStringLiteral("en_US"));
             model->reloadServerVoices();
         }},
    };
    for (const auto& fetch : fetches) {
        SCOPED_TRACE(fetch.first);
        catalogue->setRule(fetch.first, ProxyRule{0, true});
        fetch.second();
        ASSERT_TRUE(waitUntil([&] { return catalogue->hits(fetch.first) == 1; }));
        QSignalSpy closed(model.get(), &VoiceSelectorModel::toClose);
        model->close();
        // Far below the transfer's own give-up time for a stalled answer (a minute).
        ASSERT_TRUE(closed.wait(5000));
        EXPECT_FALSE(model->isLoadingServerLangs());
        EXPECT_FALSE(model->isLoadingServerVoices());

        catalogue->setRule(fetch.first, ProxyRule{});
        fetch.second();
        ASSERT_TRUE(waitIdle());
        EXPECT_GT(model->serverLangModel()->rowCount() + model->serverVoicesModel()->rowCount(), 0);
        EXPECT_TRUE(model->loadServerLangsError().isEmpty());
        EXPECT_TRUE(model->loadServerVoicesError().isEmpty());
    }
}

// The fetch for a language the user has moved away from is cancelled: the next language's speakers
// do not wait for it.
TEST_F(CatalogueListTest, ChoosingAnotherLanguageCancelsTheStalledFetchOfTheFirst) {
    startCatalogue();
    catalogue->setRule("/voices.php", ProxyRule{0, true});
    model->setCurLang(QStringLiteral("en_US"));
    model->reloadServerVoices();
    ASSERT_TRUE(waitUntil([&] { return catalogue->hits("/voices.php") == 1; }));
    catalogue->setRule("/voices.php", ProxyRule{});
    showLanguage("de_DE");
    ASSERT_EQ(model->serverVoicesModel()->rowCount(), 1);
    EXPECT_EQ(column(model->serverVoicesModel(), "name").front().toString(), QStringLiteral("solo"));
    EXPECT_TRUE(model->loadServerVoicesError().isEmpty());
}

// With the public collection as the catalogue, a refresh that fails keeps the lists and says that
// they come from the saved copy; one that works takes the notice away and reads the lists again.
TEST_F(CatalogueListTest, TheSavedCopyOfTheCollectionIndexIsNamedUntilARefreshWorks) {
    std::ifstream in(PARLONA_SOURCE_DIR "/tests/data/voice-index/voices.json", std::ios::binary);
    const std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::atomic<bool> up{true};
    LoopbackHttpServer collection;
    collection.on("/voices.json", [&](HttpExchange& ex) {
        if (up) {
            ex.body = index;
        } else {
            ex.status = 503;
        }
    });
    ASSERT_TRUE(collection.start());
    unsetenv("PARLONA_CATALOG_URL");
    setenv("PARLONA_VOICES_INDEX_URL", collection.url().c_str(), 1);
    QSignalSpy notices(model.get(), &VoiceSelectorModel::catalogNoticeChanged);

    model->loadServerLangs();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(model->serverLangModel()->rowCount(), 38);
    EXPECT_TRUE(model->catalogNotice().isEmpty());

    up = false;
    model->setCurLang(QStringLiteral("de_DE"));
    model->refreshCatalog();
    EXPECT_TRUE(model->isLoadingServerVoices());
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(
        model->catalogNotice().startsWith(QStringLiteral("The voice list could not be refreshed (CURL: ")))
        << model->catalogNotice().toStdString();
    EXPECT_EQ(model->serverLangModel()->rowCount(), 38);
    EXPECT_EQ(notices.count(), 1);

    up = true;
    QSignalSpy langResets(model->serverLangModel(), &QAbstractItemModel::modelReset);
    model->refreshCatalog();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(model->catalogNotice().isEmpty());
    EXPECT_EQ(notices.count(), 2);
    EXPECT_GE(langResets.count(), 1);
    EXPECT_EQ(model->serverLangModel()->rowCount(), 38);
    EXPECT_GT(model->serverVoicesModel()->rowCount(), 0); // the chosen language's speakers, read again
    EXPECT_EQ(collection.hits("/voices.json"), 3);
    unsetenv("PARLONA_VOICES_INDEX_URL");
}
