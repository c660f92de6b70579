/*
 * Recording implementations of the link's outward interfaces: a publisher that stores every topic
 * and payload it is handed and reports a switchable login state, one object that implements all
 * six window sinks and appends each call to its own vector, a job-hooks recorder, and a random
 * source that replays a script. A test wires these in place of the real objects, runs the code
 * under test, then reads the vectors in call order. Nothing is cleared between calls, so each
 * vector grows for the life of the object.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "device/BusLora.h"
#include "device/DownlinkPublisher.h"
#include "device/JobHooks.h"
#include "device/LinkSinks.h"
#include "device/RandomSource.h"

namespace nocturna::testing {

// Recording stand-ins for the broker connection, the windows and the job queue.

class FakePublisher final : public DownlinkPublisher {
  public:
    // Returned as is by IsLoggedIn; a test sets it to false to make the publisher report being
    // logged out.
    bool loggedIn = true;
    // Each pair holds owned strings built from the views passed in, so a test can read them after
    // the caller's buffers are gone.
    std::vector<std::pair<std::string, std::string>> published;  // topic, wire payload

    bool IsLoggedIn() const override { return loggedIn; }
    // Records even while loggedIn is false; the flag affects only what IsLoggedIn returns.
    void Publish(std::string_view topic, std::string_view payload) override {
        published.emplace_back(topic, payload);
    }
};

// A single object serves as every sink, so one instance plus All() lets a test see everything the
// link reports to any window.
class RecordingSinks final : public DebugSink,
                             public SignalSink,
                             public UnitListSink,
                             public MapSink,
                             public SentPacketsSink,
                             public JoinSink {
  public:
    std::vector<std::string> debugLines;
    // One entry per sample: the value and the optional colour mark passed with it.
    std::vector<std::pair<int, std::optional<Rgb>>> signal;
    // Only the unit's serial number is kept, not a reference to the unit.
    std::vector<std::uint32_t> listUpdates;
    std::vector<std::string> gateways;
    std::vector<DevEui> unitsHeard;
    std::vector<SentPacketRow> sentRows;
    std::vector<JoinRecord> joins;

    void AddDebugLine(std::string_view line) override { debugLines.emplace_back(line); }
    void AddSignalSample(int value, std::optional<Rgb> mark) override {
        signal.emplace_back(value, mark);
    }
    void UpdateUnitInList(BUS_LORA& unit) override { listUpdates.push_back(unit.SerialNumber()); }
    void GatewayHeard(std::string_view gateway) override { gateways.emplace_back(gateway); }
    void UnitHeard(const DevEui& devEui) override { unitsHeard.push_back(devEui); }
    // Accepted and dropped; no vector records unit changes.
    void UnitChanged(BUS_LORA&) override {}
    void AddRow(const SentPacketRow& row) override { sentRows.push_back(row); }
    void AddJoin(const JoinRecord& record) override { joins.push_back(record); }

    // Every sink wired; windows that are "closed" can be removed from the result.
    LinkSinks All() {
        // Each pointer is this same object seen through a different base class.
        LinkSinks sinks;
        sinks.debug = this;
        sinks.signal = this;
        sinks.unitList = this;
        sinks.map = this;
        sinks.sentPackets = this;
        sinks.join = this;
        return sinks;
    }
};

// Keeps the arguments of each job callback as a tuple in call order; the DevEui is dropped from
// update acks and checksum replies, and the DayRecord from schedule days, so tests compare only
// the fields kept.
class RecordingJobs final : public JobHooks {
  public:
    std::vector<std::tuple<DevEui, std::int32_t, std::int32_t>> modeReports;
    std::vector<DevEui> stateReports;
    std::vector<std::pair<DevEui, std::uint16_t>> scheduleDays;
    std::vector<std::tuple<std::uint16_t, bool, std::uint32_t>> updateAcks;
    std::vector<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> checksums;

    void OnModeReport(const DevEui& devEui, std::int32_t mode, std::int32_t dimming) override {
        modeReports.emplace_back(devEui, mode, dimming);
    }
    void OnStateReport(const DevEui& devEui) override { stateReports.push_back(devEui); }
    void OnScheduleDay(const DevEui& devEui, std::uint16_t day, const DayRecord&) override {
        scheduleDays.emplace_back(devEui, day);
    }
    void OnUpdateAck(const DevEui&, std::uint16_t value, bool present,
                     std::uint32_t checksum) override {
        updateAcks.emplace_back(value, present, checksum);
    }
    void OnChecksumReply(const DevEui&, std::uint16_t first, std::uint16_t last,
                         std::uint32_t checksum) override {
        checksums.emplace_back(first, last, checksum);
    }
};

// Hands out the given numbers in turn, then zeros; each is reduced below the bound.
class ScriptedRandom final : public RandomSource {
  public:
    explicit ScriptedRandom(std::vector<std::uint32_t> values = {}) : values_(std::move(values)) {}
    std::uint32_t Below(std::uint32_t bound) override {
        // Reads the script in order; once it is used up every call yields 0. For example, values
        // {7, 10} with bound 4 give 3, then 2, then 0 from then on.
        const std::uint32_t value = next_ < values_.size() ? values_[next_++] : 0;
        // The bound must be above zero for the modulo.
        return value % bound;
    }

  private:
    std::vector<std::uint32_t> values_;
    // Index of the next script value; it stops advancing at the end of the script.
    std::size_t next_ = 0;
};

}  // namespace nocturna::testing
