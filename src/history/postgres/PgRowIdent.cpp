/*
 * Computes a 64-bit identity for a history record by feeding a byte-wise digest the record's
 * variant index, then the fields its kind's Add overload picks, in a fixed order. Integers go in
 * as eight bytes, optional values as a presence byte before the value, and text as its length
 * before its bytes, so neighbouring fields cannot shift into one another. Fractional uplink
 * readings are hashed as fixed-point values at the scales the row writer stores.
 */
#include "history/postgres/PgRowIdent.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>

#include "history/sqlite/SqliteSchema.h"

namespace nocturna {
namespace {

// FNV-1a, 64 bits: stable across builds and machines, as the server keeps its results.
class Digest {
  public:
    Digest& Byte(std::uint8_t byte) {
        hash_ = (hash_ ^ byte) * 0x100000001B3ULL;
        return *this;
    }
    Digest& Int(std::int64_t value) {
        auto bits = static_cast<std::uint64_t>(value);
        // Low byte first: 0x0102 feeds 0x02, 0x01 and six zero bytes. A negative value feeds its
        // two's-complement bits.
        for (int i = 0; i < 8; ++i, bits >>= 8) {
            Byte(static_cast<std::uint8_t>(bits));
        }
        return *this;
    }
    Digest& Optional(std::optional<std::int64_t> value) {
        // The presence byte keeps an absent value apart from a present zero: nullopt feeds the
        // single byte 0, while zero feeds 1 followed by eight zero bytes.
        Byte(value ? 1 : 0);
        return value ? Int(*value) : *this;
    }
    Digest& Id(const HistoryId& id) {
        for (const std::uint8_t byte : id) {
            Byte(byte);
        }
        return *this;
    }
    Digest& Text(std::string_view text) {
        // The length prefix makes "ab" followed by "c" hash differently from "a" followed by "bc".
        Int(static_cast<std::int64_t>(text.size()));
        for (const char c : text) {
            Byte(static_cast<std::uint8_t>(c));
        }
        return *this;
    }
    std::int64_t Value() const { return static_cast<std::int64_t>(hash_); }

  private:
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

std::optional<std::int64_t> Whole(std::optional<int> value) {
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

void Add(Digest& digest, const UplinkRow& row) {
    // Time and clockError are left out. A presence byte comes before the best station, so a
    // missing station differs from any given one.
    digest.Id(row.devEui)
        .Optional(row.frameCounter ? std::optional<std::int64_t>(*row.frameCounter) : std::nullopt)
        .Optional(row.lampOn ? std::optional<std::int64_t>(*row.lampOn ? 1 : 0) : std::nullopt)
        .Optional(Whole(row.dimming))
        .Optional(ToFixed(row.power, kPowerScale))
        .Optional(ToFixed(row.voltage, kVoltageScale))
        .Optional(ToFixed(row.temperature, kTemperatureScale))
        .Optional(Whole(row.mode))
        .Byte(row.bestStation ? 1 : 0)
        .Id(row.bestStation.value_or(HistoryId{}))
        .Optional(Whole(row.rssi))
        .Optional(ToFixed(row.snr, kSnrScale))
        .Int(row.stations);
}

void Add(Digest& digest, const JoinRow& row) {
    digest.Id(row.devEui);
}

void Add(Digest& digest, const CommandRow& row) {
    digest.Id(row.devEui).Int(static_cast<std::int64_t>(row.event)).Text(row.text);
}

void Add(Digest& digest, const MeterRow& row) {
    // Every non-finite value hashes as flag 0 and then 0, so all NaNs and infinities match. Finite
    // values hash by their bit pattern.
    const bool finite = std::isfinite(row.value);
    digest.Id(row.station).Text(row.meter).Text(row.code).Byte(finite ? 1 : 0);
    digest.Int(finite ? std::bit_cast<std::int64_t>(row.value) : 0);
}

void Add(Digest& digest, const SwitchRow& row) {
    digest.Id(row.station).Int(static_cast<std::int64_t>(row.kind)).Int(row.index).Int(row.state);
}

void Add(Digest& digest, const StationStateRow& row) {
    digest.Id(row.station).Byte(row.onLine ? 1 : 0);
}

}  // namespace

std::int64_t RowIdent(const HistoryRecord& record) {
    Digest digest;
    // The kind goes first, so kinds whose fields happen to feed the same bytes still get different
    // identities.
    digest.Byte(static_cast<std::uint8_t>(record.index()));
    std::visit([&](const auto& row) { Add(digest, row); }, record);
    return digest.Value();
}

}  // namespace nocturna
