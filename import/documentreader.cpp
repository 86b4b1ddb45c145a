/*
 * Picks a document's format from its file-name suffix, reads the file within that format's size
 * limit and hands the bytes to the matching reader. The result is the document or an error with an
 * optional detail. Text, HTML and Markdown are decoded to a string first, while EPUB, DOCX, ODT
 * and PDF go to their own readers as raw bytes. previewTextFile follows the same path for the text
 * formats only, returning the encoding used and the first lines.
 */
#include "import/documentreader.h"

#include "import/docxreader.h"
#include "import/epubreader.h"
#include "import/htmlreader.h"
#include "import/importfile.h"
#include "import/importlogging.h"
#include "import/markdownreader.h"
#include "import/odtreader.h"
#include "import/pdfreader.h"
#include "import/plaintext.h"
#include "import/textdecode.h"

#include <QFileInfo>

namespace {

const qint64 kMiB = 1024 * 1024;

// Up to four lowercase suffixes per format, with the unused slots null.
struct FormatSuffixes {
    DocFormat format;
    const char* suffixes[4];
};

// formatForFile and supportedFilePatterns both read this table, so a suffix added here is
// recognised and listed as a pattern.
const FormatSuffixes kFormats[] = {
    {DocFormat::Text, {"txt", "text", nullptr, nullptr}},
    {DocFormat::Html, {"html", "htm", "xhtml", nullptr}},
    {DocFormat::Markdown, {"md", "markdown", nullptr, nullptr}},
    {DocFormat::Epub, {"epub", nullptr, nullptr, nullptr}},
    {DocFormat::Docx, {"docx", nullptr, nullptr, nullptr}},
    {DocFormat::Odt, {"odt", nullptr, nullptr, nullptr}},
    {DocFormat::Pdf, {"pdf", nullptr, nullptr, nullptr}},
};

ReadResult failed(ReadError error, const QString& detail = QString()) {
    ReadResult result;
    result.error = error;
    result.detail = detail;
    return result;
}

ReadError fromFileError(FileReadError error) {
    switch (error) {
    case FileReadError::None:
        return ReadError::None;
    case FileReadError::NotRegular:
        return ReadError::NotRegular;
    case FileReadError::Unreadable:
        return ReadError::Unreadable;
    case FileReadError::TooLarge:
        return ReadError::TooLarge;
    }
    // Reached only for a value outside the enum, which is reported as unreadable.
    return ReadError::Unreadable;
}

bool joinFor(LineMode mode, const QStringList& lines) {
    switch (mode) {
    case LineMode::Auto:
        return looksHardWrapped(lines);
    case LineMode::Join:
        return true;
    case LineMode::Separate:
        return false;
    }
    return false;
}

ReadResult readText(const QByteArray& bytes, DocFormat format, const ImportOptions& options,
                    const ReadControl& control) {
    ReadResult result;
    QString text;
    // decodeText writes the encoding it used into result.doc.encoding; a false return becomes
    // NotText with no detail.
    if (!decodeText(bytes, format == DocFormat::Html, options.encoding, text, result.doc.encoding)) {
        return failed(ReadError::NotText);
    }
    if (control.stopped()) {
        return failed(ReadError::Cancelled);
    }
    if (format == DocFormat::Html) {
        HtmlContent content;
        // A false return from the HTML reader is taken as a stop, not a parse error.
        if (!readHtmlText(text, content, control)) {
            return failed(ReadError::Cancelled);
        }
        result.doc.title = content.title;
        result.doc.language = content.language;
        result.doc.chapters = chaptersFromBlocks(content.blocks);
        return result;
    }
    if (format == DocFormat::Markdown) {
        // readMarkdown fills result.doc itself, so the encoding decodeText found is saved and
        // restored afterwards.
        const QByteArray encoding = result.doc.encoding;
        result.error = readMarkdown(text, result.doc, control);
        result.doc.encoding = encoding;
        return result;
    }
    const QStringList lines = cleanText(text).split(QLatin1Char('\n'));
    if (control.stopped()) {
        return failed(ReadError::Cancelled);
    }
    DocChapter chapter;
    // joinFor decides whether lines are joined: looksHardWrapped decides in Auto mode, Join always
    // joins and Separate never does.
    chapter.paragraphs = paragraphsFromLines(lines, WrapOptions{joinFor(options.lines, lines), false});
    // A text with no paragraphs gives a document with no chapters and no error.
    if (!chapter.paragraphs.isEmpty()) {
        result.doc.chapters.push_back(std::move(chapter));
    }
    control.report(1.0);
    return result;
}

} // namespace

DocFormat formatForFile(const QString& fileName) {
    // Only the part after the last dot counts, case ignored: "Book.EPUB" is Epub, "notes.tar.md"
    // is Markdown, and a name without a suffix is Unknown.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const FormatSuffixes& f : kFormats) {
        for (const char* s : f.suffixes) {
            if (s && suffix == QLatin1String(s)) {
                return f.format;
            }
        }
    }
    return DocFormat::Unknown;
}

qint64 maxBytesFor(DocFormat format) {
    switch (format) {
    case DocFormat::Text:
    case DocFormat::Markdown:
        return 32 * kMiB; // about fifteen long novels
    case DocFormat::Html:
        return 64 * kMiB;
    case DocFormat::Epub:
    case DocFormat::Docx:
    case DocFormat::Odt:
        return 200 * kMiB; // images make most of such a file
    case DocFormat::Pdf:
        return 300 * kMiB;
    case DocFormat::Unknown:
        break;
    }
    // Unknown has no limit and returns 0; readDocumentFile returns Unsupported before asking for
    // one.
    return 0;
}

bool isTextFormat(DocFormat format) {
    return format == DocFormat::Text || format == DocFormat::Html || format == DocFormat::Markdown;
}

QStringList supportedFilePatterns() {
    QStringList patterns;
    for (const FormatSuffixes& f : kFormats) {
        for (const char* s : f.suffixes) {
            if (s) {
                patterns.append(QStringLiteral("*.") + QLatin1String(s));
            }
        }
    }
    return patterns;
}

ReadResult readDocumentBytes(const QByteArray& bytes, DocFormat format, const ImportOptions& options,
                             const ReadControl& control) {
    if (isTextFormat(format)) {
        return readText(bytes, format, options, control);
    }
    ReadResult result;
    switch (format) {
    case DocFormat::Epub:
        result.error = readEpub(bytes, result.doc, control);
        break;
    case DocFormat::Docx:
        result.error = readDocx(bytes, result.doc, control);
        break;
    case DocFormat::Odt:
        result.error = readOdt(bytes, result.doc, control);
        break;
    case DocFormat::Pdf:
        result.error = readPdf(bytes, result.doc, control);
        break;
    default:
        result.error = ReadError::Unsupported;
        break;
    }
    // A reader's TooLarge gets the input size in bytes as its detail.
    if (result.error == ReadError::TooLarge) {
        result.detail = QString::number(bytes.size());
    }
    return result;
}

ReadResult readDocumentFile(const QString& path, const ImportOptions& options, const ReadControl& control) {
    const DocFormat format = formatForFile(path);
    if (format == DocFormat::Unknown) {
        return failed(ReadError::Unsupported);
    }
    // The size limit goes to readRegularFile with the path, and its TooLarge, NotRegular and
    // Unreadable map straight onto ReadError with its detail.
    FileReadResult file = readRegularFile(path, maxBytesFor(format));
    if (file.error != FileReadError::None) {
        return failed(fromFileError(file.error), file.detail);
    }
    ReadResult result = readDocumentBytes(file.bytes, format, options, control);
    qCDebug(lcImport) << path << "read as" << result.doc.encoding << "error" << static_cast<int>(result.error)
                      << "paragraphs" << result.doc.paragraphCount();
    return result;
}

TextPreview previewTextFile(const QString& path, const QByteArray& encoding, int lineCount) {
    TextPreview preview;
    const DocFormat format = formatForFile(path);
    // Previews cover only the text formats; EPUB, DOCX, ODT and PDF are Unsupported here although
    // readDocumentFile reads them.
    if (!isTextFormat(format)) {
        preview.error = ReadError::Unsupported;
        return preview;
    }
    FileReadResult file = readRegularFile(path, maxBytesFor(format));
    if (file.error != FileReadError::None) {
        preview.error = fromFileError(file.error);
        preview.detail = file.detail;
        return preview;
    }
    QString text;
    if (!decodeText(file.bytes, format == DocFormat::Html, encoding, text, preview.encoding)) {
        preview.error = ReadError::NotText;
        return preview;
    }
    const QStringList lines = cleanText(text).split(QLatin1Char('\n'));
    // Only plain text is tested for hard wrapping; HTML and Markdown always report false.
    preview.wrapped = format == DocFormat::Text && looksHardWrapped(lines);
    QStringList first;
    // Collects up to lineCount non-blank lines, each trimmed; blank lines are skipped without
    // counting, and a lineCount of 0 or below gives an empty preview.
    for (const QString& line : lines) {
        if (first.size() >= lineCount) {
            break;
        }
        if (!line.trimmed().isEmpty()) {
            first.append(line.trimmed());
        }
    }
    preview.firstLines = first.join(QLatin1Char('\n'));
    return preview;
}
