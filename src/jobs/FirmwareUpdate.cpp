/*
 * Runs a firmware-update job as a chain of single downlinks, with each answer or timeout choosing
 * the next one: a synchronisation command, data blocks from offset job.firmware.sent, then the end
 * command with the image size and checksum. In check mode it first finds how much of the image the
 * unit already holds, using checksum queries over prefixes of the image, and then resumes writing
 * after the last matching block. All progress lives in the job's FirmwareTransfer together with
 * its attempt, phase and tick fields. Every send records the tick and phase, sets the status and
 * then publishes, because the status text travels with the downlink. Before each step UnitOrFail
 * checks that the unit is still reachable, is the same record and reports the same version, and
 * fails the job otherwise.
 */
#include "jobs/FirmwareUpdate.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "jobs/FirmwareCommands.h"
#include "jobs/JobDefaults.h"

namespace nocturna {

namespace {

// Block sizes by the data rate of the unit's last uplink: slow rates carry little.
constexpr std::uint8_t kMediumDataRate = 3;
constexpr std::uint8_t kFastDataRateFirst = 4;
constexpr std::uint8_t kFastDataRateLast = 7;
constexpr std::uint32_t kSmallBlock = 32;
constexpr std::uint32_t kMediumBlock = 96;
constexpr std::uint32_t kLargeBlock = 224;
// The block size a job shows before its first data block is sized.
constexpr std::uint32_t kStartBlockSize = kSmallBlock;

constexpr std::uint64_t kPercent = 100;
constexpr std::uint32_t kMsPerSecond = 1000;
constexpr std::uint32_t kSecondsPerMinute = 60;
constexpr std::uint32_t kSecondsPerHour = 3600;
// The speed estimate needs at least this much history to mean anything.
constexpr std::uint32_t kMinEstimateMs = 1000;

constexpr std::string_view kAttempt = " Попытка ";
constexpr std::string_view kWrongChecksum = "Обновление: ОШИБКА! В БУС ошибочная CS !";
constexpr std::string_view kSuccessChecked = "Обновление: УСПЕШНО ! CS в норме ...";
constexpr std::string_view kSuccess = "Обновление: УСПЕШНО !";
constexpr std::string_view kRestarting = "Обновление: ПЕРЕЗАГРУЗКА !";
constexpr std::string_view kHintTitle = "Обновление ПО\nФайл: ";
constexpr std::string_view kUnitGone = "Обновление: ОШИБКА! БУС удалён из списка устройств";
constexpr std::string_view kVersionChanged = "Обновление: ОШИБКА! Версия ПО БУС изменилась (была ";
constexpr std::string_view kVersionNow = ", теперь ";
constexpr std::string_view kOffGrid = "Обновление: ОШИБКА! Блок вне образа прошивки";

std::string Number(std::uint64_t value) {
    return std::to_string(value);
}

// A zero whole gives 0 rather than dividing by zero; part is multiplied by 100 in 64 bits before
// the division.
std::string PercentOf(std::uint64_t part, std::uint32_t whole) {
    return Number(whole == 0 ? 0 : part * kPercent / whole);
}

// Eight hex digits plus the terminating null fill the nine chars.
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Hours are not wrapped at a day: 3725 seconds gives 01:02:05.
std::string DurationText(std::uint64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / kSecondsPerHour),
                  static_cast<unsigned long long>(seconds / kSecondsPerMinute % kSecondsPerMinute),
                  static_cast<unsigned long long>(seconds % kSecondsPerMinute));
    return text;
}

std::string FileNameOnly(std::string_view path) {
    return std::filesystem::path(path).filename().string();
}

std::uint32_t BlockUnit(UpdateProtocol protocol) {
    return protocol == UpdateProtocol::New ? kNewProtocolBlockUnit : kOldProtocolBlockUnit;
}

// The version a unit has reported; 0.0 while it has reported none.
std::uint16_t ReportedVersion(const BUS_LORA& unit) {
    return unit.version.received ? unit.version.value : 0;
}

// The high byte is the major version: 0x0203 is 2.3 and uses the new protocol, and a unit with no
// reported version (0) uses the old one.
UpdateProtocol ProtocolOf(std::uint16_t version) {
    return (version >> 8) >= kNewProtocolMajorVersion ? UpdateProtocol::New : UpdateProtocol::Old;
}

std::string VersionText(std::uint16_t version) {
    return Number(version >> 8) + "." + Number(version & 0xFF);
}

// Block numbers count block units from the image start: offset 480 is block 60 with 8-byte units
// and block 10 with 48-byte units.
std::uint16_t BlockNumber(std::uint32_t offset, std::uint32_t unit) {
    return static_cast<std::uint16_t>(offset / unit);
}

}  // namespace

// Data rate 3 gives 96 bytes, rates 4..7 give 224, and any other rate gives 32; the result is then
// capped, so rate 5 with a 128-byte maximum and 48 bytes left gives 48.
std::uint32_t NewProtocolBlockSize(std::uint8_t dataRate, std::uint32_t maxBlockSize,
                                   std::uint32_t remaining) {
    std::uint32_t size = kSmallBlock;
    if (dataRate == kMediumDataRate) {
        size = kMediumBlock;
    } else if (dataRate >= kFastDataRateFirst && dataRate <= kFastDataRateLast) {
        size = kLargeBlock;
    }
    return std::min({size, maxBlockSize, remaining});
}

std::string UpdateHint(const UpdateProgress& progress) {
    const std::uint32_t size = progress.imageSize;
    std::string hint = std::string(kHintTitle) + FileNameOnly(progress.fileName);
    // The estimate is shown only after a second of history and at least one confirmed byte, which
    // also keeps runBytes from being a zero divisor. For example, 60000 ms for 6000 bytes with
    // 24000 bytes left gives 240 s, shown as 00:04:00.
    if (progress.elapsedMs >= kMinEstimateMs && progress.runBytes > 0) {
        // Time per byte so far times the bytes left, multiplied first so no precision is lost.
        const std::uint64_t left = size > progress.sent ? size - progress.sent : 0;
        const std::uint64_t remainingSeconds =
            std::uint64_t{progress.elapsedMs} * left / progress.runBytes / kMsPerSecond;
        hint += "\nЗаписано в сеансе: " + Number(progress.runBytes) + " (" +
                PercentOf(progress.runBytes, size) + "%)";
        hint += "\nЗаняло времени: " + DurationText(progress.elapsedMs / kMsPerSecond);
        hint += "\nОсталось времени: " + DurationText(remainingSeconds);
    }
    hint += "\nВыполнено: " + PercentOf(progress.sent, size) + " %";
    if (progress.synchronising) {
        hint += "\nВыполняется синхронизация...\nЗаписано: " + Number(progress.sent) + " из " +
                Number(size);
    } else if (progress.sent >= size) {
        hint += "\nДанные записаны!\nВыполняется перезагрузка ...";
    } else {
        hint += "\nПослано: " + Number(progress.sent) + " из " + Number(size) +
                "\nРазмер пакета: " + Number(progress.blockSize);
    }
    return hint;
}

std::string CheckHint(std::string_view fileName, std::uint16_t checkFirst, std::uint16_t checkLast,
                      std::uint32_t blocks) {
    return std::string(kHintTitle) + FileNameOnly(fileName) +
           "\nПроверка записанного...\nБлоки: " + Number(checkFirst) + "..." + Number(checkLast) +
           "\nВсего блоков в прошивке: " + Number(blocks);
}

// The unit's record number and version are stored here, so that UnitOrFail can later tell if the
// unit was replaced or reflashed during the transfer.
void FirmwareUpdate::Start(BUS_TASK& job) {
    job.startTick = Now();
    job.attempt = 1;
    job.SetState(JobState::Running);
    FirmwareTransfer& transfer = job.firmware;
    if (transfer.image.Empty()) {
        // Only StartUpdate makes update jobs with an image; any other has nothing to send.
        job.SetState(JobState::Failed);
        return;
    }
    const BUS_LORA* unit = context_.registry.FindByDevEUI(job.devEui);
    if (unit == nullptr) {
        Fail(job, kUnitGone);
        return;
    }
    transfer.unitRecord = unit->recordNumber;
    transfer.unitVersion = ReportedVersion(*unit);
    transfer.protocol = ProtocolOf(transfer.unitVersion);
    transfer.blockSize = kStartBlockSize;
    if (transfer.checkMode) {
        QueryStep(job);
    } else {
        SyncStep(job);
    }
}

// Outside check mode every timeout goes back to synchronisation instead of resending the block, so
// the unit reports where it actually is.
void FirmwareUpdate::OnTimeout(BUS_TASK& job) {
    if (job.firmware.checkMode) {
        QueryStep(job);
        return;
    }
    // A lost block is not the block's fault: only an unanswered synchronisation counts.
    if (job.phase == kPhaseRequest) {
        job.attempt = 1;
    }
    SyncStep(job);
}

// Returns true only for the end acknowledgement, when the job has finished one way or the other.
bool FirmwareUpdate::OnAck(BUS_TASK& job, std::uint16_t value, bool checksumPresent,
                           std::uint32_t checksum) {
    FirmwareTransfer& transfer = job.firmware;
    if (value == commands::kUpdateSyncBlock) {
        job.attempt = 1;
        DataStep(job);
        return false;
    }
    if (value == commands::kUpdateEndBlock) {
        transfer.sent = transfer.image.Size();
        const bool wrong = checksumPresent && checksum != transfer.image.Checksum();
        // The state's own text would hide the outcome, so the outcome is written after it.
        job.SetState(wrong ? JobState::Failed : JobState::Done);
        job.SetStatus(std::string(wrong             ? kWrongChecksum
                                  : checksumPresent ? kSuccessChecked
                                                    : kSuccess));
        return true;
    }
    if (UnitOrFail(job) == nullptr) {
        return false;
    }
    const bool newProtocol = transfer.protocol == UpdateProtocol::New;
    const std::uint32_t unit = BlockUnit(transfer.protocol);
    // An acknowledgement counts only when it names the block at the current offset. With the new
    // protocol, sent 480 and a 96-byte block, ack 60 moves sent to 576; the offset is clamped to
    // the image size.
    const bool current =
        value == BlockNumber(transfer.sent, unit) && transfer.sent < transfer.image.Size();
    const std::uint32_t written = newProtocol ? transfer.blockSize : unit;
    if (current) {
        transfer.sent = std::min(transfer.sent + written, transfer.image.Size());
        transfer.runBytes += written;
    }
    // A new-protocol unit acknowledging some other block is still answering, so the attempt count
    // is reset and DataStep resends from the unchanged offset.
    if (newProtocol || current) {
        job.attempt = 1;
    }
    DataStep(job);
    return false;
}

void FirmwareUpdate::OnChecksumReply(BUS_TASK& job, std::uint16_t first, std::uint16_t last,
                                     std::uint32_t checksum) {
    if (UnitOrFail(job) == nullptr) {
        return;
    }
    FirmwareTransfer& transfer = job.firmware;
    // Replies that do not match the outstanding query range are ignored as stale.
    if (!transfer.checkMode) {
        // The old protocol's synchronisation is a checksum query; its answer resumes writing.
        if (transfer.protocol == UpdateProtocol::Old) {
            job.attempt = 1;
            DataStep(job);
        }
        return;
    }
    if (first != transfer.checkFirst || last != transfer.checkLast) {
        return;
    }
    job.attempt = 1;
    const std::uint32_t unit = BlockUnit(transfer.protocol);
    const std::uint32_t blocks = transfer.image.BlockCount(unit);
    const bool matches = checksum == transfer.image.BlockChecksum(first, last, unit);
    // good is the last block known to match and bad a block known to differ; a negative value
    // means not yet known. Block 0 is queried first, then the whole image, then prefixes between
    // good and bad.
    if (first == 0 && last == 0) {
        if (!matches) {
            // Not even the first block is right: start from the beginning.
            transfer.checkMode = false;
            transfer.sent = 0;
            SyncStep(job);
            return;
        }
        transfer.good = 0;
    } else if (first == 0 && last + 1u == blocks) {
        if (matches) {
            transfer.checkMode = false;
            transfer.sent = transfer.image.Size();
            DataStep(job);
            return;
        }
        transfer.bad = last;
    } else {
        (matches ? transfer.good : transfer.bad) = last;
        if (transfer.bad >= 0 && transfer.bad - transfer.good < 2) {
            Resume(job, static_cast<std::uint32_t>(transfer.good + 1) * unit);
            return;
        }
    }
    QueryStep(job);
}

// runBytes and startTick restart so the speed estimate in the hint covers only this writing
// session.
void FirmwareUpdate::Resume(BUS_TASK& job, std::uint32_t sent) {
    FirmwareTransfer& transfer = job.firmware;
    transfer.sent = sent;
    transfer.checkMode = false;
    transfer.runBytes = 0;
    job.startTick = Now();
    job.attempt = 1;
    SyncStep(job);
}

// Returns the unit when the job may go on; on null the job has already failed with a status saying
// why.
const BUS_LORA* FirmwareUpdate::UnitOrFail(BUS_TASK& job) {
    // A unit no command can reach (say, the network server cannot address it yet) fails the
    // job once, saying why, instead of every block being refused.
    if (const std::string refusal = context_.commands.Refusal(DevEuiText(job.devEui));
        !refusal.empty()) {
        Fail(job, refusal);
        return nullptr;
    }
    const FirmwareTransfer& transfer = job.firmware;
    const BUS_LORA* unit = context_.registry.FindByDevEUI(job.devEui);
    if (unit == nullptr || unit->recordNumber != transfer.unitRecord) {
        Fail(job, kUnitGone);
        return nullptr;
    }
    const std::uint16_t version = ReportedVersion(*unit);
    if (version != transfer.unitVersion) {
        Fail(job, std::string(kVersionChanged) + VersionText(transfer.unitVersion) +
                      std::string(kVersionNow) + VersionText(version) + ")");
        return nullptr;
    }
    return unit;
}

void FirmwareUpdate::Fail(BUS_TASK& job, std::string_view text) {
    job.SetState(JobState::Failed);
    job.SetStatus(std::string(text));
}

void FirmwareUpdate::SyncStep(BUS_TASK& job) {
    if (UnitOrFail(job) == nullptr) {
        return;
    }
    const FirmwareTransfer& transfer = job.firmware;
    MarkSend(job, kPhaseSync);
    job.SetStatus("Синхронизация " + PercentOf(transfer.sent, transfer.image.Size()) + "% ..." +
                  std::string(kAttempt) + Number(job.attempt) + " ...");
    // Old-protocol units are synchronised with the checksum query of block 0, whose reply reaches
    // OnChecksumReply.
    Send(job, transfer.protocol == UpdateProtocol::New ? commands::FirmwareSync()
                                                       : commands::FirmwareSyncOld());
    UpdateProgressHint(job);
}

void FirmwareUpdate::DataStep(BUS_TASK& job) {
    const BUS_LORA* unit = UnitOrFail(job);
    if (unit == nullptr) {
        return;
    }
    if (job.firmware.protocol == UpdateProtocol::New) {
        NewDataStep(job, *unit);
    } else {
        OldDataStep(job);
    }
}

void FirmwareUpdate::NewDataStep(BUS_TASK& job, const BUS_LORA& unit) {
    FirmwareTransfer& transfer = job.firmware;
    const FirmwareImage& image = transfer.image;
    const std::uint32_t size = image.Size();
    // With every byte sent, the end command is repeated on each DataStep until the end
    // acknowledgement arrives.
    if (transfer.sent >= size) {
        MarkSend(job, kPhaseRequest);
        job.SetStatus(std::string(kRestarting) + std::string(kAttempt) + Number(job.attempt) +
                      " CS=0x" + Hex8(image.Checksum()));
        Send(job, commands::FirmwareEnd(size, image.Checksum()));
    } else {
        std::uint32_t blockSize =
            NewProtocolBlockSize(unit.dataRate, MaxBlockSize(context_.store), size - transfer.sent);
        // A late acknowledgement of a smaller earlier send would otherwise confirm bytes the
        // unit never got when the data rate has risen since.
        if (transfer.repeatOffset == transfer.sent) {
            blockSize = std::min(blockSize, transfer.repeatLimit);
        }
        SendBlock(job, blockSize);
        // SendBlock may have failed the job; in that case the hint is left as it is.
        if (job.State() != JobState::Running) {
            return;
        }
    }
    UpdateProgressHint(job);
}

void FirmwareUpdate::OldDataStep(BUS_TASK& job) {
    FirmwareTransfer& transfer = job.firmware;
    const FirmwareImage& image = transfer.image;
    const std::uint32_t size = image.Size();
    if (transfer.sent >= size) {
        transfer.blockSize = kOldProtocolBlockUnit;
        MarkSend(job, kPhaseRequest);
        job.SetStatus(std::string(kRestarting) + std::string(kAttempt) + Number(job.attempt));
        Send(job, commands::FirmwareEnd(size, image.Checksum()));
    } else {
        SendBlock(job, kOldProtocolBlockUnit);
        if (job.State() != JobState::Running) {
            return;
        }
    }
    UpdateProgressHint(job);
}

// A block must lie wholly inside the image and start on a block-number boundary, since an
// acknowledgement can only name whole block units.
void FirmwareUpdate::SendBlock(BUS_TASK& job, std::uint32_t length) {
    FirmwareTransfer& transfer = job.firmware;
    const std::uint32_t unit = BlockUnit(transfer.protocol);
    const auto bytes = transfer.image.Block(transfer.sent, length);
    if (!bytes || length == 0 || transfer.sent % unit != 0) {
        Fail(job, kOffGrid);
        return;
    }
    const std::uint32_t size = transfer.image.Size();
    // blockSize is what OnAck adds on a new-protocol acknowledgement; repeatOffset and repeatLimit
    // cap a later resend at this same offset.
    transfer.blockSize = length;
    transfer.repeatOffset = transfer.sent;
    transfer.repeatLimit = length;
    MarkSend(job, kPhaseRequest);
    const std::uint16_t number = BlockNumber(transfer.sent, unit);
    job.SetStatus("Обновление ПО: " + PercentOf(transfer.sent, size) + "% " +
                  Number(transfer.sent) + "/" + Number(size) + " NUM=" + Number(number) + " (" +
                  Number(length) + ")");
    Send(job, commands::FirmwareBlock(number, *bytes));
}

void FirmwareUpdate::QueryStep(BUS_TASK& job) {
    if (UnitOrFail(job) == nullptr) {
        return;
    }
    FirmwareTransfer& transfer = job.firmware;
    const std::uint32_t unit = BlockUnit(transfer.protocol);
    const std::uint32_t blocks = transfer.image.BlockCount(unit);
    MarkSend(job, kPhaseRequest);
    // Queries always cover a prefix from block 0. The last block is 0 while block 0 is unverified,
    // the midpoint of good and bad once a mismatch is known (good 341, bad 682 gives 511), and the
    // whole image otherwise.
    transfer.checkFirst = 0;
    if (transfer.good < 0) {
        transfer.checkLast = 0;
    } else if (transfer.bad >= 0) {
        transfer.checkLast = static_cast<std::uint16_t>((transfer.good + transfer.bad) / 2);
    } else {
        transfer.checkLast = static_cast<std::uint16_t>(blocks - 1);
    }
    const std::uint64_t covered = (std::uint64_t{transfer.checkLast} + 1) * unit;
    job.SetStatus("Проверка CS: " + Number(transfer.checkFirst) + "..." +
                  Number(transfer.checkLast) + " (" + PercentOf(covered, transfer.image.Size()) +
                  "%)" + std::string(kAttempt) + Number(job.attempt) + " ...");
    Send(job, commands::ChecksumQuery(transfer.checkFirst, transfer.checkLast));
    job.SetHint(CheckHint(transfer.fileName, transfer.checkFirst, transfer.checkLast, blocks));
}

void FirmwareUpdate::Send(const BUS_TASK& job, std::span<const std::uint8_t> payload) {
    // The status just set names the command in the network server's reference.
    context_.commands.PublishDownlink(DevEuiText(job.devEui), payload, job.Status(),
                                      commands::kCommandPort);
}

// The tick and phase recorded here are what OnTimeout inspects and what the hint's synchronising
// flag comes from.
void FirmwareUpdate::MarkSend(BUS_TASK& job, std::int32_t phase) {
    job.lastSendTick = Now();
    job.phase = phase;
}

void FirmwareUpdate::UpdateProgressHint(BUS_TASK& job) {
    const FirmwareTransfer& transfer = job.firmware;
    job.SetHint(UpdateHint(UpdateProgress{transfer.fileName, transfer.sent, transfer.image.Size(),
                                          transfer.blockSize, transfer.runBytes,
                                          Now() - job.startTick, job.phase == kPhaseSync}));
}

// The tick is cut to 32 bits; differences such as Now() - startTick stay correct across the wrap
// because they are computed in unsigned arithmetic.
std::uint32_t FirmwareUpdate::Now() const {
    return static_cast<std::uint32_t>(context_.clock.TickMs());
}

}  // namespace nocturna
