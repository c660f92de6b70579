#pragma once

#include <string_view>

namespace nocturna {

// The broker as the base-station side sees it: the console implements it with MqttPublish,
// which does nothing while no MQTT worker exists.
class StationPublisher {
  public:
    virtual ~StationPublisher() = default;
    // The payload bytes are the text's characters, without a terminator.
    virtual void Publish(std::string_view topic, std::string_view text) = 0;
};

}  // namespace nocturna
