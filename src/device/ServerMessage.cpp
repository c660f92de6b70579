/*
 * Reads one network-server MQTT message into a ServerEvent, the format-neutral facts the link
 * passes on. EventKindOfTopic first picks the event kind from the topic;
 * ServerMessageParser::Parse then clears the reused event, parses the JSON with one long-lived
 * simdjson parser and gives the root object to ReadTts or ReadChirpStack. Members are read through
 * TypedMember and UnsignedMember, which tell an absent or null member apart from one of the wrong
 * type, so optional fields may be missing but not malformed. A fault returns the ServerDrop that
 * names it; success returns no drop.
 */
#include "device/ServerMessage.h"

#include <simdjson.h>
#include <array>
#include <cmath>
#include <limits>

#include "device/BusLora.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

// Above what the broker connection ever hands over (MQTT_MESSAGE keeps under 16384 bytes).
constexpr std::size_t kMaxDocument = 1U << 16U;
constexpr std::size_t kDevEuiBytes = 8;
constexpr std::size_t kDevEuiDigits = 2 * kDevEuiBytes;
constexpr std::string_view kUnnamedGateway = "0000000000000000";
// The Things Stack's identifiers: lower-case letters, digits and dashes, at most 36.
constexpr std::size_t kMaxDeviceId = 36;
// Compared exactly, so a v4 log event whose level is "error" in lower case is not treated as an
// error.
constexpr std::string_view kV4ErrorLevel = "ERROR";

constexpr std::string_view kChirpStackEventInfix = "/event/";
constexpr std::string_view kTtsPrefix = "v3/";
constexpr std::string_view kTtsDevicesInfix = "/devices/";

// One event name, the last part of a topic, and the kind of message it stands for.
struct TopicEvent {
    std::string_view name;
    ServerEventKind kind;
};

constexpr std::array<TopicEvent, 4> kEventTopics = {{
    {"up", ServerEventKind::Uplink},
    {"join", ServerEventKind::Join},
    {"ack", ServerEventKind::Ack},
    {"error", ServerEventKind::Error},
}};
// A v4 "log" event is an error only at level ERROR; the parser decides.
constexpr std::array<TopicEvent, 4> kV4Topics = {{
    {"up", ServerEventKind::Uplink},
    {"join", ServerEventKind::Join},
    {"ack", ServerEventKind::Ack},
    {"log", ServerEventKind::Error},
}};
// A nack is an ack with acknowledged false; the parser tells them apart by the topic.
constexpr std::array<TopicEvent, 5> kTtsTopics = {{
    {"up", ServerEventKind::Uplink},
    {"join", ServerEventKind::Join},
    {"down/ack", ServerEventKind::Ack},
    {"down/nack", ServerEventKind::Ack},
    {"down/failed", ServerEventKind::Error},
}};

// A linear search over a few entries. A name not in the table gives Ignored rather than no kind:
// the topic has the format's layout but names an event the link does not handle.
template <std::size_t N>
ServerEventKind KindOf(const std::array<TopicEvent, N>& table, std::string_view name) {
    for (const TopicEvent& entry : table) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return ServerEventKind::Ignored;
}

// Outcome of reading one member: absent (missing or null) is no failure, a wrong type is.
enum class Member { Absent, Present, Wrong };

// The member's value; false when it is missing or null.
bool ValueOf(object parent, std::string_view key, element& out) {
    // A missing key makes the lookup fail, and a JSON null counts the same as a missing member.
    return parent[key].get(out) == simdjson::SUCCESS && !out.is_null();
}

// A member of one JSON type: object, array, std::string_view, double or bool.
template <typename T>
Member TypedMember(object parent, std::string_view key, T& out) {
    element value;
    if (!ValueOf(parent, key, value)) {
        return Member::Absent;
    }
    // A number read as a double gives Present for "rssi": -57, while "rssi": "-57" is a string and
    // gives Wrong.
    return value.get(out) == simdjson::SUCCESS ? Member::Present : Member::Wrong;
}

// An unsigned number; The Things Stack writes 64-bit ones (the frequency) as digit texts.
Member UnsignedMember(object parent, std::string_view key, std::uint64_t& out) {
    element value;
    if (!ValueOf(parent, key, value)) {
        return Member::Absent;
    }
    // A plain non-negative integer is taken first; a negative or fractional number fails here and
    // then fails the text test below as well.
    if (value.get_uint64().get(out) == simdjson::SUCCESS) {
        return Member::Present;
    }
    std::string_view text;
    // At most 19 digits, so the sum below cannot overflow: 9999999999999999999 is under 2^64. The
    // text "868100000" gives 868100000.
    if (value.get_string().get(text) != simdjson::SUCCESS || text.empty() || text.size() > 19) {
        return Member::Wrong;
    }
    std::uint64_t number = 0;
    for (const char c : text) {
        // A sign, a space or a decimal point makes the whole member Wrong.
        if (c < '0' || c > '9') {
            return Member::Wrong;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = number;
    return Member::Present;
}

bool IsHexDigits(std::string_view text, std::size_t count) {
    if (text.size() != count) {
        return false;
    }
    for (const char c : text) {
        const bool digit =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return false;
        }
    }
    return true;
}

// Copies the digits into `out` (keeping its buffer) in lower case.
void AssignLowerHex(std::string_view text, std::string& out) {
    // assign reuses the string's buffer, so the event's strings are not reallocated for each
    // message.
    out.assign(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// An EUI (DevEUI or gateway) as 16 hex digits, or in Base64 as Protobuf's JSON writes bytes.
bool EuiText(std::string_view text, bool base64Allowed, std::string& out) {
    // Hex is accepted in either case and stored in lower case: "ABCDEF0123456789" becomes
    // "abcdef0123456789".
    if (IsHexDigits(text, kDevEuiDigits)) {
        AssignLowerHex(text, out);
        return true;
    }
    // Eight bytes in Base64 take 12 characters with one "=", so 16 characters that are not all hex
    // digits fail to decode to eight bytes.
    if (!base64Allowed || !IsStrictBase64(text)) {
        return false;
    }
    const std::vector<std::uint8_t> bytes = Base64Decode(text);
    if (bytes.size() != kDevEuiBytes) {
        return false;
    }
    AssignLowerHex(BytesToHex(bytes), out);
    return true;
}

bool IsDeviceId(std::string_view id) {
    // An empty id, one of 37 or more characters, or one with an upper-case letter, underscore or
    // dot is refused.
    if (id.empty() || id.size() > kMaxDeviceId) {
        return false;
    }
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Narrows a number that must fit 32 bits.
bool Fits32(std::uint64_t value, std::optional<std::uint32_t>& out) {
    // 4294967296 does not fit and leaves out untouched; the callers turn false into BadNumber.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    out = static_cast<std::uint32_t>(value);
    return true;
}

// Reads one reception entry: gateway, rssi and snr under the format's names.
struct ReceptionNames {
    std::string_view gateway;
    std::string_view snr;
    bool base64Gateway;
};

std::optional<ServerDrop> ReadReception(object entry, const ReceptionNames& names,
                                        UplinkReception& out) {
    std::string_view gatewayText;
    const Member gateway = TypedMember(entry, names.gateway, gatewayText);
    if (gateway == Member::Wrong) {
        return ServerDrop::OtherShape;
    }
    // Set before the gateway is read, so an entry without a gateway member still carries a gateway
    // text.
    out.gateway = kUnnamedGateway;
    if (gateway == Member::Present && !EuiText(gatewayText, names.base64Gateway, out.gateway)) {
        return ServerDrop::BadBase64;
    }
    // The Things Stack keeps the RSSI as a float; the console shows whole dBm.
    constexpr double kMaxRssiMagnitude = 1000.0;
    double rssi = 0.0;
    // A missing rssi stays 0; the magnitude limit keeps the rounded value within int32. -57.6 dBm
    // gives -58.
    if (TypedMember(entry, "rssi", rssi) == Member::Wrong || !std::isfinite(rssi) ||
        std::abs(rssi) > kMaxRssiMagnitude) {
        return ServerDrop::BadNumber;
    }
    out.rssi = static_cast<std::int32_t>(std::lround(rssi));
    double snr = 0.0;
    // A missing snr stays 0.0; a present one must be a finite number.
    if (TypedMember(entry, names.snr, snr) == Member::Wrong || !std::isfinite(snr)) {
        return ServerDrop::BadNumber;
    }
    out.snr = snr;
    return std::nullopt;
}

std::optional<ServerDrop> ReadReceptions(object parent, std::string_view key,
                                         const ReceptionNames& names,
                                         std::vector<UplinkReception>& out) {
    array list;
    const Member member = TypedMember(parent, key, list);
    if (member == Member::Wrong) {
        return ServerDrop::OtherShape;
    }
    // A message without the list simply has no receptions; it is not a fault.
    if (member == Member::Absent) {
        return std::nullopt;
    }
    for (element item : list) {
        // Entries past kMaxReceptions are neither read nor checked.
        if (out.size() == kMaxReceptions) {
            break;
        }
        object entry;
        if (item.get_object().get(entry) != simdjson::SUCCESS) {
            return ServerDrop::OtherShape;
        }
        UplinkReception reception;
        // One bad entry drops the whole message, not only that reception.
        if (const auto drop = ReadReception(entry, names, reception)) {
            return drop;
        }
        out.push_back(std::move(reception));
    }
    return std::nullopt;
}

// fCnt/f_cnt, fPort/f_port and the payload, common to every uplink shape.
std::optional<ServerDrop> ReadFrame(object parent, std::string_view fCntKey,
                                    std::string_view fPortKey, std::string_view dataKey,
                                    ServerEvent& event) {
    std::uint64_t number = 0;
    // A missing counter or port stays unset; a present one must be an unsigned number that fits 32
    // bits.
    Member member = UnsignedMember(parent, fCntKey, number);
    if (member == Member::Wrong || (member == Member::Present && !Fits32(number, event.fCnt))) {
        return ServerDrop::BadNumber;
    }
    member = UnsignedMember(parent, fPortKey, number);
    if (member == Member::Wrong || (member == Member::Present && !Fits32(number, event.fPort))) {
        return ServerDrop::BadNumber;
    }
    std::string_view data;
    member = TypedMember(parent, dataKey, data);
    if (member == Member::Wrong) {
        return ServerDrop::OtherShape;
    }
    // A missing payload leaves data empty, and the empty text passes IsStrictBase64 (length 0 is a
    // multiple of 4), so it is read as an empty payload.
    if (!IsStrictBase64(data)) {
        return ServerDrop::BadBase64;
    }
    event.data = data;
    return std::nullopt;
}

// The correlation ids of a list, when there is one.
void ReadCorrelation(object parent, std::vector<std::string>& out) {
    array list;
    if (TypedMember(parent, "correlation_ids", list) != Member::Present) {
        return;
    }
    for (element item : list) {
        std::string_view id;
        if (item.get_string().get(id) == simdjson::SUCCESS) {
            out.emplace_back(id);
        }
    }
}

// ChirpStack v3 (both encodings: hex or Base64 identifiers) and v4.
std::optional<ServerDrop> ReadChirpStack(ServerFormat format, ServerEventKind kind, object root,
                                         ServerEvent& event) {
    // v4 writes the DevEUI only in hex, so Base64 is allowed only when v4 is false.
    const bool v4 = format == ServerFormat::V4;
    std::string_view devEui;
    Member member = Member::Absent;
    if (v4) {
        object deviceInfo;
        // v4 keeps the DevEUI under deviceInfo; when deviceInfo is missing, member stays Absent
        // and the message is dropped as NoDevEui.
        member = TypedMember(root, "deviceInfo", deviceInfo);
        if (member == Member::Wrong) {
            return ServerDrop::OtherShape;
        }
        if (member == Member::Present) {
            member = TypedMember(deviceInfo, "devEui", devEui);
        }
    } else {
        member = TypedMember(root, "devEUI", devEui);
    }
    // A missing, wrongly typed or unreadable DevEUI gives NoDevEui for every event kind.
    if (member != Member::Present || !EuiText(devEui, !v4, event.devEui)) {
        return ServerDrop::NoDevEui;
    }
    switch (kind) {
        case ServerEventKind::Uplink: {
            // v3 names the gateway "gatewayID" and the SNR "loRaSNR" and may write the gateway in
            // Base64; v4 uses "gatewayId", "snr" and hex only.
            const ReceptionNames names{v4 ? "gatewayId" : "gatewayID", v4 ? "snr" : "loRaSNR", !v4};
            if (const auto drop = ReadReceptions(root, "rxInfo", names, event.receptions)) {
                return drop;
            }
            // When txInfo is absent it keeps no members, so the dr fallback below reads txInfo
            // only after it was read.
            object txInfo{};
            if (TypedMember(root, "txInfo", txInfo) == Member::Present) {
                std::uint64_t frequency = 0;
                member = UnsignedMember(txInfo, "frequency", frequency);
                if (member == Member::Wrong) {
                    return ServerDrop::BadNumber;
                }
                if (member == Member::Present) {
                    event.frequency = frequency;
                }
            }
            // Protobuf's JSON has the data rate at the top, the legacy JSON in txInfo.
            std::uint64_t dataRate = 0;
            // The data rate at the top wins; the one in txInfo is read only when the top has none.
            member = UnsignedMember(root, "dr", dataRate);
            if (member == Member::Absent && txInfo.size() > 0) {
                member = UnsignedMember(txInfo, "dr", dataRate);
            }
            if (member == Member::Wrong ||
                (member == Member::Present && !Fits32(dataRate, event.dataRate))) {
                return ServerDrop::BadNumber;
            }
            bool adr = false;
            // adr of another type is passed over, and the event's adr stays unset.
            if (TypedMember(root, "adr", adr) == Member::Present) {
                event.adr = adr;
            }
            // The frame is read after the receptions, so a bad counter, port or payload drops the
            // whole uplink.
            return ReadFrame(root, "fCnt", "fPort", "data", event);
        }
        case ServerEventKind::Ack: {
            // A missing acknowledged keeps the false that Clear set, so the ack reads as not
            // acknowledged.
            if (TypedMember(root, "acknowledged", event.acknowledged) == Member::Wrong) {
                return ServerDrop::OtherShape;
            }
            std::string_view queueItem;
            // Only v4 returns an id, the queue item id, which becomes the correlation; v3 acks
            // carry none and are matched in sending order by the link.
            if (v4 && TypedMember(root, "queueItemId", queueItem) == Member::Present) {
                event.correlation.emplace_back(queueItem);
            }
            return std::nullopt;
        }
        case ServerEventKind::Error: {
            std::string_view text;
            if (v4) {
                std::string_view level;
                // A log event at any level other than ERROR, such as "INFO", becomes Ignored
                // instead of a drop.
                if (TypedMember(root, "level", level) != Member::Present ||
                    level != kV4ErrorLevel) {
                    event.kind = ServerEventKind::Ignored;
                    return std::nullopt;
                }
                // The result is not checked: a missing description or one of another type is not a
                // fault.
                TypedMember(root, "description", text);
            } else {
                TypedMember(root, "error", text);
            }
            event.errorText = text;
            return std::nullopt;
        }
        // A join carries only the DevEUI read above.
        case ServerEventKind::Join:
        case ServerEventKind::Ignored:
            break;
    }
    return std::nullopt;
}

// The Things Stack: identifiers under "end_device_ids", the event under its own member.
std::optional<ServerDrop> ReadTts(ServerEventKind kind, std::string_view topic, object root,
                                  ServerEvent& event) {
    object ids;
    // Without end_device_ids the message is not The Things Stack's shape at all.
    if (TypedMember(root, "end_device_ids", ids) != Member::Present) {
        return ServerDrop::OtherShape;
    }
    std::string_view text;
    // The Things Stack writes the DevEUI in hex, so Base64 is not accepted here.
    if (TypedMember(ids, "dev_eui", text) != Member::Present ||
        !EuiText(text, false, event.devEui)) {
        return ServerDrop::NoDevEui;
    }
    // The device id names the unit in The Things Stack's downlink topics, so it must pass
    // IsDeviceId before it is kept.
    if (TypedMember(ids, "device_id", text) != Member::Present || !IsDeviceId(text)) {
        return ServerDrop::BadDeviceId;
    }
    event.deviceId = text;
    switch (kind) {
        case ServerEventKind::Uplink: {
            object uplink;
            if (TypedMember(root, "uplink_message", uplink) != Member::Present) {
                return ServerDrop::OtherShape;
            }
            // The gateway name is empty because The Things Stack keeps the gateway EUI under
            // gateway_ids, read below.
            const ReceptionNames names{"", "snr", false};
            array list;
            const Member member = TypedMember(uplink, "rx_metadata", list);
            if (member == Member::Wrong) {
                return ServerDrop::OtherShape;
            }
            if (member == Member::Present) {
                for (element item : list) {
                    if (event.receptions.size() == kMaxReceptions) {
                        break;
                    }
                    object entry;
                    if (item.get_object().get(entry) != simdjson::SUCCESS) {
                        return ServerDrop::OtherShape;
                    }
                    UplinkReception reception;
                    if (const auto drop = ReadReception(entry, names, reception)) {
                        return drop;
                    }
                    object gatewayIds;
                    std::string_view eui;
                    // A gateway without an eui keeps the gateway text ReadReception set; a present
                    // eui must be 16 hex digits, or the message is dropped.
                    if (TypedMember(entry, "gateway_ids", gatewayIds) == Member::Present &&
                        TypedMember(gatewayIds, "eui", eui) == Member::Present &&
                        !EuiText(eui, false, reception.gateway)) {
                        return ServerDrop::OtherShape;
                    }
                    event.receptions.push_back(std::move(reception));
                }
            }
            object settings;
            // frequency may come as a digit text, which UnsignedMember also takes.
            if (TypedMember(uplink, "settings", settings) == Member::Present) {
                std::uint64_t frequency = 0;
                const Member read = UnsignedMember(settings, "frequency", frequency);
                if (read == Member::Wrong) {
                    return ServerDrop::BadNumber;
                }
                if (read == Member::Present) {
                    event.frequency = frequency;
                }
            }
            return ReadFrame(uplink, "f_cnt", "f_port", "frm_payload", event);
        }
        case ServerEventKind::Ack: {
            // The topic decides between the kinds: ".../down/nack" reads its body from
            // downlink_nack and sets acknowledged to false.
            const bool nack = topic.ends_with("/nack");
            object body;
            if (TypedMember(root, nack ? "downlink_nack" : "downlink_ack", body) ==
                Member::Present) {
                ReadCorrelation(body, event.correlation);
            }
            // The top-level correlation ids follow those of the body in the same list.
            ReadCorrelation(root, event.correlation);
            event.acknowledged = !nack;
            return std::nullopt;
        }
        case ServerEventKind::Error: {
            object failed;
            // A failure message without downlink_failed is dropped as OtherShape.
            if (TypedMember(root, "downlink_failed", failed) != Member::Present) {
                return ServerDrop::OtherShape;
            }
            object downlink;
            if (TypedMember(failed, "downlink", downlink) == Member::Present) {
                ReadCorrelation(downlink, event.correlation);
            }
            object error;
            if (TypedMember(failed, "error", error) == Member::Present) {
                // The message_format text is taken when present; otherwise the error's name is
                // read.
                if (TypedMember(error, "message_format", text) != Member::Present) {
                    TypedMember(error, "name", text);
                }
                event.errorText = text;
            }
            return std::nullopt;
        }
        case ServerEventKind::Join:
        case ServerEventKind::Ignored:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Count and any value outside the named cases give an empty text.
std::string_view ServerDropText(ServerDrop drop) {
    switch (drop) {
        case ServerDrop::NotJson:
            return "не JSON или повреждено";
        case ServerDrop::OtherShape:
            return "не того формата";
        case ServerDrop::NoDevEui:
            return "нет DevEUI";
        case ServerDrop::BadBase64:
            return "Base64 не декодируется";
        case ServerDrop::BadNumber:
            return "не число там, где ждётся число";
        case ServerDrop::BadDeviceId:
            return "неверный идентификатор устройства";
        case ServerDrop::Count:
            break;
    }
    return {};
}

std::optional<ServerEventKind> EventKindOfTopic(ServerFormat format, std::string_view topic) {
    // After "/devices/" the device id is skipped up to the next slash, and the rest names the
    // event: "v3/app/devices/lamp-1/down/nack" gives "down/nack", an Ack.
    if (format == ServerFormat::Tts) {
        if (!topic.starts_with(kTtsPrefix)) {
            return std::nullopt;
        }
        const std::size_t devices = topic.find(kTtsDevicesInfix);
        if (devices == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view rest = topic.substr(devices + kTtsDevicesInfix.size());
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        return KindOf(kTtsTopics, rest.substr(slash + 1));
    }
    // A legacy topic gets no kind from this function.
    if (format == ServerFormat::Legacy) {
        return std::nullopt;
    }
    // rfind takes the last "/event/": "application/a/device/x/event/up" gives "up", and "error"
    // under V4 gives Ignored, since the v4 table has "log" instead.
    const std::size_t infix = topic.rfind(kChirpStackEventInfix);
    if (infix == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = topic.substr(infix + kChirpStackEventInfix.size());
    return format == ServerFormat::V4 ? KindOf(kV4Topics, name) : KindOf(kEventTopics, name);
}

// Every field is reset so that a reused event carries nothing over from the previous message;
// Parse sets the kind again right after.
void ServerEvent::Clear() {
    devEui.clear();
    receptions.clear();
    frequency.reset();
    dataRate.reset();
    adr.reset();
    fCnt.reset();
    fPort.reset();
    data.clear();
    kind = ServerEventKind::Ignored;
    deviceId.clear();
    acknowledged = false;
    correlation.clear();
    errorText.clear();
}

struct ServerMessageParser::Impl {
    // One parser with room for kMaxDocument bytes is kept for the link's whole life, so its
    // buffers are allocated once.
    simdjson::dom::parser parser{kMaxDocument};
};

ServerMessageParser::ServerMessageParser() : impl_(std::make_unique<Impl>()) {}

ServerMessageParser::~ServerMessageParser() = default;

std::optional<ServerDrop> ServerMessageParser::Parse(ServerFormat format, ServerEventKind kind,
                                                     std::string_view topic,
                                                     std::string_view payload, ServerEvent& event) {
    event.Clear();
    event.kind = kind;
    // Payloads above kMaxDocument are reported as NotJson without being parsed.
    if (payload.size() > kMaxDocument) {
        return ServerDrop::NotJson;
    }
    element document;
    if (impl_->parser.parse(payload.data(), payload.size()).get(document) != simdjson::SUCCESS) {
        return ServerDrop::NotJson;
    }
    object root;
    // A document that parses but is not an object, such as an array, is OtherShape.
    if (document.get_object().get(root) != simdjson::SUCCESS) {
        return ServerDrop::OtherShape;
    }
    // The Things Stack has its own reader; all other formats go to the ChirpStack reader.
    if (format == ServerFormat::Tts) {
        return ReadTts(kind, topic, root, event);
    }
    return ReadChirpStack(format, kind, root, event);
}

// Strict standard Base64: a length that is a multiple of 4, only the standard alphabet, "=" only
// at the end and at most two of them. "QQ==" passes, "Q=Q=" fails because a letter follows
// padding, "Q===" fails with three, and the empty text passes.
bool IsStrictBase64(std::string_view text) {
    constexpr std::size_t kQuantum = 4;
    if (text.size() % kQuantum != 0) {
        return false;
    }
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!alphabet || padding > 0) {
            return false;
        }
    }
    return padding <= 2;
}

}  // namespace nocturna
