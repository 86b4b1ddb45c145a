// The File Converter's reading of .txt and .html files: any bytes, as either kind.
#include "models/textimport.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // HTML becomes text through QTextDocument, which needs an application.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    const TextImportResult result = decodeImportText(bytes, (data[0] & 1) != 0);
    if (result.error == TextImportError::None && result.text.contains(QLatin1Char('\r'))) {
        __builtin_trap(); // line breaks are "\n" only
    }
    return 0;
}
