#include "import/importfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileReadResult failure(FileReadError error, const QString& detail = QString()) {
    FileReadResult result;
    result.error = error;
    result.detail = detail;
    return result;
}

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

FileReadResult readRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a pipe with no writer returns at once; the type is checked on the
    // open descriptor, never on the name, so nothing can be swapped in between.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return failure(FileReadError::Unreadable, systemError(errno));
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        return failure(FileReadError::Unreadable, systemError(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return failure(FileReadError::NotRegular);
    }
    if (st.st_size > maxBytes) {
        return failure(FileReadError::TooLarge, QString::number(static_cast<qint64>(st.st_size)));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    FileReadResult result;
    result.bytes.resize(static_cast<int>(st.st_size));
    qint64 filled = 0;
    for (;;) {
        if (filled == result.bytes.size()) {
            if (filled >= maxBytes + 1) {
                break;
            }
            // The file may have grown since fstat; read on to learn whether it passed the limit.
            result.bytes.resize(static_cast<int>(std::min<qint64>(maxBytes + 1, filled + 65536)));
        }
        const ssize_t got =
            ::read(fd, result.bytes.data() + filled, static_cast<size_t>(result.bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failure(FileReadError::Unreadable, systemError(errno));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    result.bytes.resize(static_cast<int>(filled));
    if (filled > maxBytes) {
        return failure(FileReadError::TooLarge, QString::number(filled));
    }
    return result;
}
