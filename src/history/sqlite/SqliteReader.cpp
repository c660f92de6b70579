/*
 * Answers history queries on the open database: row reads of each kind, thinned series for charts,
 * and the lists of units and meter series. ReadRows picks the key list by kind and runs ReadKind
 * once for all keys or once per listed key, sharing the delivered count and stop flag between the
 * runs. ReadKind builds its SQL from kKindQueries and turns each result row into a record with
 * RowOf. UplinkSeries and MeterSeries build a grouping query with ThinningSql and hand it to Thin,
 * which binds the period and turns each group into a SeriesBucket, dividing stored fixed-point
 * values by the column's scale.
 */
#include "history/sqlite/SqliteReader.h"

#include <sqlite3.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "history/sqlite/SqliteRowWriter.h"
#include "history/sqlite/SqliteSchema.h"

namespace nocturna {
namespace {

SqliteError Ok() {
    return {SQLITE_OK, 0, {}};
}

// What each kind reads, joined with the tables that name its keys. ?1 and ?2 are the
// period, ?3 the one unit or station when the filter names some. CROSS JOIN keeps the key
// tables the outer loops, so each key's rows are one range of the row table and come out
// in order without sorting.
struct KindQuery {
    std::string_view select;
    std::string_view keyColumn;  // compared with ?3
    std::string_view order;
};

// Indexed by the HistoryKind value, so entries must stay in the enum's order; RowOf reads these
// selects' columns by position.
constexpr std::array<KindQuery, kHistoryKindCount> kKindQueries = {{
    {"SELECT u.deveui, u.serial, p.t, p.lamp, p.dimming, p.power, p.voltage, p.temperature, "
     "p.mode, p.clock_error, s.gateway, p.rssi, p.snr, p.stations "
     "FROM unit u CROSS JOIN uplink p ON p.unit = u.id LEFT JOIN station s ON s.id = p.station",
     "u.deveui", "u.deveui, p.t"},
    {"SELECT u.deveui, u.serial, p.t FROM unit u CROSS JOIN unit_join p ON p.unit = u.id",
     "u.deveui", "u.deveui, p.t"},
    {"SELECT u.deveui, u.serial, p.t, p.event, p.text "
     "FROM unit u CROSS JOIN command p ON p.unit = u.id",
     "u.deveui", "u.deveui, p.t"},
    {"SELECT s.gateway, m.meter, m.code, p.t, p.value FROM station s "
     "CROSS JOIN meter_series m ON m.station = s.id CROSS JOIN meter_value p ON p.series = m.id",
     "s.gateway", "s.gateway, m.meter, m.code, p.t"},
    {"SELECT s.gateway, p.t, p.kind, p.idx, p.state FROM station s "
     "CROSS JOIN switch_change p ON p.station = s.id",
     "s.gateway", "s.gateway, p.t"},
    {"SELECT s.gateway, p.t, p.online "
     "FROM station s CROSS JOIN station_state p ON p.station = s.id",
     "s.gateway", "s.gateway, p.t"},
}};

// scale is the factor the column's values were stored with; readings are divided by it.
struct FieldColumn {
    std::string_view column;
    double scale;
};

// Stations, and any value outside the listed cases, falls to the stations column with scale 1.
FieldColumn ColumnOf(UplinkField field) {
    switch (field) {
        case UplinkField::LampOn:
            return {"lamp", 1.0};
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

// ?1 the key, ?2 and ?3 the period, ?4 the columns.
std::string ThinningSql(std::string_view table, std::string_view column, std::string_view key) {
    const std::string value = "p." + std::string(column);
    // Integer division puts each row in column b = (t - from) * columns / (to - from), 0 to
    // columns - 1 for t in the period: from 0, to 1000 and 10 columns put t = 250 in column 2.
    // NULL values are left out, so they neither count nor widen the range.
    return "SELECT (p.t - ?2) * ?4 / (?3 - ?2) AS b, MIN(p.t), MAX(p.t), MIN(" + value + "), MAX(" +
           value + "), COUNT(*) FROM " + std::string(table) + " p WHERE " + std::string(key) +
           " AND p.t >= ?2 AND p.t < ?3 AND " + value + " IS NOT NULL GROUP BY b ORDER BY b";
}

std::optional<int> OptionalInt(const SqliteStatement& row, int column) {
    if (row.IsNull(column)) {
        return std::nullopt;
    }
    return static_cast<int>(row.Int64(column));
}

// The stored fixed-point integer is divided back by the scale used when it was written.
std::optional<double> OptionalScaled(const SqliteStatement& row, int column, double scale) {
    if (row.IsNull(column)) {
        return std::nullopt;
    }
    return static_cast<double>(row.Int64(column)) / scale;
}

// Column positions follow the kind's select in kKindQueries; changing one needs the other changed
// with it.
HistoryRecord RowOf(HistoryKind kind, const SqliteStatement& row) {
    switch (kind) {
        case HistoryKind::Uplink: {
            UplinkRow uplink;
            uplink.devEui = IdFromValue(row.Int64(0));
            uplink.serial = static_cast<std::uint32_t>(row.Int64(1));
            uplink.time = row.Int64(2);
            if (!row.IsNull(3)) {
                uplink.lampOn = row.Int64(3) != 0;
            }
            uplink.dimming = OptionalInt(row, 4);
            uplink.power = OptionalScaled(row, 5, kPowerScale);
            uplink.voltage = OptionalScaled(row, 6, kVoltageScale);
            uplink.temperature = OptionalScaled(row, 7, kTemperatureScale);
            uplink.mode = OptionalInt(row, 8);
            if (!row.IsNull(9)) {
                uplink.clockError = row.Int64(9);
            }
            // The station comes through a LEFT JOIN, so an uplink with no best station gives NULL
            // here and bestStation stays empty.
            if (!row.IsNull(10)) {
                uplink.bestStation = IdFromValue(row.Int64(10));
            }
            uplink.rssi = OptionalInt(row, 11);
            uplink.snr = OptionalScaled(row, 12, kSnrScale);
            uplink.stations = static_cast<int>(row.Int64(13));
            return uplink;
        }
        case HistoryKind::Join:
            return JoinRow{row.Int64(2), IdFromValue(row.Int64(0)),
                           static_cast<std::uint32_t>(row.Int64(1))};
        case HistoryKind::Command:
            return CommandRow{row.Int64(2), IdFromValue(row.Int64(0)),
                              static_cast<std::uint32_t>(row.Int64(1)),
                              static_cast<CommandEvent>(row.Int64(3)), std::string(row.Text(4))};
        case HistoryKind::Meter:
            return MeterRow{
                row.Int64(3), IdFromValue(row.Int64(0)), std::string(row.Text(1)),
                std::string(row.Text(2)),
                row.IsNull(4) ? std::numeric_limits<double>::quiet_NaN() : row.Double(4)};
        case HistoryKind::Switch:
            return SwitchRow{row.Int64(1), IdFromValue(row.Int64(0)),
                             static_cast<SwitchKind>(row.Int64(2)), static_cast<int>(row.Int64(3)),
                             static_cast<int>(row.Int64(4))};
        // StationState falls through to the return after the switch.
        case HistoryKind::StationState:
            break;
    }
    return StationStateRow{row.Int64(1), IdFromValue(row.Int64(0)), row.Int64(2) != 0};
}

bool IsUnitKind(HistoryKind kind) {
    return kind == HistoryKind::Uplink || kind == HistoryKind::Join || kind == HistoryKind::Command;
}

// Empty or reversed periods and zero columns are turned away before ThinningSql divides by to -
// from.
bool ValidPeriod(const SeriesPeriod& period) {
    return period.to > period.from && period.columns > 0;
}

}  // namespace

SqliteError SqliteReader::ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow) {
    // Unit kinds filter on filter.units, station kinds on filter.stations.
    const std::vector<HistoryId>& only = IsUnitKind(filter.kind) ? filter.units : filter.stations;
    std::size_t delivered = 0;
    bool more = true;
    // An empty list reads every unit or station in one query.
    if (only.empty()) {
        return ReadKind(filter, nullptr, onRow, delivered, more);
    }
    // One query per listed id, in list order; delivered and more carry over, so the limit counts
    // rows from all of them and a stop ends the loop.
    for (const HistoryId& id : only) {
        SqliteError error = ReadKind(filter, &id, onRow, delivered, more);
        if (error.code != SQLITE_OK || !more) {
            return error;
        }
    }
    return Ok();
}

SqliteError SqliteReader::ReadKind(const HistoryFilter& filter, const HistoryId* only,
                                   const HistoryRowCallback& onRow, std::size_t& delivered,
                                   bool& more) {
    const KindQuery& kind = kKindQueries[static_cast<std::size_t>(filter.kind)];
    // The period is half-open: from is included, to is not.
    std::string sql = std::string(kind.select) + " WHERE p.t >= ?1 AND p.t < ?2";
    if (only != nullptr) {
        sql += " AND " + std::string(kind.keyColumn) + " = ?3";
    }
    sql += " ORDER BY " + std::string(kind.order);
    SqliteStatement query = db_.Prepare(sql);
    if (!query.IsPrepared()) {
        return db_.LastError();
    }
    query.Bind(1, static_cast<std::int64_t>(filter.from));
    query.Bind(2, static_cast<std::int64_t>(filter.to));
    if (only != nullptr) {
        query.Bind(3, IdValue(*only));
    }
    int rc = SQLITE_ROW;
    // more is tested before Step, so once the callback or the limit stops the read no further row
    // is fetched, and rc stays SQLITE_ROW, which counts as success below.
    while (more && (rc = query.Step()) == SQLITE_ROW) {
        more = onRow(RowOf(filter.kind, query));
        ++delivered;
        // A limit of 0 means none; a limit of 2 stops after the second delivered row, even across
        // several keys.
        if (filter.limit != 0 && delivered >= filter.limit) {
            more = false;
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return db_.LastError();
    }
    return Ok();
}

SqliteError SqliteReader::UplinkSeries(const HistoryId& devEui, UplinkField field,
                                       const SeriesPeriod& period,
                                       std::vector<SeriesBucket>& buckets) {
    buckets.clear();
    if (!ValidPeriod(period)) {
        return Ok();
    }
    const FieldColumn column = ColumnOf(field);
    SqliteStatement query = db_.Prepare(
        ThinningSql("uplink", column.column, "p.unit = (SELECT id FROM unit WHERE deveui = ?1)"));
    if (!query.IsPrepared()) {
        return db_.LastError();
    }
    query.Bind(1, IdValue(devEui));
    return Thin(query, period, column.scale, buckets);
}

SqliteError SqliteReader::MeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                                      std::vector<SeriesBucket>& buckets) {
    buckets.clear();
    if (!ValidPeriod(period)) {
        return Ok();
    }
    SqliteStatement query = db_.Prepare(
        ThinningSql("meter_value", "value",
                    "p.series = (SELECT m.id FROM meter_series m JOIN station s ON "
                    "s.id = m.station WHERE s.gateway = ?1 AND m.meter = ?5 AND m.code = ?6)"));
    if (!query.IsPrepared()) {
        return db_.LastError();
    }
    query.Bind(1, IdValue(series.station));
    query.Bind(5, std::string_view(series.meter));
    query.Bind(6, std::string_view(series.code));
    return Thin(query, period, 1.0, buckets);
}

// Min and max are read as doubles so integer fixed-point values divide to fractions; buckets come
// out ordered by column, and columns with no values are absent.
SqliteError SqliteReader::Thin(SqliteStatement& query, const SeriesPeriod& period, double scale,
                               std::vector<SeriesBucket>& buckets) {
    query.Bind(2, static_cast<std::int64_t>(period.from));
    query.Bind(3, static_cast<std::int64_t>(period.to));
    query.Bind(4, static_cast<std::int64_t>(period.columns));
    int rc = SQLITE_ROW;
    while ((rc = query.Step()) == SQLITE_ROW) {
        SeriesBucket bucket;
        bucket.column = static_cast<int>(query.Int64(0));
        bucket.first = query.Int64(1);
        bucket.last = query.Int64(2);
        bucket.min = query.Double(3) / scale;
        bucket.max = query.Double(4) / scale;
        bucket.count = query.Int64(5);
        buckets.push_back(bucket);
    }
    if (rc != SQLITE_DONE) {
        return db_.LastError();
    }
    return Ok();
}

SqliteError SqliteReader::Units(std::vector<HistoryUnit>& units) {
    units.clear();
    // Ordered by serial, then by deveui, whose stored values sort in the same order as the IDs.
    SqliteStatement query = db_.Prepare("SELECT deveui, serial FROM unit ORDER BY serial, deveui");
    if (!query.IsPrepared()) {
        return db_.LastError();
    }
    int rc = SQLITE_ROW;
    while ((rc = query.Step()) == SQLITE_ROW) {
        units.push_back({IdFromValue(query.Int64(0)), static_cast<std::uint32_t>(query.Int64(1))});
    }
    return rc == SQLITE_DONE ? Ok() : db_.LastError();
}

SqliteError SqliteReader::MeterSeriesList(std::vector<HistoryMeterSeries>& series) {
    series.clear();
    SqliteStatement query = db_.Prepare(
        "SELECT s.gateway, m.meter, m.code FROM meter_series m JOIN station s ON s.id = m.station "
        "ORDER BY s.gateway, m.meter, m.code");
    if (!query.IsPrepared()) {
        return db_.LastError();
    }
    int rc = SQLITE_ROW;
    while ((rc = query.Step()) == SQLITE_ROW) {
        series.push_back(
            {IdFromValue(query.Int64(0)), std::string(query.Text(1)), std::string(query.Text(2))});
    }
    return rc == SQLITE_DONE ? Ok() : db_.LastError();
}

}  // namespace nocturna
