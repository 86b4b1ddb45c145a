#pragma once
// Any supported file into a Document: the format by the file's suffix, a size limit per format, the
// encoding of text formats detected (or chosen), plain text into paragraphs.

#include "import/document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class DocFormat { Unknown, Text, Html, Markdown, Epub, Docx, Odt, Pdf };

DocFormat formatForFile(const QString& fileName);
// Files larger than this are refused before they are read.
qint64 maxBytesFor(DocFormat format);
// Text, HTML and Markdown: the encoding can be chosen and lines can be joined.
bool isTextFormat(DocFormat format);
// The suffixes the readers know, as "*.txt" patterns for a file dialog.
QStringList supportedFilePatterns();

enum class LineMode {
    Auto,     // join lines when the text looks hard-wrapped, otherwise one paragraph per line
    Join,     // always join the lines of a blank-line-separated block
    Separate, // every non-blank line is a paragraph
};

struct ImportOptions {
    QByteArray encoding; // text formats: the encoding to read with; empty to detect
    LineMode lines = LineMode::Auto;
};

struct ReadResult {
    ReadError error = ReadError::None;
    QString detail;
    Document doc;
};

ReadResult readDocumentBytes(const QByteArray& bytes, DocFormat format, const ImportOptions& options,
                             const ReadControl& control);
ReadResult readDocumentFile(const QString& path, const ImportOptions& options, const ReadControl& control);

// What the File Converter shows before importing a text file.
struct TextPreview {
    ReadError error = ReadError::None;
    QString detail;
    QByteArray encoding; // the one used (detected unless given)
    QString firstLines;  // the first few non-blank lines
    bool wrapped = false;
};

TextPreview previewTextFile(const QString& path, const QByteArray& encoding, int lineCount);
