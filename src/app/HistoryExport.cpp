#include "app/HistoryExport.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include <stdlib.h>

#include "history/HistoryCsv.h"
#include "history/HistoryTime.h"
#include "history/postgres/HistoryStoreFactory.h"
#include "history/sqlite/SqliteHistory.h"
#include "storage/DataFolder.h"
#include "storage/IniFile.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"

namespace nocturna::app {
namespace {

constexpr auto kOpeningPoll = std::chrono::milliseconds(20);

// Waits while the store opens its file (the check of a large file takes seconds).
HistoryState WaitUntilOpen(HistoryStore& store) {
    while (store.State() == HistoryState::Opening) {
        std::this_thread::sleep_for(kOpeningPoll);
    }
    return store.State();
}

// An export adds no rows. A server's store still keeps a spool file; it gets a folder of its
// own, removed after, so the export never drains or cuts the running console's spool.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "nocturna-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

int RunHistoryExport(const AppOptions& options, std::ostream& out, std::ostream& err,
                     Clock& clock) {
    const std::optional<HistoryTimeMs> from = ParseIsoUtc(options.exportFrom);
    const std::optional<HistoryTimeMs> to = ParseIsoUtc(options.exportTo);
    if (!from || !to || *to <= *from) {
        err << "nocturna: --export-history needs FROM before TO, each YYYY-MM-DD or "
               "YYYY-MM-DDTHH:MM[:SS] (UTC)\n";
        return 2;
    }
    const std::filesystem::path folder = DataFolder(settings::kDataFolderName, options.dataDir);
    // Read as it stands: the settings file belongs to a console that may be running.
    const TFastIniFile settings(folder / settings::kSettingsFile);
    const HistoryServerLogin login = PeekHistoryServer(settings, SecretProtector());
    if (!login.error.empty()) {
        err << "nocturna: " << login.error << "\n";
    }
    std::optional<ScratchFolder> spool;
    std::unique_ptr<HistoryStore> opened;
    if (login.conninfo.empty()) {
        const std::filesystem::path file = folder / kHistoryFileName;
        std::error_code ignored;
        // A missing file is not made: an export never leaves a database behind.
        if (!std::filesystem::is_regular_file(file, ignored)) {
            err << "nocturna: no history in " << file.string() << "\n";
            return 1;
        }
        opened = std::make_unique<SqliteHistory>(file, clock);
    } else {
        spool.emplace();
        if (spool->Path().empty()) {
            err << "nocturna: no temporary folder for the history server's spool\n";
            return 1;
        }
        opened = MakeHistoryStore(login, spool->Path(), clock);
    }
    HistoryStore& store = *opened;
    const HistoryState state = WaitUntilOpen(store);
    while (const std::optional<HistoryFault> fault = store.TakeFault()) {
        err << "nocturna: " << fault->text << "\n";
    }
    if (state != HistoryState::Ready) {
        return 1;
    }
    HistoryFilter filter;
    filter.kind = HistoryKind::Uplink;
    filter.from = *from;
    filter.to = *to;
    std::string error;
    if (!options.exportUnits.empty()) {
        std::vector<HistoryUnit> units;
        if (!store.ListUnits(units, error)) {
            err << "nocturna: " << error << "\n";
            return 1;
        }
        for (std::uint32_t serial : options.exportUnits) {
            const auto found = std::find_if(units.begin(), units.end(),
                                            [serial](const auto& u) { return u.serial == serial; });
            if (found == units.end()) {
                err << "nocturna: the history has no unit " << serial << "\n";
                continue;
            }
            filter.units.push_back(found->devEui);
        }
        if (filter.units.empty()) {
            // None of them: the header alone, never every unit.
            out << kUtf8Bom << HistoryCsvLine(HistoryCsvHeader(filter.kind));
            return 0;
        }
    }
    if (!ExportHistoryCsv(store, filter, SystemDecimalSeparator(), out, error)) {
        err << "nocturna: " << error << "\n";
        return 1;
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace nocturna::app
