#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace nocturna::testing {

// A listening TCP socket on 127.0.0.1 and a free port: the ground under every broker
// stand-in of the tests, benchmarks and fuzz targets.
class LoopbackListener {
  public:
    explicit LoopbackListener(int backlog = 1) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, backlog);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener() { ::close(fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t Port() const { return port_; }

    // The next connection; -1 when none came within the time (a negative time waits on).
    int Accept(int timeoutMs = -1) const {
        pollfd entry{fd_, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) != 1) {
            return -1;
        }
        return ::accept(fd_, nullptr, nullptr);
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace nocturna::testing
