/*
 * Turns SIGTERM and SIGINT into callbacks through a socket pair held in file-scope globals. The
 * handler writes the signal number as one byte into one end, and a notifier on the other end runs
 * Drain on the main thread. The destructor undoes the setup in reverse order, restoring the
 * default handlers before it withdraws and closes the ends.
 */
#include "app/StopSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QSocketNotifier>

namespace nocturna::app {
namespace {

// The write end is all the handler touches; -1 while no instance exists.
volatile sig_atomic_t gWriteEnd = -1;
int gPipe[2] = {-1, -1};

void OnSignal(int signalNumber) {
    // errno is saved and restored because write may change it under the code the signal
    // interrupted.
    const int savedErrno = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool InstallHandler(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void RestoreDefault(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    // Non-blocking ends keep the handler's write and Drain's read loop from blocking. On failure
    // nothing is installed and Installed() stays false.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    gWriteEnd = gPipe[0];
    // If SIGTERM's handler fails, SIGINT is never tried, because && stops at the first false.
    installed_ = InstallHandler(SIGTERM) && InstallHandler(SIGINT);
}

StopSignals::~StopSignals() {
    RestoreDefault(SIGTERM);
    RestoreDefault(SIGINT);
    gWriteEnd = -1;
    notifier_.reset();
    for (int& fd : gPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void StopSignals::Drain() {
    unsigned char byte = 0;
    // Reads until the non-blocking end is empty, so several signals delivered together each reach
    // the callback.
    while (::read(gPipe[1], &byte, 1) == 1) {
        if (onSignal_) {
            onSignal_(byte);
        }
    }
}

}  // namespace nocturna::app
