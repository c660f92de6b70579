/*
 * Builds, as strings, the JSON that each network server publishes for one unit: ChirpStack v3 in
 * its Protobuf-JSON and legacy marshalings, ChirpStack v4, and The Things Stack, for uplinks,
 * joins, acknowledgements and failures. The unit's identifiers and the per-gateway helpers,
 * indexed 0..2, are spliced into every builder, along with the v4 deviceInfo and TTS
 * end_device_ids members. In uplink builders the gateway count shapes the reception list: a
 * positive count emits that many entries, zero an empty list, and a negative count leaves the
 * member out. Payload text goes in verbatim, so callers pass it already in the server's encoding.
 */
#pragma once

#include <string>
#include <string_view>

// Messages of each network server as its documentation shows them, with this test's unit
// (DevEUI 0102030400003039, serial 12345) and its gateways filled in. Members the console
// has no use for are kept, so a reader that trips over them fails here.
namespace nocturna::testing::fixtures {

// Hex DevEUI as the legacy event and v4's deviceInfo carry it. The Protobuf marshaler uses
// kDevEuiBase64 in its place.
inline constexpr std::string_view kDevEui = "0102030400003039";
inline constexpr std::string_view kDevEuiBase64 = "AQIDBAAAMDk=";  // the same 8 bytes
// Device id used only in TtsIds; The Things Stack names the unit by this rather than by its EUI.
inline constexpr std::string_view kTtsDeviceId = "lamp-12345";
// v4 application id, spliced into V4DeviceInfo as applicationId.
inline constexpr std::string_view kV4App = "17c82e96-be03-4f38-aef3-f83d48582d97";
// The unit's type 5, dimming 100 %, mains 230 V (items 0, 2 and 3).
inline constexpr std::string_view kStatePayload = "AAUCZAPm";

// Gateway i (0..2): 00800000a000091i, heard at -60 - 10 i dBm with an SNR of 7.5 - 5 i dB.
inline std::string GatewayHex(int i) {
    // Appends the decimal text of i, so only i in 0..9 gives a 16-character EUI; i = 2 gives
    // 00800000a0000912. It stays lower-case here, and TtsUp upper-cases its own copy.
    return "00800000a000091" + std::to_string(i);
}
inline std::string GatewayBase64(int i) {
    // Indexed directly, so i must stay in 0..2, the same range as Snr. Only the Protobuf up event
    // uses these, as gatewayID.
    static const char* const kBase64[] = {"AIAAAKAACRA=", "AIAAAKAACRE=", "AIAAAKAACRI="};
    return kBase64[i];
}
inline std::string Rssi(int i) {
    // Worked: i = 0 gives -60, i = 1 gives -70, i = 2 gives -80. Unlike the table-based helpers,
    // this one computes its value.
    return std::to_string(-60 - 10 * i);
}
inline std::string Snr(int i) {
    // Kept as text so the JSON carries exactly 7.5, 2.5 and -2.5 for i = 0, 1, 2, with no float
    // formatting in between.
    static const char* const kSnr[] = {"7.5", "2.5", "-2.5"};
    return kSnr[i];
}

// ChirpStack v3.11+, "json" marshaler (Protobuf JSON), as the server documents its up event:
// bytes in Base64, "rxInfo[].loRaSNR", "dr" at the top level. gateways < 0: no "rxInfo".
inline std::string EventProtobufUp(int gateways, std::string_view data) {
    // Entries are joined with a comma before each one except the first, which makes rx a valid
    // array body for any count, including an empty one.
    std::string rx;
    for (int i = 0; i < gateways; ++i) {
        rx += std::string(i ? "," : "") + R"({"gatewayID":")" + GatewayBase64(i) +
              R"(","time":"2019-11-08T13:59:25.048445Z","timeSinceGPSEpoch":null,"rssi":)" +
              Rssi(i) + R"(,"loRaSNR":)" + Snr(i) +
              R"(,"channel":5,"rfChain":0,"board":0,"antenna":0,"location":{"latitude":52.3740364,)"
              R"("longitude":4.9144401,"altitude":10.5},"fineTimestampType":"NONE",)"
              R"("context":"9u/uvA==","uplinkID":"jhMh8Gq6RAOChSKbi83RHQ=="})";
    }
    // rxInfo is added only when gateways >= 0, so 0 gives "rxInfo":[] and -1 drops the member.
    // data is always written, even as "", and is never escaped.
    return R"({"applicationID":"123","applicationName":"lamps","deviceName":"bus-12345","devEUI":")" +
           std::string(kDevEuiBase64) + "\"" +
           (gateways >= 0 ? R"(,"rxInfo":[)" + rx + "]" : std::string()) +
           R"(,"txInfo":{"frequency":868100000,"modulation":"LORA","loRaModulationInfo":)"
           R"({"bandwidth":125,"spreadingFactor":11,"codeRate":"4/5","polarizationInversion":false}},)"
           R"("adr":true,"dr":1,"fCnt":10,"fPort":2,"data":")" +
           std::string(data) +
           R"(","objectJSON":"{\"temperatureSensor\":25}","tags":{"key":"value"},)"
           R"("confirmedUplink":false,"devAddr":"AFE5Qg=="})";
}

// ChirpStack v3.11+, "json_v3" marshaler: the legacy JSON on the event topics.
inline std::string EventLegacyUp(int gateways, std::string_view data) {
    // Same loop as the Protobuf variant, but with hex gateway ids and only name, rssi, loRaSNR and
    // location per entry.
    std::string rx;
    for (int i = 0; i < gateways; ++i) {
        rx += std::string(i ? "," : "") + R"({"gatewayID":")" + GatewayHex(i) +
              R"(","name":"gw","rssi":)" + Rssi(i) + R"(,"loRaSNR":)" + Snr(i) +
              R"(,"location":{"latitude":52.3740364,"longitude":4.9144401,"altitude":10.5}})";
    }
    // Unlike EventProtobufUp, devEUI is hex and dr sits inside txInfo; data is always present,
    // even when empty.
    return R"({"applicationID":"123","applicationName":"lamps","deviceName":"bus-12345","devEUI":")" +
           std::string(kDevEui) + "\"" +
           (gateways >= 0 ? R"(,"rxInfo":[)" + rx + "]" : std::string()) +
           R"(,"txInfo":{"frequency":868100000,"dr":1},"adr":true,"fCnt":10,"fPort":2,"data":")" +
           std::string(data) + R"("})";
}

// ChirpStack v4, as the server documents its up event.
inline std::string V4DeviceInfo() {
    // Returns a member, "deviceInfo":{...}, with no outer braces, so V4Up, V4Join, V4Ack and V4Log
    // splice it after a comma inside their own object.
    return R"("deviceInfo":{"tenantId":"52f14cd4-c6f1-4fbd-8f87-4025e1d49242","tenantName":"ChirpStack",)"
           R"("applicationId":")" +
           std::string(kV4App) +
           R"(","applicationName":"lamps","deviceProfileId":"14855bf7-d10d-4aee-b618-ebfcb64dc7ad",)"
           R"("deviceProfileName":"bus","deviceName":"bus-12345","devEui":")" +
           std::string(kDevEui) + R"(","tags":{}})";
}

// The gateway count and data follow the same rules as the v3 builders, except that an empty data
// drops the member.
inline std::string V4Up(int gateways, std::string_view data) {
    std::string rx;
    for (int i = 0; i < gateways; ++i) {
        rx +=
            std::string(i ? "," : "") + R"({"gatewayId":")" + GatewayHex(i) +
            R"(","uplinkId":4217106255,"rssi":)" + Rssi(i) + R"(,"snr":)" + Snr(i) +
            R"(,"channel":2,"location":{},"context":"EFwMtA==",)"
            R"("metadata":{"region_common_name":"EU868","region_config_id":"eu868"},"crcStatus":"CRC_OK"})";
    }
    // An empty data leaves "data" out rather than sending "". rxInfo follows data and precedes
    // txInfo, and is dropped for gateways < 0.
    return R"({"deduplicationId":"3ab8ef6f-1dce-4b42-9f2d-bcbc7f0b5a3f","time":"2022-07-18T09:34:15.775023242+00:00",)" +
           V4DeviceInfo() +
           R"(,"devAddr":"00189440","adr":true,"dr":1,"fCnt":10,"fPort":2,"confirmed":false)" +
           (data.empty() ? std::string() : R"(,"data":")" + std::string(data) + "\"") +
           (gateways >= 0 ? R"(,"rxInfo":[)" + rx + "]" : std::string()) +
           R"(,"txInfo":{"frequency":868100000,"modulation":{"lora":{"bandwidth":125000,)"
           R"("spreadingFactor":11,"codeRate":"CR_4_5"}}}})";
}

// The Things Stack, as its uplink message is documented: identifiers under
// "end_device_ids", the frame under "uplink_message", gateways under "rx_metadata".
inline std::string TtsIds() {
    // A bare member, without outer braces, like V4DeviceInfo. dev_eui is the literal hex EUI,
    // equal to kDevEui.
    return R"("end_device_ids":{"device_id":")" + std::string(kTtsDeviceId) +
           R"(","application_ids":{"application_id":"lamps"},"dev_eui":"0102030400003039",)"
           R"("join_eui":"800000000000000C","dev_addr":"00BCB929"})";
}

// Builds the uplink_message form. Empty data omits frm_payload, and gateways < 0 omits
// rx_metadata.
inline std::string TtsUp(int gateways, std::string_view data) {
    std::string rx;
    for (int i = 0; i < gateways; ++i) {
        // The Things Stack gets the gateway EUI upper-cased. The unsigned char cast keeps each
        // value passed to toupper non-negative.
        std::string eui = GatewayHex(i);
        for (char& c : eui) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Each entry also names its gateway gtw-i and repeats the RSSI as channel_rssi.
        rx += std::string(i ? "," : "") + R"({"gateway_ids":{"gateway_id":"gtw-)" +
              std::to_string(i) + R"(","eui":")" + eui +
              R"("},"time":"2020-12-15T15:04:05.000Z","timestamp":2463457000,"rssi":)" + Rssi(i) +
              R"(,"channel_rssi":)" + Rssi(i) + R"(,"snr":)" + Snr(i) +
              R"(,"uplink_token":"ChIKEAoOdHRuLXRlc3QtZ3cxEgg=","channel_index":2})";
    }
    // frm_payload is left out when data is empty, and rx_metadata for a negative count. Both sit
    // inside uplink_message, before settings.
    return "{" + TtsIds() +
           R"(,"correlation_ids":["as:up:01ER4EZ7ZV8P3BW8Y9X7VGNKFH"],"received_at":"2020-12-15T15:04:05.123Z",)"
           R"("uplink_message":{"session_key_id":"AXZSGQjpvsSqVrsvl/R6hQ==","f_port":2,"f_cnt":10)" +
           (data.empty() ? std::string() : R"(,"frm_payload":")" + std::string(data) + "\"") +
           (gateways >= 0 ? R"(,"rx_metadata":[)" + rx + "]" : std::string()) +
           R"(,"settings":{"data_rate":{"lora":{"bandwidth":125000,"spreading_factor":11}},)"
           R"("coding_rate":"4/5","frequency":"868100000","timestamp":2463457000},)"
           R"("received_at":"2020-12-15T15:04:05.000Z","consumed_airtime":"0.988160s"}})";
}

// Joins.
inline std::string EventProtobufJoin() {
    // The join event carries an empty rxInfo and the Base64 DevEUI, with no payload.
    return R"({"applicationID":"123","applicationName":"lamps","deviceName":"bus-12345","devEUI":")" +
           std::string(kDevEuiBase64) +
           R"(","devAddr":"AFE5Qg==","rxInfo":[],"txInfo":{"frequency":868100000},"dr":1,"tags":{}})";
}
// Only deviceInfo and devAddr after the shared id and time; there is no rxInfo or txInfo.
inline std::string V4Join() {
    return R"({"deduplicationId":"c9dbe358-2578-4fb7-b295-66b44edc45a6","time":"2022-07-18T09:33:28.823500726+00:00",)" +
           V4DeviceInfo() + R"(,"devAddr":"00189440"})";
}
// Identifiers and correlation ids as in TtsUp, with join_accept in place of uplink_message.
inline std::string TtsJoin() {
    return "{" + TtsIds() +
           R"(,"correlation_ids":["as:up:01ER4EZ7ZV8P3BW8Y9X7VGNKFH"],"received_at":"2020-12-15T15:04:05.123Z",)"
           R"("join_accept":{"session_key_id":"AXZSGQjpvsSqVrsvl/R6hQ==","received_at":"2020-12-15T15:04:05.000Z"}})";
}

// Acks. v3 names no downlink; v4 its queue item; The Things Stack the downlink's
// correlation ids, ours among them.
inline std::string EventProtobufAck(bool acknowledged) {
    // The flag becomes a JSON literal, true or false. fCnt 12 differs from the uplinks' 10.
    return R"({"applicationID":"123","applicationName":"lamps","deviceName":"bus-12345","devEUI":")" +
           std::string(kDevEuiBase64) +
           R"(","rxInfo":[],"txInfo":{"frequency":868100000},"acknowledged":)" +
           (acknowledged ? "true" : "false") + R"(,"fCnt":12,"tags":{}})";
}
// queueItemId goes in verbatim, inside quotes; fCntDown is fixed at 7.
inline std::string V4Ack(std::string_view queueItemId, bool acknowledged) {
    return R"({"deduplicationId":"c9dbe358-2578-4fb7-b295-66b44edc45a6","time":"2022-07-18T09:33:28.823500726+00:00",)" +
           V4DeviceInfo() + R"(,"queueItemId":")" + std::string(queueItemId) +
           R"(","acknowledged":)" + (acknowledged ? "true" : "false") + R"(,"fCntDown":7})";
}
// The flag picks the member name, downlink_ack or downlink_nack, rather than a boolean value. The
// correlation appears twice: in the top-level list after a fixed downlink id, and in the
// downlink's own list.
inline std::string TtsAck(std::string_view correlation, bool acknowledged) {
    const std::string member = acknowledged ? "downlink_ack" : "downlink_nack";
    return "{" + TtsIds() + R"(,"correlation_ids":["as:downlink:01EXAMPLE",")" +
           std::string(correlation) + R"("],"received_at":"2020-12-15T15:04:06.000Z",")" + member +
           R"(":{"session_key_id":"AXZSGQjpvsSqVrsvl/R6hQ==","f_port":1,"f_cnt":3,)"
           R"("frm_payload":"Qw==","confirmed":true,"priority":"NORMAL","correlation_ids":[")" +
           std::string(correlation) + R"("]}})";
}

// Failures.
inline std::string EventProtobufError() {
    // Error type and text as members of the v3 error event, with no rxInfo.
    return R"({"applicationID":"123","applicationName":"lamps","deviceName":"bus-12345","devEUI":")" +
           std::string(kDevEuiBase64) +
           R"(","type":"DOWNLINK_PAYLOAD_SIZE","error":"payload exceeds max size","fCnt":10,"tags":{}})";
}
// level goes in verbatim, so the caller decides which log level the message carries. The code and
// description are fixed.
inline std::string V4Log(std::string_view level) {
    return R"({"time":"2022-07-18T09:34:15.775023242+00:00",)" + V4DeviceInfo() + R"(,"level":")" +
           std::string(level) +
           R"(","code":"DOWNLINK_PAYLOAD_SIZE","description":"payload exceeds max size",)"
           R"("context":{"deduplication_id":"3ab8ef6f-1dce-4b42-9f2d-bcbc7f0b5a3f"}})";
}
// Unlike TtsAck, the given correlation appears only in downlink_failed.downlink's list, not in the
// top-level correlation_ids.
inline std::string TtsFailed(std::string_view correlation) {
    return "{" + TtsIds() +
           R"(,"correlation_ids":["as:downlink:01EXAMPLE"],"received_at":"2020-12-15T15:04:06.000Z",)"
           R"("downlink_failed":{"downlink":{"f_port":1,"frm_payload":"Qw==","confirmed":true,)"
           R"("priority":"NORMAL","correlation_ids":[")" +
           std::string(correlation) +
           R"("]},"error":{"namespace":"pkg/networkserver","name":"application_downlink_too_long",)"
           R"("message_format":"payload exceeds max size","correlation_id":"5b1c8b3a","code":3}}})";
}

}  // namespace nocturna::testing::fixtures
