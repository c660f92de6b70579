#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/postgres/HistoryServerSetting.h"
#include "storage/Clock.h"

namespace nocturna {

// The store the setup names: an empty server string ("SETUP/HistoryServer") keeps the
// history in the data folder's SQLite file; otherwise the string is a libpq connection
// string and the history lives on that PostgreSQL server, its spool in the data folder.
std::unique_ptr<HistoryStore> MakeHistoryStore(const HistoryServerLogin& server,
                                               const std::filesystem::path& dataFolder,
                                               Clock& clock, HistoryWriterOptions options = {});

}  // namespace nocturna
