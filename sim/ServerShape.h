#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/ServerFormat.h"
#include "sim/ServerJson.h"
#include "sim/TxRequest.h"

namespace nocturna::sim {

// The network server the site pretends to be: which topics its events go to, what JSON they
// carry and how downlink requests arrive. The legacy shape is ServerJson's; the others are
// written here from each server's documentation: ChirpStack v3.11+ with its Protobuf JSON
// encoding, ChirpStack v4, The Things Stack v3.
struct Downlink {
    std::string unit;  // the DevEUI text, or The Things Stack's device id
    TxRequest request;
    // What the ack hands back: the legacy reference, v4's queue item id, The Things Stack's
    // correlation ids; nothing for v3 events.
    std::vector<std::string> correlation;
};

struct DownlinkParse {
    std::optional<Downlink> downlink;
    std::string error;
};

class ServerShape {
  public:
    ServerShape(ServerFormat format, std::string appId);

    ServerFormat Format() const { return format_; }
    // The downlink topic filter the site subscribes.
    std::string DownlinkFilter() const;
    // Whether the topic is one of this site's downlink topics.
    bool IsDownlinkTopic(std::string_view topic) const;
    DownlinkParse ParseDownlink(std::string_view topic, std::string_view payload) const;

    // The Things Stack's device id of a unit ("lamp-" + serial, as the operator named it).
    static std::string DeviceId(const DeviceRef& device) { return device.deviceName; }

    std::string UplinkTopic(const DeviceRef& device) const;
    std::string JoinTopic(const DeviceRef& device) const;
    std::string AckTopic(const DeviceRef& device, bool acknowledged) const;
    std::string ErrorTopic(const DeviceRef& device) const;

    std::string Uplink(const DeviceRef& device, const RadioFrame& frame,
                       std::span<const std::uint8_t> payload) const;
    std::string Join(const DeviceRef& device, const RadioFrame& frame) const;
    std::string Ack(const DeviceRef& device, const Downlink& downlink, bool acknowledged,
                    std::uint32_t fCntDown) const;
    std::string Error(const DeviceRef& device, const Downlink* downlink, std::string_view type,
                      std::string_view error, std::uint32_t fCnt) const;

  private:
    std::string DevicePrefix(const DeviceRef& device) const;

    ServerFormat format_;
    std::string appId_;
};

}  // namespace nocturna::sim
