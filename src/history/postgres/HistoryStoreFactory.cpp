#include "history/postgres/HistoryStoreFactory.h"

#include "history/postgres/PgHistory.h"
#include "history/sqlite/SqliteHistory.h"

namespace nocturna {

std::unique_ptr<HistoryStore> MakeHistoryStore(const std::string& server,
                                               const std::filesystem::path& dataFolder,
                                               Clock& clock, HistoryWriterOptions options) {
    if (server.find_first_not_of(" \t") == std::string::npos) {
        return std::make_unique<SqliteHistory>(dataFolder / kHistoryFileName, clock, options);
    }
    PgHistoryOptions pg;
    pg.conninfo = server;
    pg.spoolFile = dataFolder / kHistorySpoolName;
    return std::make_unique<PgHistory>(std::move(pg), clock, options);
}

}  // namespace nocturna
