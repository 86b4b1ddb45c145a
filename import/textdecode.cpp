/*
 * Works out which encoding a text file is in and decodes it. detectEncoding tries, in order, a
 * byte-order mark, a declared charset (markup only), UTF-16 without a mark recognised from NUL
 * bytes, a UTF-8 validity count over up to 4 MiB, and a uchardet guess over up to 1 MiB;
 * windows-1252 is the last resort. Declared and guessed names pass through browserName and are
 * kept only when Qt has a codec for them. decodeText decodes with the given or detected name,
 * reports the codec's own name, strips a leading mark and trailing NULs, and fails on text that
 * still looks binary.
 */
#include "import/textdecode.h"

#include <QRegularExpression>
#include <QTextCodec>

#include <uchardet/uchardet.h>

#include <memory>

namespace {

// uchardet sees 1 MiB; scanUtf8 is given four times that.
const int kDetectorSampleBytes = 1024 * 1024;

// Counts well-formed multi-byte sequences and bytes that cannot be UTF-8.
void scanUtf8(const QByteArray& bytes, int& valid, int& invalid) {
    valid = 0;
    invalid = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const int n = bytes.size();
    int i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned int min = 0;
        unsigned int cp = 0;
        // Leads C0, C1 and F5 to FF match no range, so len stays 0 and the byte counts as invalid.
        if (c >= 0xc2 && c <= 0xdf) {
            len = 2;
            cp = c & 0x1f;
            min = 0x80;
        } else if (c >= 0xe0 && c <= 0xef) {
            len = 3;
            cp = c & 0x0f;
            min = 0x800;
        } else if (c >= 0xf0 && c <= 0xf4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xc0) == 0x80;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        // Rejects overlong forms, values past U+10FFFF and surrogates: E0 80 80 decodes to 0,
        // below 0x800, so it is invalid.
        ok = ok && cp >= min && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        if (ok) {
            ++valid;
            i += len;
        } else if (len > 0 && i + len > n && i + 1 < n && n - i < 4 && (p[i + 1] & 0xc0) == 0x80) {
            break; // a sequence cut by the end of a sample
        } else {
            // Only one byte is skipped, so each stray continuation byte after a bad lead also
            // counts as invalid.
            ++invalid;
            ++i;
        }
    }
}

bool plausibleUnit(ushort u) {
    // Accepts controls for layout, printable ASCII, Latin, Greek and Cyrillic, Hebrew and Arabic,
    // Indic scripts, general punctuation, CJK, Hangul and full-width forms.
    return u == '\t' || u == '\n' || u == '\r' || (u >= 0x20 && u <= 0x7e) || (u >= 0xa0 && u <= 0x24f) ||
           (u >= 0x370 && u <= 0x52f) || (u >= 0x590 && u <= 0x6ff) || (u >= 0x900 && u <= 0xdff) ||
           (u >= 0x2000 && u <= 0x206f) || (u >= 0x3000 && u <= 0x9fff) || (u >= 0xac00 && u <= 0xd7af) ||
           (u >= 0xff00 && u <= 0xffef);
}

// UTF-16 without a mark: the only way NUL bytes get into text; each code unit must look like a letter of
// some script, punctuation or a line break.
QByteArray utf16WithoutMark(const QByteArray& bytes) {
    // At most 64 KiB, rounded down to an even count so every unit has two bytes.
    const int n = std::min(bytes.size(), 64 * 1024) & ~1;
    // Text without any NUL in the sample, such as plain ASCII, is never taken for UTF-16 here.
    if (n < 4 || !bytes.left(n).contains('\0')) {
        return QByteArray();
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    int le = 0;
    int be = 0;
    for (int i = 0; i < n; i += 2) {
        le += plausibleUnit(static_cast<ushort>(p[i] | (p[i + 1] << 8))) ? 1 : 0;
        be += plausibleUnit(static_cast<ushort>((p[i] << 8) | p[i + 1])) ? 1 : 0;
    }
    const int units = n / 2;
    // At least 90% of units must be plausible, and a tie goes to little-endian: ASCII "Hi" as 48
    // 00 69 00 reads as U+0048 U+0069 little-endian and U+4800 U+6900 big-endian, both plausible,
    // so LE wins.
    if (le >= be && le * 10 >= units * 9) {
        return QByteArrayLiteral("UTF-16LE");
    }
    if (be > le && be * 10 >= units * 9) {
        return QByteArrayLiteral("UTF-16BE");
    }
    return QByteArray();
}

QByteArray byteOrderMark(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return QByteArrayLiteral("UTF-8");
    }
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark, so it is tested first.
    if (bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4))) {
        return QByteArrayLiteral("UTF-32LE");
    }
    if (bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4))) {
        return QByteArrayLiteral("UTF-32BE");
    }
    if (bytes.startsWith("\xFF\xFE")) {
        return QByteArrayLiteral("UTF-16LE");
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return QByteArrayLiteral("UTF-16BE");
    }
    return QByteArray();
}

// Browsers read these labels as windows-1252; so do we.
QByteArray browserName(QByteArray name) {
    const QByteArray lower = name.toLower();
    if (lower == "iso-8859-1" || lower == "iso8859-1" || lower == "latin1" || lower == "latin-1" ||
        lower == "us-ascii" || lower == "ascii" || lower == "iso_8859-1" || lower == "l1" ||
        lower == "cp819" || lower == "ibm819") {
        return QByteArrayLiteral("windows-1252");
    }
    if (lower.startsWith("utf-16") || lower.startsWith("utf-32")) {
        // A declaration readable as ASCII cannot be in UTF-16 itself.
        return QByteArrayLiteral("UTF-8");
    }
    return name;
}

QByteArray declaredCharset(const QByteArray& bytes) {
    const QByteArray head = bytes.left(4096);
    static const QRegularExpression xmlDecl(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._:-]+))"));
    static const QRegularExpression meta(
        QStringLiteral(R"(<meta[^>]+charset\s*=\s*["']?\s*([A-Za-z0-9._:-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the ASCII patterns match whatever the file's
    // real encoding.
    const QString text = QString::fromLatin1(head);
    QRegularExpressionMatch m = xmlDecl.match(text);
    if (!m.hasMatch()) {
        m = meta.match(text);
    }
    if (!m.hasMatch()) {
        return QByteArray();
    }
    const QByteArray name = browserName(m.captured(1).toLatin1());
    // A declared name Qt has no codec for is dropped, and detection continues.
    return QTextCodec::codecForName(name) ? name : QByteArray();
}

QByteArray detectorGuess(const QByteArray& bytes) {
    // The unique_ptr frees the detector on every return path through uchardet_delete.
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                      uchardet_delete);
    if (!detector) {
        return QByteArray();
    }
    const int n = std::min(bytes.size(), kDetectorSampleBytes);
    if (uchardet_handle_data(detector.get(), bytes.constData(), static_cast<size_t>(n)) != 0) {
        return QByteArray();
    }
    uchardet_data_end(detector.get());
    const QByteArray guess = uchardet_get_charset(detector.get());
    // An ASCII guess is discarded so the caller falls back to windows-1252, which reads ASCII
    // bytes the same way.
    if (guess.isEmpty() || guess.toUpper() == "ASCII") {
        return QByteArray();
    }
    if (guess.toUpper() == "UHC") { // Korean Unified Hangul Code, a superset of EUC-KR
        // The first of these names Qt has a codec for is used.
        for (const char* name : {"windows-949", "cp949", "EUC-KR"}) {
            if (QTextCodec::codecForName(name)) {
                return QByteArray(name);
            }
        }
    }
    const QByteArray name = browserName(guess);
    return QTextCodec::codecForName(name) ? name : QByteArray();
}

bool looksBinary(const QString& text) {
    int controls = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0) {
            return true;
        }
        const bool textControl =
            u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r' || u == 0x1a || u == 0x1b;
        if ((u < 0x20 && !textControl) || u == 0x7f) {
            ++controls;
        }
    }
    // More than 1% non-text controls means binary: 1000 characters with 11 such controls fail,
    // with 10 they pass; any NUL fails at once.
    return controls > text.size() / 100;
}

} // namespace

QByteArray detectEncoding(const QByteArray& bytes, bool markup) {
    QByteArray name = byteOrderMark(bytes);
    if (!name.isEmpty()) {
        return name;
    }
    if (markup) {
        name = declaredCharset(bytes);
        if (!name.isEmpty()) {
            return name;
        }
    }
    name = utf16WithoutMark(bytes);
    if (!name.isEmpty()) {
        return name;
    }
    int valid = 0;
    int invalid = 0;
    scanUtf8(bytes.left(kDetectorSampleBytes * 4), valid, invalid);
    // A few damaged bytes in a UTF-8 text must not turn the whole text into mojibake.
    if (invalid == 0 || valid >= invalid * 8) {
        return QByteArrayLiteral("UTF-8");
    }
    name = detectorGuess(bytes);
    return name.isEmpty() ? QByteArrayLiteral("windows-1252") : name;
}

bool decodeText(const QByteArray& bytes, bool markup, const QByteArray& encoding, QString& text,
                QByteArray& used) {
    used = encoding.isEmpty() ? detectEncoding(bytes, markup) : encoding;
    QTextCodec* codec = QTextCodec::codecForName(used);
    if (!codec) {
        return false;
    }
    // used becomes the codec's canonical name, which may differ in spelling from the name asked
    // for.
    used = codec->name();
    text = codec->toUnicode(bytes); // drops a byte-order mark of its own encoding
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    // Some editors pad files with NULs; anything before them is still text.
    int end = text.size();
    // Trailing NULs are stripped before looksBinary, which rejects any remaining NUL.
    while (end > 0 && text.at(end - 1).unicode() == 0) {
        --end;
    }
    text.truncate(end);
    return !looksBinary(text);
}

QStringList offeredEncodings() {
    return {QStringLiteral("UTF-8"),        QStringLiteral("UTF-16LE"),     QStringLiteral("UTF-16BE"),
            QStringLiteral("windows-1252"), QStringLiteral("windows-1250"), QStringLiteral("windows-1251"),
            QStringLiteral("windows-1253"), QStringLiteral("windows-1254"), QStringLiteral("windows-1255"),
            QStringLiteral("windows-1256"), QStringLiteral("windows-1257"), QStringLiteral("windows-1258"),
            QStringLiteral("ISO-8859-2"),   QStringLiteral("ISO-8859-5"),   QStringLiteral("ISO-8859-7"),
            QStringLiteral("ISO-8859-15"),  QStringLiteral("KOI8-R"),       QStringLiteral("KOI8-U"),
            QStringLiteral("IBM866"),       QStringLiteral("Shift_JIS"),    QStringLiteral("EUC-JP"),
            QStringLiteral("EUC-KR"),       QStringLiteral("GB18030"),      QStringLiteral("Big5")};
}
