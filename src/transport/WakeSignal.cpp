/*
 * Implements the wake-up as a self-pipe: Notify writes a byte into a non-blocking pipe whose read
 * end the waiter polls, and Drain empties it. On Windows every call does nothing and both ends
 * stay -1.
 */
#include "transport/WakeSignal.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#endif

namespace nocturna {

#if defined(_WIN32)
WakeSignal::WakeSignal() = default;
WakeSignal::~WakeSignal() = default;
void WakeSignal::Notify() {}
void WakeSignal::Drain() {}
#else
WakeSignal::WakeSignal() {
    int ends[2];
    // Both ends non-blocking: a full pipe already means "wake up", and Drain never waits.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        // If pipe2 fails, both ends stay -1 and Notify and Drain return at once.
        readEnd_ = ends[0];
        writeEnd_ = ends[1];
    }
}

WakeSignal::~WakeSignal() {
    if (readEnd_ >= 0) {
        ::close(readEnd_);
        ::close(writeEnd_);
    }
}

void WakeSignal::Notify() {
    if (writeEnd_ < 0) {
        return;
    }
    const char byte = 1;
    ssize_t written;
    do {
        written = ::write(writeEnd_, &byte, 1);
    } while (written < 0 && errno == EINTR);
}

void WakeSignal::Drain() {
    if (readEnd_ < 0) {
        return;
    }
    std::array<char, 64> bytes{};
    // Reads until the pipe is empty (read gives -1 with EAGAIN) or closed.
    while (::read(readEnd_, bytes.data(), bytes.size()) > 0) {
    }
}
#endif

}  // namespace nocturna
