// Catches termination signals as the interface does, with the shutdown chosen by the first argument:
// "quit" (the default action), "hang" (a shutdown that never ends) or "fds" (prints how many
// descriptors the set-up left for child processes to inherit, and exits).
#include "app/terminationsignals.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <fcntl.h>

#include <cstdio>
#include <cstring>

namespace {

int inheritableDescriptors() {
    int count = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags != -1 && !(flags & FD_CLOEXEC)) {
            ++count;
        }
    }
    return count;
}

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    const char* mode = argc > 1 ? argv[1] : "quit";
    if (std::strcmp(mode, "fds") == 0) {
        const int before = inheritableDescriptors();
        quitOnTerminationSignals();
        std::printf("%d\n", inheritableDescriptors() - before);
        return 0;
    }
    if (std::strcmp(mode, "hang") == 0) {
        quitOnTerminationSignals([] {
            say("shutting down");
            for (;;) {
                QThread::sleep(1);
            }
        });
    } else {
        quitOnTerminationSignals();
    }
    QCoreApplication app(argc, argv);
    QTimer::singleShot(0, [] { say("ready"); });
    return app.exec();
}
