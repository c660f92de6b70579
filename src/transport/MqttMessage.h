#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nocturna {

inline constexpr std::size_t kMqttBufferSize = 16384;
inline constexpr std::size_t kMqttMaxTopic = 255;

// One received application message, in a fixed record so that handing it over allocates
// nothing. A delivered payload is shorter than the buffer, so a zero byte always follows it.
struct MQTT_MESSAGE {
    std::array<char, kMqttMaxTopic + 1> topic{};
    std::array<std::uint8_t, kMqttBufferSize> payload{};
    std::uint32_t length = 0;  // 0: nothing delivered

    std::string_view Topic() const { return std::string_view(topic.data()); }
    std::string_view Payload() const {
        return std::string_view(reinterpret_cast<const char*>(payload.data()), length);
    }
};

}  // namespace nocturna
