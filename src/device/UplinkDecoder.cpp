/*
 * Turns one device uplink into updates of that unit's record in the registry, from either the raw
 * legacy JSON text or facts already read from a server message. Both Decode overloads go the same
 * way: BeginUplink finds or adds the unit and counts the packet, the receptions and radio facts
 * are stored with a log line each, and DecodeData turns the Base64 payload into a run of id-tagged
 * items. Each item sets fields of the unit and appends to its packetText or infoText; some also
 * feed the schedule store or the job tracker or send commands back. The map, signal, schedule and
 * jobs targets are each checked for null before use.
 */
#include "device/UplinkDecoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "device/JsonExtract.h"
#include "device/UplinkItems.h"
#include "storage/NumberText.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

// Added to the strongest RSSI before it goes to the signal sink: -110 dBm becomes 18.
constexpr int kSignalOffset = 128;
constexpr std::uint32_t kClockSyncThreshold = 10;  // seconds
constexpr std::uint16_t kUpdateSyncAck = 65534;
constexpr std::uint16_t kUpdateEndAck = 65535;
constexpr std::size_t kUpdateChecksumSize = 4;
constexpr std::uint8_t kChecksumMajorVersion = 2;

using namespace uplink_item;

// Value bytes of each assigned item; 0 marks an identifier that is not assigned.
constexpr std::array<std::uint8_t, 20> kItemWidth = {
    1, 1, 1, 1, 2, 2, 2, 17, 1, 2, 0, 0, 4, 0, 1, 2, 15, 8, 4, 6,
};

// Ids beyond the table read as width 0, the same as unassigned ones, so they take the unknown-item
// path.
std::size_t ItemWidth(std::uint8_t id) {
    return id < kItemWidth.size() ? kItemWidth[id] : 0;
}

// Little-endian: bytes 0x34, 0x12 give 0x1234.
std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Eight upper-case hex digits with leading zeros; 12 bytes hold them and the terminator.
std::string Hex32(std::uint32_t value) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, "%08X", value);
    return buffer;
}

std::string ToText(std::uint32_t value) {
    return std::to_string(value);
}

// A byte member as the legacy text reads it: the number stops at the 32-bit signed maximum,
// then its low byte is kept.
std::uint8_t LegacyByte(std::uint32_t value) {
    // A value of 0xFFFFFFFF is first limited to 0x7FFFFFFF and then keeps its low byte 0xFF; 300
    // stays below the limit and keeps its low byte 44.
    constexpr std::uint32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::uint8_t>(std::min(value, kMaxInt32));
}

}  // namespace

UplinkDecoder::UplinkDecoder(Context context) : context_(context) {}

// Returns null without touching the registry when the text has no devEUI member; otherwise the
// unit is always returned, even when its payload is missing or cannot be decoded.
BUS_LORA* UplinkDecoder::Decode(std::string_view json) {
    const std::string_view devEuiText = JsonStringView(json, "devEUI");
    if (devEuiText.empty()) {
        return nullptr;
    }
    BUS_LORA& unit = BeginUplink(devEuiText);
    ReadReceptions(unit, json);
    ReadRadioFacts(unit, json);
    DecodeData(unit, JsonStringView(json, "data"));
    return &unit;
}

// The same sequence as the JSON overload, but from parsed facts, with the reception count limited
// to kMaxReceptions.
BUS_LORA* UplinkDecoder::Decode(const UplinkFacts& uplink) {
    if (uplink.devEui.empty()) {
        return nullptr;
    }
    BUS_LORA& unit = BeginUplink(uplink.devEui);
    TakeReceptions(unit, uplink.receptions);
    TakeRadioFacts(unit, uplink);
    DecodeData(unit, uplink.data);
    return &unit;
}

// An unknown DevEUI adds a new unit, so every uplink with a DevEUI leaves a registry entry behind;
// the receive time and the packet count change before any payload is read.
BUS_LORA& UplinkDecoder::BeginUplink(std::string_view devEuiText) {
    const DevEui devEui = DevEuiFromText(devEuiText);
    BUS_LORA* unit = context_.registry.FindByDevEUI(devEui);
    if (unit == nullptr) {
        unit = &context_.registry.Add(devEui);
    }
    if (Logging()) {
        Log("DevEUI=" + unit->DevEUIText());
    }
    unit->lastPacketTime = PcLocalSeconds();
    ++unit->packetCount;
    return *unit;
}

// The texts and the item mask are emptied first, so a unit's texts describe only its latest
// uplink.
void UplinkDecoder::DecodeData(BUS_LORA& unit, std::string_view base64) {
    unit.packetText.clear();
    unit.infoText.clear();
    unit.lastUplinkItems = 0;
    // A missing or empty data member is shown as text, while a payload that decodes to no bytes
    // leaves the texts empty.
    if (base64.empty()) {
        unit.packetText = "Нет данных";
        return;
    }
    const std::vector<std::uint8_t> payload = Base64Decode(base64);
    if (payload.empty()) {
        return;
    }
    DecodePayload(unit, payload);
}

// Each list goes through the shared values_ buffer, so a list must be used up before the next
// JsonValueViews call overwrites it.
void UplinkDecoder::ReadReceptions(BUS_LORA& unit, std::string_view json) {
    // The three lists are read independently; the gateways decide the final count.
    const std::size_t rssiCount = JsonValueViews(json, "rssi", values_);
    unit.receptionCount = static_cast<std::int32_t>(rssiCount);
    for (std::size_t i = 0; i < rssiCount; ++i) {
        SetRssi(unit, i, JsonInteger(values_[i]));
    }
    const std::size_t snrCount = JsonValueViews(json, "loRaSNR", values_);
    unit.receptionCount = static_cast<std::int32_t>(snrCount);
    for (std::size_t i = 0; i < snrCount; ++i) {
        SetSnr(unit, i, JsonDecimal(values_[i]));
    }
    SignalHeard(unit);
    const std::size_t gatewayCount = JsonValueViews(json, "gatewayID", values_);
    unit.receptionCount = static_cast<std::int32_t>(gatewayCount);
    for (std::size_t i = 0; i < gatewayCount; ++i) {
        SetGateway(unit, i, values_[i]);
    }
    MapHeard(unit);
}

void UplinkDecoder::TakeReceptions(BUS_LORA& unit, std::span<const UplinkReception> receptions) {
    // Receptions past kMaxReceptions are dropped so the writes into unit.receptions stay within
    // its slots.
    const std::size_t count = std::min(receptions.size(), kMaxReceptions);
    unit.receptionCount = static_cast<std::int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        SetRssi(unit, i, receptions[i].rssi);
    }
    for (std::size_t i = 0; i < count; ++i) {
        SetSnr(unit, i, receptions[i].snr);
    }
    // The signal sample is taken once RSSI and SNR are stored and before the gateways, using the
    // strongest RSSI of this uplink.
    SignalHeard(unit);
    for (std::size_t i = 0; i < count; ++i) {
        SetGateway(unit, i, receptions[i].gateway);
    }
    MapHeard(unit);
}

void UplinkDecoder::SetRssi(BUS_LORA& unit, std::size_t index, std::int32_t rssi) {
    unit.receptions[index].rssi = rssi;
    if (Logging()) {
        Log("rssi" + std::to_string(index) + "=" + std::to_string(rssi));
    }
}

void UplinkDecoder::SetSnr(BUS_LORA& unit, std::size_t index, double snr) {
    unit.receptions[index].snr = snr;
    if (Logging()) {
        Log("LoRaSNR" + std::to_string(index) + "=" + Decimal(snr, "0.00"));
    }
}

// The map sink receives the gateway text rebuilt from the stored value, not the text as it came
// in.
void UplinkDecoder::SetGateway(BUS_LORA& unit, std::size_t index, std::string_view text) {
    unit.receptions[index].gateway = GatewayFromText(text);
    if (Logging()) {
        Log("mac" + std::to_string(index) + "=" + std::string(text));
    }
    if (context_.sinks.map != nullptr) {
        context_.sinks.map->GatewayHeard(GatewayText(unit.receptions[index].gateway));
    }
}

void UplinkDecoder::SignalHeard(const BUS_LORA& unit) {
    if (context_.sinks.signal != nullptr) {
        context_.sinks.signal->AddSignalSample(unit.MaxRssi() + kSignalOffset, kUplinkMark);
    }
}

// Called once per uplink after all gateways are stored, so the map sees the unit after the
// gateways that heard it.
void UplinkDecoder::MapHeard(const BUS_LORA& unit) {
    if (context_.sinks.map != nullptr) {
        context_.sinks.map->UnitHeard(unit.devEui);
    }
}

// A missing member leaves the unit's earlier value in place; a frequency or frame counter whose
// text does not start with a number is stored as 0.
void UplinkDecoder::ReadRadioFacts(BUS_LORA& unit, std::string_view json) {
    if (const std::string_view text = JsonValueView(json, "frequency"); !text.empty()) {
        SetFrequency(unit, static_cast<std::uint32_t>(ParseLeadingInt64(text).value_or(0)));
    }
    if (const std::string_view text = JsonValueView(json, "dr"); !text.empty()) {
        SetDataRate(unit, static_cast<std::uint8_t>(JsonInteger(text)));
    }
    if (const std::string_view text = JsonValueView(json, "adr"); !text.empty()) {
        SetAdr(unit, text == "true");
    }
    if (const std::string_view text = JsonValueView(json, "fCnt"); !text.empty()) {
        SetFrameCounter(unit, static_cast<std::uint32_t>(ParseLeadingInt64(text).value_or(0)));
    }
    if (const std::string_view text = JsonValueView(json, "fPort"); !text.empty()) {
        SetPort(unit, static_cast<std::uint8_t>(JsonInteger(text)));
    }
}

void UplinkDecoder::TakeRadioFacts(BUS_LORA& unit, const UplinkFacts& uplink) {
    if (uplink.frequency) {
        SetFrequency(unit, static_cast<std::uint32_t>(*uplink.frequency));
    }
    if (uplink.dataRate) {
        // Data rate and port arrive as 32-bit numbers but the unit keeps one byte, reduced the way
        // the legacy text path reduces them.
        SetDataRate(unit, LegacyByte(*uplink.dataRate));
    }
    if (uplink.adr) {
        SetAdr(unit, *uplink.adr);
    }
    if (uplink.fCnt) {
        SetFrameCounter(unit, *uplink.fCnt);
    }
    if (uplink.fPort) {
        SetPort(unit, LegacyByte(*uplink.fPort));
    }
}

void UplinkDecoder::SetFrequency(BUS_LORA& unit, std::uint32_t frequency) {
    unit.frequency = frequency;
    if (Logging()) {
        Log("Frequency=" + ToText(unit.frequency));
    }
}

void UplinkDecoder::SetDataRate(BUS_LORA& unit, std::uint8_t dataRate) {
    unit.dataRate = dataRate;
    if (Logging()) {
        Log("Dr=" + ToText(unit.dataRate));
    }
}

void UplinkDecoder::SetAdr(BUS_LORA& unit, bool adr) {
    unit.adr = adr;
    if (Logging()) {
        Log(std::string("AutoDatarate=") + (unit.adr ? "true" : "false"));
    }
}

void UplinkDecoder::SetFrameCounter(BUS_LORA& unit, std::uint32_t frameCounter) {
    unit.frameCounter = frameCounter;
    if (Logging()) {
        Log("Cnt=" + ToText(unit.frameCounter));
    }
}

void UplinkDecoder::SetPort(BUS_LORA& unit, std::uint8_t port) {
    unit.fPort = port;
    if (Logging()) {
        Log("Port=" + ToText(unit.fPort));
    }
}

// Items are read in sequence until the payload ends or an item is cut short; the hex dump is built
// only when logging is on.
void UplinkDecoder::DecodePayload(BUS_LORA& unit, std::span<const std::uint8_t> payload) {
    if (Logging()) {
        std::string line = "DECODED DATA: ";
        for (std::uint8_t byte : payload) {
            line += BytesToHex(std::span(&byte, 1));
            line += ' ';
        }
        Log(line);
    }
    std::size_t position = 0;
    while (position < payload.size()) {
        const std::uint8_t id = payload[position++];
        if (!DecodeItem(unit, id, payload, position)) {
            // Items carry no length of their own, so nothing after a cut item can be trusted.
            const std::string note =
                "ОБРЕЗАНО ID=" + ToText(id) + " rest len=" + ToText(payload.size() - position);
            unit.packetText += note;
            if (Logging()) {
                Log(note);
            }
            return;
        }
    }
}

// Returns false only when the payload ends inside a known item; position then still points just
// after its id byte.
bool UplinkDecoder::DecodeItem(BUS_LORA& unit, std::uint8_t id,
                               std::span<const std::uint8_t> payload, std::size_t& position) {
    const std::size_t width = ItemWidth(id);
    // An unknown id moves position no further, so the byte after it is read as the next id.
    if (width == 0) {
        unit.packetText +=
            "UNKNOWN ID=" + ToText(id) + " rest len=" + ToText(payload.size() - position);
        return true;
    }
    // Written as a difference because position never passes payload.size(), so the subtraction
    // cannot wrap.
    if (payload.size() - position < width) {
        return false;
    }
    // Position moves past the item before its value is used, so the cases read from at, not from
    // position.
    const std::size_t at = position;
    position += width;
    // The item counts as received before its case runs, also for ids the switch below does not
    // handle.
    unit.MarkItemReceived(id);
    std::string& packet = unit.packetText;
    switch (id) {
        case kType: {
            unit.type.Set(payload[at]);
            if (Logging()) {
                Log("Type=" + ToText(payload[at]));
            }
            unit.infoText += "Тип: " + ToText(payload[at]);
            break;
        }
        case kMode: {
            unit.mode.Set(payload[at]);
            unit.modeReceived = true;
            unit.modeReportForJobs = true;
            if (Logging()) {
                Log("Mode=" + ToText(payload[at]));
            }
            packet += unit.ModeText() + " ";
            break;
        }
        case kDimming: {
            unit.dimming.Set(payload[at]);
            if (Logging()) {
                Log("Dimm=" + ToText(payload[at]));
            }
            packet += "D=" + ToText(payload[at]) + " ";
            break;
        }
        case kVoltage: {
            unit.voltage.Set(payload[at]);
            if (Logging()) {
                Log("U=" + ToText(payload[at]));
            }
            packet += "U=" + ToText(payload[at]) + " ";
            break;
        }
        case kCurrent: {
            unit.current.Set(U16(payload, at));
            if (Logging()) {
                Log("I=" + ToText(unit.current.value));
            }
            packet += "I=" + ToText(unit.current.value) + " ";
            break;
        }
        case kPower: {
            unit.power.Set(U16(payload, at));
            // The raw value is in tenths of a watt: 1234 becomes "123.4", with the configured
            // decimal separator.
            const std::string watts = Decimal(unit.power.value * 0.1, "0.0");
            if (Logging()) {
                Log("P=" + watts);
            }
            packet += "P=" + watts + " ";
            break;
        }
        // Minor comes first in the payload; bytes 3, 2 store 0x0203 and read "2.3".
        case kVersion: {
            const std::uint8_t minor = payload[at];
            const std::uint8_t major = payload[at + 1];
            unit.version.Set(static_cast<std::uint16_t>(major << 8 | minor));
            const std::string text = ToText(major) + "." + ToText(minor);
            if (Logging()) {
                Log("Ver=" + text);
            }
            unit.infoText += " Версия ПО: " + text;
            break;
        }
        case kScheduleDay: {
            // A two-byte day number, then a day record taken from the bytes right behind it.
            const std::uint16_t day = U16(payload, at);
            const DayRecord record =
                DayRecord::FromBytes(payload.subspan(at + 2).first<kDayRecordSize>());
            const std::string text = DayText(record);
            if (Logging()) {
                Log("Запись " + ToText(day) + ": " + text);
            }
            packet += "R" + ToText(day) + "=" + text + " ";
            if (context_.schedule != nullptr) {
                context_.schedule->StoreDay(unit, day, record);
            }
            break;
        }
        case kLevel: {
            unit.level.Set(payload[at]);
            if (Logging()) {
                Log("Level=" + ToText(payload[at]));
            }
            packet += "L=" + ToText(payload[at]) + " ";
            break;
        }
        case kSetups: {
            unit.setups.Set(U16(payload, at));
            if (Logging()) {
                Log("Setups=" + ToText(unit.setups.value));
            }
            packet += "S=" + ToText(unit.setups.value) + " ";
            break;
        }
        case kClock: {
            OnClockReport(unit, U32(payload, at));
            break;
        }
        case kPacketNumber: {
            unit.packetNumber = payload[at];
            if (Logging()) {
                Log("PacketNum=" + ToText(payload[at]));
            }
            packet += "PNUM=" + ToText(payload[at]) + " ";
            break;
        }
        case kUpdateAck: {
            // Position goes back to the item's start, so OnUpdateAck reads the value itself and
            // can consume a trailing checksum beyond it.
            position = at;
            OnUpdateAck(unit, payload, position);
            break;
        }
        case kConfig: {
            ConfigBlock block{};
            std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(at), block.size(),
                        block.begin());
            unit.config.Set(block);
            if (Logging()) {
                Log("CONFIG");
            }
            // Only bytes 4 to 8 of the block appear in the text, and only the lowest bit of byte
            // 4.
            packet += "CONFIG: PH=" + ToText(block[4] & 1) + " M=" + ModeName(block[5]) +
                      " D=" + ToText(block[6]) + " LON=" + ToText(block[7]) +
                      " LOFF=" + ToText(block[8]);
            break;
        }
        // First and last block numbers, then a 32-bit checksum at offset 4, all little-endian; the
        // tracker gets them as they are.
        case kChecksumReply: {
            const std::uint16_t first = U16(payload, at);
            const std::uint16_t last = U16(payload, at + 2);
            const std::uint32_t sum = U32(payload, at + 4);
            const std::string range = ToText(first) + "..." + ToText(last) + "=0x" + Hex32(sum);
            if (Logging()) {
                Log("Update CS " + range);
            }
            packet += "CHECK CS: " + range;
            if (context_.jobs != nullptr) {
                context_.jobs->OnChecksumReply(unit.devEui, first, last, sum);
            }
            break;
        }
        case kEnergy: {
            unit.energy.Set(U32(payload, at));
            if (Logging()) {
                Log("Energy=" + ToText(unit.energy.value));
            }
            packet += "ENERGY=" + ToText(unit.energy.value) + " ";
            break;
        }
        case kClimate: {
            // Three little-endian 16-bit values in the order temperature, pressure, humidity; the
            // text shows them raw, without scaling.
            const Climate climate{U16(payload, at), U16(payload, at + 2), U16(payload, at + 4)};
            unit.climate.Set(climate);
            const std::string text = "Pascal=" + ToText(climate.temperature) + "," +
                                     ToText(climate.pressure) + "," + ToText(climate.humidity);
            if (Logging()) {
                Log(text);
            }
            packet += text + " ";
            break;
        }
        default:
            break;
    }
    return true;
}

// Records the unit's clock, may send a set-time command, and measures how far apart this unit's
// clock reports arrive.
void UplinkDecoder::OnClockReport(BUS_LORA& unit, std::uint32_t unitTime) {
    unit.unitTime.Set(unitTime);
    if (Logging()) {
        Log("CurTime=" + ToText(unitTime) + " > " + unit.UnitTimeText());
    }
    unit.packetText += unit.UnitTimeText() + " ";
    unit.pcTimeAtReport = PcLocalSeconds();
    if (Logging()) {
        Log("CurTimePC=" + std::to_string(unit.pcTimeAtReport));
    }
    // Unit time minus PC local time in seconds: 1005 against 1000 gives 5, under the threshold of
    // 10, so no set-time command goes out.
    const std::int64_t drift = static_cast<std::int64_t>(unitTime) - unit.pcTimeAtReport;
    if (std::llabs(drift) >= kClockSyncThreshold && context_.settings.syncTime) {
        context_.commands.SendSetTime(unit);
    }
    // A zero tick means "no report yet", so a clock that happens to read 0 counts as 1.
    const auto now = static_cast<std::uint32_t>(context_.clock.TickMs());
    const std::uint32_t tick = now == 0 ? 1 : now;
    if (unit.lastClockTick != 0) {
        // Unsigned subtraction gives the right gap in milliseconds even when the 32-bit tick has
        // wrapped between two reports; the first report only stores its tick.
        unit.clockReportInterval = (tick - unit.lastClockTick) / 1000;
        LinkSettings& settings = context_.settings;
        if (settings.busPeriodEnable) {
            settings.busProcent = CappedBusProcent(settings.busProcent);
            // With busPeriod 600 and busProcent 10 the threshold is 540, so reports 300 seconds
            // apart trigger SendAutoPeriod; busProcent 0 never triggers it.
            const std::int64_t threshold =
                static_cast<std::int64_t>(settings.busPeriod) * (100 - settings.busProcent) / 100;
            if (settings.busProcent != 0 && unit.clockReportInterval < threshold) {
                Log("Установка периода");
                context_.commands.SendAutoPeriod(unit);
            }
        }
    }
    // Stored after the interval check, so the next report measures from this one.
    unit.lastClockTick = tick;
}

void UplinkDecoder::OnUpdateAck(BUS_LORA& unit, std::span<const std::uint8_t> payload,
                                std::size_t& position) {
    const std::uint16_t value = U16(payload, position);
    position += 2;
    // The checksum is taken only on the end acknowledgement, from units of major version 2 or
    // later, and only when exactly four bytes remain after the value.
    bool checksumPresent = false;
    std::uint32_t checksum = 0;
    std::string& packet = unit.packetText;
    if (value == kUpdateSyncAck) {
        Log("Update ACK=" + ToText(value) + ": синхронизация OK");
        packet += "Синхронизация OK";
    } else if (value == kUpdateEndAck) {
        Log("Update ACK=" + ToText(value));
        packet += "Подтверждение завершения UPDATE ACK=" + ToText(value) + " ";
        // Units of the second firmware line add the image checksum to the final reply.
        if (unit.VersionMajor() >= kChecksumMajorVersion &&
            payload.size() - position == kUpdateChecksumSize) {
            checksumPresent = true;
            checksum = U32(payload, position);
            position += kUpdateChecksumSize;
            packet += " CS=0x" + Hex32(checksum);
        }
    } else {
        Log("Update ACK=" + ToText(value));
        packet += "Подтверждение UPDATE ACK=" + ToText(value) + " ";
    }
    // The tracker hears every acknowledgement, sync and end included, with checksumPresent false
    // whenever no checksum was taken.
    if (context_.jobs != nullptr) {
        context_.jobs->OnUpdateAck(unit.devEui, value, checksumPresent, checksum);
    }
}

// Log lines go to the registry's log; callers test Logging() first where building the line costs
// work.
void UplinkDecoder::Log(const std::string& line) const {
    context_.registry.Log(line);
}

LocalSeconds UplinkDecoder::PcLocalSeconds() const {
    return nocturna::PcLocalSeconds(context_.clock);
}

// Formats with the context's decimal separator, so logs and packet texts use the separator
// configured for the console.
std::string UplinkDecoder::Decimal(double value, std::string_view pattern) const {
    return FormatDecimal(value, pattern, context_.decimalSeparator);
}

}  // namespace nocturna
