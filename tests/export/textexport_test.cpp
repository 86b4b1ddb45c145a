/*
 * Checks the plain-text and HTML transcript writers and the HTML escaper byte for byte against
 * expected files, and checks the bubble images the HTML page uses. The fixture holds three
 * segments and a voice lookup; each test writes into the fixture's temporary directory and reads
 * the bytes back with readFileBytes. expectedHtml rebuilds the whole page, style sheet included,
 * and embeds the bubble PNGs from the source tree as base64 data URLs, so any change to the page
 * template must be made there as well. One test also checks that a writer leaves no file behind
 * when the directory is missing or the file size limit is hit.
 */
#include "exportfixtures.h"

#include "export/textexport.h"
#include "res/bubbleimages.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three segments covering the specials, a CRLF line break, an unknown voice and non-ASCII text.
class TextExportTest : public ::testing::Test {
protected:
    // Voice 9 is unknown to voiceOf, so the third segment checks how an empty voice name and
    // colour come out in both formats.
    void SetUp() override {
        segs_ = {
            seg(1, 0, "Hello <world> & \"friends\" 'x'"),
            seg(2, 4, "Line one\r\nLine two"),
            seg(3, 9, u8"Ünïcode ✓"),
        };
    }
    static ProjectSeg seg(int id, int voiceId, const std::string& text) {
        ProjectSeg s;
        s.id = id;
        s.voice_id = voiceId;
        s.text = text;
        return s;
    }
    // Only ids 0 and 4 fill in the voice; every other id returns a default ProjectVoice, which the
    // expectations show as an empty name and an empty colour.
    static ProjectVoice voiceOf(int id) {
        ProjectVoice v;
        if (id == 0) {
            v.name = "Anna & <Co>";
            v.color = "#A22A2B";
        } else if (id == 4) {
            v.name = "Bob";
            v.color = "#123456";
        }
        return v;
    }
    std::string file(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
    std::vector<ProjectSeg> segs_;
};

// The five specials become entities, and each line break becomes one <br/>: CRLF counts as one
// break, and a lone trailing "\r" disappears ("one\r\ntwo\r" gives "one<br/>two"). Existing
// entities are encoded again, and UTF-8 bytes pass through unchanged.
TEST(HtmlEncodeTest, EscapesSpecialsAndLineBreaksOnly) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain text", "plain text"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"Tom & \"Jerry\"'s", "Tom &amp; &quot;Jerry&quot;&apos;s"},
        {"one\ntwo", "one<br/>two"},
        {"one\r\ntwo\r", "one<br/>two"},
        {"&amp;", "&amp;amp;"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(htmlEncode(c.first), c.second) << c.first;
    }
}

// Each segment is a block ending in a blank line, with the speaker name and a colon on the line
// before it when asked. The text is not escaped, and a CRLF inside it is kept as it is.
TEST_F(TextExportTest, PlainTextBlocksWithAndWithoutSpeaker) {
    std::string error;
    ASSERT_TRUE(tts_export_text_txt(segs_, voiceOf, file("with.txt"), true, error)) << error;
    EXPECT_EQ(readFileBytes(file("with.txt")), "Anna & <Co>:\nHello <world> & \"friends\" 'x'\n\n"
                                               "Bob:\nLine one\r\nLine two\n\n"
                                               u8":\nÜnïcode ✓\n\n");

    ASSERT_TRUE(tts_export_text_txt(segs_, voiceOf, file("without.txt"), false, error)) << error;
    EXPECT_EQ(readFileBytes(file("without.txt")), "Hello <world> & \"friends\" 'x'\n\n"
                                                  "Line one\r\nLine two\n\n"
                                                  u8"Ünïcode ✓\n\n");

    // This reuses without.txt, so the empty result also shows that an empty segment list truncates
    // an existing file.
    ASSERT_TRUE(tts_export_text_txt({}, voiceOf, file("without.txt"), true, error)) << error;
    EXPECT_EQ(readFileBytes(file("without.txt")), "");
}

// This reads the PNG files on disk, not the Qt resources, so the expected data URLs match the
// source files byte for byte.
std::string sourcePng(const char* resPath) {
    return readFileBytes(std::string(PARLONA_SOURCE_DIR) + "/" + resPath);
}

// The title and body are inserted unescaped, so callers pass text that is already encoded, such as
// "a&amp;b.html".
std::string expectedHtml(const std::string& title, const std::string& body) {
    auto data = [](const char* res) {
        const std::string png = sourcePng(res);
        return "url(\"data:image/png;base64," +
               QByteArray(png.data(), static_cast<int>(png.size())).toBase64().toStdString() + "\")";
    };
    // The page must match exactly, including the missing line break before <title> and the missing
    // semicolons in some rules.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n    <meta charset=\"UTF-8\">\n"
           "    <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">\n"
           "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
           "<title>" +
           title +
           "</title><style>\n"
           "* {\n    font-family: Arial;\n    font-size: 12pt;\n    color: #333333;\n}\n\n"
           "p {\n    margin: 5px 0 5px 0;\n}\n\n"
           "a {\n    text-decoration: none;\n}\n\n"
           ".column {\n    display: flex;\n    flex-direction: column\n}\n\n"
           ".row-left {\n    display: flex;\n    flex-direction: row\n}\n\n"
           ".row-center {\n    display: flex;\n    flex-direction: row;\n    justify-content: center\n}\n\n"
           ".row-right {\n    display: flex;\n    flex-direction: row-reverse\n}\n\n"
           ".bb1 {\n    padding: 10px 11px 10px 25px;\n    border-image-source: " +
           data("res/bb1.png") +
           ";\n    border-image-slice: 19 8 8 22 fill;\n    border-image-width: 19px 8px 8px 22px;\n"
           "    border-image-repeat: stretch;\n    max-width: 80%;\n    margin: 5px 0 5px 0;\n}\n\n"
           ".bb2 {\n    padding: 10px 25px 10px 12px;\n    border-image-source: " +
           data("res/bb2.png") +
           ";\n    border-image-slice: 19 19 8 6 fill;\n    border-image-width: 19px 19px 8px 6px;\n"
           "    border-image-repeat: stretch;\n    max-width: 80%;\n    margin: 5px 0 5px 0;\n}\n\n"
           ".round {\n    padding: 5px 7px 7px 7px;\n    border-image-source: " +
           data("res/round.png") +
           ";\n    border-image-slice: 5 7 7 7 fill;\n    border-image-width: 5px 7px 7px 7px;\n"
           "    border-image-repeat: stretch;\n    color: #586770;\n    margin: 10px 0 0 0;\n}\n"
           "</style></head><body><div class=\"column\">" +
           body + "</div></body></html>";
}

// The file name becomes the escaped title. Each segment becomes a row-left div holding a bb1
// bubble; with the speaker, a paragraph coloured with the voice colour holds the escaped name. For
// the unknown voice this gives an empty paragraph and "color:".
TEST_F(TextExportTest, HtmlPageWithAndWithoutSpeaker) {
    std::string error;
    ASSERT_TRUE(tts_export_text_html(segs_, voiceOf, file("a&b.html"), true, error)) << error;
    EXPECT_EQ(
        readFileBytes(file("a&b.html")),
        expectedHtml("a&amp;b.html",
                     "<div class=\"row-left\"><div class=\"bb1\">"
                     "<p style=\"text-align:left;color:#A22A2B\">Anna &amp; &lt;Co&gt;</p>"
                     "Hello &lt;world&gt; &amp; &quot;friends&quot; &apos;x&apos;</div></div>"
                     "<div class=\"row-left\"><div class=\"bb1\">"
                     "<p style=\"text-align:left;color:#123456\">Bob</p>Line one<br/>Line two</div></div>"
                     "<div class=\"row-left\"><div class=\"bb1\"><p style=\"text-align:left;color:\"></p>"
                     u8"Ünïcode ✓</div></div>"));

    // Without the speaker there is no name paragraph. The CRLF still turns into a single <br/>.
    ASSERT_TRUE(tts_export_text_html({segs_[1]}, voiceOf, file("text.html"), false, error)) << error;
    EXPECT_EQ(readFileBytes(file("text.html")),
              expectedHtml("text.html",
                           "<div class=\"row-left\"><div class=\"bb1\">Line one<br/>Line two</div></div>"));

    // Even with no segments the whole page is written, with an empty column div.
    ASSERT_TRUE(tts_export_text_html({}, voiceOf, file("text.html"), true, error)) << error;
    EXPECT_EQ(readFileBytes(file("text.html")), expectedHtml("text.html", ""));
}

using Writer = bool (*)(const std::vector<ProjectSeg>&, const TTSVoiceLookup&, const std::string&, bool,
                        std::string&);

// The Writer pointer type lets both writers go through the same checks. A missing directory
// reports the plain system message, and a 10-byte limit reports "File too large". The empty file
// listing afterwards shows that neither a partial file nor a temporary one remains.
TEST_F(TextExportTest, WritersReportFilesThatCannotBeWritten) {
    const std::vector<std::pair<const char*, Writer>> writers = {{"txt", tts_export_text_txt},
                                                                 {"html", tts_export_text_html}};
    for (const auto& w : writers) {
        std::string error;
        EXPECT_FALSE(w.second(segs_, voiceOf, file("missing/text.out"), true, error)) << w.first;
        EXPECT_EQ(error, "No such file or directory") << w.first;

        // A full disk: the transcript is not there, under its name or a temporary one.
        error.clear();
        {
            // The limit lives only inside this block, so it is gone before the directory is listed
            // and before the next writer runs.
            const FileSizeLimit limit(10);
            EXPECT_FALSE(w.second(segs_, voiceOf, file("text.out"), true, error)) << w.first;
        }
        EXPECT_EQ(error, "File too large") << w.first;
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList()) << w.first;
    }
}

// Each image is loaded from its ":/" resource path; its size and the colour of one pixel inside
// the stretched middle part are compared with the table.
TEST(BubbleImagesTest, ResourceImagesHaveTheirSizesAndFills) {
    struct Case {
        const char* path;
        QSize size;
        QPoint middle; // inside the stretched middle part of the nine-part image
        QColor fill;
    };
    const std::vector<Case> cases = {
        {":/res/bb1.png", QSize(40, 30), QPoint(26, 20), QColor(247, 247, 247)},
        {":/res/bb2.png", QSize(40, 30), QPoint(13, 20), QColor(222, 244, 232)},
        {":/res/round.png", QSize(16, 19), QPoint(8, 8), QColor(231, 244, 255)},
    };
    // QImage can load the ":/res/..." paths only once the images have been registered as
    // resources.
    registerBubbleImages(); // export/ does this before it draws
    for (const Case& c : cases) {
        const QImage image(c.path);
        ASSERT_FALSE(image.isNull()) << c.path;
        EXPECT_EQ(image.size(), c.size) << c.path;
        EXPECT_EQ(image.pixelColor(c.middle), c.fill) << c.path;
    }
}

} // namespace

// A chapter's title heads its segment; a segment that is only its spoken title shows as the heading alone.
TEST_F(TextExportTest, TranscriptsShowChapterTitles) {
    // The first chapter has no chapterTitle, so its own text is the heading and is not shown again
    // as body text. The third has a title of its own, so the title comes first and then the text.
    // In the .txt file the underline counts characters, not bytes: "Zwëi <&>" is 9 bytes but gets
    // 8 '='.
    std::vector<ProjectSeg> segs = {seg(1, 0, "Chapter One"), seg(2, 0, "It begins."),
                                    seg(3, 0, u8"Ünder way.")};
    segs[0].chapter = true;
    segs[2].chapter = true;
    segs[2].chapterTitle = u8"Zwëi <&>";
    std::string error;
    ASSERT_TRUE(tts_export_text_txt(segs, voiceOf, file("book.txt"), false, error)) << error;
    EXPECT_EQ(readFileBytes(file("book.txt")), u8"Chapter One\n===========\n\nIt begins.\n\n"
                                               u8"Zwëi <&>\n========\n\nÜnder way.\n\n");
    // In HTML the headings are h2 elements with escaped text.
    ASSERT_TRUE(tts_export_text_html(segs, voiceOf, file("book.html"), false, error)) << error;
    const std::string html = readFileBytes(file("book.html"));
    const size_t first = html.find(">Chapter One</h2>");
    const size_t second = html.find(u8">Zwëi &lt;&amp;&gt;</h2>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    // "It begins." must come before the second heading and "Ünder way." after it, so each body
    // follows its own heading.
    EXPECT_LT(html.find("It begins."), second);
    EXPECT_GT(html.find(u8"Ünder way."), second);
    // Starting 12 characters after the match skips ">Chapter One", so any later hit would be a
    // second copy of the title segment.
    EXPECT_EQ(html.find("Chapter One", first + 12), std::string::npos) << "the title segment is not repeated";
}
