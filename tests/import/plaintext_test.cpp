/*
 * Tests the plain-text helpers: looksHardWrapped on line lists, paragraphsFromLines with different
 * WrapOptions flags, cleanText on invisible and control characters, and chaptersFromBlocks on
 * heading levels. The sample text kWrapped is shared by the wrapped and the unwrapped checks.
 */
#include "import/document.h"
#include "import/plaintext.h"

#include <gtest/gtest.h>

namespace {

// Splits on '\n' only; a trailing newline leaves a final empty string.
QStringList lines(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char('\n'));
}

// The sample has 4 + 6 + 3 = 13 non-blank lines in three blank-line-separated blocks. Joined, they
// give 4 paragraphs, because the middle block also breaks after the short line "a fair face, on
// the throne of France.".
const char* const kWrapped = "It was the best of times, it was the worst of times, it was the age of\n"
                             "wisdom, it was the age of foolishness, it was the epoch of belief, it\n"
                             "was the epoch of incredulity, it was the season of Light, it was the\n"
                             "season of Darkness.\n"
                             "\n"
                             "There were a king with a large jaw and a queen with a plain face, on the\n"
                             "throne of England; there were a king with a large jaw and a queen with\n"
                             "a fair face, on the throne of France.\n"
                             "In both countries it was clearer than crystal to the lords of the State\n"
                             "preserves of loaves and fishes, that things in general were settled for\n"
                             "ever.\n"
                             "\n"
                             "    It was the year of Our Lord one thousand seven hundred and seventy-five.\n"
                             "Spiritual revelations were conceded to England at that favoured period,\n"
                             "as at this.\n";

TEST(PlainTextTest, WrappedTextIsJoinedIntoParagraphs) {
    EXPECT_TRUE(looksHardWrapped(lines(kWrapped)));
    const QStringList paragraphs = paragraphsFromLines(lines(kWrapped), WrapOptions{true, false});
    ASSERT_EQ(paragraphs.size(), 4) << paragraphs.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("It was the best")));
    EXPECT_TRUE(paragraphs[0].endsWith(QStringLiteral("season of Darkness.")));
    EXPECT_TRUE(paragraphs[0].contains(QStringLiteral("age of wisdom")));
    // A short line ending a sentence ends the paragraph even without a blank line.
    EXPECT_TRUE(paragraphs[1].endsWith(QStringLiteral("throne of France.")));
    EXPECT_TRUE(paragraphs[2].startsWith(QStringLiteral("In both countries")));
    // The indented first line must lose its indentation.
    EXPECT_TRUE(paragraphs[3].startsWith(QStringLiteral("It was the year")));
}

TEST(PlainTextTest, OneLinePerParagraphFilesAreNotWrapped) {
    const char* const perLine = "Short line one.\nA second line that says a little more than the first.\n"
                                "Third.\nFourth line here.\nFifth.\nSixth line.\nSeventh.\nEighth.\nNinth.\n";
    // Lines of uneven length are not taken for wrapping, and two lines alone are too few.
    EXPECT_FALSE(looksHardWrapped(lines(perLine)));
    EXPECT_FALSE(looksHardWrapped(lines("one\ntwo\n")));
    const QStringList separate = paragraphsFromLines(lines(kWrapped), WrapOptions{false, false});
    // With both flags false, each of the 13 non-blank lines stays a paragraph and the blank lines
    // are dropped.
    EXPECT_EQ(separate.size(), 13);
    EXPECT_EQ(separate[0],
              QStringLiteral("It was the best of times, it was the worst of times, it was the age of"));
}

TEST(PlainTextTest, HyphensAtLineEndsJoinOnlyBeforeLowerCase) {
    const QStringList paragraphs =
        paragraphsFromLines(lines("an exam-\nple of well-\nKnown long-\n2 things"), WrapOptions{true, true});
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0], QStringLiteral("an example of well- Known long- 2 things"));
}

TEST(PlainTextTest, CleaningDropsInvisibleCharactersAndBreaksOnControls) {
    const QString dirty = QStringLiteral("Ex\u00adample\u200b text\ufffc here\u00a0now\fnext\vline\x1a"
                                         "end\r\nlast\x01!");
    // The expectation drops the soft hyphen, zero-width space, object replacement character and
    // \x01, turns the no-break space into a space, and turns \f, \v, \x1a and \r\n into line
    // breaks.
    EXPECT_EQ(cleanText(dirty), QStringLiteral("Example text here now\nnext\nline\nend\nlast!"));
    const QStringList paragraphs = paragraphsFromLines(
        cleanText(QStringLiteral("a\n\f\n\x1a\nb")).split(QLatin1Char('\n')), WrapOptions{false, false});
    EXPECT_EQ(paragraphs, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(PlainTextTest, ChaptersStartAtTheTopHeadingLevel) {
    // The one level-1 heading opens untitled front matter; the level-2 headings start chapters,
    // and the level-3 heading stays inside chapter "One".
    const std::vector<DocBlock> blocks = {
        {QStringLiteral("The Book"), 1}, {QStringLiteral("Preface text."), 0}, {QStringLiteral("One"), 2},
        {QStringLiteral("First."), 0},   {QStringLiteral("A section"), 3},     {QStringLiteral("More."), 0},
        {QStringLiteral("Two"), 2},      {QStringLiteral("Second."), 0},
    };
    const std::vector<DocChapter> chapters = chaptersFromBlocks(blocks);
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_TRUE(chapters[0].title.isEmpty()); // the lone top heading is the book's title, not a chapter
    EXPECT_EQ(chapters[0].paragraphs,
              (QStringList{QStringLiteral("The Book"), QStringLiteral("Preface text.")}));
    EXPECT_EQ(chapters[1].title, QStringLiteral("One"));
    EXPECT_EQ(chapters[1].paragraphs, (QStringList{QStringLiteral("One"), QStringLiteral("First."),
                                                   QStringLiteral("A section"), QStringLiteral("More.")}));
    EXPECT_EQ(chapters[2].title, QStringLiteral("Two"));
}

} // namespace
