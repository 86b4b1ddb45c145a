#pragma once
// Reads a .txt or .html file for the File Converter: size and type checks, encoding detection and the
// conversion of HTML to plain text. Free of the interface so that it runs on any thread.

#include <QByteArray>
#include <QString>

// Larger files are refused before they are read; a long novel is about 2 MB of text.
constexpr qint64 kMaxImportBytes = 32 * 1024 * 1024;

enum class TextImportError {
    None,
    NotLocal,   // the address names no local file
    NotRegular, // a folder, a device or a pipe
    Unreadable, // opening or reading failed; detail holds the system's text
    TooLarge,   // detail holds the file's size in bytes
    NotText,    // binary content, or text in an encoding that is not recognised
};

struct TextImportResult {
    TextImportError error = TextImportError::None;
    QString detail;
    QString text;     // plain text, lines separated by "\n"
    QByteArray codec; // name of the encoding the bytes were read with
};

// True when the file name ends with ".htm" or ".html", in any letter case.
bool isHtmlFileName(const QString& fileName);

// Decodes file bytes: a byte-order mark wins, then (for HTML) the declared charset, then UTF-8; bytes
// that are not UTF-8 are read as Windows-1252. Line breaks become "\n" and HTML becomes its plain text.
// Fails with NotText for binary content.
TextImportResult decodeImportText(const QByteArray& bytes, bool html);

// Reads and decodes one local file.
TextImportResult readImportFile(const QString& localPath);
