#include "models/textimport.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextDocumentFragment>

namespace {

const int kMibUtf8 = 106;

bool isWideUnicode(const QTextCodec* codec) {
    const int mib = codec->mibEnum();
    return (mib >= 1013 && mib <= 1019) && mib != 1016; // UTF-16 and UTF-32 in any byte order
}

// The charset an HTML file declares; null when it declares none.
QTextCodec* declaredHtmlCodec(const QByteArray& bytes) {
    QTextCodec* codec = QTextCodec::codecForHtml(bytes, nullptr);
    // A declaration readable as ASCII cannot be in UTF-16 or UTF-32 itself; browsers read such a page
    // as UTF-8.
    if (codec && isWideUnicode(codec)) {
        return nullptr;
    }
    return codec;
}

// NUL anywhere, or more than one control character in a hundred that text files do not use.
bool looksBinary(const QString& text) {
    int controls = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0) {
            return true;
        }
        const bool textControl = u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r' ||
                                 u == 0x1a /* DOS end of file */ || u == 0x1b /* terminal colours */;
        if ((u < 0x20 && !textControl) || u == 0x7f) {
            ++controls;
        }
    }
    return controls > text.size() / 100;
}

QString decodeBytes(const QByteArray& bytes, bool html, QByteArray& codecName) {
    QTextCodec* codec = QTextCodec::codecForUtfText(bytes, nullptr);
    if (!codec && html) {
        codec = declaredHtmlCodec(bytes);
    }
    if (codec) {
        codecName = codec->name();
        return codec->toUnicode(bytes);
    }
    QTextCodec* utf8 = QTextCodec::codecForMib(kMibUtf8);
    QTextCodec::ConverterState state;
    const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    QTextCodec* legacy = QTextCodec::codecForName("windows-1252");
    if (state.invalidChars == 0 || !legacy) {
        codecName = utf8->name();
        return text;
    }
    // Older Western text files are mostly Windows-1252, of which Latin-1 is a subset.
    codecName = legacy->name();
    return legacy->toUnicode(bytes);
}

void normaliseLineBreaks(QString& text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QChar(0x2028), QLatin1Char('\n')); // line separator
    text.replace(QChar(0x2029), QLatin1Char('\n')); // paragraph separator
    text.replace(QChar(0x00a0), QLatin1Char(' '));  // no-break space, so that such lines count as blank
}

TextImportResult failure(TextImportError error, const QString& detail = QString()) {
    TextImportResult result;
    result.error = error;
    result.detail = detail;
    return result;
}

} // namespace

bool isHtmlFileName(const QString& fileName) {
    return fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

TextImportResult decodeImportText(const QByteArray& bytes, bool html) {
    TextImportResult result;
    QString text = decodeBytes(bytes, html, result.codec);
    // Some editors pad files with NULs; anything before them is still text.
    int end = text.size();
    while (end > 0 && text.at(end - 1).unicode() == 0) {
        --end;
    }
    text.truncate(end);
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    if (looksBinary(text)) {
        result.error = TextImportError::NotText;
        return result;
    }
    if (html) {
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    }
    normaliseLineBreaks(text);
    result.text = std::move(text);
    return result;
}

TextImportResult readImportFile(const QString& localPath) {
    if (localPath.isEmpty()) {
        return failure(TextImportError::NotLocal);
    }
    const QFileInfo info(localPath);
    // Reading a pipe or a device could block for ever or never end.
    if (info.exists() && !info.isFile()) {
        return failure(TextImportError::NotRegular);
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(TextImportError::Unreadable, file.errorString());
    }
    if (file.size() > kMaxImportBytes) {
        return failure(TextImportError::TooLarge, QString::number(file.size()));
    }
    const QByteArray bytes = file.read(kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return failure(TextImportError::Unreadable, file.errorString());
    }
    if (bytes.size() > kMaxImportBytes) { // grew while being read
        return failure(TextImportError::TooLarge, QString::number(bytes.size()));
    }
    return decodeImportText(bytes, isHtmlFileName(info.fileName()));
}
