#pragma once

#include <cstdint>

#include "device/DevEui.h"
#include "schedule/DayRecord.h"

namespace nocturna {

class BUS_LORA;

// What the device link tells the job queue when answers arrive. The job queue implements
// it; until it exists these calls go nowhere.
class JobHooks {
  public:
    virtual ~JobHooks() = default;
    // A unit reported its mode (dimming -1 when it never reported one): completes matching
    // mode-control jobs.
    virtual void OnModeReport(const DevEui& devEui, std::int32_t mode, std::int32_t dimming) = 0;
    // A unit reported its state: completes query jobs.
    virtual void OnStateReport(const DevEui& devEui) = 0;
    // A schedule day of the unit was stored, as the unit sent it: advances its schedule jobs
    // (a write job checks the record against the one it sent).
    virtual void OnScheduleDay(const DevEui& devEui, std::uint16_t day,
                               const DayRecord& record) = 0;
    // Item 15 of an uplink: a firmware block, synchronisation or end acknowledged.
    virtual void OnUpdateAck(const DevEui& devEui, std::uint16_t value, bool checksumPresent,
                             std::uint32_t checksum) = 0;
    // Item 17 of an uplink: the checksum of a range of firmware blocks.
    virtual void OnChecksumReply(const DevEui& devEui, std::uint16_t first, std::uint16_t last,
                                 std::uint32_t checksum) = 0;
};

// Where schedule days a unit sends back are kept (item 7).
class ScheduleStore {
  public:
    virtual ~ScheduleStore() = default;
    // Days above 365 are ignored.
    virtual void StoreDay(BUS_LORA& unit, std::uint16_t day, const DayRecord& record) = 0;
};

}  // namespace nocturna
