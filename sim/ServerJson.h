#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna::sim {

// The JSON the network server's MQTT integration publishes for a unit: uplinks on "rx",
// joins on "join", downlink acknowledgements on "ack" and refusals on "error". Members are
// written without blanks, as the server writes them, so the console's extractors read them.

inline constexpr std::string_view kApplicationName = "street-lighting";

// One gateway (base station) that heard an uplink.
struct GatewayReception {
    std::string gatewayId;  // 16 lower-case hexadecimal digits
    std::string name;
    std::int32_t rssi = 0;  // dBm
    double snr = 0.0;       // dB
};

// The device an event belongs to.
struct DeviceRef {
    std::string appId;
    std::string devEuiText;  // 16 lower-case hexadecimal digits
    std::string deviceName;
};

struct RadioFrame {
    std::vector<GatewayReception> receptions;
    std::uint32_t frequency = 0;  // Hz
    std::uint32_t dataRate = 0;
    bool adr = true;
    std::uint32_t fCnt = 0;
};

inline constexpr std::uint32_t kUplinkPort = 2;

// "application/" + app + "/device/" + deveui + "/" + event.
std::string DeviceTopic(std::string_view appId, std::string_view devEuiText,
                        std::string_view event);

std::string RxJson(const DeviceRef& device, const RadioFrame& frame,
                   std::span<const std::uint8_t> payload);
std::string JoinJson(const DeviceRef& device, const RadioFrame& frame);
// The reference is handed back as the console sent it.
std::string AckJson(const DeviceRef& device, std::string_view reference, bool acknowledged,
                    std::uint32_t fCnt);
std::string ErrorJson(const DeviceRef& device, std::string_view type, std::string_view error,
                      std::uint32_t fCnt);

// A JSON string's content: quotes, backslashes and control characters escaped, other bytes
// (code page 1251 included) kept.
std::string JsonEscape(std::string_view text);

}  // namespace nocturna::sim
