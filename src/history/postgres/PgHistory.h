#pragma once

#include "history/HistoryStore.h"
#include "history/HistoryWriter.h"
#include "history/postgres/PgHistoryBackend.h"

namespace nocturna {

// The history on a PostgreSQL server shared by a site's consoles, with a spool file in the
// data folder for the rows that wait while the server cannot be reached.
class PgHistory final : public HistoryStore {
  public:
    // Starts the writer thread, which connects; faults are told through TakeFault.
    PgHistory(PgHistoryOptions options, Clock& clock, HistoryWriterOptions writer = {});
    ~PgHistory() override;

    void Add(HistoryRecord record) override { writer_.Add(std::move(record)); }
    HistoryState State() const override { return writer_.State(); }
    std::optional<HistoryFault> TakeFault() override { return writer_.TakeFault(); }
    std::uint64_t TakeDroppedCount() override { return writer_.TakeDroppedCount(); }
    HistoryCounters Counters() const override { return writer_.Counters(); }
    std::int64_t SizeBytes() const override { return backend_.SizeBytes(); }
    HistoryBacklog Backlog() const override { return backend_.Backlog(); }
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
    bool Readable(std::string& error) const;

    PgHistoryBackend backend_;
    HistoryWriter writer_;
};

}  // namespace nocturna
