/*
 * Checks text decoding and guarded file reading. The decodeText tests encode known strings in a
 * named encoding and pass the bytes back with no chosen encoding. They then require the detected
 * decoding to reproduce the original exactly. Further cases cover invalid UTF-8, byte order marks,
 * charset declarations inside markup, a caller-chosen encoding and binary input. The
 * readRegularFile test builds a small file, a directory, a named pipe and a missing path in a
 * temporary folder, and checks the error kind and detail each one produces.
 */
#include "import/importfile.h"
#include "import/textdecode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Returns the text in the named encoding. IgnoreHeader asks the encoder not to write a byte order
// mark, so the UTF-16 cases must be recognised from their content alone.
QByteArray encoded(const char* codec, const QString& text) {
    QTextEncoder encoder(QTextCodec::codecForName(codec), QTextCodec::IgnoreHeader);
    return encoder.fromUnicode(text);
}

// Pairs an encoding name, as QTextCodec::codecForName accepts it, with the text to encode in it.
struct ScriptCase {
    const char* encoding;
    QString text;
};

// A few sentences of real prose in each script, written in the encodings their readers' files use.
TEST(TextDecodeTest, DetectsTheEncodingOfRealTextInEachScript) {
    const QString russian = QStringLiteral(
        "Это было давно, в маленьком городе на берегу реки. Каждое утро старик выходил из дома и шёл к "
        "пристани, где рыбаки чинили свои сети. Он садился на скамейку и смотрел на воду, вспоминая "
        "молодость.");
    const QString greek = QStringLiteral(
        "Ήταν πριν από πολλά χρόνια, σε μια μικρή πόλη δίπλα στη θάλασσα. Κάθε πρωί ο γέρος έβγαινε από το "
        "σπίτι του και περπατούσε ως το λιμάνι, όπου οι ψαράδες διόρθωναν τα δίχτυα τους.");
    const QString czech = QStringLiteral(
        "Bylo to před mnoha lety v malém městě u řeky. Každé ráno starý muž vycházel z domu a šel k "
        "přístavu, "
        "kde rybáři spravovali své sítě. Sedl si na lavičku a díval se na vodu, vzpomínaje na své mládí.");
    const QString turkish = QStringLiteral(
        "Uzun yıllar önce, nehir kıyısındaki küçük bir kasabada yaşlı bir adam yaşardı. Her sabah evinden "
        "çıkar, balıkçıların ağlarını onardığı iskeleye giderdi. Bir banka oturur, suya bakıp gençliğini "
        "düşünürdü.");
    const QString hebrew = QStringLiteral(
        "לפני שנים רבות, בעיירה קטנה על שפת הנהר, חי איש זקן. בכל בוקר יצא מביתו והלך אל המזח, שם תיקנו "
        "הדייגים את רשתותיהם. הוא ישב על ספסל והביט במים, ונזכר בימי נעוריו.");
    const QString arabic = QStringLiteral(
        "منذ سنوات طويلة، في بلدة صغيرة على ضفة النهر، عاش رجل عجوز. كان يخرج كل صباح من بيته ويمشي إلى "
        "الرصيف حيث يصلح الصيادون شباكهم. كان يجلس على مقعد وينظر إلى الماء ويتذكر شبابه.");
    const QString french = QStringLiteral(
        "Il était une fois, dans une petite ville au bord de la rivière, un vieil homme. Chaque matin, il "
        "sortait de chez lui et marchait jusqu’au quai où les pêcheurs réparaient leurs filets. « Bonjour », "
        "disait-il à l’écluse — été comme hiver.");
    const QString japanese = QStringLiteral(
        "昔々、川のほとりの小さな町に一人の老人が住んでいました。毎朝、老人は家を出て、漁師たちが網を繕ってい"
        "る"
        "船着き場まで歩いて行きました。そしてベンチに座って水を眺め、若い頃のことを思い出していました。");
    const QString chinese = QStringLiteral(
        "很多年以前，在河边的一个小镇上，住着一位老人。每天早上，他都会走出家门，来到渔民们修补渔网的码头。"
        "他坐在长椅上，望着河水，回忆着自己的青春岁月。");
    const QString traditional = QStringLiteral(
        "很多年以前，在河邊的一個小鎮上，住著一位老人。每天早上，他都會走出家門，來到漁民們修補漁網的碼頭。"
        "他坐在長椅上，望著河水，回憶著自己的青春歲月。");
    const QString korean = QStringLiteral(
        "오래전 강가의 작은 마을에 한 노인이 살았습니다. 매일 아침 노인은 집을 나와 어부들이 그물을 고치는 "
        "선착장까지 걸어갔습니다. 그는 벤치에 앉아 물을 바라보며 젊은 시절을 떠올렸습니다.");
    // Some scripts appear under several encodings, so that single-byte, multi-byte, mark-less
    // UTF-16 and UTF-8 detection are each exercised on the same prose.
    const std::vector<ScriptCase> cases = {
        {"windows-1251", russian}, {"KOI8-R", russian},       {"ISO-8859-5", russian},
        {"windows-1253", greek},   {"ISO-8859-7", greek},     {"windows-1250", czech},
        {"ISO-8859-2", czech},     {"windows-1254", turkish}, {"windows-1255", hebrew},
        {"windows-1256", arabic},  {"windows-1252", french},  {"Shift_JIS", japanese},
        {"EUC-JP", japanese},      {"GB18030", chinese},      {"Big5", traditional},
        {"EUC-KR", korean},        {"UTF-16LE", russian},     {"UTF-16BE", french},
        {"UTF-16LE", japanese},    {"UTF-8", chinese},
    };
    for (const ScriptCase& c : cases) {
        // The text is doubled around a newline, so the sample is longer and spans a line break;
        // the expected result is built the same way.
        const QByteArray bytes = encoded(c.encoding, c.text + QStringLiteral("\n") + c.text);
        QString text;
        QByteArray used;
        // An empty chosen encoding leaves the choice to detection. On a mismatch the message names
        // the encoding that was used and the first 40 decoded characters.
        EXPECT_TRUE(decodeText(bytes, false, QByteArray(), text, used)) << c.encoding;
        EXPECT_EQ(text, c.text + QStringLiteral("\n") + c.text)
            << c.encoding << " read as " << used.constData() << ": " << text.left(40).toStdString();
    }
}

TEST(TextDecodeTest, Utf8WithBadBytesStaysUtf8AndMarksStayFirst) {
    const QString russian = QStringLiteral("Это было давно. Каждое утро старик выходил из дома.");
    struct Case {
        const char* label;
        QByteArray bytes;
        bool markup;
        QString text;
    };
    // Worked example for the first case: the first 20 UTF-8 bytes are three Cyrillic letters (6
    // bytes), a space, four letters (8), a space and two letters (4), which makes 11 characters.
    // So the stray byte must appear as one U+FFFD after character 11, and the rest must still read
    // as UTF-8. A lone lead byte at the end likewise becomes a single U+FFFD.
    const std::vector<Case> cases = {
        {"one bad byte in UTF-8", russian.toUtf8().left(20) + "\xff" + russian.toUtf8().mid(20), false,
         russian.left(11) + QChar(0xfffd) + russian.mid(11)},
        {"a cut sequence at the end", russian.toUtf8() + "\xd0", false, russian + QChar(0xfffd)},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + russian.toUtf8(), false, russian},
        {"UTF-16LE mark", QByteArray("\xFF\xFE") + encoded("UTF-16LE", russian), false, russian},
        {"UTF-16BE mark", QByteArray("\xFE\xFF") + encoded("UTF-16BE", russian), false, russian},
        {"HTML declaring iso-8859-1 with Windows-1252 quotes",
         QByteArray("<meta charset=\"iso-8859-1\"><p>\x93quoted\x94 caf\xe9 \x80"), true,
         QStringLiteral("<meta charset=\"iso-8859-1\"><p>“quoted” café €")},
        {"HTML declaring us-ascii",
         QByteArray("<meta http-equiv=\"content-type\" content=\"text/html; charset=us-ascii\">\x96"), true,
         QStringLiteral("<meta http-equiv=\"content-type\" content=\"text/html; charset=us-ascii\">–")},
        {"HTML declaring windows-1251",
         QByteArray("<meta charset=windows-1251><p>") + encoded("windows-1251", QStringLiteral("Привет")),
         true, QStringLiteral("<meta charset=windows-1251><p>Привет")},
        {"XHTML declaring its encoding", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><p>\xb1"),
         true, QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><p>ą")},
        {"a declaration in plain text is text",
         QByteArray("<meta charset=windows-1251>") + QStringLiteral("ё").toUtf8(), false,
         QStringLiteral("<meta charset=windows-1251>ё")},
    };
    for (const Case& c : cases) {
        QString text;
        QByteArray used;
        // The markup flag decides whether charset declarations count. With it, a declared
        // ISO-8859-1 or US-ASCII still yields the typographic quotes, euro sign and dash shown,
        // and declared windows-1251 or XML encodings are followed. Without it, the last case shows
        // that the same meta tag is plain text and the UTF-8 bytes decide.
        EXPECT_TRUE(decodeText(c.bytes, c.markup, QByteArray(), text, used)) << c.label;
        EXPECT_EQ(text, c.text) << c.label << " read as " << used.constData();
    }
}

// A chosen encoding is used as given. KOI8-R bytes read as KOI8-R round-trip and are reported in
// used, while windows-1251 still succeeds but yields other text, so detection does not override
// the choice. An unknown encoding name and binary data both make decodeText return false.
TEST(TextDecodeTest, ChosenEncodingWinsAndBinaryIsRefused) {
    const QByteArray bytes = encoded("KOI8-R", QStringLiteral("Привет, мир"));
    QString text;
    QByteArray used;
    ASSERT_TRUE(decodeText(bytes, false, "KOI8-R", text, used));
    EXPECT_EQ(text, QStringLiteral("Привет, мир"));
    EXPECT_EQ(used, QByteArray("KOI8-R"));
    ASSERT_TRUE(decodeText(bytes, false, "windows-1251", text, used));
    EXPECT_NE(text, QStringLiteral("Привет, мир"));
    EXPECT_FALSE(decodeText(bytes, false, "no-such-encoding", text, used));
    // The literal is split after \x7f because a hex escape consumes every following hex digit, and
    // E and F are hex digits.
    const char elf[] = "\x7f"
                       "ELF\x02\x01\x01\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08";
    // Subtracting one from sizeof drops only the terminating NUL. Building the array from the
    // pointer alone would stop at the first embedded zero byte.
    const QByteArray binary(elf, sizeof elf - 1);
    EXPECT_FALSE(decodeText(binary, false, QByteArray(), text, used));
}

// readRegularFile takes a path and a byte limit and reports an error kind, the bytes and a detail
// string. With a limit of 5, the 11-byte file is refused as TooLarge, and detail carries its size,
// 11.
TEST(ImportFileTest, ReadsRegularFilesOnlyAndWithinTheLimit) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello world");
    f.close();
    FileReadResult r = readRegularFile(file, 100);
    EXPECT_EQ(r.error, FileReadError::None);
    EXPECT_EQ(r.bytes, QByteArray("hello world"));
    r = readRegularFile(file, 5);
    EXPECT_EQ(r.error, FileReadError::TooLarge);
    EXPECT_EQ(r.detail, QStringLiteral("11"));
    // A directory is refused as NotRegular instead of being read.
    EXPECT_EQ(readRegularFile(dir.path(), 100).error, FileReadError::NotRegular);
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    // Opening a named pipe for reading blocks until a writer appears, so this case would hang if
    // the path were opened before being refused.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readRegularFile(fifo, 100).error, FileReadError::NotRegular); // returns at once, no writer
    // A missing file is Unreadable, and detail must carry some explanation.
    r = readRegularFile(dir.filePath(QStringLiteral("missing.txt")), 100);
    EXPECT_EQ(r.error, FileReadError::Unreadable);
    EXPECT_FALSE(r.detail.isEmpty());
}

} // namespace
