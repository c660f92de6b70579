#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "transport/PlatformSocket.h"

namespace nocturna {

// What the last operation of the TCP client came to; other nonzero values are the raw
// failure value of a system call (start-up, bind, blocking switch, pending query, local
// name query).
enum TcpResult : std::int32_t {
    kTcpOk = 0,
    kTcpNoSocket = 1,  // also: no address, connection not started
    kTcpSocketError = 2,
    kTcpShortTransfer = 3,  // fewer bytes moved than asked; a closed peer gives this
};

// An IPv4 socket address, port and address in host byte order.
struct Ipv4Address {
    std::uint16_t family = 0;
    std::uint16_t port = 0;
    std::uint32_t address = 0;
};

// A single-connection IPv4 TCP client: the connection is started without blocking and
// polled for in millisecond steps; afterwards the socket is blocking, and its owner reads
// only what Pending has reported so that no receive blocks. Every operation returns bool
// and leaves a result kind and the system error code (Windows Sockets numbering) behind.
// One owner thread.
class TTCPClient {
  public:
    TTCPClient();
    ~TTCPClient();

    TTCPClient(const TTCPClient&) = delete;
    TTCPClient& operator=(const TTCPClient&) = delete;

    // Dotted IPv4 text is converted without a lookup; anything else is looked up and the
    // first IPv4 answer taken. No name: false.
    bool Resolve(std::optional<std::string_view> name, std::uint32_t& address);
    bool SetBlocking(bool blocking);
    // Starts a non-blocking connection from localAddress:localPort to host:port.
    bool Connect(std::string_view localAddress, std::uint16_t localPort, std::string_view host,
                 std::uint16_t port);
    // True once the started connection has completed (then the socket is blocking);
    // false with lastError 10060 while it has not, and the caller may ask again.
    bool WaitConnect(unsigned milliseconds);
    // Readiness in the chosen directions within the time (0 polls).
    bool Wait(bool read, bool write, bool error, unsigned milliseconds);
    // Readable within the time; a write to `wakeHandle` (-1: none) ends the wait early.
    bool WaitReadable(unsigned milliseconds, int wakeHandle);
    // Received bytes waiting in the system; 0 also on failure.
    std::size_t Pending();
    bool Send(const void* data, std::size_t length);
    // True only when exactly size bytes arrived; a closed peer gives result 3.
    bool Recv(void* buffer, std::size_t size);
    // One receive of up to size bytes; the count, 0 on failure or a closed peer. For
    // callers that take everything Pending reported at once.
    std::size_t RecvSome(void* buffer, std::size_t size);
    // Always true; changes nothing without a socket.
    bool Close();

    bool HasSocket() const { return socket_ != platform::kNoSocket; }
    platform::SocketHandle Socket() const { return socket_; }
    bool Connected() const { return connected_; }
    std::int32_t Result() const { return result_; }
    const Ipv4Address& LocalAddress() const { return localAddress_; }
    const Ipv4Address& RemoteAddress() const { return remoteAddress_; }
    std::int32_t LastLength() const { return lastLength_; }
    std::uint32_t LastError() const { return lastError_; }
    // Since the last Connect; they wrap like the 32-bit counters they always were.
    std::int32_t BytesReceived() const { return static_cast<std::int32_t>(bytesReceived_); }
    std::int32_t BytesSent() const { return static_cast<std::int32_t>(bytesSent_); }

  private:
    bool Fail(std::int32_t result, std::uint32_t error);
    bool FailNoSocket();
    bool Bind(std::uint32_t address, std::uint16_t port);
    bool AttemptFailed() const;
    // Shared by Send, Recv and RecvSome: records the count and the result kind.
    long Transferred(long count, std::size_t asked, std::uint32_t& counter);

    platform::SocketHandle socket_ = platform::kNoSocket;
    bool connected_ = false;
    std::int32_t result_ = kTcpOk;
    Ipv4Address localAddress_;
    Ipv4Address remoteAddress_;
    std::int32_t lastLength_ = 0;
    std::uint32_t lastError_ = 0;
    std::uint32_t bytesReceived_ = 0;
    std::uint32_t bytesSent_ = 0;
    bool libraryStarted_ = false;
};

}  // namespace nocturna
