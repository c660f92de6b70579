#pragma once

#include <filesystem>
#include <string_view>

#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/sqlite/SqliteHistoryBackend.h"

namespace nocturna {

// The history file's name in the data folder.
inline constexpr std::string_view kHistoryFileName = "History.sqlite";

// The history in an embedded SQLite file (kHistoryFileName in the data folder).
class SqliteHistory final : public HistoryStore {
  public:
    // Starts the writer thread, which opens the file; faults are told through TakeFault.
    SqliteHistory(std::filesystem::path file, Clock& clock, HistoryWriterOptions options = {});
    // Commits what waits and closes the file.
    ~SqliteHistory() override;

    void Add(HistoryRecord record) override { writer_.Add(std::move(record)); }
    HistoryState State() const override { return writer_.State(); }
    std::optional<HistoryFault> TakeFault() override { return writer_.TakeFault(); }
    std::uint64_t TakeDroppedCount() override { return writer_.TakeDroppedCount(); }
    HistoryCounters Counters() const override { return writer_.Counters(); }
    std::int64_t SizeBytes() const override;
    void SetRetentionDays(int days) override { writer_.SetRetentionDays(days); }
    void Flush() override { writer_.Flush(); }

    bool ReadRows(const HistoryFilter& filter, const HistoryRowCallback& onRow,
                  std::string& error) override;
    bool ReadUplinkSeries(const HistoryId& devEui, UplinkField field, const SeriesPeriod& period,
                          std::vector<SeriesBucket>& buckets, std::string& error) override;
    bool ReadMeterSeries(const HistoryMeterSeries& series, const SeriesPeriod& period,
                         std::vector<SeriesBucket>& buckets, std::string& error) override;
    bool ListUnits(std::vector<HistoryUnit>& units, std::string& error) override;
    bool ListMeterSeries(std::vector<HistoryMeterSeries>& series, std::string& error) override;

  private:
    // False with the reason while the file is not ready to be read.
    bool Readable(std::string& error) const;

    std::filesystem::path file_;
    SqliteHistoryBackend backend_;
    HistoryWriter writer_;
};

}  // namespace nocturna
