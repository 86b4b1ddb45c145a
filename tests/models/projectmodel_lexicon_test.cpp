// The lexicons in the editor model: a change marks exactly the segments it speaks differently, and
// converted sentences are reused wherever the same text is spoken the same way.
#include "tests/models/projectmodel_fixture.h"

#include "tests/support/eventloop.h"
#include "tts/lexiconfile.h"

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

LexiconEntry entry(const std::string& word, const std::string& replacement, int id = 0) {
    LexiconEntry e;
    e.id = id;
    e.word = word;
    e.replacement = replacement;
    return e;
}

} // namespace

class ProjectModelLexiconTest : public ProjectModelTest {
protected:
    LexiconState change(const LexiconEdit& edit) {
        std::optional<LexiconState> result;
        model_->changeLexicon(edit, [&](const LexiconState& s) { result = s; });
        EXPECT_TRUE(waitUntil([&]() { return result.has_value(); }));
        EXPECT_TRUE(result && result->ok) << (result ? result->error : "no answer");
        return result.value_or(LexiconState());
    }
    LexiconState read() {
        std::optional<LexiconState> result;
        model_->readLexicon([&](const LexiconState& s) { result = s; });
        EXPECT_TRUE(waitUntil([&]() { return result.has_value(); }));
        return result.value_or(LexiconState());
    }
    // Rows whose stored `modified` is no longer the 1 every segment starts with.
    std::set<int> marked() {
        std::set<int> rowsMarked;
        for (int r = 0; r < rows(); ++r) {
            if (storedSeg(rowId(r)).modified != 1) {
                rowsMarked.insert(r);
            }
        }
        EXPECT_EQ(sql("update seg set modified=1"), "");
        return rowsMarked;
    }
    void convert(int row) {
        progress_.clear();
        auto connection = QObject::connect(model_.get(), &ProjectModel::convertingProgressChanged,
                                           [this]() { progress_ << model_->convertingProgress(); });
        model_->previewSeg(row);
        ASSERT_TRUE(waitQuiet());
        QObject::disconnect(connection);
        const ProjectSeg seg = storedSeg(rowId(row));
        EXPECT_GT(seg.converted, seg.modified) << row;
        EXPECT_TRUE(fs::exists(segWav(rowId(row))));
    }
    size_t cachedSentences() const {
        std::error_code ec;
        size_t n = 0;
        for (fs::directory_iterator it(folder_ + "/sentence-cache", ec), end; !ec && it != end;
             it.increment(ec)) {
            ++n;
        }
        return n;
    }
    QStringList progress_;
};

TEST_F(ProjectModelLexiconTest, ChangesMarkExactlyTheSegmentsTheySpeakDifferently) {
    folder_ = makeProject({"NASA launched.", "Nothing here.", "nasa, again", "[[ NASA ]] is markup.",
                           "NASAL is another word."});
    ASSERT_EQ(sql("update seg set modified=1"), "");
    ASSERT_TRUE(openModel(folder_));

    LexiconEdit add;
    add.projectChanged = {entry("NASA", "[[ nˈæsə ]]")};
    LexiconState state = change(add);
    EXPECT_EQ(state.staleSegs, 2);
    EXPECT_EQ(marked(), (std::set<int>{0, 2}));
    ASSERT_EQ(state.project.size(), 1u);
    const int nasaId = state.project[0].id;
    ASSERT_GT(nasaId, 0);
    EXPECT_EQ(state.projectSegs, std::vector<int>{2});

    // The user's entry for the same word is overridden by the project's: nothing changes.
    LexiconEdit user;
    user.user = std::vector<LexiconEntry>{entry("nasa", "N A S A"), entry("here", "hear")};
    state = change(user);
    EXPECT_EQ(marked(), (std::set<int>{1}));
    EXPECT_EQ(state.userSegs, (std::vector<int>{0, 1}));
    std::vector<LexiconEntry> onDisk;
    std::string error;
    ASSERT_TRUE(loadLexiconFile(userLexiconPath(), onDisk, error)) << error;
    EXPECT_EQ(onDisk.size(), 2u);

    // Editing the replacement, then removing the entry: the user's entry takes over again.
    LexiconEdit edit;
    edit.projectChanged = {entry("NASA", "[[ nˈæsɐ ]]", nasaId)};
    change(edit);
    EXPECT_EQ(marked(), (std::set<int>{0, 2}));
    LexiconEdit remove;
    remove.projectRemoved = {nasaId};
    state = change(remove);
    EXPECT_TRUE(state.project.empty());
    EXPECT_EQ(marked(), (std::set<int>{0, 2}));
    EXPECT_EQ(read().userSegs, (std::vector<int>{2, 1}));

    // An entry that matches nothing marks nothing.
    LexiconEdit nothing;
    nothing.projectChanged = {entry("Zanzibar", "Zanzibaa")};
    EXPECT_EQ(change(nothing).staleSegs, 0);
    EXPECT_TRUE(marked().empty());
    EXPECT_TRUE(boxes_.empty());
}

// The user's lexicon is shared by every project: one that was closed while it changed catches up on
// opening, and only once.
TEST_F(ProjectModelLexiconTest, AProjectClosedWhileTheUsersLexiconChangedCatchesUp) {
    folder_ = makeProject({"The Loire is long.", "Nothing here.", "LOIRE valley"});
    std::string error;
    ASSERT_TRUE(saveLexiconFile(userLexiconPath(), {entry("here", "hear")}, error)) << error;
    ASSERT_EQ(sql("update seg set modified=1"), "");
    ASSERT_TRUE(openModel(folder_)); // audio made before any lexicon: what it changes is stale
    EXPECT_EQ(marked(), (std::set<int>{1}));
    ASSERT_TRUE(closeModel());

    ASSERT_TRUE(saveLexiconFile(userLexiconPath(), {entry("here", "hear"), entry("Loire", "Lwahr")}, error))
        << error;
    ASSERT_TRUE(openModel(folder_));
    EXPECT_EQ(marked(), (std::set<int>{0, 2}));
    ASSERT_TRUE(closeModel());
    ASSERT_TRUE(openModel(folder_));
    EXPECT_TRUE(marked().empty());
}

TEST_F(ProjectModelLexiconTest, SentencesAreReusedUntilTheirSpeechChanges) {
    folder_ = makeProject({"One thing. Two things. Three things.", "Two things."});
    ASSERT_TRUE(openModel(folder_));
    sleep(1);
    convert(0);
    // Every converted sentence is kept, so the cache counts the sentences the workers spoke.
    EXPECT_EQ(cachedSentences(), 3u);

    // The same sentence elsewhere: nothing to convert, only joining.
    convert(1);
    EXPECT_TRUE(progress_.filter("%").isEmpty()) << progress_.join(",").toStdString();
    EXPECT_GT(storedSeg(rowId(1)).seconds, 0.1);

    // Editing one sentence converts that sentence only.
    model_->segTextChanged(0, 0, "One thing. Two other things. Three things.");
    ASSERT_TRUE(waitQuiet());
    sleep(1);
    convert(0);
    EXPECT_EQ(progress_.filter("%"), QStringList{"Converting...100%"});
    EXPECT_EQ(cachedSentences(), 4u);
    EXPECT_EQ(storedSeg(rowId(0)).sentences, 3);

    // A lexicon entry changes one sentence's speech: again one sentence.
    LexiconEdit edit;
    edit.projectChanged = {entry("Three", "Tree")};
    change(edit);
    sleep(1);
    convert(0);
    EXPECT_EQ(progress_.filter("%"), QStringList{"Converting...100%"});
    EXPECT_EQ(cachedSentences(), 5u);

    // Another speed speaks every sentence anew.
    model_->segSetting(0);
    ASSERT_TRUE(waitUntil([&]() { return !model_->currentSettingSeg().isEmpty(); }));
    model_->okSegSetting(0, false, voiceA_, 1.5f);
    ASSERT_TRUE(waitUntil([&]() { return model_->currentSettingSeg().isEmpty(); }));
    sleep(1);
    convert(0);
    EXPECT_EQ(cachedSentences(), 8u);

    // So does another voice.
    model_->segSetting(0);
    ASSERT_TRUE(waitUntil([&]() { return !model_->currentSettingSeg().isEmpty(); }));
    model_->okSegSetting(0, false, voiceB0_, 1.5f);
    ASSERT_TRUE(waitUntil([&]() { return model_->currentSettingSeg().isEmpty(); }));
    sleep(1);
    convert(0);
    EXPECT_EQ(cachedSentences(), 11u);
    EXPECT_TRUE(boxes_.empty());
}
