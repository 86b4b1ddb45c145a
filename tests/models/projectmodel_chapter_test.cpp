#include "tests/models/projectmodel_fixture.h"
#include "tests/support/eventloop.h"

#include <QSignalSpy>

namespace {

TEST_F(ProjectModelTest, ChaptersAreMarkedRenamedAndUnmarkedThroughTheRowMenu) {
    folder_ = makeProject({"Chapter One", "It begins.", "Chapter Two", "It goes on."});
    ASSERT_EQ(sql("update seg set chapter=1, chapter_title='Chapter One' where text='Chapter One'"), "");
    ASSERT_TRUE(openModel(folder_));
    ASSERT_EQ(rows(), 4);
    EXPECT_TRUE(row(0, "chapter").toBool());
    EXPECT_EQ(row(0, "chaptertitle").toString(), "Chapter One");
    EXPECT_FALSE(row(2, "chapter").toBool());

    // Marked without a title: the heading's own text names it.
    model_->setChapter(2, QString());
    ASSERT_TRUE(waitQuiet());
    EXPECT_TRUE(row(2, "chapter").toBool());
    EXPECT_EQ(row(2, "chaptertitle").toString(), "Chapter Two");
    // Renamed: the title changes, the spoken text does not.
    model_->setChapter(2, QStringLiteral("  Part   Two "));
    model_->unsetChapter(0);
    ASSERT_TRUE(waitQuiet());
    EXPECT_EQ(row(2, "chaptertitle").toString(), "Part Two");
    EXPECT_EQ(rowText(2), "Chapter Two");
    EXPECT_FALSE(row(0, "chapter").toBool());
    const std::vector<ProjectSeg> segs = stored();
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_FALSE(segs[0].chapter);
    EXPECT_TRUE(segs[0].chapterTitle.empty());
    EXPECT_TRUE(segs[2].chapter);
    EXPECT_EQ(segs[2].chapterTitle, "Part Two");

    // Typing in a chapter's heading keeps the mark; a line break splits off a plain segment.
    model_->segTextChanged(2, 3, QStringLiteral("Chapter 2\nFirst words."));
    ASSERT_TRUE(waitQuiet());
    const std::vector<ProjectSeg> after = stored();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[2].text, "Chapter 2");
    EXPECT_TRUE(after[2].chapter);
    EXPECT_EQ(after[2].chapterTitle, "Part Two");
    EXPECT_FALSE(after[3].chapter);
    EXPECT_TRUE(row(2, "chapter").toBool());
    EXPECT_FALSE(row(3, "chapter").toBool());

    // Reopened, the marks come back from the database.
    ASSERT_TRUE(closeModel());
    ASSERT_TRUE(openModel(folder_));
    EXPECT_EQ(row(2, "chaptertitle").toString(), "Part Two");
    EXPECT_FALSE(row(0, "chapter").toBool());
}

} // namespace
