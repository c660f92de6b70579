/*
 * Encodes a HistoryRecord into bytes and decodes it back, and computes a table-driven CRC over any
 * bytes. The encoding starts with one kind byte, the variant's index, followed by the row's fields
 * in a fixed order for each kind. Integers take 8 little-endian bytes, doubles their bit pattern,
 * IDs 8 raw bytes, and texts a length followed by their bytes; each optional is a presence byte
 * followed by its value. Put and Take must list fields in the same order. Serials are not encoded
 * but derived again from the DevEUI. The Reader latches its first failure, and a decode succeeds
 * only when every byte is used.
 */
#include "history/postgres/HistoryRecordCodec.h"

#include <array>
#include <bit>
#include <cstring>
#include <variant>

namespace nocturna {
namespace {

class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}
    void U8(std::uint8_t value) { out_ += static_cast<char>(value); }
    // Least significant byte first whatever the host's byte order: 0x0102 becomes 02 01 followed
    // by six zero bytes.
    void U64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i, value >>= 8) {
            U8(static_cast<std::uint8_t>(value));
        }
    }
    // Two's complement through the unsigned cast: -1 becomes eight 0xFF bytes and reads back as
    // -1.
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    // The exact bit pattern is kept, so signed zero and every digit survive a round trip.
    void F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }
    void Id(const HistoryId& id) {
        out_.append(reinterpret_cast<const char*>(id.data()), id.size());
    }
    void Text(std::string_view text) {
        // The length always takes 8 bytes, so an empty text still costs 8 bytes.
        U64(text.size());
        out_ += text;
    }
    template <typename T>
    void Optional(const std::optional<T>& value) {
        // The presence byte is 0 or 1, and an absent value writes nothing more. bool, int and
        // uint32 values are all widened to 8 bytes.
        U8(value ? 1 : 0);
        if (value) {
            if constexpr (std::is_same_v<T, double>) {
                F64(*value);
            } else if constexpr (std::is_same_v<T, HistoryId>) {
                Id(*value);
            } else {
                I64(static_cast<std::int64_t>(*value));
            }
        }
    }

  private:
    std::string& out_;
};

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return at_ == bytes_.size(); }
    std::uint8_t U8() {
        // After a short read every later read returns zeros and Ok stays false, so callers check
        // Ok once at the end rather than after each field.
        if (!Need(1)) {
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[at_++]);
    }
    std::uint64_t U64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= static_cast<std::uint64_t>(U8()) << (8 * i);
        }
        return value;
    }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    double F64() { return std::bit_cast<double>(U64()); }
    HistoryId Id() {
        HistoryId id{};
        if (Need(id.size())) {
            std::memcpy(id.data(), bytes_.data() + at_, id.size());
            at_ += id.size();
        }
        return id;
    }
    std::string Text() {
        const std::uint64_t size = U64();
        // A length greater than the bytes left, however large, fails in Need before any string is
        // built.
        if (!Need(size)) {
            return {};
        }
        std::string text(bytes_.substr(at_, size));
        at_ += size;
        return text;
    }
    template <typename T>
    std::optional<T> Optional() {
        // Any nonzero presence byte counts as present.
        if (U8() == 0) {
            return std::nullopt;
        }
        if constexpr (std::is_same_v<T, double>) {
            return F64();
        } else if constexpr (std::is_same_v<T, HistoryId>) {
            return Id();
        } else {
            return static_cast<T>(I64());
        }
    }

  private:
    bool Need(std::uint64_t size) {
        // Compares size with the bytes left rather than computing at_ + size, which could wrap for
        // a huge size. Once ok_ is false it stays false.
        if (!ok_ || size > bytes_.size() - at_) {
            ok_ = false;
            return false;
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The field order must match Take's Uplink case exactly; serial is not written.
void Put(Writer& out, const UplinkRow& row) {
    out.I64(row.time);
    out.Id(row.devEui);
    out.Optional(row.lampOn);
    out.Optional(row.dimming);
    out.Optional(row.power);
    out.Optional(row.voltage);
    out.Optional(row.temperature);
    out.Optional(row.mode);
    out.Optional(row.clockError);
    out.Optional(row.bestStation);
    out.Optional(row.rssi);
    out.Optional(row.snr);
    // stations is written as a plain integer with no presence byte, unlike the optional fields
    // around it.
    out.I64(row.stations);
    out.Optional(row.frameCounter);
}

void Put(Writer& out, const JoinRow& row) {
    out.I64(row.time);
    out.Id(row.devEui);
}

void Put(Writer& out, const CommandRow& row) {
    out.I64(row.time);
    out.Id(row.devEui);
    out.I64(static_cast<std::int64_t>(row.event));
    out.Text(row.text);
}

void Put(Writer& out, const MeterRow& row) {
    out.I64(row.time);
    out.Id(row.station);
    out.Text(row.meter);
    out.Text(row.code);
    out.F64(row.value);
}

void Put(Writer& out, const SwitchRow& row) {
    out.I64(row.time);
    out.Id(row.station);
    out.I64(static_cast<std::int64_t>(row.kind));
    out.I64(row.index);
    out.I64(row.state);
}

void Put(Writer& out, const StationStateRow& row) {
    out.I64(row.time);
    out.Id(row.station);
    out.U8(row.onLine ? 1 : 0);
}

HistoryRecord Take(Reader& in, HistoryKind kind) {
    switch (kind) {
        case HistoryKind::Uplink: {
            UplinkRow row;
            row.time = in.I64();
            row.devEui = in.Id();
            // The serial is rebuilt from the DevEUI, so it always matches bytes 4 to 7.
            row.serial = HistorySerial(row.devEui);
            row.lampOn = in.Optional<bool>();
            row.dimming = in.Optional<int>();
            row.power = in.Optional<double>();
            row.voltage = in.Optional<double>();
            row.temperature = in.Optional<double>();
            row.mode = in.Optional<int>();
            row.clockError = in.Optional<std::int64_t>();
            row.bestStation = in.Optional<HistoryId>();
            row.rssi = in.Optional<int>();
            row.snr = in.Optional<double>();
            row.stations = static_cast<int>(in.I64());
            row.frameCounter = in.Optional<std::uint32_t>();
            return row;
        }
        case HistoryKind::Join: {
            JoinRow row;
            row.time = in.I64();
            row.devEui = in.Id();
            row.serial = HistorySerial(row.devEui);
            return row;
        }
        case HistoryKind::Command: {
            CommandRow row;
            row.time = in.I64();
            row.devEui = in.Id();
            row.serial = HistorySerial(row.devEui);
            row.event = static_cast<CommandEvent>(in.I64());
            row.text = in.Text();
            return row;
        }
        case HistoryKind::Meter: {
            MeterRow row;
            row.time = in.I64();
            row.station = in.Id();
            row.meter = in.Text();
            row.code = in.Text();
            row.value = in.F64();
            return row;
        }
        case HistoryKind::Switch: {
            SwitchRow row;
            row.time = in.I64();
            row.station = in.Id();
            row.kind = static_cast<SwitchKind>(in.I64());
            row.index = static_cast<int>(in.I64());
            row.state = static_cast<int>(in.I64());
            return row;
        }
        // StationState leaves the switch for the code below, which keeps every path returning a
        // row.
        case HistoryKind::StationState:
            break;
    }
    StationStateRow row;
    row.time = in.I64();
    row.station = in.Id();
    row.onLine = in.U8() != 0;
    return row;
}

std::array<std::uint32_t, 256> CrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Each entry is the byte's remainder after eight shift-and-xor steps, taken low bit
            // first.
            c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

}  // namespace

void EncodeRecord(const HistoryRecord& record, std::string& out) {
    Writer writer(out);
    // The kind byte is the variant's index, which matches HistoryKind, so reordering
    // HistoryRecord's alternatives changes how stored bytes decode.
    writer.U8(static_cast<std::uint8_t>(record.index()));
    // Overload resolution picks the Put for the row type the variant holds.
    std::visit([&](const auto& row) { Put(writer, row); }, record);
}

std::optional<HistoryRecord> DecodeRecord(std::string_view bytes) {
    Reader reader(bytes);
    const std::uint8_t kind = reader.U8();
    // Empty input, or a kind byte of 6 or more, gives none before any field is read.
    if (!reader.Ok() || kind >= kHistoryKindCount) {
        return std::nullopt;
    }
    HistoryRecord record = Take(reader, static_cast<HistoryKind>(kind));
    // Trailing bytes fail as well as short ones, so a record decodes only when its length matches
    // its fields exactly.
    if (!reader.Ok() || !reader.AtEnd()) {
        return std::nullopt;
    }
    return record;
}

std::uint32_t Crc32(std::string_view bytes) {
    // Built once on first use; the language serialises initialisation of a static local.
    static const std::array<std::uint32_t, 256> table = CrcTable();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char c : bytes) {
        // One lookup per byte, indexed by the low byte of crc xor the input; the register starts
        // with all bits set and is inverted at the end.
        crc = table[(crc ^ static_cast<std::uint8_t>(c)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFU;
}

}  // namespace nocturna
