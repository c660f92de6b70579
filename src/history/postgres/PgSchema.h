#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace nocturna {

class PgConnection;

// The server's layout. Times are milliseconds since 1970 UTC (bigint); every row table is
// partitioned by month on its time, so retention drops whole months. DevEUIs and gateway
// IDs are kept as their 64-bit value less 2^63 (as in the history file), fixed-point
// columns at the same resolutions. Each row carries `ident`, a 64-bit digest of what the
// network server sent (the unit, its frame counter and the decoded values; the station and
// its values), unique with the time: a batch sent again adds nothing, and a copy of the
// same message from another console within a few seconds is left out.
inline constexpr int kPgSchemaVersion = 1;

// Migration i takes a database from version i to version i + 1. Never change one that has
// been released: add the next.
std::span<const std::string_view> PgMigrations();

enum class PgSchemaOutcome {
    Current,  // the database has (now) the layout this console writes
    Newer,    // a later console made it: left as it is
    Failed,   // see the connection's error
};

// Brings the database to the last version of `migrations`, each step in its own
// transaction with the version it makes. Consoles starting together take turns (an
// advisory lock of the server), so each step runs once. found: the version before.
PgSchemaOutcome MigratePgSchema(PgConnection& db, std::span<const std::string_view> migrations,
                                int& found);

// The advisory lock that makes consoles take turns at the layout and at the dedup of rows.
inline constexpr std::int64_t kPgHistoryLock = 0x4E6F6374'75726E61;  // "Nocturna"

}  // namespace nocturna
