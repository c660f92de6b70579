#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "device/BusLoraList.h"
#include "device/CommandSender.h"
#include "jobs/BusTask.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"

namespace nocturna {

// The block size a new-protocol unit gets: by the data rate of its last uplink, never more
// than the configured maximum (already clamped) nor than what is left of the image.
std::uint32_t NewProtocolBlockSize(std::uint8_t dataRate, std::uint32_t maxBlockSize,
                                   std::uint32_t remaining);

// What the progress hint of a firmware-update job is made of.
struct UpdateProgress {
    std::string_view fileName;  // full path; the hint shows the name alone
    std::uint32_t sent = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t blockSize = 0;
    std::uint32_t runBytes = 0;
    std::uint32_t elapsedMs = 0;  // since the current run of writing began
    bool synchronising = false;
};
std::string UpdateHint(const UpdateProgress& progress);
std::string CheckHint(std::string_view fileName, std::uint16_t checkFirst, std::uint16_t checkLast,
                      std::uint32_t blocks);

// The steps of a firmware-update job (kind 3). The queue calls in when the job starts,
// when its timeout passes and when the unit's acknowledgements and checksums arrive; the
// job's own fields hold the whole transfer state, so several updates run side by side.
// The unit's protocol is fixed when the job starts. Every step that sends checks the unit's
// record: a record that has left the registry (or was made again since), or a firmware
// version other than the one at the start, fails the job with a text that says so.
class FirmwareUpdate {
  public:
    struct Context {
        BUS_LORA_LIST& registry;
        CommandSender& commands;
        Clock& clock;
        const TFastIniFile& store;  // TASK/MaxSize
    };

    explicit FirmwareUpdate(Context context) : context_(context) {}

    void Start(BUS_TASK& job);
    // The attempt count has been raised and is within the job's limit.
    void OnTimeout(BUS_TASK& job);
    // Item 15 for a running job. True when the job has finished, done or failed.
    bool OnAck(BUS_TASK& job, std::uint16_t value, bool checksumPresent, std::uint32_t checksum);
    // Item 17 for a running job.
    void OnChecksumReply(BUS_TASK& job, std::uint16_t first, std::uint16_t last,
                         std::uint32_t checksum);

  private:
    // The unit's record as the job started with it and reachable, or null after failing the
    // job.
    const BUS_LORA* UnitOrFail(BUS_TASK& job);
    void Fail(BUS_TASK& job, std::string_view text);
    void SyncStep(BUS_TASK& job);
    void DataStep(BUS_TASK& job);
    void NewDataStep(BUS_TASK& job, const BUS_LORA& unit);
    void OldDataStep(BUS_TASK& job);
    // Sends the data block of `length` bytes at `sent`; fails the job instead when the block
    // would not lie on the protocol's grid inside the image.
    void SendBlock(BUS_TASK& job, std::uint32_t length);
    void QueryStep(BUS_TASK& job);
    void Resume(BUS_TASK& job, std::uint32_t sent);
    void Send(const BUS_TASK& job, std::span<const std::uint8_t> payload);
    void MarkSend(BUS_TASK& job, std::int32_t phase);
    void UpdateProgressHint(BUS_TASK& job);
    std::uint32_t Now() const;

    Context context_;
};

}  // namespace nocturna
