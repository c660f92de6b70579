#pragma once

#include <string_view>

namespace nocturna {

// Single topics the console subscribes for a while, to hear one answer of a station (the
// relay schedule window's reads). The console implements it with MqttSubscribe and
// MqttUnsubscribe, which do nothing while no MQTT worker exists.
class StationSubscriber {
  public:
    virtual ~StationSubscriber() = default;
    virtual void Subscribe(std::string_view topic) = 0;
    virtual void Unsubscribe(std::string_view topic) = 0;
};

}  // namespace nocturna
