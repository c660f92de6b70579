#pragma once

// The MQTT 3.1 and 3.1.1 packet layout the client writes and reads: the fixed header's
// type and flag bits, the remaining length in 7-bit groups, the CONNECT flags, the packet
// type names of the log and the writer of a packet body.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nocturna::mqtt {

// Outgoing packets are built from byte 5 on, so that the fixed header can be put in front
// of the body afterwards without moving it.
inline constexpr std::size_t kHeaderReserve = 5;
// MQTT writes a remaining length in at most four bytes.
inline constexpr std::size_t kMaxLengthBytes = 4;

inline constexpr std::string_view kProtocolName = "MQIsdp";
inline constexpr std::uint8_t kProtocolLevel = 3;
inline constexpr std::string_view kProtocolName311 = "MQTT";
inline constexpr std::uint8_t kProtocolLevel311 = 4;

inline constexpr std::uint8_t kConnectByte = 0x10;
inline constexpr std::uint8_t kPublishByte = 0x30;
inline constexpr std::uint8_t kPubackByte = 0x40;
inline constexpr std::uint8_t kSubscribeByte = 0x82;
inline constexpr std::uint8_t kUnsubscribeByte = 0xA2;
inline constexpr std::uint8_t kPingReqByte = 0xC0;
inline constexpr std::uint8_t kPingRespByte = 0xD0;
inline constexpr std::uint8_t kDisconnectByte = 0xE0;

inline constexpr std::uint8_t kFlagCleanSession = 0x02;
inline constexpr std::uint8_t kFlagWill = 0x04;
inline constexpr unsigned kWillQosShift = 3;
inline constexpr std::uint8_t kFlagWillRetain = 0x20;
inline constexpr std::uint8_t kFlagPassword = 0x40;
inline constexpr std::uint8_t kFlagUser = 0x80;
inline constexpr std::uint8_t kRequestedQos = 0;

inline constexpr std::uint8_t kQosMask = 0x06;
inline constexpr unsigned kQosShift = 1;
inline constexpr unsigned kQosAtLeastOnce = 1;
inline constexpr unsigned kQosInvalid = 3;
inline constexpr std::size_t kWordLength = 2;

inline constexpr std::uint8_t kLengthContinues = 0x80;
inline constexpr std::uint8_t kLengthDigit = 0x7F;
inline constexpr std::size_t kLengthBase = 128;

enum PacketType : unsigned {
    kTypeConnack = 2,
    kTypePublish = 3,
    kTypePingReq = 12,
    kTypePingResp = 13,
};
inline constexpr std::size_t kConnackLength = 4;
inline constexpr std::size_t kConnackCodeIndex = 3;

struct TypeName {
    const char* shortName;
    const char* longName;
};

inline constexpr std::array<TypeName, 16> kTypeNames = {{
    {"Reserved", "MQTTReserved - Reserved"},
    {"CONNECT", "MQTTCONNECT - Client request to connect to Server"},
    {"CONNACK", "MQTTCONNACK - Connect Acknowledgment"},
    {"PUBLISH", "MQTTPUBLISH - Publish message"},
    {"PUBACK", "MQTTPUBACK - Publish Acknowledgment"},
    {"PUBREC", "MQTTPUBREC - Publish Received (assured delivery part 1)"},
    {"PUBREL", "MQTTPUBREL - Publish Release (assured delivery part 2)"},
    {"PUBCOMP", "MQTTPUBCOMP - Publish Complete (assured delivery part 3)"},
    {"SUBSCRIBE", "MQTTSUBSCRIBE - Client Subscribe request"},
    {"SUBACK", "MQTTSUBACK - Subscribe Acknowledgment"},
    {"UNSUBSCRIBE", "MQTTUNSUBSCRIBE - Client Unsubscribe request"},
    {"UNSUBACK", "MQTTUNSUBACK - Unsubscribe Acknowledgment"},
    {"PINGREQ", "MQTTPINGREQ - PING Request"},
    {"PINGRESP", "MQTTPINGRESP - PING Response"},
    {"DISCONNECT", "MQTTDISCONNECT - Client is Disconnecting"},
    {"Reserved 15", "MQTTReserved - Reserved"},
}};

inline unsigned TypeOf(std::uint8_t firstByte) {
    return firstByte >> 4;
}

inline std::uint8_t HighByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}
inline std::uint8_t LowByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Remaining length in 7-bit groups, least significant first; the number of bytes written.
inline std::size_t EncodeRemainingLength(std::size_t value, std::array<std::uint8_t, 4>& out) {
    std::size_t count = 0;
    do {
        auto digit = static_cast<std::uint8_t>(value % kLengthBase);
        value /= kLengthBase;
        if (value > 0) {
            digit |= kLengthContinues;
        }
        out[count++] = digit;
    } while (value > 0 && count < out.size());
    return count;
}

// Writes a packet body behind the reserved header bytes and notes when it would not fit,
// so that an oversized packet is refused whole instead of being cut.
class BodyWriter {
  public:
    explicit BodyWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

    void Byte(std::uint8_t value) { Bytes({&value, 1}); }
    void Word(std::uint16_t value) {
        const std::array<std::uint8_t, 2> bytes = {HighByte(value), LowByte(value)};
        Bytes(bytes);
    }
    void Bytes(std::span<const std::uint8_t> bytes) {
        if (!fits_ || bytes.size() > buffer_.size() - position_) {
            fits_ = false;
            return;
        }
        std::copy(bytes.begin(), bytes.end(), buffer_.data() + position_);
        position_ += bytes.size();
    }
    void String(std::string_view text) {
        if (text.size() > 0xFFFF) {
            fits_ = false;
            return;
        }
        Word(static_cast<std::uint16_t>(text.size()));
        Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }

    bool Fits() const { return fits_; }
    std::size_t Length() const { return position_ - kHeaderReserve; }

  private:
    std::span<std::uint8_t> buffer_;
    std::size_t position_ = kHeaderReserve;
    bool fits_ = true;
};

inline std::uint8_t ConnectFlags(bool hasWill, std::uint8_t willQos, bool willRetain, bool hasUser,
                                 bool hasPassword) {
    std::uint8_t flags = kFlagCleanSession;
    if (hasWill) {
        flags |= kFlagWill;
        flags |= static_cast<std::uint8_t>(willQos << kWillQosShift);
        flags |= willRetain ? kFlagWillRetain : 0;
    }
    if (hasUser) {
        flags |= kFlagUser;
        flags |= hasPassword ? kFlagPassword : 0;
    }
    return flags;
}

}  // namespace nocturna::mqtt
