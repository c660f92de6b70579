/*
 * Renders a unit's MQTT topics and event payloads in one of four server formats chosen at
 * construction (Event, V4, Tts, Legacy), and parses the downlink requests that arrive for that
 * format. Every public method switches on format_ and builds JSON by concatenation with the local
 * helpers; for Legacy it falls through to the ServerJson builders. DownlinkFilter drives both
 * topic matching and unit extraction: whatever text stands where its '+' is becomes the Downlink's
 * unit. Legacy downlink payloads go to ParseTxRequest, and all other formats go through simdjson
 * in ParseJsonDownlink. Only format_ and appId_ are held, and both are fixed at construction.
 */
#include "sim/ServerShape.h"

#include <simdjson.h>
#include <cstdio>

#include "storage/TextCodecs.h"

namespace nocturna::sim {

namespace {

std::string Quoted(std::string_view key, std::string_view text) {
    return "\"" + std::string(key) + "\":\"" + JsonEscape(text) + "\"";
}

std::string Number(std::string_view key, std::int64_t value) {
    return "\"" + std::string(key) + "\":" + std::to_string(value);
}

std::string Flag(std::string_view key, bool value) {
    return "\"" + std::string(key) + "\":" + (value ? "true" : "false");
}

std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Only a to f are raised, which is enough for hexadecimal text; other characters are left as they
// are.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Protobuf's JSON writes bytes fields (EUIs) in Base64.
std::string EuiBase64(std::string_view hex) {
    return Base64Encode(HexToBytes(hex));
}

// An empty list is written as "correlation_ids":[]; each id is escaped.
std::string Correlations(const std::vector<std::string>& ids) {
    std::string text = "\"correlation_ids\":[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        text += (i ? ",\"" : "\"") + JsonEscape(ids[i]) + "\"";
    }
    return text + "]";
}

// A fixed time: the console reads none of these stamps.
constexpr std::string_view kTime = "2024-05-03T11:07:09.031Z";

// --- ChirpStack v3.11+, Protobuf JSON ---------------------------------------------------

std::string EventDevice(const DeviceRef& device) {
    // In this format devEUI is the Base64 of the EUI's bytes, while V4 writes it as plain hex
    // text.
    return Quoted("applicationID", device.appId) + "," +
           Quoted("applicationName", kApplicationName) + "," +
           Quoted("deviceName", device.deviceName) + "," +
           Quoted("devEUI", EuiBase64(device.devEuiText));
}

std::string EventRxInfo(const RadioFrame& frame) {
    std::string text = "\"rxInfo\":[";
    for (std::size_t i = 0; i < frame.receptions.size(); ++i) {
        const GatewayReception& r = frame.receptions[i];
        // Channel, chain, board, antenna, timestamp type and context are fixed values; only the
        // gateway, RSSI and SNR vary.
        text += (i ? ",{" : "{") + Quoted("gatewayID", EuiBase64(r.gatewayId)) + "," +
                Quoted("time", kTime) + "," + Number("rssi", r.rssi) +
                ",\"loRaSNR\":" + Decimal(r.snr) + ",\"channel\":0,\"rfChain\":1,\"board\":0," +
                "\"antenna\":0,\"fineTimestampType\":\"NONE\"," + Quoted("context", "AAAAAA==") +
                "}";
    }
    return text + "]";
}

std::string EventTxInfo(const RadioFrame& frame) {
    // The spreading factor is derived as 12 - data rate: dr 0 gives SF12 and dr 5 gives SF7.
    return "\"txInfo\":{" + Number("frequency", frame.frequency) +
           ",\"modulation\":\"LORA\",\"loRaModulationInfo\":{\"bandwidth\":125," +
           Number("spreadingFactor", 12 - static_cast<std::int64_t>(frame.dataRate)) +
           ",\"codeRate\":\"4/5\",\"polarizationInversion\":false}}";
}

// --- ChirpStack v4 ---------------------------------------------------------------------

std::string V4Device(const DeviceRef& device) {
    // The tenant and profile members are fixed text; appId, deviceName and devEuiText are the only
    // values taken from the device.
    return "\"deviceInfo\":{" + Quoted("tenantId", "52f14cd4-c6f1-4fbd-8f87-4025e1d49242") + "," +
           Quoted("tenantName", "ChirpStack") + "," + Quoted("applicationId", device.appId) + "," +
           Quoted("applicationName", kApplicationName) + "," +
           Quoted("deviceProfileId", "14855bf7-d10d-4aee-b618-ebfcb64dc7ad") + "," +
           Quoted("deviceProfileName", "lamp") + "," + Quoted("deviceName", device.deviceName) +
           "," + Quoted("devEui", device.devEuiText) + ",\"tags\":{}}";
}

std::string V4Header(const DeviceRef& device, std::uint32_t fCnt) {
    char id[40];
    // The id ends in the counter as 12 hex digits, so fCnt 255 ends in 0000000000ff and different
    // counters give different deduplication ids.
    std::snprintf(id, sizeof id, "3ab8ef6f-1dce-4b42-9f2d-%012x", fCnt);
    // The object is left open; every caller appends its own members and the closing brace.
    return "{" + Quoted("deduplicationId", id) + "," + Quoted("time", kTime) + "," +
           V4Device(device);
}

// --- The Things Stack ------------------------------------------------------------------

std::string TtsIds(const DeviceRef& device) {
    // device_id comes from DeviceId, and dev_addr is the last 8 EUI digits upper-cased.
    return "\"end_device_ids\":{" + Quoted("device_id", ServerShape::DeviceId(device)) +
           ",\"application_ids\":{" + Quoted("application_id", device.appId) + "}," +
           Quoted("dev_eui", Upper(device.devEuiText)) + "," +
           Quoted("join_eui", "0000000000000000") + "," +
           Quoted("dev_addr", Upper(device.devEuiText.substr(8))) + "}";
}

std::string TtsHeader(const DeviceRef& device) {
    // Like V4Header, this leaves the object open for its callers to finish.
    return "{" + TtsIds(device) + ",\"correlation_ids\":[\"as:up:01HSIM\"]," +
           Quoted("received_at", kTime);
}

// Reads a downlink in one of the JSON shapes; the site's own reader handles the legacy one.
DownlinkParse ParseJsonDownlink(ServerFormat format, std::string_view payload) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Any parse failure, including empty input, gives the "not JSON" refusal with no downlink.
    if (parser.parse(payload.data(), payload.size()).get(root) != simdjson::SUCCESS) {
        return {std::nullopt, "not JSON"};
    }
    simdjson::dom::object item;
    Downlink downlink;
    const bool tts = format == ServerFormat::Tts;
    // Tts wraps the request in a "downlinks" array, which must hold exactly one object. String
    // correlation ids are collected, and entries that are not strings are skipped.
    if (tts) {
        simdjson::dom::array list;
        if (root["downlinks"].get_array().get(list) != simdjson::SUCCESS || list.size() != 1 ||
            list.at(0).get_object().get(item) != simdjson::SUCCESS) {
            return {std::nullopt, "no single downlink in \"downlinks\""};
        }
        simdjson::dom::array ids;
        if (item["correlation_ids"].get_array().get(ids) == simdjson::SUCCESS) {
            for (simdjson::dom::element id : ids) {
                std::string_view text;
                if (id.get_string().get(text) == simdjson::SUCCESS) {
                    downlink.correlation.emplace_back(text);
                }
            }
        }
    } else if (root.get_object().get(item) != simdjson::SUCCESS) {
        return {std::nullopt, "not an object"};
    }
    // V4's "id" becomes the first correlation, which Ack later writes back as queueItemId.
    if (format == ServerFormat::V4) {
        std::string_view id;
        if (item["id"].get_string().get(id) == simdjson::SUCCESS) {
            downlink.correlation.emplace_back(id);
        }
    }
    std::uint64_t port = 0;
    // The key name differs by format, and the port must be an unsigned integer within
    // kMinApplicationPort..kMaxApplicationPort inclusive.
    if (item[tts ? "f_port" : "fPort"].get_uint64().get(port) != simdjson::SUCCESS ||
        port < kMinApplicationPort || port > kMaxApplicationPort) {
        return {std::nullopt, "no application port"};
    }
    downlink.request.fPort = static_cast<std::uint32_t>(port);
    std::string_view data;
    // The payload must pass the strict Base64 check before it is decoded.
    if (item[tts ? "frm_payload" : "data"].get_string().get(data) != simdjson::SUCCESS ||
        !IsStrictBase64(data)) {
        return {std::nullopt, "no Base64 payload"};
    }
    downlink.request.payload = Base64Decode(data);
    bool confirmed = false;
    // When "confirmed" is missing or not a boolean, the request keeps its default.
    if (item["confirmed"].get_bool().get(confirmed) == simdjson::SUCCESS) {
        downlink.request.confirmed = confirmed;
    }
    // On success the error text is empty.
    return {std::move(downlink), {}};
}

}  // namespace

ServerShape::ServerShape(ServerFormat format, std::string appId)
    : format_(format), appId_(std::move(appId)) {}

std::string ServerShape::DevicePrefix(const DeviceRef& device) const {
    if (format_ == ServerFormat::Tts) {
        // Tts paths use DeviceId, while the other formats use the EUI text.
        return "v3/" + appId_ + "/devices/" + DeviceId(device) + "/";
    }
    return "application/" + appId_ + "/device/" + device.devEuiText + "/";
}

std::string ServerShape::DownlinkFilter() const {
    switch (format_) {
        case ServerFormat::Event:
        case ServerFormat::V4:
            // Event and V4 share one filter.
            return "application/" + appId_ + "/device/+/command/down";
        case ServerFormat::Tts:
            return "v3/" + appId_ + "/devices/+/down/push";
        case ServerFormat::Legacy:
            break;
    }
    // Legacy, and any value the switch does not name, use the "tx" filter.
    return "application/" + appId_ + "/device/+/tx";
}

bool ServerShape::IsDownlinkTopic(std::string_view topic) const {
    // For the filter "application/7/device/+/command/down", the prefix is "application/7/device/"
    // and the suffix is "/command/down". A topic matches only if the text between them is
    // non-empty and contains no '/', which mirrors the single-level MQTT wildcard.
    const std::string filter = DownlinkFilter();
    const std::size_t plus = filter.find('+');
    const std::string_view prefix = std::string_view(filter).substr(0, plus);
    const std::string_view suffix = std::string_view(filter).substr(plus + 1);
    return topic.size() > prefix.size() + suffix.size() && topic.starts_with(prefix) &&
           topic.ends_with(suffix) &&
           topic.substr(prefix.size(), topic.size() - prefix.size() - suffix.size()).find('/') ==
               std::string_view::npos;
}

DownlinkParse ServerShape::ParseDownlink(std::string_view topic, std::string_view payload) const {
    if (!IsDownlinkTopic(topic)) {
        return {std::nullopt, "not a downlink topic of this site"};
    }
    const std::string filter = DownlinkFilter();
    const std::size_t plus = filter.find('+');
    const std::size_t suffix = filter.size() - plus - 1;
    // The position of '+' equals the prefix length, so this cuts out exactly the middle that
    // IsDownlinkTopic has already checked.
    const std::string unit(topic.substr(plus, topic.size() - plus - suffix));
    if (format_ == ServerFormat::Legacy) {
        TxParse parsed = ParseTxRequest(payload);
        if (!parsed.request) {
            return {std::nullopt, parsed.error};
        }
        // In Legacy the correlation list holds the request's own reference.
        Downlink downlink{unit, *parsed.request, {parsed.request->reference}};
        return {std::move(downlink), {}};
    }
    DownlinkParse parsed = ParseJsonDownlink(format_, payload);
    if (parsed.downlink) {
        // The unit is set here because ParseJsonDownlink never sees the topic.
        parsed.downlink->unit = unit;
    }
    return parsed;
}

std::string ServerShape::UplinkTopic(const DeviceRef& device) const {
    switch (format_) {
        case ServerFormat::Event:
        case ServerFormat::V4:
            return DevicePrefix(device) + "event/up";
        case ServerFormat::Tts:
            return DevicePrefix(device) + "up";
        case ServerFormat::Legacy:
            break;
    }
    return DevicePrefix(device) + "rx";
}

std::string ServerShape::JoinTopic(const DeviceRef& device) const {
    // Tts and Legacy use a bare "join" after the prefix.
    const bool chirpStack = format_ == ServerFormat::Event || format_ == ServerFormat::V4;
    return DevicePrefix(device) + (chirpStack ? "event/join" : "join");
}

std::string ServerShape::AckTopic(const DeviceRef& device, bool acknowledged) const {
    switch (format_) {
        case ServerFormat::Event:
        case ServerFormat::V4:
            return DevicePrefix(device) + "event/ack";
        case ServerFormat::Tts:
            // Tts signals ack or nack through the topic; the other formats carry it in the
            // payload.
            return DevicePrefix(device) + (acknowledged ? "down/ack" : "down/nack");
        case ServerFormat::Legacy:
            break;
    }
    return DevicePrefix(device) + "ack";
}

std::string ServerShape::ErrorTopic(const DeviceRef& device) const {
    switch (format_) {
        case ServerFormat::Event:
            return DevicePrefix(device) + "event/error";
        case ServerFormat::V4:
            // V4 reports errors on its log topic, not an error topic.
            return DevicePrefix(device) + "event/log";
        case ServerFormat::Tts:
            return DevicePrefix(device) + "down/failed";
        case ServerFormat::Legacy:
            break;
    }
    return DevicePrefix(device) + "error";
}

std::string ServerShape::Uplink(const DeviceRef& device, const RadioFrame& frame,
                                std::span<const std::uint8_t> payload) const {
    // Encoded once and shared by three formats; Legacy encodes again inside RxJson.
    const std::string data = Base64Encode(payload);
    switch (format_) {
        // Event writes devAddr as the Base64 of the last 8 EUI digits, matching its Base64 devEUI.
        case ServerFormat::Event:
            return "{" + EventDevice(device) + "," + EventRxInfo(frame) + "," + EventTxInfo(frame) +
                   "," + Flag("adr", frame.adr) + "," + Number("dr", frame.dataRate) + "," +
                   Number("fCnt", frame.fCnt) + "," + Number("fPort", kUplinkPort) + "," +
                   Quoted("data", data) + ",\"objectJSON\":\"\",\"tags\":{}," +
                   Flag("confirmedUplink", false) + "," +
                   Quoted("devAddr", EuiBase64(device.devEuiText.substr(8))) + "}";
        case ServerFormat::V4: {
            std::string rx = "\"rxInfo\":[";
            for (std::size_t i = 0; i < frame.receptions.size(); ++i) {
                const GatewayReception& r = frame.receptions[i];
                rx += (i ? ",{" : "{") + Quoted("gatewayId", r.gatewayId) + "," +
                      Number("uplinkId", 1000 + static_cast<std::int64_t>(i)) + "," +
                      Number("rssi", r.rssi) + ",\"snr\":" + Decimal(r.snr) +
                      ",\"channel\":0,\"location\":{},\"context\":\"AAAAAA==\"," +
                      "\"crcStatus\":\"CRC_OK\"}";
            }
            rx += "]";
            // The frame counter feeds the deduplication id, and devAddr is plain hex here.
            return V4Header(device, frame.fCnt) + "," +
                   Quoted("devAddr", device.devEuiText.substr(8)) + "," + Flag("adr", frame.adr) +
                   "," + Number("dr", frame.dataRate) + "," + Number("fCnt", frame.fCnt) + "," +
                   Number("fPort", kUplinkPort) + "," + Flag("confirmed", false) + "," +
                   Quoted("data", data) + "," + rx + ",\"txInfo\":{" +
                   Number("frequency", frame.frequency) +
                   ",\"modulation\":{\"lora\":{\"bandwidth\":125000," +
                   Number("spreadingFactor", 12 - static_cast<std::int64_t>(frame.dataRate)) +
                   ",\"codeRate\":\"CR_4_5\"}}}}";
        }
        case ServerFormat::Tts: {
            std::string rx = "\"rx_metadata\":[";
            for (std::size_t i = 0; i < frame.receptions.size(); ++i) {
                const GatewayReception& r = frame.receptions[i];
                // In Tts the gateway_id is the reception's name, and the EUI is the gateway id
                // upper-cased.
                rx += (i ? ",{" : "{") + std::string("\"gateway_ids\":{") +
                      Quoted("gateway_id", r.name) + "," + Quoted("eui", Upper(r.gatewayId)) +
                      "}," + Quoted("time", kTime) + "," + Number("rssi", r.rssi) + "," +
                      Number("channel_rssi", r.rssi) + ",\"snr\":" + Decimal(r.snr) + "," +
                      Quoted("uplink_token", "AAAA") + ",\"channel_index\":0}";
            }
            rx += "]";
            // Tts writes the frequency as a quoted string, and the payload appears as frm_payload.
            return TtsHeader(device) + ",\"uplink_message\":{" +
                   Quoted("session_key_id", "AXZSGQjpvsSqVrsvl/R6hQ==") + "," +
                   Number("f_port", kUplinkPort) + "," + Number("f_cnt", frame.fCnt) + "," +
                   Quoted("frm_payload", data) + "," + rx +
                   ",\"settings\":{\"data_rate\":{\"lora\":{\"bandwidth\":125000," +
                   Number("spreading_factor", 12 - static_cast<std::int64_t>(frame.dataRate)) +
                   "}}," + Quoted("frequency", std::to_string(frame.frequency)) + "}," +
                   Quoted("received_at", kTime) + "}}";
        }
        case ServerFormat::Legacy:
            break;
    }
    return RxJson(device, frame, payload);
}

std::string ServerShape::Join(const DeviceRef& device, const RadioFrame& frame) const {
    switch (format_) {
        case ServerFormat::Event:
            return "{" + EventDevice(device) + "," +
                   Quoted("devAddr", EuiBase64(device.devEuiText.substr(8))) + "," +
                   EventRxInfo(frame) + "," + EventTxInfo(frame) + "," +
                   Number("dr", frame.dataRate) + ",\"tags\":{}}";
        case ServerFormat::V4:
            // Joins use counter 0, so every V4 join carries the same deduplication id.
            return V4Header(device, 0) + "," + Quoted("devAddr", device.devEuiText.substr(8)) + "}";
        case ServerFormat::Tts:
            return TtsHeader(device) + ",\"join_accept\":{" +
                   Quoted("session_key_id", "AXZSGQjpvsSqVrsvl/R6hQ==") + "," +
                   Quoted("received_at", kTime) + "}}";
        case ServerFormat::Legacy:
            break;
    }
    return JoinJson(device, frame);
}

std::string ServerShape::Ack(const DeviceRef& device, const Downlink& downlink, bool acknowledged,
                             std::uint32_t fCntDown) const {
    switch (format_) {
        case ServerFormat::Event:
            // The Event ack ignores the downlink and reports fCntDown as fCnt.
            return "{" + EventDevice(device) + ",\"rxInfo\":[]," +
                   Flag("acknowledged", acknowledged) + "," + Number("fCnt", fCntDown) +
                   ",\"tags\":{}}";
        case ServerFormat::V4:
            return V4Header(device, fCntDown) + "," +
                   Quoted("queueItemId",
                          downlink.correlation.empty() ? "" : downlink.correlation.front()) +
                   "," + Flag("acknowledged", acknowledged) + "," + Number("fCntDown", fCntDown) +
                   "}";
        case ServerFormat::Tts:
            // The correlation list appears twice, at the top and inside the ack or nack object,
            // and the request's port, payload and confirmed flag are echoed.
            return "{" + TtsIds(device) + "," + Correlations(downlink.correlation) + "," +
                   Quoted("received_at", kTime) + ",\"" +
                   (acknowledged ? "downlink_ack" : "downlink_nack") + "\":{" +
                   Number("f_port", downlink.request.fPort) + "," + Number("f_cnt", fCntDown) +
                   "," + Quoted("frm_payload", Base64Encode(downlink.request.payload)) + "," +
                   Flag("confirmed", downlink.request.confirmed) + ",\"priority\":\"NORMAL\"," +
                   Correlations(downlink.correlation) + "}}";
        case ServerFormat::Legacy:
            break;
    }
    // Legacy hands back the reference exactly as the console sent it.
    return AckJson(device, downlink.request.reference, acknowledged, fCntDown);
}

std::string ServerShape::Error(const DeviceRef& device, const Downlink* downlink,
                               std::string_view type, std::string_view error,
                               std::uint32_t fCnt) const {
    switch (format_) {
        case ServerFormat::Event:
            return "{" + EventDevice(device) + "," + Quoted("type", type) + "," +
                   Quoted("error", error) + "," + Number("fCnt", fCnt) + ",\"tags\":{}}";
        case ServerFormat::V4:
            // V4 puts the type in "code" and the error in "description"; fCnt is not written.
            return "{" + Quoted("time", kTime) + "," + V4Device(device) + "," +
                   Quoted("level", "ERROR") + "," + Quoted("code", type) + "," +
                   Quoted("description", error) + ",\"context\":{}}";
        case ServerFormat::Tts: {
            const std::vector<std::string> none;
            // downlink may be null, in which case both correlation lists are written empty; the
            // other formats never read it.
            const std::vector<std::string>& ids = downlink ? downlink->correlation : none;
            return "{" + TtsIds(device) + "," + Correlations(ids) + "," +
                   Quoted("received_at", kTime) + ",\"downlink_failed\":{\"downlink\":{" +
                   Correlations(ids) + "},\"error\":{" + Quoted("namespace", "pkg/networkserver") +
                   "," + Quoted("name", type) + "," + Quoted("message_format", error) +
                   ",\"code\":3}}}";
        }
        case ServerFormat::Legacy:
            break;
    }
    // Legacy writes type, error and fCnt through ErrorJson.
    return ErrorJson(device, type, error, fCnt);
}

}  // namespace nocturna::sim
