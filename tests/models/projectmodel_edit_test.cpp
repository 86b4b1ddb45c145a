// Opening, closing and segment editing of the editor model over a real project database.
#include "tests/models/projectmodel_fixture.h"

#include "common/myitemmodel.h"
#include "tests/support/eventloop.h"
#include "tests/support/filesizelimit.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTimer>

#include <filesystem>
#include <limits>

#include <unistd.h>

namespace {

constexpr int kAtEnd = std::numeric_limits<int>::max();

std::vector<std::string> texts(const std::vector<ProjectSeg>& segs) {
    std::vector<std::string> out;
    for (const ProjectSeg& seg : segs) {
        out.push_back(seg.text);
    }
    return out;
}

} // namespace

// The second argument of makeProject is a rate; the test reads it back below as the default
// voice's "srate".
TEST_F(ProjectModelTest, OpenShowsTheStoredSegmentsAndTheDefaultVoice) {
    const std::string folder = makeProject({"First line.", "Second line."}, 1.2f);
    model_ = std::make_unique<ProjectModel>();
    // The spy is connected before open, so its count covers the whole load: exactly one reset
    // means the rows arrive together and not one by one.
    QSignalSpy resets(model_->segsItemModel(), &QAbstractItemModel::modelReset);
    model_->open(QString::fromStdString(folder));
    // Rows appear in one reset once everything was read, never while the project thread reads.
    EXPECT_TRUE(model_->isOpening());
    EXPECT_EQ(rows(), 0);
    // waitUntil gives false on timeout, and ASSERT then stops the test, so the row lookups below
    // never run on a model that never opened.
    ASSERT_TRUE(waitUntil([this]() { return model_->isOpened(); }));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(model_->isOpening());
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowText(0), "First line.");
    // The "idx" role carries the row's position, so the second row reports 1.
    EXPECT_EQ(row(1, "idx").toInt(), 1);
    EXPECT_EQ(row(1, "spkname").toString(), "Alpha");
    EXPECT_EQ(row(1, "spkcolor").toString(), "#A22A2B");
    EXPECT_EQ(row(1, "seg").value<ProjectSeg>().text, "Second line.");
    EXPECT_EQ(model_->projectName(), "Project");
    EXPECT_TRUE(model_->getCreated().isValid());
    const QVariantMap voice = model_->defaultVoice();
    EXPECT_EQ(voice.value("uid").toString(), "voice-a");
    EXPECT_FLOAT_EQ(voice.value("srate").toFloat(), 1.2f);
    // The "voice" entry holds the whole LocalVoice, and its uid agrees with the plain "uid" key.
    EXPECT_EQ(voice.value("voice").value<LocalVoice>().uid, "voice-a");
    // The first row asks for the focus.
    EXPECT_TRUE(waitUntil([this]() { return model_->focusSegId() == rowId(0); }));
}

// Each case breaks a fresh, valid project in its own way. It then expects exactly one closeTodo
// and one message box with the case's reason.
TEST_F(ProjectModelTest, AFailedOpenShowsTheReasonAndClosesOnce) {
    const struct {
        const char* name;
        std::string sql; // applied to a valid project first; empty: no database at all
        QString message;
    } cases[] = {
        {"no database", "", "Invalid database."},
        {"no default voice", "delete from voice", "No default voice assigned"},
        {"voices but not row 0", "update voice set id=5 where id=0", "No default voice assigned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Boxes are cleared for each case, so index 0 is always this case's message.
        boxes_.clear();
        const std::string folder = makeProject({"Text."});
        if (c.sql.empty()) {
            // Removing the database file leaves a project folder with nothing to open, which is
            // the first case.
            std::filesystem::remove(folder + "/ttsdata");
        } else {
            // sql() returns the error text, so an empty result means the statement ran.
            ASSERT_EQ(sql(c.sql), "");
        }
        model_ = std::make_unique<ProjectModel>();
        QSignalSpy closed(model_.get(), &ProjectModel::closeTodo);
        model_->open(QString::fromStdString(folder));
        ASSERT_TRUE(waitUntil([&closed]() { return closed.count() > 0; }));
        // Events keep flowing after the first closeTodo, so a late second emission would still be
        // counted. That is what gives the count of 1 below its meaning.
        spinFor(400);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_FALSE(model_->isOpened());
        // A failed open leaves the model neither opened nor in the middle of closing.
        EXPECT_FALSE(model_->isClosing());
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxText(0), c.message);
        // The model is destroyed before its folder is deleted, and the next case makes a new
        // folder.
        model_.reset();
        std::filesystem::remove_all(folder);
    }
}

// On a full disk a project opens for reading, shows its text and says once why it cannot be edited.
TEST_F(ProjectModelTest, AProjectOnAFullDiskOpensAndSaysWhyItCannotBeEdited) {
    // The project is made before the limit applies, so creating it is not affected.
    const std::string folder = makeProject({"Kept text."});
    {
        // The limit holds only inside this block: opening sees it, while the checks and the close
        // below do not.
        const FileSizeLimit limit(1024);
        ASSERT_TRUE(openModel(folder));
    }
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(rowText(0), "Kept text.");
    ASSERT_EQ(boxes_.size(), 1u);
    // On failure the streamed text prints the whole message.
    EXPECT_TRUE(boxText(0).contains("cannot be edited")) << boxText(0).toStdString();
    EXPECT_TRUE(closeModel());
}

// Three changes come 100 ms apart, each within the half second after the one before, so the delay
// restarts each time and only the last text is written.
TEST_F(ProjectModelTest, TypingIsStoredOnceHalfASecondAfterTheLastChange) {
    ASSERT_TRUE(openModel(makeProject({"Hello"})));
    // The modified time before any typing, compared below with the time the typing was stored.
    const int64_t modified = stored().front().modified;
    QSignalSpy busy(model_.get(), &ProjectModel::isLoadingChanged);
    for (const char* text : {"Hello w", "Hello wo", "Hello wor"}) {
        // The arguments are the row, the cursor and the full new text; the cursor equals the
        // text's length, so the caret is at the end.
        model_->segTextChanged(0, static_cast<int>(strlen(text)), QString::fromLatin1(text));
        spinFor(100);
    }
    // No store started while the typing went on.
    EXPECT_EQ(busy.count(), 0);
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(busy.count(), 2); // one store: busy, then free
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"Hello wor"});
    EXPECT_EQ(rowText(0), "Hello wor");

    // A change undone within the delay stores nothing; blanks around the stored text change nothing
    // that is stored either, so its audio stays current.
    busy.clear();
    // Times are compared in whole seconds. After a one-second sleep, any new write would record a
    // later modified value than storedOnce.
    sleep(1);
    const int64_t storedOnce = stored().front().modified;
    // GE, not GT, because the first store may land in the same second as the project was made.
    EXPECT_GE(storedOnce, modified);
    // The text is changed and changed back before the delay ends. The pending text then equals the
    // stored text, so nothing is written and busy stays at 0.
    model_->segTextChanged(0, 10, "Hello wor!");
    model_->segTextChanged(0, 9, "Hello wor");
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(busy.count(), 0);
    model_->segTextChanged(0, 10, "Hello wor ");
    ASSERT_TRUE(waitQuiet());
    // One second has passed since storedOnce, so an equal modified time proves the padded text
    // caused no write.
    EXPECT_EQ(stored().front().modified, storedOnce);
}

// The close comes well inside the half-second delay, so only the close itself can write the
// typing.
TEST_F(ProjectModelTest, CloseWithinTheDelayStoresTheTyping) {
    const std::string folder = makeProject({"Hello"});
    ASSERT_TRUE(openModel(folder));
    model_->segTextChanged(0, 11, "Hello world");
    ASSERT_TRUE(closeModel());
    // Reopening reads from the database, so the text shown proves the close stored it.
    ASSERT_TRUE(openModel(folder));
    EXPECT_EQ(rowText(0), "Hello world");
}

TEST_F(ProjectModelTest, CloseIsIdempotentAndTypingAfterItIsIgnored) {
    ASSERT_TRUE(openModel(makeProject({"Hello"})));
    QSignalSpy closed(model_.get(), &ProjectModel::closeTodo);
    QSignalSpy closing(model_.get(), &ProjectModel::isClosingChanged);
    model_->close();
    // A second close adds nothing: closeTodo fires once, and isClosingChanged fires twice, once to
    // turn closing on and once to turn it off.
    model_->close();
    // Typing that arrives once closing has begun is dropped, so "Hello" stays stored.
    model_->segTextChanged(0, 3, "abc");
    EXPECT_TRUE(model_->isClosing());
    ASSERT_TRUE(waitUntil([&closed]() { return closed.count() > 0; }));
    // 700 ms is longer than the store delay, so a delayed store of "abc" would have happened by
    // now.
    spinFor(700);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(closing.count(), 2);
    // The model is destroyed before the database is read, so no write can still follow.
    model_.reset();
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"Hello"});
}

TEST_F(ProjectModelTest, LineBreaksSplitASegmentAndMoveTheFocus) {
    // Each case gives the full typed text of row 0, the cursor, the stored texts ahead of the
    // untouched "last", and the row and cursor the focus should move to. A focusRow of -1 means no
    // focus request at all: a lone trailing break, or blank lines only, adds no row.
    const struct {
        const char* name;
        QString typed;
        int cursor;
        std::vector<std::string> expected;
        int focusRow;
        int focusCursor;
    } cases[] = {
        {"between ab and cd", "ab\ncd", 2, {"ab", "cd"}, 1, 0},
        {"typing at the end", "abc\nd", 5, {"abc", "d"}, 1, kAtEnd},
        {"blank lines and padding", "x\n\n  y  \n", 9, {"x", "y"}, 1, kAtEnd},
        {"pasted paragraphs", "one\ntwo\nthree", 3, {"one", "two", "three"}, 2, 0},
        {"a line break at the end", "abc\n", 4, {"abc"}, -1, 0},
        {"blank lines only", "\n \n", 3, {""}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openModel(makeProject({"abcd", "last"})));
        spinFor(300); // the focus request of opening
        // The spy starts after the opening's focus request, so it counts only this edit's
        // requests.
        QSignalSpy focus(model_.get(), &ProjectModel::focusSegIdChanged);
        model_->segTextChanged(0, c.cursor, c.typed);
        ASSERT_TRUE(waitQuiet());
        // Events keep running after the store so that the focus request is delivered before it is
        // checked.
        spinFor(300);
        std::vector<std::string> expected = c.expected;
        // The second segment is never touched and stays last, after the rows made by the split.
        expected.push_back("last");
        EXPECT_EQ(texts(stored()), expected);
        ASSERT_EQ(rows(), static_cast<int>(expected.size()));
        for (int r = 0; r < rows(); ++r) {
            // Each row's id matches the stored segment at the same position, so new rows carry the
            // ids the database gave them.
            EXPECT_EQ(rowId(r), stored()[static_cast<size_t>(r)].id);
        }
        if (c.focusRow >= 0) {
            EXPECT_EQ(model_->focusSegId(), rowId(c.focusRow));
            EXPECT_EQ(model_->focusSegTextCursor(), c.focusCursor);
        } else {
            EXPECT_EQ(focus.count(), 0);
        }
        ASSERT_TRUE(closeModel());
        // folder_ names the project the fixture made last; it is removed so each case starts
        // fresh.
        std::filesystem::remove_all(folder_);
    }
}

TEST_F(ProjectModelTest, LosingTheFocusWithinTheDelayKeepsTheTyping) {
    ASSERT_TRUE(openModel(makeProject({"Hello", "Other"})));
    QStringList shownOnRefresh;
    // Records what each refreshed row shows at the moment the view is told to redraw it.
    QObject::connect(model_->segsItemModel(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from) { shownOnRefresh << rowText(from.row()); });
    model_->segTextChanged(0, 11, "Hello there");
    // The refresh is asked for while the typing is still waiting for its delay.
    model_->updateSegUi(0);
    // The row is refreshed only once the typing is stored, so the editor is never reset to "Hello".
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(shownOnRefresh, QStringList{"Hello there"});
    EXPECT_EQ(stored().front().text, "Hello there");
    // Without pending typing the refresh is immediate and shows the stored (trimmed) text.
    shownOnRefresh.clear();
    // Row 1 has no pending typing.
    model_->updateSegUi(1);
    EXPECT_EQ(shownOnRefresh, QStringList{"Other"});
}

TEST_F(ProjectModelTest, BackspaceAtTheStartMergesIntoThePreviousSegment) {
    ASSERT_TRUE(openModel(makeProject({"a", "b", "c"})));
    // The ids are kept because rows shift once the merge removes one.
    const int first = rowId(0);
    const int second = rowId(1);
    sleep(1); // audio made in the second of the last change counts as stale
    // Both converted first, so the merge must make the kept segment's audio stale.
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    model_->previewSeg(1);
    ASSERT_TRUE(waitQuiet());
    // The preview wrote the second segment's audio file, and the merge must delete it.
    ASSERT_TRUE(std::filesystem::exists(segWav(second)));
    const ProjectSeg before = storedSeg(first);
    // Converted later than modified means the audio matches the text.
    ASSERT_GT(before.converted, before.modified);
    // The merge's modified time must fall in a later second than the conversion, so that the audio
    // counts as stale.
    sleep(1);

    model_->mergeSeg(0, "a"); // the first segment has nothing to merge into
    // mergeSeg takes the row and its text and joins it to the previous row with one space: "a" + "
    // " + "b" gives "a b".
    model_->mergeSeg(1, "b");
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(texts(stored()), (std::vector<std::string>{"a b", "c"}));
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowText(0), "a b");
    EXPECT_EQ(rowId(0), first);
    EXPECT_FALSE(std::filesystem::exists(segWav(second)));
    const ProjectSeg merged = storedSeg(first);
    // LE: once merged, the kept segment's audio is no older than... no newer than its text, so it
    // counts as stale.
    EXPECT_LE(merged.converted, merged.modified);
    // The row's segment value carries the same modified time as the database, so the view does not
    // hold the pre-merge segment.
    EXPECT_EQ(row(0, "seg").value<ProjectSeg>().modified, merged.modified);
    // The cursor stands at the join, before the merged text.
    EXPECT_TRUE(waitUntil([&]() { return model_->focusSegTextCursor() == 2; }));
    EXPECT_EQ(model_->focusSegId(), first);

    // The kept segment is converted again, now with the merged text.
    sleep(1);
    // After another second, the preview converts again because the audio is stale.
    model_->previewSeg(0);
    ASSERT_TRUE(waitQuiet());
    EXPECT_GT(storedSeg(first).converted, storedSeg(first).modified);
    // The longer text gives longer audio than the single "a" had.
    EXPECT_GT(storedSeg(first).seconds, before.seconds);
}

// The typing pending in row 0 is stored before the merge. In the split case, "a\nx" becomes "a"
// and "x", and "b" then joins "x" to give "x b".
TEST_F(ProjectModelTest, AMergeFirstStoresThePreviousSegmentsTyping) {
    const struct {
        const char* name;
        QString previousTyping;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain typing", "a2", {"a2 b", "c"}},
        {"typing that splits", "a\nx", {"a", "x b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openModel(makeProject({"a", "b", "c"})));
        // The cursor is the typing's length, so the caret stands at its end.
        model_->segTextChanged(0, c.previousTyping.size(), c.previousTyping);
        model_->mergeSeg(1, "b");
        ASSERT_TRUE(waitQuiet());
        EXPECT_EQ(texts(stored()), c.expected);
        ASSERT_EQ(rows(), static_cast<int>(c.expected.size()));
        for (int r = 0; r < rows(); ++r) {
            EXPECT_EQ(rowText(r).toStdString(), c.expected[static_cast<size_t>(r)]);
        }
        ASSERT_TRUE(closeModel());
        std::filesystem::remove_all(folder_);
    }
}

// Each merge sets the focus twice, first to 0 and then to the kept segment's id. The reset to 0 is
// what makes the second request for the same id a change.
TEST_F(ProjectModelTest, ARepeatedFocusRequestForTheSameSegmentIsAChange) {
    ASSERT_TRUE(openModel(makeProject({"a", "b", "c"})));
    const int first = rowId(0);
    // Events keep running first, so the opening's own focus request is not recorded.
    spinFor(300);
    QList<int> focus;
    QObject::connect(model_.get(), &ProjectModel::focusSegIdChanged,
                     [&]() { focus << model_->focusSegId(); });
    model_->mergeSeg(1, "b");
    ASSERT_TRUE(waitQuiet());
    spinFor(300);
    model_->mergeSeg(1, "c");
    ASSERT_TRUE(waitQuiet());
    spinFor(300);
    EXPECT_EQ(focus, (QList<int>{0, first, 0, first}));
}

TEST_F(ProjectModelTest, DeletingASegmentWithTypingPendingLeavesNoOrphans) {
    ASSERT_TRUE(openModel(makeProject({"keep", "doomed"})));
    // The typing in the row about to be deleted is still pending and would split it.
    model_->segTextChanged(1, 3, "x\ny");
    // Deleting a row first asks for confirmation in a box.
    model_->removeSeg(1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxText(0), "Confirm to delete this text segment?");
    // press takes the box and the button; button 0 confirms.
    press(0, 0);
    ASSERT_TRUE(waitQuiet());
    // 600 ms is longer than the store delay, so a pending split would have made rows "x" and "y"
    // again by now.
    spinFor(600);
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"keep"});
    EXPECT_EQ(rows(), 1);
}

TEST_F(ProjectModelTest, DeletionRemovesTheSegmentAskedAboutEvenWhenRowsMoved) {
    ASSERT_TRUE(openModel(makeProject({"a", "b", "c"})));
    const int third = rowId(2);
    // Two confirmation boxes are open at once: box 0 asks about row 2 and box 1 about row 0.
    model_->removeSeg(2);
    model_->removeSeg(0);
    press(1, 1); // "No" keeps a
    // Merging row 1 into row 0 moves "c" from row 2 up to row 1.
    model_->mergeSeg(1, "b");
    ASSERT_TRUE(waitQuiet());
    ASSERT_EQ(rowId(1), third);
    // Confirming box 0 deletes "c" by its id, now at row 1, and not whatever the old row number
    // points at.
    press(0, 0);
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"a b"});
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(rowText(0), "a b");
}

TEST_F(ProjectModelTest, ThePlaceholderCreatesTheFirstRowsOnce) {
    ASSERT_TRUE(openModel(makeProject({})));
    EXPECT_EQ(rows(), 0);
    // On an empty project this text creates the first rows, and the trailing break adds no empty
    // segment.
    model_->initSegText("abc\n");
    // The repeated call with the same text adds no second row.
    model_->initSegText("abc\n"); // losing the focus sends it again
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"abc"});
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(rowText(0), "abc");
    EXPECT_TRUE(waitUntil([&]() { return model_->focusSegId() == rowId(0); }));
    // Once rows exist, placeholder text is ignored.
    model_->initSegText("more"); // the list is not empty any more
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(rows(), 1);
}

TEST_F(ProjectModelTest, TypingInThePlaceholderWhileItsFirstTextIsStoredContinuesIt) {
    ASSERT_TRUE(openModel(makeProject({})));
    bool typed = false;
    // When the first store starts, isLoading turns true, and the user keeps typing into the
    // placeholder while that store runs.
    QObject::connect(model_.get(), &ProjectModel::isLoadingChanged, [&]() {
        if (model_->isLoading() && !typed) {
            typed = true;
            model_->initSegText("abc\nd");
            model_->initSegText("abc\nde");
        }
    });
    model_->initSegText("abc\n");
    ASSERT_TRUE(waitUntil([&]() { return typed; }));
    ASSERT_TRUE(waitQuiet());
    // The second wait covers the store of the continuation, which starts only after the first one
    // ends.
    ASSERT_TRUE(waitQuiet());
    // The placeholder's text after the stored "abc\n" becomes a new segment after it.
    EXPECT_EQ(texts(stored()), (std::vector<std::string>{"abc", "de"}));
    EXPECT_EQ(rows(), 2);
}

TEST_F(ProjectModelTest, AnEditPendingDuringAVoiceChangeKeepsTheNewVoice) {
    ASSERT_TRUE(openModel(makeProject({"Hello"})));
    model_->segTextChanged(0, 5, "Howdy");
    // The settings are opened while the typing still waits for its delay.
    model_->segSetting(0);
    // The settings are loaded on the project thread; the current-setting segment is filled once
    // they arrive.
    ASSERT_TRUE(waitUntil([&]() { return !model_->currentSettingSeg().isEmpty(); }));
    model_->okSegSetting(0, false, voiceB0_, 1.5f);
    ASSERT_TRUE(waitQuiet());
    const ProjectSeg seg = stored().front();
    EXPECT_EQ(seg.text, "Howdy");
    // A voice id other than 0 means the segment no longer uses the default voice, which is row 0
    // of the voice table.
    EXPECT_NE(seg.voice_id, 0);
    EXPECT_FLOAT_EQ(seg.srate, 1.5f);
    EXPECT_EQ(row(0, "spkname").toString(), "Beta");
}

TEST_F(ProjectModelTest, AFailedStoreShowsTheDatabaseMessageAndKeepsTheRows) {
    ASSERT_TRUE(openModel(makeProject({"Hello"})));
    // The trigger makes every update of a segment fail with this message.
    ASSERT_EQ(sql("create trigger refuse before update on seg begin select raise(fail, 'disk <full>'); end;"),
              "");
    QSignalSpy changed(model_->segsItemModel(), &QAbstractItemModel::dataChanged);
    model_->segTextChanged(0, 9, "Hello\nyou");
    ASSERT_TRUE(waitQuiet());
    ASSERT_EQ(boxes_.size(), 1u);
    // The database's message follows a <br/> and is HTML-escaped, so "<full>" appears as entities.
    EXPECT_TRUE(boxText(0).endsWith("<br/>disk &lt;full&gt;")) << boxText(0).toStdString();
    EXPECT_EQ(rows(), 1);
    // The split was not applied: the model keeps the old single row and never redraws it.
    EXPECT_EQ(rowText(0), "Hello");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"Hello"});
}

// Keys typed right after a split or a merge go where the user looks: the focus request comes in the
// same step that changes the rows, before any later event (a key) is handled.
TEST_F(ProjectModelTest, TheFocusMovesInTheStepThatChangesTheRows) {
    ASSERT_TRUE(openModel(makeProject({"Hello", "a b"})));
    spinFor(300); // the focus request of opening
    std::vector<std::pair<int, int>> focusAfterChange;
    // A zero-delay timer reads the focus on the next turn of the event loop, the first point where
    // a key posted after the row change could be handled.
    const auto record = [&]() {
        QTimer::singleShot(
            0, [&]() { focusAfterChange.emplace_back(model_->focusSegId(), model_->focusSegTextCursor()); });
    };
    QObject::connect(model_->segsItemModel(), &QAbstractItemModel::rowsInserted, record);
    QObject::connect(model_->segsItemModel(), &QAbstractItemModel::rowsRemoved, record);

    // The cursor 8 is at the end of "Hello\nwo", so the new row "wo" gets the focus with its caret
    // at the end.
    model_->segTextChanged(0, 8, "Hello\nwo");
    ASSERT_TRUE(waitQuiet());
    ASSERT_EQ(rows(), 3);
    ASSERT_EQ(focusAfterChange.size(), 1u);
    EXPECT_EQ(focusAfterChange[0], std::make_pair(rowId(1), kAtEnd));

    // Backspace at the start of "a b" joins it to "wo": the cursor stands at the join, before "a".
    model_->mergeSeg(2, "a b");
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(texts(stored()), (std::vector<std::string>{"Hello", "wo a b"}));
    ASSERT_EQ(focusAfterChange.size(), 2u);
    // Cursor 3 is the length of "wo" plus the joining space.
    EXPECT_EQ(focusAfterChange[1], std::make_pair(rowId(1), 3));
}

TEST_F(ProjectModelTest, AStoreThatFailsKeepsTheTypingAndStoresItWithTheNextChange) {
    ASSERT_TRUE(openModel(makeProject({"Hello", "Other"})));
    QSignalSpy redrawn(model_->segsItemModel(), &QAbstractItemModel::dataChanged);
    {
        // While the lock is held, every store in this block fails.
        DatabaseLock lock(folder_);
        ASSERT_TRUE(lock.held());
        model_->segTextChanged(0, 11, "Hello there");
        model_->updateSegUi(0); // the user left the row: stored at once
        ASSERT_TRUE(waitQuiet());
        // A second failed store during the same lock shows no second box.
        model_->segTextChanged(0, 12, "Hello there!");
        ASSERT_TRUE(waitQuiet());
    }
    // Said once, with SQLite's reason; the row was not redrawn from the database.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxText(0).contains("database is locked")) << boxText(0).toStdString();
    EXPECT_EQ(redrawn.count(), 0);
    // Neither change reached the database.
    EXPECT_EQ(texts(stored()), (std::vector<std::string>{"Hello", "Other"}));

    // With the lock gone, the next change stores the latest text, which includes the typing kept
    // from the failed stores.
    model_->segTextChanged(0, 13, "Hello there!!");
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(texts(stored()), (std::vector<std::string>{"Hello there!!", "Other"}));
    EXPECT_EQ(rowText(0), "Hello there!!");
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(ProjectModelTest, TypingThatCouldNotBeStoredIsStoredOnClose) {
    const std::string folder = makeProject({"Hello"});
    ASSERT_TRUE(openModel(folder));
    {
        // The lock makes this store fail; it ends with the block, before the close.
        DatabaseLock lock(folder_);
        model_->segTextChanged(0, 11, "Hello there");
        ASSERT_TRUE(waitQuiet());
        ASSERT_EQ(boxes_.size(), 1u);
    }
    // Closing retries the kept typing, which now succeeds.
    ASSERT_TRUE(closeModel());
    EXPECT_EQ(texts(stored()), std::vector<std::string>{"Hello there"});
}

// The placeholder's first store fails while closing waits for it with more typing behind it: close
// gives the typing up instead of waiting for ever.
TEST_F(ProjectModelTest, CloseEndsWhenThePlaceholdersFirstStoreFails) {
    ASSERT_TRUE(openModel(makeProject({})));
    // The lock stays held for the whole test, so every store fails, including any the close makes.
    DatabaseLock lock(folder_);
    QSignalSpy closed(model_.get(), &ProjectModel::closeTodo);
    bool closing = false;
    // The placeholder's first store has started: more typing arrives, and the close begins at
    // once.
    QObject::connect(model_.get(), &ProjectModel::isLoadingChanged, [&]() {
        if (model_->isLoading() && !closing) {
            closing = true;
            model_->initSegText("abc\nd");
            model_->close();
        }
    });
    model_->initSegText("abc\n");
    ASSERT_TRUE(waitUntil([&]() { return closing; }));
    // The close must end on its own within ten seconds even though nothing could be stored.
    EXPECT_TRUE(waitUntil([&]() { return closed.count() > 0; }, 10000));
    EXPECT_EQ(boxes_.size(), 1u);
    // Destroying the model before the lock ends leaves no store running.
    model_.reset();
}
