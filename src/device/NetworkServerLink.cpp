/*
 * Stands between the broker and the message router, so the router only ever sees the legacy server
 * format. Legacy messages and station messages pass straight through. Other messages are
 * classified by topic, parsed into an event, and rewritten as legacy join, ack, error or rx
 * messages on a legacy-style topic. Outgoing legacy tx commands go the other way and become the
 * chosen format's downlink JSON. A reference remembered at publish time, by correlation key or,
 * for Event, by per-unit order, ties each ack back to its command. Use selects the format and
 * clears every awaited ack.
 */
#include "device/NetworkServerLink.h"

#include <cstdio>

#include "device/DevEui.h"
#include "device/Topics.h"
#include "storage/Cp1251.h"

namespace nocturna {
namespace {

// Acks still awaited are forgotten beyond these, oldest first: a unit that never answers
// must not grow them without end.
constexpr std::size_t kMaxAwaitedCorrelations = 4096;
// Limit on each unit's queue of awaited references in the Event format.
constexpr std::size_t kMaxAwaitedPerUnit = 32;
// Four 32-bit words give the 128 bits of a UUID.
constexpr std::size_t kUuidRandomWords = 4;
constexpr std::uint32_t kWordBound = 0xFFFFFFFFU;
// Bytes below the space are control characters and are left out of legacy text.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr std::string_view kTtsPriority = "NORMAL";

constexpr std::string_view kDropLine = "Сообщение сервера LoRaWAN отброшено (";

bool IsLbs(std::string_view topic) {
    return topic.starts_with(kLbsTopicPrefix);
}

// A text for a legacy string member: code page 1251 like the legacy server's, and without
// the characters that would end or break the member for the extractors.
void AppendLegacyText(std::string& out, std::string_view utf8) {
    // Converted to code page 1251 first, to match the legacy server. Quotes, backslashes and
    // control bytes are dropped, not escaped: the text `lamp "A"` becomes `lamp A`.
    for (const char c : Utf8ToCp1251(utf8)) {
        if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= kFirstPrintable) {
            out += c;
        }
    }
}

// Eight lower-case hex digits with leading zeros, so 0x2A gives "0000002a"; the buffer has room
// for them and the terminator.
std::string Hex8(std::uint32_t value) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

// The unit's DevEUI of a legacy tx topic ".../device/DEVEUI/tx".
std::string_view DevEuiOfTxTopic(std::string_view topic) {
    // A topic that does not end in the tx suffix, or has no slash before it, gives an empty view;
    // Publish then refuses to translate it. ".../device/ABC/tx" gives "ABC".
    if (!topic.ends_with(kTxSuffix)) {
        return {};
    }
    topic.remove_suffix(kTxSuffix.size());
    const std::size_t slash = topic.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : topic.substr(slash + 1);
}

}  // namespace

// ttsIds_ reads the data folder from context_, which is declared first and so is already set.
NetworkServerLink::NetworkServerLink(Context context)
    : context_(std::move(context)), ttsIds_(context_.dataFolder / kTtsDeviceFileName) {}

// Changing the format or application throws away every awaited ack, because their keys belong to
// the old settings. The TTS id list is loaded only when that format is chosen.
void NetworkServerLink::Use(ServerFormat format, std::string_view appId) {
    format_ = format;
    appId_ = appId;
    // What the legacy server's topics of a unit begin with: ".../device/" before the DevEUI.
    legacyTopicPrefix_ = TxTopic(appId_, "");
    // The tx topic of an empty DevEUI, with its tx suffix cut off, leaves the common prefix that
    // WriteLegacyTopic completes with a DevEUI and a suffix.
    legacyTopicPrefix_.resize(legacyTopicPrefix_.size() - kTxSuffix.size());
    byCorrelation_.clear();
    correlationOrder_.clear();
    byOrder_.clear();
    if (format_ == ServerFormat::Tts) {
        ttsIds_.Load();
    }
}

// SaveIfDue receives the current tick count to decide whether the learned ids are written now; a
// false result is reported to the debug panel.
void NetworkServerLink::Tick() {
    if (!ttsIds_.SaveIfDue(context_.clock.TickMs())) {
        context_.sinks.Debug("Не удалось записать " + std::string(kTtsDeviceFileName));
    }
}

std::vector<std::string> NetworkServerLink::SubscriptionTopics() const {
    return FormatSubscriptionTopics(format_, appId_);
}

void NetworkServerLink::Receive(std::string_view topic, std::string_view payload) {
    // Legacy servers already speak the router's format, and station topics are shared by all
    // formats, so both skip translation.
    if (format_ == ServerFormat::Legacy || IsLbs(topic)) {
        context_.route(topic, payload);
        return;
    }
    Translate(topic, payload);
}

// An unknown topic shape is dropped with a report, while a kind marked Ignored ends quietly. When
// the parser fails, its reason is reported.
void NetworkServerLink::Translate(std::string_view topic, std::string_view payload) {
    const std::optional<ServerEventKind> kind = EventKindOfTopic(format_, topic);
    if (!kind) {
        Drop(ServerDrop::OtherShape, topic);
        return;
    }
    if (*kind == ServerEventKind::Ignored) {
        return;
    }
    if (const std::optional<ServerDrop> drop =
            parser_.Parse(format_, *kind, topic, payload, event_)) {
        Drop(*drop, topic);
        return;
    }
    // Every event that carries a device id updates the DevEUI-to-id mapping that TTS downlinks
    // need.
    if (!event_.deviceId.empty()) {
        ttsIds_.Learn(event_.devEui, event_.deviceId);
    }
    switch (event_.kind) {
        case ServerEventKind::Uplink:
            RouteUplink(event_);
            break;
        case ServerEventKind::Join:
            RouteJoin(event_);
            break;
        case ServerEventKind::Ack:
            RouteAck(event_);
            break;
        case ServerEventKind::Error:
            RouteError(event_);
            break;
        case ServerEventKind::Ignored:
            break;
    }
}

// Builds the topic in the reused topic_ buffer: the prefix, then the DevEUI, then the suffix.
void NetworkServerLink::WriteLegacyTopic(std::string_view devEui, std::string_view suffix) {
    topic_.assign(legacyTopicPrefix_);
    topic_ += devEui;
    topic_ += suffix;
}

// With a routeUplink hook, the parsed event goes straight to it and no JSON is written here.
// Without one, legacy rx JSON is built and routed like a legacy message.
void NetworkServerLink::RouteUplink(const ServerEvent& event) {
    WriteLegacyTopic(event.devEui, kRxSuffix);
    if (context_.routeUplink) {
        context_.routeUplink(topic_, event);
        return;
    }
    WriteLegacyUplinkJson(event, json_);
    context_.route(topic_, json_);
}

// The router reads only the devEUI member from a join, so that is all the JSON holds.
void NetworkServerLink::RouteJoin(const ServerEvent& event) {
    json_ = "{\"devEUI\":\"" + event.devEui + "\"}";
    WriteLegacyTopic(event.devEui, kJoinSuffix);
    context_.route(topic_, json_);
}

// The reference is empty when no awaited entry matches. The acknowledged member is written without
// blanks, in the exact form the router searches for.
void NetworkServerLink::RouteAck(const ServerEvent& event) {
    const std::string reference = TakeReference(event);
    json_ = "{\"devEUI\":\"" + event.devEui + "\",\"reference\":\"";
    // Already code page 1251: the reference is kept as the command sender published it.
    for (const char c : reference) {
        if (c != '"' && c != '\\') {
            json_ += c;
        }
    }
    json_ += event.acknowledged ? "\",\"acknowledged\":true}" : "\",\"acknowledged\":false}";
    WriteLegacyTopic(event.devEui, kAckSuffix);
    context_.route(topic_, json_);
}

void NetworkServerLink::RouteError(const ServerEvent& event) {
    // Whatever waited for an ack of the failed downlink will not get one.
    TakeReference(event);
    json_ = "{\"devEUI\":\"" + event.devEui + "\",\"error\":\"";
    AppendLegacyText(json_, event.errorText);
    json_ += "\"}";
    WriteLegacyTopic(event.devEui, kErrorSuffix);
    context_.route(topic_, json_);
}

// The first of the event's correlation keys that was remembered gives its reference and is erased
// from the map. Only the Event format falls back to the unit's queue and takes the oldest
// reference, which matches acks to commands in publish order.
std::string NetworkServerLink::TakeReference(const ServerEvent& event) {
    for (const std::string& key : event.correlation) {
        const auto found = byCorrelation_.find(key);
        if (found != byCorrelation_.end()) {
            std::string reference = std::move(found->second);
            byCorrelation_.erase(found);
            return reference;
        }
    }
    if (format_ != ServerFormat::Event) {
        return {};
    }
    const auto found = byOrder_.find(event.devEui);
    if (found == byOrder_.end() || found->second.empty()) {
        return {};
    }
    std::string reference = std::move(found->second.front());
    found->second.pop_front();
    return reference;
}

// Once 4096 keys wait, the oldest is forgotten before the new one is added, so the map stays
// bounded.
void NetworkServerLink::Remember(std::string key, std::string_view reference) {
    if (correlationOrder_.size() >= kMaxAwaitedCorrelations) {
        byCorrelation_.erase(correlationOrder_.front());
        correlationOrder_.pop_front();
    }
    correlationOrder_.push_back(key);
    byCorrelation_[std::move(key)] = reference;
}

std::string NetworkServerLink::NewQueueItemId() {
    // A version-4 UUID: the server keeps it as the queue item's id and returns it in the ack.
    std::array<std::uint32_t, kUuidRandomWords> words{};
    for (std::uint32_t& word : words) {
        word = context_.random.Below(kWordBound);
    }
    // Sets the version nibble to 4: bits 12 to 15 of the second word become the first hex digit of
    // the third group.
    words[1] = (words[1] & 0xFFFF0FFFU) | 0x00004000U;
    // The top two bits become 10 to mark the variant, so the fourth group starts with 8, 9, a or
    // b.
    words[2] = (words[2] & 0x3FFFFFFFU) | 0x80000000U;
    const std::string hex = Hex8(words[0]) + Hex8(words[1]) + Hex8(words[2]) + Hex8(words[3]);
    // Splits the 32 hex digits into groups of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

bool NetworkServerLink::IsLoggedIn() const {
    return context_.broker.IsLoggedIn();
}

// Turns a legacy tx command (DevEUI in the topic, legacy tx JSON as payload) into the current
// format's downlink, and keeps its reference so that the later ack can be matched to it.
void NetworkServerLink::Publish(std::string_view topic, std::string_view payload) {
    if (format_ == ServerFormat::Legacy || IsLbs(topic)) {
        context_.broker.Publish(topic, payload);
        return;
    }
    const std::string devEui(DevEuiOfTxTopic(topic));
    const std::optional<TxJsonParts> parts = ParseTxJson(payload);
    // A topic or payload that cannot be read is not published at all; the debug panel says so.
    if (devEui.empty() || !parts) {
        context_.sinks.Debug("Команда не переведена в формат сервера: " + Cp1251ToUtf8(topic));
        return;
    }
    const std::string confirmed = parts->confirmed ? "true" : "false";
    const std::string port = std::to_string(parts->fPort);
    std::string device = devEui;
    std::string json;
    switch (format_) {
        case ServerFormat::Event: {
            // This format gives the server no id to echo back, so the reference is queued for the
            // unit and matched by order; the oldest is dropped once 32 are waiting.
            std::deque<std::string>& awaited = byOrder_[devEui];
            if (awaited.size() >= kMaxAwaitedPerUnit) {
                awaited.pop_front();
            }
            awaited.emplace_back(parts->reference);
            json = "{\"confirmed\":" + confirmed + ",\"fPort\":" + port + ",\"data\":\"" +
                   std::string(parts->base64) + "\"}";
            break;
        }
        case ServerFormat::V4: {
            std::string id = NewQueueItemId();
            json = "{\"id\":\"" + id + "\",\"devEui\":\"" + devEui +
                   "\",\"confirmed\":" + confirmed + ",\"fPort\":" + port + ",\"data\":\"" +
                   std::string(parts->base64) + "\"}";
            Remember(std::move(id), parts->reference);
            break;
        }
        case ServerFormat::Tts: {
            // TTS addresses a device by its own id, which is learned from the unit's earlier
            // messages. Until it is known, the command is refused and the panel shows why. The id
            // replaces the DevEUI in the downlink topic.
            const std::optional<std::string> id = ttsIds_.Find(devEui);
            if (!id) {
                context_.sinks.Debug(RefusalFor(devEui));
                return;
            }
            device = *id;
            // A fixed prefix, a random word and a running counter: the counter differs within a
            // run and the random word differs between runs.
            std::string correlation = std::string(kCorrelationPrefix) +
                                      Hex8(context_.random.Below(kWordBound)) + "-" +
                                      std::to_string(++downlinkCounter_);
            json = "{\"downlinks\":[{\"f_port\":" + port + ",\"frm_payload\":\"" +
                   std::string(parts->base64) + "\",\"confirmed\":" + confirmed +
                   ",\"priority\":\"" + std::string(kTtsPriority) + "\",\"correlation_ids\":[\"" +
                   correlation + "\"]}]}";
            Remember(std::move(correlation), parts->reference);
            break;
        }
        // Never reached here, because Legacy returned at the start of Publish.
        case ServerFormat::Legacy:
            break;
    }
    context_.broker.Publish(FormatDownlinkTopic(format_, appId_, device), json);
}

// Empty unless TTS is in use and the unit's id is still unknown, so callers can check before
// sending.
std::string NetworkServerLink::RefusalFor(std::string_view devEuiText) const {
    if (format_ != ServerFormat::Tts || ttsIds_.Find(devEuiText)) {
        return {};
    }
    return "Команда БУС SN=" + std::to_string(SerialFromDevEUIText(devEuiText)) +
           " не отправлена: идентификатор устройства в The Things Stack ещё не известен (он "
           "узнаётся из сообщений устройства)";
}

// Reports each drop reason at most once per kDropReportIntervalMs. The first drop of a reason is
// always reported, because its flag starts false.
void NetworkServerLink::Drop(ServerDrop reason, std::string_view topic) {
    const auto index = static_cast<std::size_t>(reason);
    const std::uint64_t now = context_.clock.TickMs();
    if (dropReported_[index] && now - lastDropReport_[index] < kDropReportIntervalMs) {
        return;
    }
    dropReported_[index] = true;
    lastDropReport_[index] = now;
    context_.sinks.Debug(std::string(kDropLine) + std::string(ServerDropText(reason)) +
                         "): " + Cp1251ToUtf8(topic));
}

}  // namespace nocturna
