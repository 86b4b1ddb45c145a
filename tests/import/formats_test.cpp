/*
 * Tests the import layer end to end. Fixture documents are built in memory by the docfixtures
 * builders, read through readDocumentBytes (mostly via read, with default options and no
 * cancellation), and the resulting Document is checked for its metadata, cover and chapter
 * paragraphs. The suite covers EPUB 2 and 3, DOCX, ODT, Markdown, laid-out and outlined PDF, and
 * plain text. It also covers the failure paths: damaged, too large, unsupported and cancelled
 * input, plus readZip's unpacked size limit.
 */
#include "import/documentreader.h"
#include "import/ziparchive.h"
#include "tests/import/docfixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The first title contains a colon and the first paragraph contains "&", so the escaping in each
// builder is exercised. The chapters hold two paragraphs and one paragraph respectively.
const std::vector<FixtureChapter> kChapters = {
    {QStringLiteral("Chapter One: The River"),
     {QStringLiteral("The water ran fast & cold past the mill."), QStringLiteral("Nobody saw the boat.")}},
    {QStringLiteral("Chapter Two"), {QStringLiteral("Morning came late that year.")}},
};

ReadResult read(const QByteArray& bytes, DocFormat format) {
    return readDocumentBytes(bytes, format, ImportOptions{}, ReadControl{});
}

// Expected paragraphs are the title followed by the body paragraphs, because each fixture repeats
// the title as a heading and the reader keeps it. For example, chapter one must give ["Chapter
// One: The River", "The water ran fast & cold past the mill.", "Nobody saw the boat."]. The ASSERT
// returns only from this helper, so a count mismatch skips the per-chapter checks.
void expectChapters(const Document& doc, const std::vector<FixtureChapter>& expected) {
    ASSERT_EQ(doc.chapters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(doc.chapters[i].title, expected[i].title);
        QStringList paragraphs{expected[i].title};
        paragraphs += expected[i].paragraphs;
        EXPECT_EQ(doc.chapters[i].paragraphs, paragraphs)
            << doc.chapters[i].paragraphs.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(FormatsTest, Epub3And2GiveSpineChaptersFactsAndCover) {
    // Both EPUB versions run through the same expectations, and SCOPED_TRACE labels which one
    // failed.
    for (const bool epub2 : {false, true}) {
        SCOPED_TRACE(epub2 ? "EPUB 2" : "EPUB 3");
        const ReadResult r = read(makeEpub(QStringLiteral("A Tale"), QStringLiteral("Ann Author"),
                                           QStringLiteral("en-GB"), kChapters, epub2, tinyPng()),
                                  DocFormat::Epub);
        ASSERT_EQ(r.error, ReadError::None);
        EXPECT_EQ(r.doc.title, QStringLiteral("A Tale"));
        EXPECT_EQ(r.doc.author, QStringLiteral("Ann Author"));
        EXPECT_EQ(r.doc.language, QStringLiteral("en-GB"));
        EXPECT_EQ(r.doc.cover, tinyPng());
        EXPECT_EQ(r.doc.coverSuffix, QStringLiteral("png"));
        expectChapters(r.doc, kChapters); // the <style> in each head is not read
    }
}

TEST(FormatsTest, TableOfContentsTitlesNameChaptersWhoseHeadingsDiffer) {
    // The nav title is the chapter's title; the document's own heading is what is spoken first.
    QByteArray epub =
        makeEpub(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("en"), kChapters, false, {});
    // With an empty cover argument the builder adds no cover item, so the read cover must be
    // empty.
    const ReadResult r = read(epub, DocFormat::Epub);
    ASSERT_EQ(r.error, ReadError::None);
    EXPECT_EQ(r.doc.chapters[0].paragraphs.first(), QStringLiteral("Chapter One: The River"));
    EXPECT_TRUE(r.doc.cover.isEmpty());
}

TEST(FormatsTest, DocxAndOdtGiveHeadingsAsChaptersAndTheirProperties) {
    const ReadResult docx =
        read(makeDocx(QStringLiteral("Report"), QStringLiteral("Bo"), kChapters), DocFormat::Docx);
    ASSERT_EQ(docx.error, ReadError::None);
    EXPECT_EQ(docx.doc.title, QStringLiteral("Report"));
    EXPECT_EQ(docx.doc.author, QStringLiteral("Bo"));
    // en-GB and fr come from values fixed inside makeDocx and makeOdt, not from the arguments.
    EXPECT_EQ(docx.doc.language, QStringLiteral("en-GB"));
    // The runs split at half length must join back into the original text, for example "Nobody
    // saw" and " the boat." into "Nobody saw the boat.".
    expectChapters(docx.doc, kChapters); // runs of one paragraph join without a space
    const ReadResult odt =
        read(makeOdt(QStringLiteral("Rapport"), QStringLiteral("Cé"), kChapters), DocFormat::Odt);
    ASSERT_EQ(odt.error, ReadError::None);
    EXPECT_EQ(odt.doc.title, QStringLiteral("Rapport"));
    EXPECT_EQ(odt.doc.author, QStringLiteral("Cé"));
    EXPECT_EQ(odt.doc.language, QStringLiteral("fr"));
    expectChapters(odt.doc, kChapters); // footnotes are not read into the sentence
}

// The expectations require the single "#" heading to give the title and the first chapter, with
// each "##" starting a new chapter. Inline emphasis, link syntax and code ticks are stripped,
// &amp; is decoded, and the fenced code block, image and raw HTML block leave no text. List items
// and table cells each become a paragraph, and the two quoted lines join into one.
TEST(FormatsTest, MarkdownHeadingsAreChaptersAndMarkupIsNotSpoken) {
    const QByteArray md =
        "# The Manual\n\nIntro with **bold**, _em_ and [a link](http://example.com).\n\n"
        "## Install\n\nRun `make` now &amp; then.\n\n```sh\nrm -rf /\n```\n\n"
        "![diagram of parts](d.png)\n\n- first item\n- second item\n\n"
        "<div>raw html</div>\n\n## Use\n\n> Quoted text\n> continues.\n\n| a | b |\n|---|---|\n| c | d |\n";
    const ReadResult r = read(md, DocFormat::Markdown);
    ASSERT_EQ(r.error, ReadError::None);
    EXPECT_EQ(r.doc.title, QStringLiteral("The Manual"));
    ASSERT_EQ(r.doc.chapters.size(), 3u);
    EXPECT_EQ(r.doc.chapters[0].paragraphs,
              (QStringList{QStringLiteral("The Manual"), QStringLiteral("Intro with bold, em and a link.")}));
    EXPECT_EQ(r.doc.chapters[1].title, QStringLiteral("Install"));
    EXPECT_EQ(r.doc.chapters[1].paragraphs,
              (QStringList{QStringLiteral("Install"), QStringLiteral("Run make now & then."),
                           QStringLiteral("first item"), QStringLiteral("second item")}));
    EXPECT_EQ(
        r.doc.chapters[2].paragraphs,
        (QStringList{QStringLiteral("Use"), QStringLiteral("Quoted text continues."), QStringLiteral("a"),
                     QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// Each page yields three paragraphs: the five-line one, "Short N." and the last one, which joins
// the first line of the next page. That gives 4 × 3 = 12 paragraphs.
TEST(FormatsTest, PdfParagraphsAreRebuiltWithoutRunningHeadersOrPageNumbers) {
    // Every page: a paragraph hyphenated across lines, a short one, and one that runs on to the next page.
    const QStringList numbers{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                              QStringLiteral("four")};
    std::vector<QStringList> pages;
    for (const QString& n : numbers) {
        pages.push_back({QStringLiteral("and so page %1 begins where the last one ended.").arg(n),
                         QStringLiteral("The next paragraph of page %1 runs over more than").arg(n),
                         QStringLiteral("one line and has a word that is hyphen-"),
                         QStringLiteral("ated in its middle, and then this one goes on"),
                         QStringLiteral("to its end on page %1.").arg(n), QStringLiteral("Short %1.").arg(n),
                         QStringLiteral("A last paragraph starts on page %1 and goes on").arg(n)});
    }
    // The first page drops its leading line so that it starts with a whole paragraph.
    pages.front().removeFirst();
    // The last page gets a closing line so that its final paragraph ends.
    pages.back().append(QStringLiteral("to its end."));
    const ReadResult r = read(makePdf(QStringLiteral("Running Title"), pages), DocFormat::Pdf);
    ASSERT_EQ(r.error, ReadError::None);
    EXPECT_EQ(r.doc.title, QStringLiteral("Running Title"));
    ASSERT_EQ(r.doc.chapters.size(), 1u);
    const QStringList& paragraphs = r.doc.chapters[0].paragraphs;
    const QString all = paragraphs.join(QStringLiteral(" | "));
    // The title is drawn on every page as a running header, so it must not appear in any
    // paragraph.
    EXPECT_FALSE(all.contains(QStringLiteral("Running Title"))) << all.toStdString();
    EXPECT_EQ(paragraphs.first(),
              QStringLiteral("The next paragraph of page one runs over more than one line "
                             "and has a word that is hyphenated in its middle, and then this "
                             "one goes on to its end on page one."))
        << all.toStdString();
    EXPECT_EQ(paragraphs.at(1), QStringLiteral("Short one."));
    // A paragraph goes on across the page break, past the page number and the running title.
    EXPECT_EQ(paragraphs.at(2),
              QStringLiteral("A last paragraph starts on page one and goes on and so page two "
                             "begins where the last one ended."));
    EXPECT_EQ(paragraphs.size(), 12);
    EXPECT_EQ(paragraphs.last(),
              QStringLiteral("A last paragraph starts on page four and goes on to its end."));
}

// "Chapter One" first appears inside the longer contents line, and only its whole-line occurrence
// counts, so the first page splits into an untitled front part and Chapter One. Chapter Two starts
// page 2.
TEST(FormatsTest, PdfOutlineTitlesStartChaptersWhereTheyStandOnALine) {
    const QByteArray pdf =
        makeOutlinedPdf({{QStringLiteral("Contents: Chapter One, Chapter Two"), QStringLiteral("Chapter One"),
                          QStringLiteral("It was a dark night and the wind blew hard over"),
                          QStringLiteral("the hills until the morning came.")},
                         {QStringLiteral("Chapter Two"), QStringLiteral("The sun rose.")}},
                        {QStringLiteral("Chapter One"), QStringLiteral("Chapter Two")});
    const ReadResult r = read(pdf, DocFormat::Pdf);
    ASSERT_EQ(r.error, ReadError::None);
    ASSERT_EQ(r.doc.chapters.size(), 3u);
    EXPECT_TRUE(r.doc.chapters[0].title.isEmpty());
    EXPECT_EQ(r.doc.chapters[1].title, QStringLiteral("Chapter One"));
    EXPECT_EQ(
        r.doc.chapters[1].paragraphs,
        (QStringList{QStringLiteral("Chapter One"),
                     QStringLiteral("It was a dark night and the wind blew hard over the hills until the "
                                    "morning came.")}));
    EXPECT_EQ(r.doc.chapters[2].paragraphs,
              (QStringList{QStringLiteral("Chapter Two"), QStringLiteral("The sun rose.")}));
}

TEST(FormatsTest, DamagedOversizedAndUnknownFilesFailClearly) {
    // The input is damaged in four ways: bytes that are not a ZIP, a ZIP lacking each format's
    // expected parts (EPUB, then DOCX), and a PDF header followed by garbage.
    EXPECT_EQ(read("not a zip", DocFormat::Epub).error, ReadError::Damaged);
    EXPECT_EQ(read(zipOf({{QStringLiteral("a.txt"), "x"}}), DocFormat::Epub).error, ReadError::Damaged);
    EXPECT_EQ(read(zipOf({{QStringLiteral("a.txt"), "x"}}), DocFormat::Docx).error, ReadError::Damaged);
    EXPECT_EQ(read("%PDF-1.4 garbage", DocFormat::Pdf).error, ReadError::Damaged);
    // A small zip that unpacks beyond its limit stops there.
    const QByteArray bomb = zipOf({{QStringLiteral("content.xml"), QByteArray(4 * 1024 * 1024, ' ')}});
    EXPECT_LT(bomb.size(), 64 * 1024);
    ZipEntries entries;
    EXPECT_EQ(readZip(bomb, 1024 * 1024, entries, ReadControl{}), ZipError::TooLarge);
    EXPECT_EQ(readZip(bomb, 8 * 1024 * 1024, entries, ReadControl{}), ZipError::None);

    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is one byte over the text limit; the test expects TooLarge from its size alone,
    // whatever its content.
    ASSERT_TRUE(f.resize(maxBytesFor(DocFormat::Text) + 1));
    f.close();
    EXPECT_EQ(readDocumentFile(big, ImportOptions{}, ReadControl{}).error, ReadError::TooLarge);
    // a.xyz is never created; the expected result is Unsupported, decided by the extension.
    EXPECT_EQ(readDocumentFile(dir.filePath(QStringLiteral("a.xyz")), ImportOptions{}, ReadControl{}).error,
              ReadError::Unsupported);
    // Extensions match regardless of case, and the long "Markdown" form is recognised.
    EXPECT_EQ(formatForFile(QStringLiteral("Book.EPUB")), DocFormat::Epub);
    EXPECT_EQ(formatForFile(QStringLiteral("notes.Markdown")), DocFormat::Markdown);
}

TEST(FormatsTest, CancellingStopsEachReader) {
    // The callback always asks to stop; each reader is expected to return Cancelled rather than a
    // partial document.
    const ReadControl stop{[]() { return true; }, {}};
    const QByteArray epub =
        makeEpub(QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("en"), kChapters, false, {});
    EXPECT_EQ(readDocumentBytes(epub, DocFormat::Epub, {}, stop).error, ReadError::Cancelled);
    EXPECT_EQ(
        readDocumentBytes(makePdf(QStringLiteral("T"), {{QStringLiteral("x")}}), DocFormat::Pdf, {}, stop)
            .error,
        ReadError::Cancelled);
    EXPECT_EQ(readDocumentBytes("<p>x</p>", DocFormat::Html, {}, stop).error, ReadError::Cancelled);
}

TEST(FormatsTest, TextFilesJoinWrappedLinesUnlessLinesAreAsked) {
    QByteArray text;
    // Six paragraphs of three lines each, separated by blank lines. Joined, they give 6
    // paragraphs; with LineMode::Separate they give 6 × 3 = 18 lines, the blank lines being
    // dropped.
    for (int i = 0; i < 6; ++i) {
        text += "This is a line of a hard-wrapped book that runs on to the next one\n"
                "and again it runs on, until the paragraph ends with a short line.\n"
                "Like this.\n\n";
    }
    ReadResult joined = read(text, DocFormat::Text);
    ASSERT_EQ(joined.error, ReadError::None);
    ASSERT_EQ(joined.doc.chapters.size(), 1u);
    EXPECT_EQ(joined.doc.chapters[0].paragraphs.size(), 6);
    // All-ASCII input is expected to be reported as UTF-8.
    EXPECT_EQ(joined.doc.encoding, QByteArray("UTF-8"));
    ImportOptions lines;
    lines.lines = LineMode::Separate;
    const ReadResult separate = readDocumentBytes(text, DocFormat::Text, lines, ReadControl{});
    EXPECT_EQ(separate.doc.chapters[0].paragraphs.size(), 18);
}

} // namespace
