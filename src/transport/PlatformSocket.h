#pragma once

// The one place where the TCP client meets the system's socket interface. Everything above
// it speaks in Windows Sockets error numbers, because those are what the console has always
// logged and shown; on POSIX systems the errno values are translated here.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace nocturna::platform {

#if defined(_WIN32)
using SocketHandle = SOCKET;
using SocketLength = int;
inline const SocketHandle kNoSocket = INVALID_SOCKET;
#else
using SocketHandle = int;
using SocketLength = socklen_t;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// Windows Sockets numbers that the client sets itself or compares against.
inline constexpr std::uint32_t kErrorNotSocket = 10038;
inline constexpr std::uint32_t kErrorTimedOut = 10060;
inline constexpr std::uint32_t kErrorWouldBlock = 10035;
inline constexpr std::uint32_t kErrorInProgress = 10036;

// The value a failing socket call returns (SOCKET_ERROR).
inline constexpr int kCallFailed = -1;

#if !defined(_WIN32)
namespace detail {

struct ErrorPair {
    int posix;
    std::uint32_t windows;
};

// errno -> Windows Sockets number, where Windows has an equivalent.
inline constexpr ErrorPair kErrnoToWsa[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
    // Writing after the connection has ended: Windows calls that a shut-down socket.
    {EPIPE, 10058},
};

// getaddrinfo failures -> the numbers Windows' getaddrinfo returns.
inline constexpr ErrorPair kLookupToWsa[] = {
    {EAI_NONAME, 11001},   {EAI_AGAIN, 11002},   {EAI_FAIL, 11003},     {EAI_FAMILY, 10047},
    {EAI_SOCKTYPE, 10044}, {EAI_SERVICE, 10109}, {EAI_BADFLAGS, 10022}, {EAI_MEMORY, 8},
#if defined(EAI_NODATA)
    {EAI_NODATA, 11004},
#endif
};

template <std::size_t N>
std::uint32_t Translate(const ErrorPair (&table)[N], int code) {
    for (const ErrorPair& pair : table) {
        if (pair.posix == code) {
            return pair.windows;
        }
    }
    return static_cast<std::uint32_t>(code);
}

}  // namespace detail
#endif

// The error of the last failed socket call, in Windows Sockets numbering.
inline std::uint32_t LastSocketError() {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(WSAGetLastError());
#else
    return detail::Translate(detail::kErrnoToWsa, errno);
#endif
}

// The error of a failed getaddrinfo, in the same numbering.
inline std::uint32_t LookupError(int code) {
#if defined(_WIN32)
    return static_cast<std::uint32_t>(code);
#else
    if (code == EAI_SYSTEM) {
        return LastSocketError();
    }
    return detail::Translate(detail::kLookupToWsa, code);
#endif
}

// Starts the socket library (Windows Sockets 2.2); 0 on success, else the start-up's value.
inline int StartUp() {
#if defined(_WIN32)
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
#else
    return 0;
#endif
}

inline void CleanUp() {
#if defined(_WIN32)
    WSACleanup();
#endif
}

// A TCP socket for IPv4 that never raises SIGPIPE where the system lets a socket say so;
// elsewhere every send passes kSendFlags instead.
inline SocketHandle OpenStreamSocket() {
    const SocketHandle handle = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#if defined(SO_NOSIGPIPE)
    if (handle != kNoSocket) {
        const int on = 1;
        ::setsockopt(handle, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
    }
#endif
    return handle;
}

inline int CloseSocket(SocketHandle handle) {
#if defined(_WIN32)
    return ::closesocket(handle);
#else
    return ::close(handle);
#endif
}

inline int ShutdownSending(SocketHandle handle) {
#if defined(_WIN32)
    return ::shutdown(handle, SD_SEND);
#else
    return ::shutdown(handle, SHUT_WR);
#endif
}

inline int SetNonBlocking(SocketHandle handle, bool nonBlocking) {
#if defined(_WIN32)
    u_long mode = nonBlocking ? 1 : 0;
    return ::ioctlsocket(handle, FIONBIO, &mode);
#else
    const int flags = ::fcntl(handle, F_GETFL, 0);
    if (flags == kCallFailed) {
        return kCallFailed;
    }
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags ? 0 : ::fcntl(handle, F_SETFL, wanted);
#endif
}

// Bytes received and not yet read; kCallFailed on failure.
inline int PendingBytes(SocketHandle handle, std::size_t& count) {
#if defined(_WIN32)
    u_long pending = 0;
    const int rc = ::ioctlsocket(handle, FIONREAD, &pending);
#else
    int pending = 0;
    const int rc = ::ioctl(handle, FIONREAD, &pending);
#endif
    count = rc == 0 ? static_cast<std::size_t>(pending) : 0;
    return rc;
}

// Whether the last failed connect means "still in progress".
inline bool ConnectInProgress() {
    const std::uint32_t error = LastSocketError();
    return error == kErrorWouldBlock || error == kErrorInProgress;
}

// The pending error of a socket whose connection attempt has ended (0: connected).
inline int PendingSocketError(SocketHandle handle) {
    int error = 0;
    SocketLength length = sizeof error;
    if (::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        return kCallFailed;
    }
    return error;
}

inline bool HasPeer(SocketHandle handle) {
    sockaddr_in peer{};
    SocketLength length = sizeof peer;
    return ::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// Readiness of one socket, with select()'s meaning of the three sets: >0 ready, 0 not
// within the time, kCallFailed on failure.
inline int WaitReady(SocketHandle handle, bool read, bool write, bool error,
                     unsigned milliseconds) {
#if defined(_WIN32)
    fd_set readSet, writeSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&errorSet);
    if (read)
        FD_SET(handle, &readSet);
    if (write)
        FD_SET(handle, &writeSet);
    if (error)
        FD_SET(handle, &errorSet);
    timeval timeout{static_cast<long>(milliseconds / 1000),
                    static_cast<long>((milliseconds % 1000) * 1000)};
    return ::select(0, &readSet, &writeSet, &errorSet, &timeout);
#else
    // poll() rather than select(): descriptor numbers above FD_SETSIZE stay safe.
    pollfd entry{};
    entry.fd = handle;
    entry.events =
        static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0) | (error ? POLLPRI : 0));
    const int rc = ::poll(&entry, 1, static_cast<int>(milliseconds));
    if (rc <= 0) {
        return (rc < 0 && errno == EINTR) ? 0 : rc;
    }
    const short readable = POLLIN | POLLHUP | POLLERR;
    const short writable = POLLOUT | POLLERR;
    const bool ready = (read && (entry.revents & readable) != 0) ||
                       (write && (entry.revents & writable) != 0) ||
                       (error && (entry.revents & POLLPRI) != 0);
    if ((entry.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return kCallFailed;
    }
    return ready ? 1 : 0;
#endif
}

// Waits until the socket is readable or `wakeHandle` (a descriptor another thread writes
// to; -1: none) is: 1 when the socket is readable, 0 when woken or timed out, kCallFailed.
inline int WaitReadableOrWoken(SocketHandle handle, int wakeHandle, unsigned milliseconds) {
#if defined(_WIN32)
    (void)wakeHandle;
    return WaitReady(handle, true, false, false, milliseconds);
#else
    if (wakeHandle < 0) {
        return WaitReady(handle, true, false, false, milliseconds);
    }
    pollfd entries[2]{};
    entries[0].fd = handle;
    entries[0].events = POLLIN;
    entries[1].fd = wakeHandle;
    entries[1].events = POLLIN;
    const int rc = ::poll(entries, 2, static_cast<int>(milliseconds));
    if (rc <= 0) {
        return (rc < 0 && errno == EINTR) ? 0 : rc;
    }
    if ((entries[0].revents & POLLNVAL) != 0) {
        errno = EBADF;
        return kCallFailed;
    }
    return (entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
#endif
}

// One send that never raises SIGPIPE; the count or kCallFailed.
inline long SendBytes(SocketHandle handle, const void* data, std::size_t length) {
#if defined(_WIN32)
    return ::send(handle, static_cast<const char*>(data), static_cast<int>(length), 0);
#else
#if defined(MSG_NOSIGNAL)
    constexpr int kSendFlags = MSG_NOSIGNAL;
#else
    constexpr int kSendFlags = 0;
#endif
    ssize_t sent;
    do {
        sent = ::send(handle, data, length, kSendFlags);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
#endif
}

// One receive; the count (0: the peer closed) or kCallFailed.
inline long ReceiveBytes(SocketHandle handle, void* buffer, std::size_t size) {
#if defined(_WIN32)
    return ::recv(handle, static_cast<char*>(buffer), static_cast<int>(size), 0);
#else
    ssize_t received;
    do {
        received = ::recv(handle, buffer, size, 0);
    } while (received < 0 && errno == EINTR);
    return static_cast<long>(received);
#endif
}

}  // namespace nocturna::platform
