/*
 * Writes batches of history records to the server without duplicates. Write collects the batch's
 * months and time runs and makes sure their partitions exist. WriteOnce then opens a transaction,
 * takes the advisory lock, reserves sequence numbers, binary-COPYs each kind into its session
 * staging table, inserts new units and calls Move. Move does one filtered INSERT ... SELECT per
 * kind and run. If the unique key refuses a row, the whole batch is sent once more with ON
 * CONFLICT DO NOTHING. knownUnits_ outlives batches and grows only after a commit.
 */
#include "history/postgres/PgRowWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "history/postgres/PgCopyRows.h"
#include "history/postgres/PgRowIdent.h"
#include "history/postgres/PgSchema.h"
#include "history/sqlite/SqliteRowWriter.h"
#include "history/sqlite/SqliteSchema.h"

namespace nocturna {
namespace {

// A row table and its staging table of the session. `columns` are those both share, in
// the staging table's order after `ord` (the row's place in the batch).
struct StagedTable {
    std::string_view table;
    std::string_view stageDdl;  // the staging table's columns after ord
    std::string_view columns;
};

// Indexed by record.index() and by HistoryKind, so entries must follow the variant's order.
// stageDdl's columns must match the field order Stage writes after ord. The meter entry moves only
// t, ident and value; station, meter and code become a series id through a join in Move.
constexpr std::array<StagedTable, kHistoryKindCount> kStaged = {{
    {"uplink",
     "t bigint, deveui bigint, ident bigint, station bigint, fcnt bigint, power integer, "
     "voltage integer, temperature integer, snr integer, clock_error integer, dimming smallint, "
     "mode smallint, rssi smallint, stations smallint, lamp boolean",
     "t, deveui, ident, station, fcnt, power, voltage, temperature, snr, clock_error, dimming, "
     "mode, rssi, stations, lamp"},
    {"unit_join", "t bigint, deveui bigint, ident bigint", "t, deveui, ident"},
    {"command", "t bigint, deveui bigint, ident bigint, event smallint, text text",
     "t, deveui, ident, event, text"},
    {"meter_value",
     "t bigint, ident bigint, value double precision, station bigint, meter text, code text",
     "t, ident, value"},
    {"switch_change",
     "t bigint, station bigint, ident bigint, kind smallint, idx smallint, state integer",
     "t, station, ident, kind, idx, state"},
    {"station_state", "t bigint, station bigint, ident bigint, online boolean",
     "t, station, ident, online"},
}};

// PostgreSQL's SQLSTATE for unique_violation.
constexpr std::string_view kUniqueViolation = "23505";

std::string StageName(std::size_t kind) {
    return "stage_" + std::string(kStaged[kind].table);
}

// Fixed-point values that do not fit their integer column are kept as NULL.
std::optional<std::int32_t> Narrow(std::optional<std::int64_t> value) {
    // For example, 3,000,000,000 lies above the int32 maximum and becomes nullopt, which is stored
    // as NULL.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::optional<std::int16_t> Small(std::optional<std::int64_t> value) {
    if (!value || *value < std::numeric_limits<std::int16_t>::min() ||
        *value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*value);
}

std::optional<std::int64_t> Whole(std::optional<int> value) {
    return value ? std::optional<std::int64_t>(*value) : std::nullopt;
}

}  // namespace

// Temporary tables die with their session, so clearing prepared_ makes the next Write create them
// again. Clearing knownUnits_ makes the next batches send their units again.
void PgRowWriter::Reset() {
    prepared_ = false;
    partitions_.Forget();
    knownUnits_.clear();
}

// IF NOT EXISTS lets this run again on the same session. ON COMMIT DELETE ROWS empties each
// staging table at every commit, so every batch starts from empty tables.
bool PgRowWriter::Prepare() {
    if (prepared_) {
        return true;
    }
    // A batch's sort and hash joins stay in memory.
    if (!db_.Exec("SET work_mem = '64MB'")) {
        return false;
    }
    for (std::size_t kind = 0; kind < kStaged.size(); ++kind) {
        if (!db_.Exec("CREATE TEMP TABLE IF NOT EXISTS " + StageName(kind) + "(ord integer, " +
                      std::string(kStaged[kind].stageDdl) + ") ON COMMIT DELETE ROWS")) {
            return false;
        }
    }
    prepared_ = true;
    return true;
}

// Partitions are ensured outside the transaction, before any row is moved.
bool PgRowWriter::Write(std::span<const HistoryRecord> rows) {
    std::set<PgMonth> months;
    std::vector<HistoryTimeMs> times;
    times.reserve(rows.size());
    for (const HistoryRecord& record : rows) {
        times.push_back(std::visit([](const auto& row) { return row.time; }, record));
        months.insert(MonthOf(times.back()));
    }
    if (!Prepare() || !partitions_.Ensure(db_, months)) {
        return false;
    }
    // The runs are computed once and reused by the guarded retry.
    const std::vector<PgTimeRun> runs = PgTimeRuns(std::move(times));
    bool conflicted = false;
    if (WriteOnce(rows, runs, false, conflicted)) {
        return true;
    }
    // Only a unique-key refusal earns the retry. Any other failure returns false after the
    // rollback.
    return conflicted && WriteOnce(rows, runs, true, conflicted);
}

bool PgRowWriter::WriteOnce(std::span<const HistoryRecord> rows, const std::vector<PgTimeRun>& runs,
                            bool guarded, bool& conflicted) {
    // The order matters. The lock comes first, so the sequence range and the dedup look-ups are
    // not interleaved with another console. Stage fills newUnits_ before AddUnits reads it. Units
    // go in before Move inserts rows naming them.
    conflicted = false;
    if (!db_.Exec("BEGIN")) {
        return false;
    }
    std::int64_t firstSeq = 0;
    const bool done =
        db_.Exec("SELECT pg_advisory_xact_lock(" + std::to_string(kPgHistoryLock) + ")") &&
        Number(rows.size(), firstSeq) && Stage(rows) && AddUnits() &&
        Move(runs, firstSeq, guarded, conflicted) && db_.Exec("COMMIT");
    if (!done) {
        db_.Exec("ROLLBACK");
        // The unit inserts were rolled back, so these units are dropped without being marked
        // known.
        newUnits_.clear();
        return false;
    }
    knownUnits_.insert(newUnits_.begin(), newUnits_.end());
    newUnits_.clear();
    return true;
}

bool PgRowWriter::AddUnits() {
    // Units first, so the list of units is whole with the rows that name them. Those this
    // connection has stored already are not sent again.
    if (newUnits_.empty()) {
        return true;
    }
    // Builds a PostgreSQL array literal, e.g. {12,-7}. The serial column gets the unit's low 32
    // bits through the mask.
    std::string array = "{";
    for (const std::int64_t unit : newUnits_) {
        // A comma is added only once the literal holds more than its opening brace.
        array += (array.size() > 1 ? "," : "") + std::to_string(unit);
    }
    array += "}";
    return db_
        .Query(
            "INSERT INTO unit(deveui, serial) SELECT d, d & 4294967295 FROM "
            "unnest($1::bigint[]) d ON CONFLICT DO NOTHING",
            PgParams().Add(std::string_view(array)))
        .Ok();
}

bool PgRowWriter::Number(std::size_t count, std::int64_t& first) {
    // The batch takes `count` numbers of the sequence at once (the lock is held, and the
    // sequence hands out one at a time): row `ord` of the batch is number first + ord.
    const PgResult next = db_.Query("SELECT nextval('row_seq')");
    if (!next.Ok()) {
        return false;
    }
    // For example, nextval gives 100 and count is 5: last is 104, and setval makes the next
    // nextval return 105. With count 0, last would be 99, so max keeps setval at 100 and never
    // moves the sequence back.
    first = next.Int64(0, 0);
    const auto last = first + static_cast<std::int64_t>(count) - 1;
    return db_.Query("SELECT setval('row_seq', $1)", PgParams().Add(std::max(last, first))).Ok();
}

bool PgRowWriter::Stage(std::span<const HistoryRecord> rows) {
    std::array<PgCopyRows, kHistoryKindCount>& copies = copies_;
    for (PgCopyRows& copy : copies) {
        copy.Clear();
    }
    newUnits_.clear();
    // Only units this connection has not seen committed are queued for AddUnits.
    const auto unitSeen = [&](const HistoryId& devEui) {
        const std::int64_t unit = IdValue(devEui);
        if (!knownUnits_.contains(unit)) {
            newUnits_.insert(unit);
        }
    };
    std::array<std::vector<std::int64_t>, kHistoryKindCount> idents;
    for (std::size_t ord = 0; ord < rows.size(); ++ord) {
        const HistoryRecord& record = rows[ord];
        PgCopyRows& copy = copies[record.index()];
        // ord is the position in the whole batch across all kinds, so seq = firstSeq + ord keeps
        // batch order across tables.
        const auto place = static_cast<std::int32_t>(ord);
        const std::int64_t ident = RowIdent(record);
        idents[record.index()].push_back(ident);
        std::visit(
            [&](const auto& row) {
                using Row = std::decay_t<decltype(row)>;
                if constexpr (std::is_same_v<Row, UplinkRow>) {
                    // 16 fields: ord plus the 15 staged uplink columns, in stageDdl's order.
                    copy.StartRow(16);
                    copy.Int32(place);
                    copy.Int64(row.time);
                    copy.Int64(IdValue(row.devEui));
                    unitSeen(row.devEui);
                    copy.Int64(ident);
                    copy.Int64(row.bestStation
                                   ? std::optional<std::int64_t>(IdValue(*row.bestStation))
                                   : std::nullopt);
                    copy.Int64(row.frameCounter ? std::optional<std::int64_t>(*row.frameCounter)
                                                : std::nullopt);
                    copy.Int32(Narrow(ToFixed(row.power, kPowerScale)));
                    copy.Int32(Narrow(ToFixed(row.voltage, kVoltageScale)));
                    copy.Int32(Narrow(ToFixed(row.temperature, kTemperatureScale)));
                    copy.Int32(Narrow(ToFixed(row.snr, kSnrScale)));
                    copy.Int32(Narrow(row.clockError));
                    copy.Int16(Small(Whole(row.dimming)));
                    copy.Int16(Small(Whole(row.mode)));
                    copy.Int16(Small(Whole(row.rssi)));
                    // The stations column is NOT NULL, so an out-of-range count is stored as 0.
                    copy.Int16(Small(std::optional<std::int64_t>(row.stations)).value_or(0));
                    copy.Bool(row.lampOn);
                } else if constexpr (std::is_same_v<Row, JoinRow>) {
                    copy.StartRow(4);
                    copy.Int32(place);
                    copy.Int64(row.time);
                    copy.Int64(IdValue(row.devEui));
                    unitSeen(row.devEui);
                    copy.Int64(ident);
                } else if constexpr (std::is_same_v<Row, CommandRow>) {
                    copy.StartRow(6);
                    copy.Int32(place);
                    copy.Int64(row.time);
                    copy.Int64(IdValue(row.devEui));
                    unitSeen(row.devEui);
                    copy.Int64(ident);
                    copy.Int16(static_cast<std::int16_t>(row.event));
                    copy.Text(row.text);
                } else if constexpr (std::is_same_v<Row, MeterRow>) {
                    copy.StartRow(7);
                    copy.Int32(place);
                    copy.Int64(row.time);
                    copy.Int64(ident);
                    // NaN and infinities are stored as NULL.
                    copy.Float64(std::isfinite(row.value) ? std::optional<double>(row.value)
                                                          : std::nullopt);
                    copy.Int64(IdValue(row.station));
                    copy.Text(row.meter);
                    copy.Text(row.code);
                } else if constexpr (std::is_same_v<Row, SwitchRow>) {
                    copy.StartRow(7);
                    copy.Int32(place);
                    copy.Int64(row.time);
                    copy.Int64(IdValue(row.station));
                    copy.Int64(ident);
                    copy.Int16(static_cast<std::int16_t>(row.kind));
                    // idx is NOT NULL, so an index outside int16 is stored as -1.
                    copy.Int16(Small(std::optional<std::int64_t>(row.index)).value_or(-1));
                    copy.Int32(row.state);
                } else {
                    copy.StartRow(5);
                    copy.Int32(place);
                    copy.Int64(row.time);
                    copy.Int64(IdValue(row.station));
                    copy.Int64(ident);
                    copy.Bool(row.onLine);
                }
            },
            record);
    }
    for (std::size_t kind = 0; kind < copies.size(); ++kind) {
        // Sorting lets adjacent_find detect an identity seen twice. Only such kinds pay for the
        // earlier-copy subquery in Move.
        std::sort(idents[kind].begin(), idents[kind].end());
        repeats_[kind] =
            std::adjacent_find(idents[kind].begin(), idents[kind].end()) != idents[kind].end();
        // A kind with no rows skips both COPY and Move.
        staged_[kind] = copies[kind].RowCount() != 0;
        if (!staged_[kind]) {
            continue;
        }
        if (!db_.Copy("COPY " + StageName(kind) + " FROM STDIN (FORMAT binary)",
                      copies[kind].Finish())) {
            return false;
        }
    }
    return true;
}

bool PgRowWriter::Move(const std::vector<PgTimeRun>& runs, std::int64_t firstSeq, bool guarded,
                       bool& conflicted) {
    conflicted = false;
    const bool meters = staged_[static_cast<std::size_t>(HistoryKind::Meter)];
    // Series are made first, so the meter INSERT's join finds a series for every staged
    // combination. ON CONFLICT covers series that are already stored.
    if (meters &&
        !db_.Exec("INSERT INTO meter_series(station, meter, code) SELECT DISTINCT station, meter, "
                  "code FROM stage_meter_value ON CONFLICT DO NOTHING")) {
        return false;
    }
    // A staged row is a copy when a stored row or an earlier row of the batch has its
    // identity within the window. Stored rows are read for the run's period only ($3, $4:
    // the run widened by the window), so one index range of one or two partitions is
    // joined whatever the table's size.
    // The batch is searched for earlier copies only when an identity comes twice in it.
    const std::string copyOf =
        " WHERE s.t >= $1 AND s.t <= $2 AND NOT EXISTS (SELECT 1 FROM %T p WHERE p.t > $3 AND "
        "p.t < $4 AND p.ident = s.ident AND p.t > s.t - $5 AND p.t < s.t + $5)";
    // e.ord < s.ord keeps the first occurrence in the batch and drops later ones.
    const std::string earlierCopy =
        " AND NOT EXISTS (SELECT 1 FROM %S e WHERE e.ident = s.ident AND e.ord < s.ord AND "
        "e.t > s.t - $5 AND e.t < s.t + $5)";
    // Without the lock's guarantee (a writer that does not take it) the unique key is the
    // last word: the batch is sent again with its rows that meet one left out.
    const std::string_view onConflict = guarded ? " ON CONFLICT DO NOTHING" : "";
    for (std::size_t kind = 0; kind < kStaged.size(); ++kind) {
        if (!staged_[kind]) {
            continue;
        }
        const StagedTable& staged = kStaged[kind];
        std::string filter = copyOf;
        filter.replace(filter.find("%T"), 2, staged.table);
        if (repeats_[kind]) {
            filter += earlierCopy;
            filter.replace(filter.find("%S"), 2, StageName(kind));
        }
        filter += onConflict;
        std::string sql;
        if (kind == static_cast<std::size_t>(HistoryKind::Meter)) {
            // The inner join on meter_series turns station, meter and code into the series id.
            sql =
                "INSERT INTO meter_value(t, ident, value, series, seq) SELECT s.t, s.ident, "
                "s.value, m.id, $6::bigint + s.ord FROM stage_meter_value s JOIN meter_series m ON "
                "m.station = s.station "
                "AND m.meter = s.meter AND m.code = s.code" +
                filter;
        } else {
            sql = "INSERT INTO " + std::string(staged.table) + "(" + std::string(staged.columns) +
                  ", seq) SELECT " + std::string(staged.columns) + ", $6::bigint + s.ord FROM " +
                  StageName(kind) + " s" + filter;
        }
        // The runs cover every distinct time of the batch, so each staged row is moved by exactly
        // one run's query.
        for (const PgTimeRun& run : runs) {
            const PgParams params = PgParams()
                                        .Add(run.from)
                                        .Add(run.to)
                                        .Add(run.from - kPgDedupWindowMs)
                                        .Add(run.to + kPgDedupWindowMs)
                                        .Add(kPgDedupWindowMs)
                                        .Add(firstSeq);
            const PgResult result = db_.Query(sql, params);
            if (!result.Ok()) {
                // conflicted is set only for a unique violation. Other errors leave it false, so
                // Write does not retry.
                conflicted = result.State() == kUniqueViolation;
                return false;
            }
        }
    }
    return true;
}

// Example: times 0, 1000 and 5,000,000. The pause after 1000 exceeds 3,600,000, so the runs are
// [0, 1000] and [5,000,000, 5,000,000].
std::vector<PgTimeRun> PgTimeRuns(std::vector<HistoryTimeMs> times) {
    std::sort(times.begin(), times.end());
    // Duplicates are removed so that pauses between equal times do not count.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<PgTimeRun> runs;
    if (times.empty()) {
        return runs;
    }
    // A cut after times[i] where the pause to the next time is long.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i + 1 < times.size(); ++i) {
        if (times[i + 1] - times[i] > kPgRunGapMs) {
            cuts.push_back(i);
        }
    }
    // With 16 or more cuts, nth_element moves the 15 longest pauses to the front, giving 16 runs.
    // Sorting restores index order so the runs come out in time order.
    if (cuts.size() >= kPgMaxRuns) {
        const auto pause = [&](std::size_t i) { return times[i + 1] - times[i]; };
        std::nth_element(cuts.begin(), cuts.begin() + (kPgMaxRuns - 1), cuts.end(),
                         [&](std::size_t a, std::size_t b) { return pause(a) > pause(b); });
        cuts.resize(kPgMaxRuns - 1);
        std::sort(cuts.begin(), cuts.end());
    }
    std::size_t first = 0;
    for (const std::size_t cut : cuts) {
        runs.push_back({times[first], times[cut]});
        first = cut + 1;
    }
    // The last run spans from just after the final cut, or from the first time when there is no
    // cut, to the latest time.
    runs.push_back({times[first], times.back()});
    return runs;
}

}  // namespace nocturna
