/*
 * Makes and drops the monthly partitions of the history row tables on the PostgreSQL server. A
 * month is counted as year * 12 + month - 1 of UTC and turned to and from millisecond times with
 * civil-date arithmetic; each partition holds times from MonthStart(m) up to but not including
 * MonthStart(m + 1). Ensure creates the missing months for every row table in one transaction
 * under an advisory lock and remembers them in known_; Drop clears that memory. ListOlder recovers
 * each partition's month from the digits after the last "_p" of its name.
 */
#include "history/postgres/PgPartitions.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "history/postgres/PgConnection.h"
#include "history/postgres/PgSchema.h"

namespace nocturna {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::string_view kPartitionMark = "_p";

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last. Worked example: 1970-01-01 gives year 1969, era 4, yoe 369, doy 306, doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, keeping only year and month: 0 days gives January 1970.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward minus infinity: FloorDiv(-1, kMsPerDay) is -1, so one millisecond before 1970
    // falls in December 1969, where plain division would give 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The identifier quoted by libpq.
std::string Identifier(PgConnection& db, const std::string& name) {
    // An empty string comes back if libpq cannot quote the name.
    std::unique_ptr<char, decltype(&PQfreemem)> quoted(
        PQescapeIdentifier(db.Handle(), name.c_str(), name.size()), PQfreemem);
    return quoted ? std::string(quoted.get()) : std::string();
}

bool Locked(PgConnection& db) {
    // The lock lasts until COMMIT or ROLLBACK, so it is taken only after BEGIN.
    return db.Exec("SELECT pg_advisory_xact_lock(" + std::to_string(kPgHistoryLock) + ")");
}

}  // namespace

// Example: time 0 gives 1970 * 12 + 0 = 23640.
PgMonth MonthOf(HistoryTimeMs time) {
    std::int64_t year = 0;
    unsigned month = 1;
    CivilFromDays(FloorDiv(time, kMsPerDay), year, month);
    return year * 12 + month - 1;
}

HistoryTimeMs MonthStart(PgMonth month) {
    const std::int64_t year = FloorDiv(month, 12);
    const auto number = static_cast<unsigned>(month - year * 12 + 1);
    // Example: month 23640 gives year 1970, number 1, and 0 ms.
    return DaysFromCivil(year, number, 1) * kMsPerDay;
}

std::string PartitionName(const std::string& table, PgMonth month) {
    const std::int64_t year = FloorDiv(month, 12);
    const std::int64_t number = month - year * 12 + 1;
    // Example: month 24311 gives year 2025, number 12, and digits 202512.
    const std::string digits = std::to_string(year * 100 + number);
    return table + std::string(kPartitionMark) + digits;
}

const std::vector<std::string>& PgRowTables() {
    static const std::vector<std::string> tables = {
        "uplink", "unit_join", "command", "meter_value", "switch_change", "station_state"};
    return tables;
}

bool PgPartitions::Ensure(PgConnection& db, const std::set<PgMonth>& months) {
    std::vector<PgMonth> missing;
    // Both sets are sorted, as set_difference needs, so missing holds the asked months not yet
    // known.
    std::set_difference(months.begin(), months.end(), known_.begin(), known_.end(),
                        std::back_inserter(missing));
    if (missing.empty()) {
        return true;
    }
    if (!db.Exec("BEGIN")) {
        return false;
    }
    bool ok = Locked(db);
    for (const PgMonth month : missing) {
        for (const std::string& table : PgRowTables()) {
            // After the first failed statement nothing more runs; the whole transaction is rolled
            // back and known_ is untouched, so the next call tries every missing month again.
            if (!ok) {
                break;
            }
            // Names and bounds are made here from integers; nothing of a row is in them.
            ok = db.Exec("CREATE TABLE IF NOT EXISTS " +
                         Identifier(db, PartitionName(table, month)) + " PARTITION OF " + table +
                         " FOR VALUES FROM (" + std::to_string(MonthStart(month)) + ") TO (" +
                         std::to_string(MonthStart(month + 1)) + ")");
        }
    }
    ok = ok && db.Exec("COMMIT");
    if (!ok) {
        db.Exec("ROLLBACK");
        return false;
    }
    // Remembered only after the commit succeeded.
    known_.insert(missing.begin(), missing.end());
    return true;
}

bool PgPartitions::ListOlder(PgConnection& db, HistoryTimeMs cutoff,
                             std::vector<std::string>& names) {
    names.clear();
    // The month of a partition is read from its name: the bounds are this console's own.
    const PgResult result = db.Query(
        "SELECT c.relname FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhrelid "
        "JOIN pg_class p ON p.oid = i.inhparent "
        "WHERE p.relname = ANY($1::text[]) AND p.relnamespace = c.relnamespace "
        "AND p.relnamespace = to_regnamespace(current_schema())::oid ORDER BY c.relname",
        PgParams().Add("{uplink,unit_join,command,meter_value,switch_change,station_state}"));
    if (!result.Ok()) {
        return false;
    }
    std::vector<std::pair<PgMonth, std::string>> older;
    for (int row = 0; row < result.Rows(); ++row) {
        const std::string name(result.Text(row, 0));
        // The last mark is used, since the digits follow it.
        const std::size_t mark = name.rfind(kPartitionMark);
        if (mark == std::string::npos) {
            continue;
        }
        const std::string_view digits = std::string_view(name).substr(mark + kPartitionMark.size());
        std::int64_t yyyymm = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), yyyymm);
        // A name whose tail is not all digits is skipped, not dropped.
        if (error != std::errc() || end != digits.data() + digits.size()) {
            continue;
        }
        // The inverse of PartitionName: 202512 gives 2025 * 12 + 11.
        const PgMonth month = FloorDiv(yyyymm, 100) * 12 + (yyyymm % 100) - 1;
        // A partition is listed only when its whole month ends at or before the cut-off, so none
        // holding rows at or after the cut-off is dropped.
        if (MonthStart(month + 1) <= cutoff) {
            older.emplace_back(month, name);
        }
    }
    // Sorted by month, then name, so the oldest months come first across all tables.
    std::sort(older.begin(), older.end());
    for (auto& [month, name] : older) {
        names.push_back(std::move(name));
    }
    return true;
}

bool PgPartitions::Drop(PgConnection& db, const std::string& name) {
    if (!db.Exec("BEGIN")) {
        return false;
    }
    const bool ok =
        Locked(db) && db.Exec("DROP TABLE IF EXISTS " + Identifier(db, name)) && db.Exec("COMMIT");
    if (!ok) {
        db.Exec("ROLLBACK");
        return false;
    }
    // Forgotten so a dropped month is made again by Ensure if rows for it arrive later.
    known_.clear();
    return true;
}

}  // namespace nocturna
