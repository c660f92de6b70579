/*
 * Builds MQTT topics and JSON bodies for the legacy integration by string concatenation, with no
 * blanks between members. Small writers produce single members, DeviceMembers, RxInfo and TxInfo
 * supply the shared blocks, and RxJson, JoinJson, AckJson and ErrorJson join them in a fixed
 * order. Text values go through JsonEscape, while numbers and flags are written bare.
 */
#include "sim/ServerJson.h"

#include <cstdio>

#include "storage/TextCodecs.h"

namespace nocturna::sim {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;

std::string Member(std::string_view key, std::string_view text) {
    return "\"" + std::string(key) + "\":\"" + JsonEscape(text) + "\"";
}

std::string Member(std::string_view key, std::int64_t value) {
    return "\"" + std::string(key) + "\":" + std::to_string(value);
}

std::string Flag(std::string_view key, bool value) {
    return "\"" + std::string(key) + "\":" + (value ? "true" : "false");
}

// One decimal place, so an SNR of 5.04 is written as 5.0.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string DeviceMembers(const DeviceRef& device) {
    return Member("applicationID", device.appId) + "," +
           Member("applicationName", kApplicationName) + "," +
           Member("deviceName", device.deviceName) + "," + Member("devEUI", device.devEuiText);
}

std::string RxInfo(const RadioFrame& frame) {
    std::string text = "\"rxInfo\":[";
    // The first element opens with "{" and the rest with ",{"; with no receptions the array is
    // written as [].
    for (std::size_t i = 0; i < frame.receptions.size(); ++i) {
        const GatewayReception& reception = frame.receptions[i];
        text += (i == 0 ? "{" : ",{") + Member("gatewayID", reception.gatewayId) + "," +
                Member("name", reception.name) + "," + Member("rssi", reception.rssi) +
                ",\"loRaSNR\":" + Decimal(reception.snr) + "}";
    }
    return text + "]";
}

std::string TxInfo(const RadioFrame& frame) {
    return "\"txInfo\":{" + Member("frequency", frame.frequency) + "," +
           Member("dr", frame.dataRate) + "}";
}

}  // namespace

std::string DeviceTopic(std::string_view appId, std::string_view devEuiText,
                        std::string_view event) {
    return "application/" + std::string(appId) + "/device/" + std::string(devEuiText) + "/" +
           std::string(event);
}

std::string RxJson(const DeviceRef& device, const RadioFrame& frame,
                   std::span<const std::uint8_t> payload) {
    // The payload is sent as Base64, and fPort is always kUplinkPort.
    return "{" + DeviceMembers(device) + "," + RxInfo(frame) + "," + TxInfo(frame) + "," +
           Flag("adr", frame.adr) + "," + Member("fCnt", frame.fCnt) + "," +
           Member("fPort", kUplinkPort) + "," + Member("data", Base64Encode(payload)) + "}";
}

std::string JoinJson(const DeviceRef& device, const RadioFrame& frame) {
    // devAddr is the second half of the EUI text, which for 16 digits means the last 8.
    const std::string devAddr = device.devEuiText.substr(device.devEuiText.size() / 2);
    return "{" + DeviceMembers(device) + "," + Member("devAddr", devAddr) + "," + RxInfo(frame) +
           "," + TxInfo(frame) + "," + Member("dr", frame.dataRate) + "}";
}

std::string AckJson(const DeviceRef& device, std::string_view reference, bool acknowledged,
                    std::uint32_t fCnt) {
    return "{" + DeviceMembers(device) + "," + Member("reference", reference) + "," +
           Flag("acknowledged", acknowledged) + "," + Member("fCnt", fCnt) + "}";
}

std::string ErrorJson(const DeviceRef& device, std::string_view type, std::string_view error,
                      std::uint32_t fCnt) {
    return "{" + DeviceMembers(device) + "," + Member("type", type) + "," + Member("error", error) +
           "," + Member("fCnt", fCnt) + "}";
}

std::string JsonEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (static_cast<unsigned char>(c) < kFirstPrintable) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace nocturna::sim
