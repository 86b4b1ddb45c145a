#include "common/savefile.h"

#include "common/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <cerrno>
#include <cstring>

namespace {

// Unbuffered, and repeated after a short write until the system reports why: a buffered QFileDevice
// takes a short write at flush time for success.
bool writeAll(QFileDevice& file, const std::string& bytes) {
    const char* data = bytes.data();
    qint64 left = static_cast<qint64>(bytes.size());
    while (left > 0) {
        const qint64 written = file.write(data, left);
        if (written <= 0) {
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// A device or pipe is written in place: renaming a temporary over it would replace the device.
bool writeInPlace(const QString& name, const std::string& bytes, QString& error) {
    QFile file(name);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll(file, bytes);
    error = file.errorString();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool writeAndRename(const QString& name, const std::string& bytes, QString& error) {
    QSaveFile file(name);
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && writeAll(file, bytes) &&
                    file.commit(); // syncs, closes and renames; the temporary goes on any failure
    error = file.errorString();
    return ok;
}

} // namespace

bool saveFile(const std::string& path, const std::string& bytes, std::string& error) {
    const QString name = QFile::decodeName(path.c_str());
    const QFileInfo info(name);
    QString message;
    bool ok = false;
    if (info.isDir()) {
        message = QString::fromLocal8Bit(std::strerror(EISDIR));
    } else if (info.exists() && !info.isFile()) {
        ok = writeInPlace(name, bytes, message);
    } else {
        ok = writeAndRename(name, bytes, message);
    }
    if (!ok) {
        error = message.toStdString();
        qCWarning(lcCommon) << "cannot write" << name << ":" << message;
    }
    return ok;
}
