/*
 * Chooses the history store from the login: either the SQLite file in the data folder, or a
 * PgHistory given the connection string, the password kept apart from it, and a spool file in the
 * same folder.
 */
#include "history/postgres/HistoryStoreFactory.h"

#include "history/postgres/PgHistory.h"
#include "history/sqlite/SqliteHistory.h"

namespace nocturna {

std::unique_ptr<HistoryStore> MakeHistoryStore(const HistoryServerLogin& server,
                                               const std::filesystem::path& dataFolder,
                                               Clock& clock, HistoryWriterOptions options) {
    // A string of only whitespace counts as empty, just as in PeekHistoryServer.
    if (server.conninfo.find_first_not_of(" \t") == std::string::npos) {
        return std::make_unique<SqliteHistory>(dataFolder / kHistoryFileName, clock, options);
    }
    PgHistoryOptions pg;
    pg.conninfo = server.conninfo;
    pg.password = server.password;
    pg.spoolFile = dataFolder / kHistorySpoolName;
    return std::make_unique<PgHistory>(std::move(pg), clock, options);
}

}  // namespace nocturna
