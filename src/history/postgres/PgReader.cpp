/*
 * Reads history back from the PostgreSQL server as the same row types the writer stores. ReadRows
 * runs one query for all keys or one per named unit or station, in key, time and seq order,
 * handing rows one at a time to a callback that can stop the read; a shared count keeps the
 * overall limit across those queries. UplinkSeries and MeterSeries thin one value over a period
 * into column buckets on the server. Stored measurements are integers multiplied by a scale, which
 * RowOf and Thin divide out on the way back.
 */
#include "history/postgres/PgReader.h"

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "history/sqlite/SqliteRowWriter.h"
#include "history/sqlite/SqliteSchema.h"

namespace nocturna {
namespace {

// What each kind reads; $1 and $2 are the period, $3 the one unit or station when the
// filter names some. Texts sort byte by byte (COLLATE "C"), as in the history file.
struct KindQuery {
    std::string_view select;
    std::string_view keyColumn;
    std::string_view order;
};

// Indexed by the HistoryKind value, so the order must follow the enum, and each select list's
// column order must match RowOf. Sorting ends with p.seq so rows of equal time keep a fixed order.
constexpr std::array<KindQuery, kHistoryKindCount> kKindQueries = {{
    {"SELECT p.deveui, p.t, p.lamp::integer, p.dimming, p.power, p.voltage, p.temperature, "
     "p.mode, p.clock_error, p.station, p.rssi, p.snr, p.stations, p.fcnt FROM uplink p",
     "p.deveui", "p.deveui, p.t, p.seq"},
    {"SELECT p.deveui, p.t FROM unit_join p", "p.deveui", "p.deveui, p.t, p.seq"},
    {"SELECT p.deveui, p.t, p.event, p.text FROM command p", "p.deveui", "p.deveui, p.t, p.seq"},
    {"SELECT m.station, m.meter, m.code, p.t, p.value FROM meter_value p "
     "JOIN meter_series m ON m.id = p.series",
     "m.station", "m.station, m.meter COLLATE \"C\", m.code COLLATE \"C\", p.t, p.seq"},
    {"SELECT p.station, p.t, p.kind, p.idx, p.state FROM switch_change p", "p.station",
     "p.station, p.t, p.seq"},
    {"SELECT p.station, p.t, p.online::integer FROM station_state p", "p.station",
     "p.station, p.t, p.seq"},
}};

struct FieldColumn {
    std::string_view column;
    double scale;
};

// Stations also serves as the fall-back and is read unscaled.
FieldColumn ColumnOf(UplinkField field) {
    switch (field) {
        case UplinkField::LampOn:
            return {"lamp::integer", 1.0};
        case UplinkField::Dimming:
            return {"dimming", 1.0};
        case UplinkField::Power:
            return {"power", kPowerScale};
        case UplinkField::Voltage:
            return {"voltage", kVoltageScale};
        case UplinkField::Temperature:
            return {"temperature", kTemperatureScale};
        case UplinkField::Mode:
            return {"mode", 1.0};
        case UplinkField::ClockError:
            return {"clock_error", 1.0};
        case UplinkField::Rssi:
            return {"rssi", 1.0};
        case UplinkField::Snr:
            return {"snr", kSnrScale};
        case UplinkField::Stations:
            break;
    }
    return {"stations", 1.0};
}

// $1 the key, $2 and $3 the period, $4 the columns; buckets in integer arithmetic.
std::string ThinningSql(std::string_view table, std::string_view value, std::string_view key) {
    const std::string v = "(p." + std::string(value) + ")";
    // Bucket b = (t - from) * columns / (to - from) with integer division: from 0, to 1000, 10
    // columns and t 250 give bucket 2. Since t stays below to, b runs from 0 to columns - 1. Rows
    // whose value is null are left out, so count counts values.
    return "SELECT (p.t - $2::bigint) * $4::bigint / ($3::bigint - $2::bigint) AS b, min(p.t), "
           "max(p.t), min(" +
           v + ")::float8, max(" + v + ")::float8, count(*) FROM " + std::string(table) +
           " p WHERE " + std::string(key) + " AND p.t >= $2 AND p.t < $3 AND " + v +
           " IS NOT NULL GROUP BY b ORDER BY b";
}

std::optional<int> OptionalInt(const PgResult& row, int at, int column) {
    if (row.IsNull(at, column)) {
        return std::nullopt;
    }
    return static_cast<int>(row.Int64(at, column));
}

std::optional<double> OptionalScaled(const PgResult& row, int at, int column, double scale) {
    if (row.IsNull(at, column)) {
        return std::nullopt;
    }
    // Divides out the storage scale, turning the stored integer back into the measured value.
    return static_cast<double>(row.Int64(at, column)) / scale;
}

// Column numbers follow kKindQueries: a meter row has its time in column 3 after station, meter
// and code, and a null meter value becomes NaN.
HistoryRecord RowOf(HistoryKind kind, const PgResult& row, int at) {
    switch (kind) {
        case HistoryKind::Uplink: {
            UplinkRow uplink;
            uplink.devEui = IdFromValue(row.Int64(at, 0));
            uplink.serial = HistorySerial(uplink.devEui);
            uplink.time = row.Int64(at, 1);
            if (!row.IsNull(at, 2)) {
                uplink.lampOn = row.Int64(at, 2) != 0;
            }
            uplink.dimming = OptionalInt(row, at, 3);
            uplink.power = OptionalScaled(row, at, 4, kPowerScale);
            uplink.voltage = OptionalScaled(row, at, 5, kVoltageScale);
            uplink.temperature = OptionalScaled(row, at, 6, kTemperatureScale);
            uplink.mode = OptionalInt(row, at, 7);
            uplink.clockError = row.OptionalInt64(at, 8);
            if (!row.IsNull(at, 9)) {
                uplink.bestStation = IdFromValue(row.Int64(at, 9));
            }
            uplink.rssi = OptionalInt(row, at, 10);
            uplink.snr = OptionalScaled(row, at, 11, kSnrScale);
            uplink.stations = static_cast<int>(row.Int64(at, 12));
            if (!row.IsNull(at, 13)) {
                uplink.frameCounter = static_cast<std::uint32_t>(row.Int64(at, 13));
            }
            return uplink;
        }
        case HistoryKind::Join: {
            const HistoryId unit = IdFromValue(row.Int64(at, 0));
            return JoinRow{row.Int64(at, 1), unit, HistorySerial(unit)};
        }
        case HistoryKind::Command: {
            const HistoryId unit = IdFromValue(row.Int64(at, 0));
            return CommandRow{row.Int64(at, 1), unit, HistorySerial(unit),
                              static_cast<CommandEvent>(row.Int64(at, 2)),
                              std::string(row.Text(at, 3))};
        }
        case HistoryKind::Meter:
            return MeterRow{
                row.Int64(at, 3), IdFromValue(row.Int64(at, 0)), std::string(row.Text(at, 1)),
                std::string(row.Text(at, 2)),
                row.IsNull(at, 4) ? std::numeric_limits<double>::quiet_NaN() : row.Double(at, 4)};
        case HistoryKind::Switch:
            return SwitchRow{row.Int64(at, 1), IdFromValue(row.Int64(at, 0)),
                             static_cast<SwitchKind>(row.Int64(at, 2)),
                             static_cast<int>(row.Int64(at, 3)),
                             static_cast<int>(row.Int64(at, 4))};
        case HistoryKind::StationState:
            break;
    }
    return StationStateRow{row.Int64(at, 1), IdFromValue(row.Int64(at, 0)), row.Int64(at, 2) != 0};
}

// Unit kinds filter by units, the others by stations.
bool IsUnitKind(HistoryKind kind) {
    return kind == HistoryKind::Uplink || kind == HistoryKind::Join || kind == HistoryKind::Command;
}

bool ValidPeriod(const SeriesPeriod& period) {
    // A reversed or empty period, or no columns, yields no buckets with success and keeps a zero
    // divisor out of the SQL.
    return period.to > period.from && period.columns > 0;
}

}  // namespace

bool PgReader::ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow) {
    const std::vector<HistoryId>& only = IsUnitKind(filter.kind) ? filter.units : filter.stations;
    std::size_t delivered = 0;
    bool more = true;
    // An empty list means every unit or station, read in one query.
    if (only.empty()) {
        return ReadKind(filter, nullptr, onRow, delivered, more);
    }
    for (const HistoryId& id : only) {
        // delivered and more carry over between ids, so the limit and a stop from the callback
        // cover the whole read.
        if (!ReadKind(filter, &id, onRow, delivered, more)) {
            return false;
        }
        if (!more) {
            break;
        }
    }
    return true;
}

bool PgReader::ReadKind(const HistoryFilter& filter, const HistoryId* only,
                        const HistoryRowCallback& onRow, std::size_t& delivered, bool& more) {
    const KindQuery& kind = kKindQueries[static_cast<std::size_t>(filter.kind)];
    std::string sql = std::string(kind.select) + " WHERE p.t >= $1 AND p.t < $2";
    PgParams params;
    params.Add(filter.from).Add(filter.to);
    if (only != nullptr) {
        sql += " AND " + std::string(kind.keyColumn) + " = $3";
        params.Add(IdValue(*only));
    }
    sql += " ORDER BY " + std::string(kind.order);
    if (filter.limit != 0) {
        // Only the rows still owed are asked for: limit 100 with 60 already given from an earlier
        // id gives LIMIT 40. Its placeholder is $3 or $4, depending on whether a key was bound.
        params.Add(static_cast<std::int64_t>(filter.limit - delivered));
        sql += " LIMIT $" + std::to_string(params.Count());
    }
    return db_.QueryRows(sql, params, [&](const PgResult& rows, int at) {
        // Whatever the callback answers is handed back to QueryRows as the signal to continue.
        more = onRow(RowOf(filter.kind, rows, at));
        ++delivered;
        if (filter.limit != 0 && delivered >= filter.limit) {
            more = false;
        }
        return more;
    });
}

bool PgReader::UplinkSeries(const HistoryId& devEui, UplinkField field, const SeriesPeriod& period,
                            std::vector<SeriesBucket>& buckets) {
    buckets.clear();
    if (!ValidPeriod(period)) {
        return true;
    }
    const FieldColumn column = ColumnOf(field);
    PgParams params;
    // Bound in the order ThinningSql expects: $1 the unit, $2 and $3 the period, $4 the columns.
    params.Add(IdValue(devEui)).Add(period.from).Add(period.to).Add(period.columns);
    return Thin(ThinningSql("uplink", column.column, "p.deveui = $1"), params, column.scale,
                buckets);
}

bool PgReader::MeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                           std::vector<SeriesBucket>& buckets) {
    buckets.clear();
    if (!ValidPeriod(period)) {
        return true;
    }
    PgParams params;
    // The series key is bound as $5 and $6 after the four shared parameters; an unknown series
    // matches no rows and gives no buckets.
    params.Add(IdValue(series.station)).Add(period.from).Add(period.to).Add(period.columns);
    params.Add(std::string_view(series.meter)).Add(std::string_view(series.code));
    return Thin(ThinningSql("meter_value", "value",
                            "p.series = (SELECT id FROM meter_series WHERE station = $1 AND "
                            "meter = $5 AND code = $6)"),
                params, 1.0, buckets);
}

bool PgReader::Thin(const std::string& sql, const PgParams& params, double scale,
                    std::vector<SeriesBucket>& buckets) {
    const PgResult result = db_.Query(sql, params);
    if (!result.Ok()) {
        return false;
    }
    for (int row = 0; row < result.Rows(); ++row) {
        SeriesBucket bucket;
        bucket.column = static_cast<int>(result.Int64(row, 0));
        bucket.first = result.Int64(row, 1);
        bucket.last = result.Int64(row, 2);
        // Times stay raw; min and max are divided by the scale the column was stored with.
        bucket.min = result.Double(row, 3) / scale;
        bucket.max = result.Double(row, 4) / scale;
        bucket.count = result.Int64(row, 5);
        buckets.push_back(bucket);
    }
    return true;
}

bool PgReader::Units(std::vector<HistoryUnit>& units) {
    units.clear();
    // Each unit with its serial number, ordered by serial.
    const PgResult result = db_.Query("SELECT deveui, serial FROM unit ORDER BY serial, deveui");
    if (!result.Ok()) {
        return false;
    }
    for (int row = 0; row < result.Rows(); ++row) {
        units.push_back(
            {IdFromValue(result.Int64(row, 0)), static_cast<std::uint32_t>(result.Int64(row, 1))});
    }
    return true;
}

bool PgReader::MeterSeriesList(std::vector<HistoryMeterSeries>& series) {
    series.clear();
    const PgResult result = db_.Query(
        "SELECT station, meter, code FROM meter_series "
        "ORDER BY station, meter COLLATE \"C\", code COLLATE \"C\"");
    if (!result.Ok()) {
        return false;
    }
    for (int row = 0; row < result.Rows(); ++row) {
        series.push_back({IdFromValue(result.Int64(row, 0)), std::string(result.Text(row, 1)),
                          std::string(result.Text(row, 2))});
    }
    return true;
}

bool PgReader::SizeBytes(std::int64_t& bytes) {
    // The size of the whole current database, not of the history tables alone.
    const PgResult result = db_.Query("SELECT pg_database_size(current_database())");
    if (!result.Ok()) {
        return false;
    }
    bytes = result.Int64(0, 0);
    return true;
}

}  // namespace nocturna
