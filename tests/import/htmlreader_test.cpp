/*
 * Tests readHtmlText directly on HTML strings, comparing only the block texts through blockTexts,
 * plus heading levels, title and language. Block-versus-inline behaviour is checked through a
 * table of labelled cases. One test goes through readDocumentBytes to check charset decoding and
 * the split into chapters at headings.
 */
#include "import/documentreader.h"
#include "import/htmlreader.h"

#include <gtest/gtest.h>

namespace {

QStringList blockTexts(const HtmlContent& content) {
    QStringList texts;
    for (const DocBlock& block : content.blocks) {
        texts.append(block.text);
    }
    return texts;
}

// Uses EXPECT rather than ASSERT, so a false return is reported but the partial content is still
// returned for the comparisons.
HtmlContent parsed(const QString& html) {
    HtmlContent content;
    EXPECT_TRUE(readHtmlText(html, content, ReadControl{}));
    return content;
}

TEST(HtmlReaderTest, BlocksEndParagraphsAndInlineElementsDoNot) {
    struct Case {
        const char* label;
        QString html;
        QStringList paragraphs;
    };
    // Among the cases, bold markup inside "bold" must not add a space, unclosed and stray tags
    // must not lose text, and ruby readings, script, SVG and math must leave nothing.
    const std::vector<Case> cases = {
        {"div then span",
         QStringLiteral("<div>A</div><span>b</span>"),
         {QStringLiteral("A"), QStringLiteral("b")}},
        {"inline markup inside a word",
         QStringLiteral("<p>bo<b>l</b>d <i>and</i> <a href=x>linked</a></p>"),
         {QStringLiteral("bold and linked")}},
        {"line breaks and lists",
         QStringLiteral("<p>one<br>two</p><ul><li>three<li>four</ul>"),
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}},
        {"dropped elements",
         QStringLiteral("<head><style>p{}</style><script>var a;</script></head><body><template><p>hidden</p>"
                        "</template><svg><text>drawn</text></svg><p>seen</p><script>x()</script>"
                        "<math><mi>x</mi></math><ruby>漢<rt>かん</rt></ruby></body>"),
         {QStringLiteral("seen"), QStringLiteral("漢")}},
        {"images leave nothing",
         QStringLiteral("<p>before <img src=a.png alt=\"a picture\"> after</p>"),
         {QStringLiteral("before after")}},
        {"invisible characters",
         QStringLiteral("<p>Ex&shy;am\u00adple&#8203; &#xFFFC;text\u200b</p>"),
         {QStringLiteral("Example text")}},
        {"white space collapses, pre keeps lines",
         QStringLiteral("<p>  many \n\t spaces  </p><pre>line one\nline two</pre>"),
         {QStringLiteral("many spaces"), QStringLiteral("line one"), QStringLiteral("line two")}},
        {"unclosed and stray tags",
         QStringLiteral("<p>open<div>inner</div>tail</b></i></p></span>"),
         {QStringLiteral("open"), QStringLiteral("inner"), QStringLiteral("tail")}},
        {"XHTML self-closing elements",
         QStringLiteral("<?xml version=\"1.0\"?><html><head><title/></head>"
                        "<body><p>a<br/>b</p><div/><p>c</p></body></html>"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const Case& c : cases) {
        // The second parse runs only when the check fails, because gtest evaluates the streamed
        // message only on failure.
        EXPECT_EQ(blockTexts(parsed(c.html)), c.paragraphs)
            << c.label << ": " << blockTexts(parsed(c.html)).join(QStringLiteral(" | ")).toStdString();
    }
}

TEST(HtmlReaderTest, TitleLanguageAndHeadings) {
    // The double space in the title must collapse to one, and lang on <html> gives the language.
    const HtmlContent content = parsed(QStringLiteral(
        "<html lang=\"de\"><head><title>Der  Titel</title></head><body><h1>Eins</h1><p>Text.</p>"
        "<h2>Unter</h2></body></html>"));
    EXPECT_EQ(content.title, QStringLiteral("Der Titel"));
    EXPECT_EQ(content.language, QStringLiteral("de"));
    ASSERT_EQ(content.blocks.size(), 3u);
    EXPECT_EQ(content.blocks[0].headingLevel, 1);
    EXPECT_EQ(content.blocks[1].headingLevel, 0);
    EXPECT_EQ(content.blocks[2].headingLevel, 2);
}

TEST(HtmlReaderTest, DeeplyNestedListsAreReadAndCancellingStops) {
    QString html;
    // Builds 5000 nested lists, none of them closed; every item must still come out as its own
    // block.
    for (int i = 0; i < 5000; ++i) {
        html += QStringLiteral("<ul><li>item %1").arg(i);
    }
    const HtmlContent content = parsed(html);
    ASSERT_EQ(content.blocks.size(), 5000u);
    EXPECT_EQ(content.blocks.back().text, QStringLiteral("item 4999"));
    HtmlContent stopped;
    // A stop callback that always returns true makes readHtmlText return false.
    EXPECT_FALSE(readHtmlText(html, stopped, ReadControl{[]() { return true; }, {}}));
}

TEST(HtmlReaderTest, AnHtmlFileBecomesChaptersThroughTheDocumentReader) {
    // The bytes \x93 and \x94 must decode through the declared charset into the curly quotes
    // expected below. Each <h2> then starts a chapter whose first paragraph is the heading itself.
    const QByteArray page = "<html><head><meta charset=\"windows-1252\"><title>T</title></head><body>"
                            "<h2>One</h2><p>\x93Hi\x94</p><h2>Two</h2><p>there</p></body></html>";
    const ReadResult r = readDocumentBytes(page, DocFormat::Html, ImportOptions{}, ReadControl{});
    ASSERT_EQ(r.error, ReadError::None);
    EXPECT_EQ(r.doc.title, QStringLiteral("T"));
    ASSERT_EQ(r.doc.chapters.size(), 2u);
    EXPECT_EQ(r.doc.chapters[0].title, QStringLiteral("One"));
    EXPECT_EQ(r.doc.chapters[0].paragraphs, (QStringList{QStringLiteral("One"), QStringLiteral("“Hi”")}));
    EXPECT_EQ(r.doc.chapters[1].paragraphs, (QStringList{QStringLiteral("Two"), QStringLiteral("there")}));
}

} // namespace
