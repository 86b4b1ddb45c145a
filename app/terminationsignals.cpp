#include "app/terminationsignals.h"

#include "common/logging.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t signalsSeen = 0;

std::function<void()>& signalAction() {
    static std::function<void()> action;
    return action;
}

// Both signals are blocked while this runs (sa_mask), so the count cannot race with itself.
void handleSignal(int sig) {
    if (signalsSeen++ > 0) {
        // The first one started a shutdown that is still going: end with the signal's own default.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[0], &byte, 1);
    static_cast<void>(written);
}

// Runs from the application object's constructor.
void watchSignalPipe() {
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier]() {
        notifier->setEnabled(false);
        char byte = 0;
        const ssize_t got = ::read(signalPipe[1], &byte, 1);
        static_cast<void>(got);
        qCInfo(lcApp) << "termination signal: shutting down";
        if (signalAction()) {
            signalAction()();
        } else {
            QCoreApplication::quit();
        }
    });
}

// Children (conversion workers, shell commands) must not inherit the pair, and the handler must
// never block on a full socket.
bool prepareSignalPipe() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return false;
    }
    const int flags = ::fcntl(signalPipe[0], F_GETFL);
    if (::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC) == 0 &&
        ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC) == 0 && flags != -1 &&
        ::fcntl(signalPipe[0], F_SETFL, flags | O_NONBLOCK) == 0) {
        return true;
    }
    const int error = errno;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    errno = error;
    return false;
}

} // namespace

void quitOnTerminationSignals(std::function<void()> onSignal) {
    if (!prepareSignalPipe()) {
        qCWarning(lcApp) << "termination signals are not caught:" << std::strerror(errno);
        return;
    }
    signalAction() = std::move(onSignal);
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    qAddPreRoutine(watchSignalPipe);
}
