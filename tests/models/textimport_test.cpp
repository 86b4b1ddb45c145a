/*
 * Tests how imported bytes become plain text: encoding detection by byte-order mark, HTML charset
 * or fallback, stripping of HTML markup and refusal of binary data. It also covers how HTML is
 * recognised from a file name, and which paths readImportFile turns down before reading them.
 * Table-driven decoding cases go through expectDecoded, which requires no error and the exact
 * text, and names both the case and the codec that was used when one fails.
 */
#include "models/textimport.h"

#include "tests/models/modeltestsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The text in the given encoding, with no byte-order mark unless the text starts with U+FEFF.
QByteArray encoded(const char* codec, const QString& text) {
    // IgnoreHeader stops the encoder adding its own byte-order mark; cases that want a mark put
    // U+FEFF in front of the text.
    QTextEncoder encoder(QTextCodec::codecForName(codec), QTextCodec::IgnoreHeader);
    return encoder.fromUnicode(text);
}

struct DecodeCase {
    const char* label;
    QByteArray bytes;
    bool html;
    QString text;
};

void expectDecoded(const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        const TextImportResult r = decodeImportText(c.bytes, c.html);
        EXPECT_EQ(r.error, TextImportError::None) << c.label;
        // The label and the codec actually used are streamed into the failure message.
        EXPECT_EQ(r.text, c.text) << c.label << ": " << r.text.toStdString() << " read as "
                                  << r.codec.constData();
    }
}

TEST(TextImportTest, ByteOrderMarksWinAndUtf8IsTheDefault) {
    const QString text = QStringLiteral("Grüße, 世界\nzweite Zeile");
    // Expected: a mark decides the encoding, text without a mark reads as UTF-8, invalid UTF-8
    // falls back to Windows-1252, CR, CRLF and U+2028 become newlines, and trailing NUL bytes are
    // dropped.
    expectDecoded({
        {"UTF-8 without mark", text.toUtf8(), false, text},
        {"UTF-8 mark is not text", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), false, text},
        {"UTF-16LE", encoded("UTF-16LE", QChar(0xfeff) + text), false, text},
        {"UTF-16BE", encoded("UTF-16BE", QChar(0xfeff) + text), false, text},
        {"UTF-32LE", encoded("UTF-32LE", QChar(0xfeff) + text), false, text},
        {"Windows-1252 when not UTF-8", QByteArray("caf\xe9 \x93quoted\x94 \x80"), false,
         QStringLiteral("café “quoted” €")},
        {"CRLF, CR, separators",
         QByteArray("a\r\nb\rc\xe2\x80\xa8"
                    "d"),
         false, QStringLiteral("a\nb\nc\nd")},
        {"NUL padding after the text", literalBytes("text\n\0\0\0"), false, QStringLiteral("text\n")},
        {"form feed and tab are text", QByteArray("page\f\tnext"), false, QStringLiteral("page\f\tnext")},
    });
}

TEST(TextImportTest, HtmlCharsetIsHonouredBehindTheByteOrderMark) {
    const QByteArray cyrillic = QByteArray("<html><head><meta http-equiv=\"Content-Type\" "
                                           "content=\"text/html; charset=windows-1251\"></head><body><p>") +
                                encoded("windows-1251", QStringLiteral("Привет")) + "</p></body></html>";
    const QByteArray japanese = QByteArray("<!doctype html><meta charset=\"Shift_JIS\"><p>") +
                                encoded("Shift_JIS", QStringLiteral("こんにちは")) + "</p>";
    // A declared charset is honoured in HTML, but a declared UTF-16 in ASCII markup reads as
    // UTF-8, a mark overrides any declaration, and a plain text file is never scanned for a
    // charset.
    expectDecoded({
        {"meta http-equiv", cyrillic, true, QStringLiteral("Привет")},
        {"meta charset", japanese, true, QStringLiteral("こんにちは")},
        {"a declared UTF-16 in ASCII markup reads as UTF-8",
         QByteArray("<meta charset=utf-16><p>") + QStringLiteral("Grüße").toUtf8(), true,
         QStringLiteral("Grüße")},
        {"the mark beats the declaration",
         QByteArray("\xEF\xBB\xBF<meta charset=iso-8859-1><p>") + QStringLiteral("Grüße").toUtf8(), true,
         QStringLiteral("Grüße")},
        {"no declaration: UTF-8", QByteArray("<p>") + QStringLiteral("Grüße").toUtf8(), true,
         QStringLiteral("Grüße")},
        {"a plain text file is not searched for a charset",
         QByteArray("<meta charset=windows-1251>") + QStringLiteral("ё").toUtf8(), false,
         QStringLiteral("<meta charset=windows-1251>ё")},
    });
}

TEST(TextImportTest, HtmlBecomesPlainTextLines) {
    const QByteArray page =
        "<html><head><title>Title</title><style>p { color: red }</style>"
        "<script>var hidden = 1;</script></head><body>"
        "<h1>Chapter&nbsp;1</h1><p>One <b>bold</b> <i>word</i><br>next line</p>"
        "<!-- a comment --><p>Tom &amp; Jerry &lt;3</p><ul><li>first</li><li>second</li></ul>"
        "</body></html>";
    // Expected: title, style, script and comments vanish, headings, paragraphs, br and list items
    // break lines, and entities are decoded, with nbsp becoming a plain space.
    expectDecoded({
        {"page", page, true,
         QStringLiteral("Chapter 1\nOne bold word\nnext line\nTom & Jerry <3\nfirst\nsecond")},
    });
}

TEST(TextImportTest, BinaryContentIsRefused) {
    const struct {
        const char* label;
        QByteArray bytes;
        bool html;
    } cases[] = {
        {"PNG", literalBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"), false},
        {"UTF-16 without a mark", encoded("UTF-16LE", QStringLiteral("no mark here")), false},
        {"control characters",
         QByteArray("ab\x01\x02\x03\x04"
                    "cd"),
         false},
        {"NUL inside HTML", literalBytes("<p>a\0b</p>"), true},
    };
    // UTF-16 without a mark is refused like other binary data, as are control bytes and a NUL
    // inside HTML.
    for (const auto& c : cases) {
        EXPECT_EQ(decodeImportText(c.bytes, c.html).error, TextImportError::NotText) << c.label;
    }
}

TEST(TextImportTest, HtmlIsRecognisedByTheNameInAnyCase) {
    const struct {
        const char* name;
        bool html;
    } cases[] = {{"page.html", true},  {"PAGE.HTML", true},      {"old.Htm", true},
                 {"notes.txt", false}, {"page.html.txt", false}, {"html", false}};
    // Only a final .html or .htm extension counts, in any case; a bare "html" has no extension.
    for (const auto& c : cases) {
        EXPECT_EQ(isHtmlFileName(QString::fromUtf8(c.name)), c.html) << c.name;
    }
}

class ReadImportFileTest : public ::testing::Test {
protected:
    // Files live inside a QTemporaryDir that is removed along with the fixture.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

TEST_F(ReadImportFileTest, ReadsATextFileAndTellsTheEncoding) {
    // An upper-case extension still counts as HTML, so the tags are stripped.
    writeFileBytes(path("page.HTML"), "<p>Hello</p>");
    const TextImportResult r = readImportFile(path("page.HTML"));
    EXPECT_EQ(r.error, TextImportError::None);
    EXPECT_EQ(r.text, QStringLiteral("Hello"));
    EXPECT_EQ(r.codec, QByteArray("UTF-8"));
}

TEST_F(ReadImportFileTest, RefusesWhatCannotBeImported) {
    QFile huge(path("huge.txt"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit; the error's detail carries the file's size.
    ASSERT_TRUE(huge.resize(kMaxImportBytes + 1)); // sparse: no time spent writing it
    huge.close();
    // A folder with a .txt name passes the name check but is not a regular file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.txt")));
    // Reading a pipe nobody writes to would wait for ever.
    ASSERT_EQ(mkfifo(path("pipe.txt").toLocal8Bit().constData(), 0600), 0);

    const struct {
        QString file;
        TextImportError error;
        QString detail;
    } cases[] = {
        {path("huge.txt"), TextImportError::TooLarge, QString::number(kMaxImportBytes + 1)},
        {path("folder.txt"), TextImportError::NotRegular, QString()},
        {path("pipe.txt"), TextImportError::NotRegular, QString()},
        {path("missing.txt"), TextImportError::Unreadable, QStringLiteral("No such file or directory")},
        {QString(), TextImportError::NotLocal, QString()},
    };
    for (const auto& c : cases) {
        const TextImportResult r = readImportFile(c.file);
        EXPECT_EQ(r.error, c.error) << c.file.toStdString();
        EXPECT_EQ(r.detail, c.detail) << c.file.toStdString();
    }
}

} // namespace
