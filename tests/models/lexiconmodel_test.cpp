// The lexicon dialog's model without a project: the user's own lexicon, stored in the application data,
// searched, edited, imported and exported.
#include "models/lexiconmodel.h"

#include "tests/models/modeltestsupport.h"
#include "tests/support/eventloop.h"
#include "tests/support/temphome.h"
#include "tts/lexiconfile.h"

#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QVariantMap fields(const QString& word, const QString& replacement) {
    return {{"word", word},
            {"replacement", replacement},
            {"wholeWord", true},
            {"matchCase", false},
            {"lang", ""}};
}

QStringList words(const LexiconModel& model) {
    QStringList out;
    for (const QVariant& v : model.entries()) {
        out << v.toMap().value("word").toString();
    }
    return out;
}

bool settle(LexiconModel& model) {
    spinFor(50);
    return waitUntil([&]() { return !model.isLoading(); }, 10000);
}

TEST(LexiconModelTest, TheUsersLexiconIsEditedSearchedAndExchangedAsTsv) {
    TempHome home;
    LexiconModel model;
    model.load();
    ASSERT_TRUE(settle(model));
    EXPECT_TRUE(model.entries().isEmpty());

    model.saveEntry(-1, fields("NASA", "[[ nˈæsə ]]"));
    ASSERT_TRUE(settle(model));
    model.saveEntry(-1, fields("Nguyen", "Win"));
    ASSERT_TRUE(settle(model));
    model.saveEntry(0, fields("NASA", "[[ nˈæsɐ ]]")); // edits the first entry
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(words(model), (QStringList{"NASA", "Nguyen"}));
    EXPECT_TRUE(model.entries().at(0).toMap().value("phonemes").toBool());
    EXPECT_EQ(model.entries().at(0).toMap().value("segs").toInt(), -1);

    std::vector<LexiconEntry> stored;
    std::string error;
    ASSERT_TRUE(loadLexiconFile(userLexiconPath(), stored, error)) << error;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].replacement, "[[ nˈæsɐ ]]");

    model.setSearch("win");
    EXPECT_EQ(words(model), QStringList{"Nguyen"});
    model.setSearch("");

    const QString exported = QString::fromStdString(home.path() + "/mine.tsv");
    model.exportFile(QUrl::fromLocalFile(exported), true);
    ASSERT_TRUE(settle(model));
    model.removeEntry(1);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(words(model), QStringList{"NASA"});

    // Importing brings the deleted entry back, replaces the one with the same word, and names the bad
    // line without losing the good ones.
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("broken line\nnasa\tN A S A\n");
    file.close();
    model.importFile(QUrl::fromLocalFile(exported), true);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(words(model), (QStringList{"nasa", "Nguyen"}));
    EXPECT_EQ(model.entries().at(0).toMap().value("replacement").toString(), "N A S A");
    EXPECT_TRUE(model.status().contains("Line 4: no tab")) << model.status().toStdString();
    ASSERT_TRUE(loadLexiconFile(userLexiconPath(), stored, error)) << error;
    EXPECT_EQ(stored.size(), 2u);
}

// Show phonemes gives espeak-ng's phonemes for the spelling in the chosen voice's language, ready to
// adjust; without a voice it says what is missing.
TEST(LexiconModelTest, ShowPhonemesGivesTheVoicesPhonemesForTheSpelling) {
    TempHome home;
    ASSERT_TRUE(installGeneratedVoice().isValid());
    LexiconModel model;
    model.load();
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.voices().size(), 1);
    QSignalSpy shown(&model, &LexiconModel::phonemesShown);
    model.showPhonemes("Hello world", 0);
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QString::fromUtf8("həlˈoʊ wˈɜːld"));
    model.showPhonemes("Hello", 5);
    EXPECT_EQ(model.status(), "Choose a voice first.");
}

} // namespace
