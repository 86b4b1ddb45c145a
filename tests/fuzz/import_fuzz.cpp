// The document readers: any bytes, as any format the File Converter reads (the first byte chooses it).
#include "import/documentreader.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

// This runs once before any input. The function-local static pointer is never deleted, so the
// application object lives through every input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to choose the format.
    if (size == 0) {
        return 0;
    }
    static const DocFormat formats[] = {DocFormat::Text, DocFormat::Html, DocFormat::Markdown,
                                        DocFormat::Epub, DocFormat::Docx, DocFormat::Odt,
                                        DocFormat::Pdf};
    // The first byte modulo the 7 formats picks the reader: byte 9 gives 9 % 7 = 2, which is
    // Markdown.
    const DocFormat format = formats[data[0] % (sizeof formats / sizeof formats[0])];
    // The remaining bytes are the document; size - 1 is narrowed to int for QByteArray.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    const ReadResult result = readDocumentBytes(bytes, format, ImportOptions(), ReadControl());
    // Only successful reads are checked. Any paragraph holding '\r' or U+FFFC, the object
    // replacement character, traps, which the fuzzer reports as a crash.
    if (result.error == ReadError::None) {
        for (const auto& chapter : result.doc.chapters) {
            for (const QString& paragraph : chapter.paragraphs) {
                if (paragraph.contains(QLatin1Char('\r')) || paragraph.contains(QChar(0xFFFC))) {
                    __builtin_trap(); // paragraphs are clean text
                }
            }
        }
    }
    return 0;
}
