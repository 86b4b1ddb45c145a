#pragma once
// A stand-in for a full disk: while an instance lives, no file of this process can grow past the
// limit, and a write beyond it fails with EFBIG (SIGXFSZ is ignored instead of ending the process).

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    struct sigaction previousAction_ {};
};
