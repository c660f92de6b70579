#pragma once

#include <string>
#include <string_view>

namespace nocturna {

// The broker connection as the device link sees it. The MQTT worker implements it.
class DownlinkPublisher {
  public:
    virtual ~DownlinkPublisher() = default;
    // A worker exists and its client is logged in.
    virtual bool IsLoggedIn() const = 0;
    // Queues a QoS 0 publication.
    virtual void Publish(std::string_view topic, std::string_view payload) = 0;
    // Why a command to this unit cannot go out at all (the operator is told, nothing is
    // published); empty when it can.
    virtual std::string RefusalFor(std::string_view /*devEuiText*/) const { return {}; }
};

}  // namespace nocturna
