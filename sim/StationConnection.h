#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/Clock.h"
#include "transport/TcpClient.h"

namespace nocturna::sim {

// A base station's own broker connection (MQTT 3.1.1): it only publishes, at QoS 0, and
// can ask the broker to retain what it publishes, so that a console subscribing later gets
// the station's state at once, as from a real station. Its will marks the station off line
// when the connection is lost without an orderly Close. The console's client has no
// retained publication, hence this small one-way client.
class StationConnection {
  public:
    struct Will {
        std::string topic;
        std::string payload;
    };

    explicit StationConnection(Clock& clock);
    // Drops the connection without DISCONNECT: the broker then publishes the will.
    ~StationConnection();

    StationConnection(const StationConnection&) = delete;
    StationConnection& operator=(const StationConnection&) = delete;

    // Connects and logs in, waiting at most timeoutMs for the TCP connection and as long
    // again for the broker's answer. False when the broker cannot be reached or refuses.
    bool Open(std::string_view host, std::uint16_t port, std::string_view clientId,
              const Will& will, unsigned timeoutMs);
    bool IsOpen() const { return open_; }
    bool Publish(std::string_view topic, std::string_view payload, bool retain);
    // Keeps the connection alive and reads what the broker sends (only ping answers);
    // false once the connection is gone.
    bool Service();
    // An orderly end: DISCONNECT, so the will is not published.
    void Close();

  private:
    bool Send(std::uint8_t firstByte, std::span<const std::uint8_t> body);
    bool AwaitConnack(unsigned timeoutMs);
    void Drop();

    Clock& clock_;
    TTCPClient tcp_;
    bool open_ = false;
    std::uint64_t lastSendTick_ = 0;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace nocturna::sim
