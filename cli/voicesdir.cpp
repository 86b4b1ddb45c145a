/*
 * Checks a voice-store folder and puts it, made absolute, into the process environment, which the
 * worker processes it starts inherit.
 */
#include "cli/voicesdir.h"

#include "common/qt_osdirs.h"

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>

namespace fs = std::filesystem;

bool useVoicesDir(const std::string& dir, std::string& error) {
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(fs::u8path(dir), ec)) {
        error = "The voice store " + dir + " is not a folder.";
        return false;
    }
    // Absolute, because workers may start in another working folder.
    const fs::path absolute = fs::absolute(fs::u8path(dir), ec);
    // When fs::absolute fails, the path is stored as given.
    qputenv(kVoicesDirVariable, QByteArray::fromStdString(ec ? dir : absolute.u8string()));
    return true;
}
