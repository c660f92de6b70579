#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace nocturna {

class SqliteConnection;
struct SqliteError;

// The history file's layout. Times are milliseconds since 1970 UTC; units, stations and
// meter values are kept once in small tables and named by their integer keys in the rows;
// every row table is clustered by (key, time), so one unit's period is one short range.
// DevEUIs and gateway IDs are kept as their 64-bit value less 2^63, so they sort as IDs.
// Fixed-point columns: power and voltage in tenths, temperature in hundredths, SNR in tenths.
inline constexpr std::int64_t kHistorySchemaVersion = 1;

// Tenths and hundredths of the fixed-point columns.
inline constexpr double kPowerScale = 10.0;
inline constexpr double kVoltageScale = 10.0;
inline constexpr double kTemperatureScale = 100.0;
inline constexpr double kSnrScale = 10.0;

// A value as its fixed-point column keeps it; a value that is not finite or beyond any
// plausible reading is kept as NULL.
inline std::optional<std::int64_t> ToFixed(std::optional<double> value, double scale) {
    constexpr double kLimit = 1e15;
    if (!value || !std::isfinite(*value) || std::fabs(*value * scale) > kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::llround(*value * scale));
}

enum class SchemaOutcome {
    Current,  // the file has (now) the schema this console writes
    Newer,    // a later console made it: left as it is
    Failed,   // SQLite failed: see error
};

// Brings the file to the current version, one migration per version, each in its own
// transaction together with the new PRAGMA user_version. fileVersion: as found.
SchemaOutcome MigrateHistorySchema(SqliteConnection& db, std::int64_t& fileVersion,
                                   SqliteError& error);

}  // namespace nocturna
