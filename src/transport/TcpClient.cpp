/*
 * Wraps one IPv4 TCP socket. Connect resolves both addresses, opens the socket and starts a
 * non-blocking connect, and WaitConnect must follow to finish the connection and return the socket
 * to blocking mode. A failing step records result_ and lastError_ in Windows Sockets numbering and
 * returns false or zero. Send, Recv and RecvSome count the bytes moved on the current connection,
 * and Close releases the socket for Connect and the destructor too.
 */
#include "transport/TcpClient.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace nocturna {
namespace {

using platform::kCallFailed;

// Addresses are kept in host byte order and are turned into network order only here.
sockaddr_in ToSocketAddress(const Ipv4Address& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(address.port);
    out.sin_addr.s_addr = htonl(address.address);
    return out;
}

Ipv4Address FromSocketAddress(const sockaddr_in& address) {
    return Ipv4Address{static_cast<std::uint16_t>(address.sin_family), ntohs(address.sin_port),
                       ntohl(address.sin_addr.s_addr)};
}

Ipv4Address MakeAddress(std::uint32_t address, std::uint16_t port) {
    return Ipv4Address{static_cast<std::uint16_t>(AF_INET), port, address};
}

// A dotted literal needs no name lookup; inet_pton with AF_INET accepts only the four-part decimal
// form.
bool ParseDotted(const std::string& text, std::uint32_t& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        return false;
    }
    address = ntohl(parsed.s_addr);
    return true;
}

}  // namespace

TTCPClient::TTCPClient() {
    const int started = platform::StartUp();
    libraryStarted_ = started == 0;
    // result_ then holds the start-up's own return value.
    if (!libraryStarted_) {
        Fail(started, platform::LastSocketError());
    }
}

TTCPClient::~TTCPClient() {
    Close();
    if (libraryStarted_) {
        platform::CleanUp();
    }
}

bool TTCPClient::Fail(std::int32_t result, std::uint32_t error) {
    result_ = result;
    lastError_ = error;
    return false;
}

bool TTCPClient::FailNoSocket() {
    return Fail(kTcpNoSocket, platform::kErrorNotSocket);
}

bool TTCPClient::Resolve(std::optional<std::string_view> name, std::uint32_t& address) {
    if (!name) {
        // An absent name fails without touching lastError_.
        result_ = kTcpNoSocket;
        return false;
    }
    const std::string text(*name);
    if (ParseDotted(text, address)) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    const int rc = ::getaddrinfo(text.c_str(), nullptr, &hints, &answer);
    if (rc != 0 || answer == nullptr) {
        return Fail(kTcpNoSocket, platform::LookupError(rc));
    }
    // Only the first answer is used; with AF_INET hints it is a sockaddr_in.
    sockaddr_in first{};
    std::memcpy(&first, answer->ai_addr, sizeof first);
    ::freeaddrinfo(answer);
    address = ntohl(first.sin_addr.s_addr);
    return true;
}

bool TTCPClient::SetBlocking(bool blocking) {
    if (!HasSocket()) {
        return FailNoSocket();
    }
    const int rc = platform::SetNonBlocking(socket_, !blocking);
    if (rc != 0) {
        return Fail(rc, platform::LastSocketError());
    }
    return true;
}

bool TTCPClient::Bind(std::uint32_t address, std::uint16_t port) {
    // localAddress_ is set before bind, so it holds the requested address even when binding fails.
    localAddress_ = MakeAddress(address, port);
    const sockaddr_in local = ToSocketAddress(localAddress_);
    const int rc = ::bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    if (rc != 0) {
        return Fail(rc, platform::LastSocketError());
    }
    return true;
}

bool TTCPClient::Connect(std::string_view localAddress, std::uint16_t localPort,
                         std::string_view host, std::uint16_t port) {
    std::uint32_t local = 0;
    std::uint32_t remote = 0;
    // Both names are resolved before Close, so a bad name leaves the current socket as it was.
    if (!Resolve(localAddress, local) || !Resolve(host, remote)) {
        return false;
    }
    Close();
    bytesReceived_ = 0;
    bytesSent_ = 0;
    socket_ = platform::OpenStreamSocket();
    if (!HasSocket()) {
        return Fail(kTcpNoSocket, platform::LastSocketError());
    }
    if (!Bind(local, localPort)) {
        return false;
    }
    remoteAddress_ = MakeAddress(remote, port);
    if (!SetBlocking(false)) {
        return false;
    }
    const sockaddr_in peer = ToSocketAddress(remoteAddress_);
    // A non-blocking connect usually reports in progress; that counts as success here, and
    // WaitConnect learns the outcome.
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
        !platform::ConnectInProgress()) {
        return Fail(kTcpNoSocket, platform::LastSocketError());
    }
    result_ = kTcpOk;
    return true;
}

// A refused or failed attempt makes a POSIX socket writable, where Windows keeps it
// silent; both must look the same to the owner, who keeps polling until its own limit.
bool TTCPClient::AttemptFailed() const {
    return platform::PendingSocketError(socket_) != 0 || !platform::HasPeer(socket_);
}

bool TTCPClient::WaitConnect(unsigned milliseconds) {
    result_ = kTcpOk;
    lastError_ = 0;
    if (connected_) {
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    // A failed attempt still uses the whole wait: with 5000 ms and a refusal after 3 ms, it sleeps
    // until 5000 ms after start, reports kErrorTimedOut and leaves result_ at kTcpOk.
    if (!Wait(false, true, false, milliseconds) || AttemptFailed()) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(milliseconds));
        lastError_ = platform::kErrorTimedOut;
        return false;
    }
    sockaddr_in local{};
    platform::SocketLength length = sizeof local;
    // getsockname gives the local address the system actually used, such as a port it picked.
    const int rc = ::getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length);
    if (rc != 0) {
        return Fail(rc, platform::LastSocketError());
    }
    localAddress_ = FromSocketAddress(local);
    // Back to blocking mode, so later Send and Recv wait for data.
    if (!SetBlocking(true)) {
        return false;
    }
    connected_ = true;
    return true;
}

bool TTCPClient::Wait(bool read, bool write, bool error, unsigned milliseconds) {
    if (!HasSocket()) {
        return FailNoSocket();
    }
    const int rc = platform::WaitReady(socket_, read, write, error, milliseconds);
    // A timeout returns false with lastError_ unchanged; only a failing wait records an error.
    if (rc == kCallFailed) {
        lastError_ = platform::LastSocketError();
    }
    return rc > 0;
}

bool TTCPClient::WaitReadable(unsigned milliseconds, int wakeHandle) {
    if (!HasSocket()) {
        return FailNoSocket();
    }
    // True only when the socket itself is readable; a wake through wakeHandle or a timeout gives
    // false.
    const int rc = platform::WaitReadableOrWoken(socket_, wakeHandle, milliseconds);
    if (rc == kCallFailed) {
        lastError_ = platform::LastSocketError();
    }
    return rc > 0;
}

std::size_t TTCPClient::Pending() {
    if (!HasSocket()) {
        result_ = kTcpNoSocket;
        return 0;
    }
    std::size_t count = 0;
    const int rc = platform::PendingBytes(socket_, count);
    if (rc != 0) {
        Fail(rc, platform::LastSocketError());
        return 0;
    }
    return count;
}

long TTCPClient::Transferred(long count, std::size_t asked, std::uint32_t& counter) {
    lastLength_ = static_cast<std::int32_t>(count);
    if (count < 0) {
        Fail(kTcpSocketError, platform::LastSocketError());
        return 0;
    }
    counter += static_cast<std::uint32_t>(count);
    lastError_ = 0;
    // Example: asking for 100 bytes and moving 60 adds 60 to the counter and sets
    // kTcpShortTransfer, so Send and Recv return false; a negative count instead sets
    // kTcpSocketError and returns 0.
    result_ = static_cast<std::size_t>(count) < asked ? kTcpShortTransfer : kTcpOk;
    return count;
}

bool TTCPClient::Send(const void* data, std::size_t length) {
    if (!HasSocket()) {
        return FailNoSocket();
    }
    Transferred(platform::SendBytes(socket_, data, length), length, bytesSent_);
    return result_ == kTcpOk;
}

bool TTCPClient::Recv(void* buffer, std::size_t size) {
    if (!HasSocket()) {
        return FailNoSocket();
    }
    // A peer that has closed yields a count of 0, which is a short transfer for any nonzero size.
    Transferred(platform::ReceiveBytes(socket_, buffer, size), size, bytesReceived_);
    return result_ == kTcpOk;
}

std::size_t TTCPClient::RecvSome(void* buffer, std::size_t size) {
    if (!HasSocket()) {
        FailNoSocket();
        return 0;
    }
    const long count =
        Transferred(platform::ReceiveBytes(socket_, buffer, size), size, bytesReceived_);
    // Any data counts as success; for a nonzero size, a count of 0 leaves kTcpShortTransfer (peer
    // closed) or kTcpSocketError in place.
    if (count > 0) {
        result_ = kTcpOk;
    }
    return static_cast<std::size_t>(count);
}

bool TTCPClient::Close() {
    if (!HasSocket()) {
        return true;
    }
    // Sending is shut down before the handle is closed; a failing close is only noted in
    // lastError_, and the handle is forgotten either way.
    platform::ShutdownSending(socket_);
    if (platform::CloseSocket(socket_) != 0) {
        lastError_ = platform::LastSocketError();
    }
    socket_ = platform::kNoSocket;
    connected_ = false;
    result_ = kTcpOk;
    return true;
}

}  // namespace nocturna
