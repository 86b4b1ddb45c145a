/*
 * Reads whole files through POSIX calls, refusing anything but a regular file and deciding that on
 * the descriptor actually opened, so a FIFO or device never blocks the reader.
 */
#include "common/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string systemError(int err, const std::string& path) {
    return std::string(std::strerror(err)) + "(" + path + ")";
}

} // namespace

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(errno, path);
        return false;
    }
    // Checking the opened descriptor, not the path, leaves no gap in which the name could be
    // swapped for something else.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = systemError(errno, path);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "Not a regular file(" + path + ")";
        return false;
    }
    // Blocking mode comes back once the file is known to be regular; a failing F_GETFL leaves the
    // flags as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // The size is only a hint: a file reporting 0 is still read until read returns 0.
    if (st.st_size > 0) {
        bytes.reserve(static_cast<size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = systemError(errno, path);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return true;
}
