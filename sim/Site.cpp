/*
 * Runs a virtual site of simulated units and base stations from one thread, publishing through
 * SiteOutput. The constructor builds stations and then units from profiles drawn from the seeded
 * generator and indexes them by station id, DevEUI and name; Start publishes station trees and
 * joins and spreads the first reports. Tick switches fault windows, sends the unit reports that
 * are due from a min-heap, steps the stations at most once a second and refreshes them when due.
 * OnMessage routes station commands to their station, and sends downlink requests through size,
 * port and loss checks to SiteUnit::Obey, whose answers go out as uplinks with simulated
 * receptions. A single generator serves all of these, so the order of calls decides every draw.
 */
#include "sim/Site.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "device/Commands.h"
#include "sim/TxRequest.h"

namespace nocturna::sim {

namespace {

// Indexed by data rate; MaxDownlinkBytes reuses the last entry for higher rates.
constexpr std::array<std::size_t, 8> kMaxDownlinkByDataRate{51, 51, 51, 115, 242, 242, 242, 242};
constexpr std::uint32_t kPercentRange = 100;
constexpr std::uint32_t kJitterPercent = 10;
// Below takes a 32-bit bound, and capping the spread here keeps 2 * spread + 1 within 32 bits.
constexpr std::uint64_t kMaxJitterMs = 0x7FFFFFFF;  // the random source draws 32 bits
// First reports fall between 500 ms and 500 ms plus the window after Start.
constexpr std::uint64_t kFirstReportMinMs = 500;
constexpr std::uint64_t kFirstReportWindowMs = 10000;
constexpr std::uint64_t kStationStepMs = 1000;

// Frame draws RSSI from the link's mean plus or minus this, and derives SNR from it with the
// constants below.
constexpr std::uint32_t kRssiNoise = 4;  // dB either way
constexpr double kSnrAtZeroMargin = -3.0;
constexpr double kRssiFloor = -120.0;
constexpr double kRssiPerSnrDb = 4.0;
constexpr std::uint32_t kSnrNoiseTenths = 15;
constexpr double kTenth = 0.1;
constexpr double kMinSnr = -20.0;
constexpr double kMaxSnr = 10.0;

constexpr std::size_t kLoggedPayload = 100;
constexpr std::string_view kSizeErrorType = "DOWNLINK_PAYLOAD_SIZE";
constexpr std::string_view kLbsPrefix = "lbs/";

std::string Shortened(std::string_view text) {
    // Text over 100 characters keeps its first 100, followed by "...".
    if (text.size() <= kLoggedPayload) {
        return std::string(text);
    }
    return std::string(text.substr(0, kLoggedPayload)) + "...";
}

}  // namespace

std::size_t MaxDownlinkBytes(std::uint32_t dataRate) {
    // Data rate 9 gets the same limit as data rate 7, the table's last entry.
    return kMaxDownlinkByDataRate[std::min<std::size_t>(dataRate,
                                                        kMaxDownlinkByDataRate.size() - 1)];
}

std::vector<std::string> SiteSubscriptions(const SimOptions& options) {
    // The downlink filter is always subscribed; station command filters are added only when the
    // site has stations, with `+` matching any station and any level between.
    std::vector<std::string> topics{ServerShape(options.format, options.appId).DownlinkFilter()};
    if (options.stations > 0) {
        for (const char* command : {"CRL", "CMD", "CHD"}) {
            topics.push_back("lbs/+/do/+/" + std::string(command));
        }
    }
    return topics;
}

Site::Site(const SimOptions& options, Clock& clock, SiteOutput& output, SiteLog log)
    : options_(options),
      clock_(clock),
      output_(output),
      log_(std::move(log)),
      random_(options.seed),
      shape_(options.format, options.appId),
      faults_(options.faults) {
    // One time reading serves every profile, so all stations and units start at the same instant.
    const SiteTime now = ReadSiteTime(clock_);
    for (std::uint32_t i = 0; i < options_.stations; ++i) {
        // Stations draw from random_ before units, so for the same seed a different station count
        // changes every unit's profile.
        stations_.push_back(std::make_unique<SiteStation>(MakeStationProfile(i, random_), now));
        stationById_[stations_.back()->Id()] = i;
        gatewayIds_.push_back(stations_.back()->Id());
    }
    // Units' links index gatewayIds_, so it must never be empty.
    if (gatewayIds_.empty()) {
        // A gateway with no station controller behind it still hears the units.
        gatewayIds_.push_back(StationId(0));
    }
    for (std::uint32_t i = 0; i < options_.units; ++i) {
        UnitProfile profile =
            MakeUnitProfile(i, options_.firstSerial + i, options_.oui, gatewayIds_.size(), random_);
        units_.push_back(
            std::make_unique<SiteUnit>(std::move(profile), options_.periodSeconds, now));
        unitByDevEui_[units_.back()->DevEuiText()] = i;
        unitByName_[units_.back()->Name()] = i;
        // Due at once until Start spreads the first reports.
        dueReports_.emplace(units_.back()->NextReportTick(), i);
    }
}

void Site::Start() {
    const SiteTime now = ReadSiteTime(clock_);
    faults_.Start(now.tickMs);
    Republish();
    // The window is 10 s, or the report period if that is shorter: with a 5 s period, first
    // reports fall between 0.5 s and 5.5 s after Start.
    const std::uint64_t window = std::min<std::uint64_t>(
        kFirstReportWindowMs, std::uint64_t{options_.periodSeconds} * kMillisecondsPerSecond);
    for (std::size_t i = 0; i < units_.size(); ++i) {
        SiteUnit& unit = *units_[i];
        PublishJoin(i);
        // Rescheduling changes the unit's NextReportTick, so the constructor's heap entries
        // normally turn stale and are skipped.
        ScheduleReport(
            i, now.tickMs + kFirstReportMinMs + random_.Below(static_cast<std::uint32_t>(window)));
    }
    // Station steps count from Start, so the first one comes a second later.
    lastStationStep_ = now.tickMs;
}

void Site::Republish() {
    const SiteTime now = ReadSiteTime(clock_);
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        PublishStation(i, stations_[i]->FullTree(now, random_));
        // Each station's next refresh is one period away, plus or minus 10 percent.
        stations_[i]->ScheduleRefresh(now.tickMs + Jittered(options_.periodSeconds));
    }
}

void Site::UpdateFaults(const SiteTime& now) {
    // Only a change acts; ticks in the same state return here.
    const bool on = faults_.Active(now.tickMs);
    if (on == faultsOn_) {
        return;
    }
    faultsOn_ = on;
    if (log_) {
        log_(on ? "faults begin" : "faults end");
    }
    for (std::size_t i = 0; i < units_.size(); ++i) {
        const SiteFaults::UnitFault fault = faults_.OfUnit(i);
        // Both flags are set only while faults are on, so they clear together when faults end;
        // silent units are handled by UnitSilent instead.
        units_[i]->SetFaults(on && fault == SiteFaults::UnitFault::FailedLamp,
                             on && fault == SiteFaults::UnitFault::LowVoltage);
    }
    // A station back from its silence tells its whole tree again.
    for (std::size_t i = 0; i < stations_.size() && !on; ++i) {
        if (faults_.StationSilent(i)) {
            PublishStation(i, stations_[i]->FullTree(now, random_));
        }
    }
}

bool Site::UnitSilent(std::size_t index) const {
    return faultsOn_ && faults_.OfUnit(index) == SiteFaults::UnitFault::Silent;
}

bool Site::StationSilent(std::size_t index) const {
    return faultsOn_ && faults_.StationSilent(index);
}

void Site::Tick() {
    const SiteTime now = ReadSiteTime(clock_);
    UpdateFaults(now);
    SendDueReports(now);
    // A station steps at most once per tick, however many seconds have passed, and the step time
    // moves to now rather than forward by one second.
    const bool stepDue = now.tickMs - lastStationStep_ >= kStationStepMs;
    if (stepDue) {
        lastStationStep_ = now.tickMs;
    }
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        SiteStation& station = *stations_[i];
        // A silent station neither steps nor refreshes.
        if (StationSilent(i)) {
            continue;
        }
        if (stepDue) {
            PublishStation(i, station.Step(now));
        }
        if (station.RefreshDue(now)) {
            PublishStation(i, station.Refresh(now, random_));
            station.ScheduleRefresh(now.tickMs + Jittered(options_.periodSeconds));
        }
    }
}

void Site::ScheduleReport(std::size_t index, std::uint64_t atTickMs) {
    // The unit's own tick is updated first, so older heap entries for it become stale.
    units_[index]->ScheduleReport(atTickMs);
    dueReports_.emplace(atTickMs, index);
}

void Site::SendDueReports(const SiteTime& now) {
    // With std::greater the pair orders by tick first, so the top is the earliest report;
    // everything due at or before now is popped.
    while (!dueReports_.empty() && dueReports_.top().first <= now.tickMs) {
        const auto [tick, index] = dueReports_.top();
        dueReports_.pop();
        SiteUnit& unit = *units_[index];
        if (unit.NextReportTick() != tick) {
            continue;
        }
        // A silent unit sends nothing but is still rescheduled, so its reports resume on time once
        // faults end.
        if (!UnitSilent(index)) {
            SendReport(unit, now);
        }
        // The next report counts from now rather than from the due tick, so a late tick shifts
        // every later report.
        ScheduleReport(index, now.tickMs + Jittered(unit.PeriodSeconds()));
    }
}

void Site::Stop() {
    const SiteTime now = ReadSiteTime(clock_);
    for (std::size_t i = 0; i < stations_.size(); ++i) {
        PublishStation(i, {stations_[i]->Offline(now)});
    }
}

void Site::PublishUplink(std::uint64_t n) {
    // Without units the modulo would divide by zero.
    if (units_.empty()) {
        return;
    }
    const SiteTime now = ReadSiteTime(clock_);
    SiteUnit& unit = *units_[n % units_.size()];
    const SiteUnit::Payload payload = unit.StatusReport(now);
    // Takes a frame counter but draws no loss, so every call publishes.
    const RadioFrame frame = Frame(unit, unit.NextFrameCounter());
    PublishServer(shape_.UplinkTopic(Device(unit)), shape_.Uplink(Device(unit), frame, payload));
    ++counters_.uplinks;
}

void Site::PublishJoin(std::uint64_t n) {
    if (units_.empty()) {
        return;
    }
    SiteUnit& unit = *units_[n % units_.size()];
    PublishServer(shape_.JoinTopic(Device(unit)), shape_.Join(Device(unit), Frame(unit, 0)));
}

void Site::OnMessage(std::string_view topic, std::string_view payload) {
    const SiteTime now = ReadSiteTime(clock_);
    // Station command topics are routed before the downlink check.
    if (topic.starts_with(kLbsPrefix)) {
        OnStationCommand(topic, payload, now);
        return;
    }
    if (!shape_.IsDownlinkTopic(topic)) {
        Ignore(topic, "not a topic of this site");
        return;
    }
    const DownlinkParse parsed = shape_.ParseDownlink(topic, payload);
    if (!parsed.downlink) {
        Ignore(topic, parsed.error);
        return;
    }
    // The Things Stack format addresses devices by name; the other formats use the DevEUI text.
    const auto& units = shape_.Format() == ServerFormat::Tts ? unitByName_ : unitByDevEui_;
    const auto found = units.find(parsed.downlink->unit);
    if (found == units.end()) {
        Ignore(topic, "no such unit");
        return;
    }
    SiteUnit& unit = *units_[found->second];
    // Obey may start a new report period; a changed tick gets a new heap entry and the old one
    // turns stale.
    const std::uint64_t reportBefore = unit.NextReportTick();
    OnDownlink(unit, topic, *parsed.downlink, now);
    if (unit.NextReportTick() != reportBefore) {
        dueReports_.emplace(unit.NextReportTick(), found->second);  // a new period
    }
}

void Site::OnDownlink(SiteUnit& unit, std::string_view topic, const Downlink& downlink,
                      const SiteTime& now) {
    const TxRequest& request = downlink.request;
    const DeviceRef device = Device(unit);
    const std::size_t limit = MaxDownlinkBytes(unit.Profile().dataRate);
    // Size is checked before port and loss, so an oversized payload is refused with an error event
    // on any port and takes no random draw.
    if (request.payload.size() > limit) {
        ++counters_.refusedDownlinks;
        const std::string error = "payload of " + std::to_string(request.payload.size()) +
                                  " bytes exceeds the " + std::to_string(limit) +
                                  " bytes of data rate " + std::to_string(unit.Profile().dataRate);
        Verbose("refused downlink to " + unit.Name() + ": " + error);
        PublishServer(shape_.ErrorTopic(device),
                      shape_.Error(device, &downlink, kSizeErrorType, error, 0));
        return;
    }
    if (request.fPort != commands::kCommandPort) {
        Ignore(topic, "port " + std::to_string(request.fPort) + " carries no commands");
        return;
    }
    // A lost downlink is acknowledged as not delivered, and the unit never sees it.
    if (Lose()) {
        ++counters_.lostDownlinks;
        Verbose("lost downlink to " + unit.Name());
        PublishServer(shape_.AckTopic(device, false), shape_.Ack(device, downlink, false, 0));
        return;
    }
    ++counters_.downlinks;
    const UnitAnswer answer = unit.Obey(request.payload, now);
    // The ack goes out before the understood check, so a payload the unit does not understand is
    // still acknowledged as delivered.
    PublishServer(shape_.AckTopic(device, true), shape_.Ack(device, downlink, true, 0));
    if (!answer.understood) {
        Ignore(topic, answer.action);
        return;
    }
    Verbose("obeyed " + unit.Name() + ": " + answer.action);
    // Each answer is its own uplink, with its own frame counter and its own loss draw.
    for (const SiteUnit::Payload& uplink : answer.answers) {
        SendUplink(unit, uplink);
    }
}

void Site::OnStationCommand(std::string_view topic, std::string_view payload, const SiteTime& now) {
    const std::string_view rest = topic.substr(kLbsPrefix.size());
    // The station id is the segment after "lbs/": "lbs/ABC/do/x/CMD" gives "ABC"; with no further
    // slash the whole rest is used.
    const auto found = stationById_.find(std::string(rest.substr(0, rest.find('/'))));
    if (found == stationById_.end()) {
        Ignore(topic, "no such station");
        return;
    }
    const StationAnswer answer = stations_[found->second]->Obey(topic, payload, now);
    if (!answer.understood) {
        Ignore(topic, answer.action);
        return;
    }
    ++counters_.stationCommands;
    Verbose("obeyed " + std::string(topic) + ": " + answer.action);
    PublishStation(found->second, answer.messages);
}

void Site::SendReport(SiteUnit& unit, const SiteTime& now) {
    SendUplink(unit, unit.StatusReport(now));
}

void Site::SendUplink(SiteUnit& unit, std::span<const std::uint8_t> payload) {
    // The counter is taken before the loss draw, so a lost uplink still uses an fCnt and the
    // server sees a gap.
    const std::uint32_t fCnt = unit.NextFrameCounter();
    if (Lose()) {
        ++counters_.lostUplinks;
        Verbose("lost uplink of " + unit.Name() + " (fCnt " + std::to_string(fCnt) + ")");
        return;
    }
    ++counters_.uplinks;
    PublishServer(shape_.UplinkTopic(Device(unit)),
                  shape_.Uplink(Device(unit), Frame(unit, fCnt), payload));
}

void Site::PublishServer(const std::string& topic, const std::string& payload) {
    Verbose("sent " + topic + " " + Shortened(payload));
    output_.PublishServer(topic, payload);
}

void Site::PublishStation(std::size_t station, const std::vector<StationMessage>& messages) {
    for (const StationMessage& message : messages) {
        Verbose("sent " + message.topic + " " + Shortened(message.payload));
        output_.PublishStation(station, message);
    }
}

RadioFrame Site::Frame(SiteUnit& unit, std::uint32_t fCnt) {
    RadioFrame frame;
    const UnitProfile& profile = unit.Profile();
    for (const UnitLink& link : profile.links) {
        // Below(9) gives 0 to 8, so the RSSI is the mean plus or minus up to 4 dB.
        const std::int32_t rssi = link.meanRssi - static_cast<std::int32_t>(kRssiNoise) +
                                  static_cast<std::int32_t>(random_.Below(2 * kRssiNoise + 1));
        // Noise in tenths of a dB, from -1.5 to +1.5.
        const double noise = kTenth * (static_cast<double>(random_.Below(2 * kSnrNoiseTenths + 1)) -
                                       kSnrNoiseTenths);
        // SNR rises 1 dB for every 4 dB of RSSI above -120, offset by -3 and clamped to [-20, 10]:
        // an RSSI of -100 gives 20 / 4 - 3 = 2 dB before noise.
        const double snr = std::clamp(
            (rssi - kRssiFloor) / kRssiPerSnrDb + kSnrAtZeroMargin + noise, kMinSnr, kMaxSnr);
        const std::string& gateway = gatewayIds_[link.gateway];
        frame.receptions.push_back(GatewayReception{gateway,
                                                    "lbs-" + gateway.substr(gateway.size() - 4),
                                                    rssi, std::round(snr / kTenth) * kTenth});
    }
    frame.frequency = profile.frequency;
    frame.dataRate = profile.dataRate;
    frame.adr = true;
    frame.fCnt = fCnt;
    return frame;
}

DeviceRef Site::Device(const SiteUnit& unit) const {
    return DeviceRef{options_.appId, unit.DevEuiText(), unit.Name()};
}

std::uint64_t Site::Jittered(std::uint32_t periodSeconds) {
    const std::uint64_t period = std::uint64_t{periodSeconds} * kMillisecondsPerSecond;
    const std::uint64_t spread =
        std::min<std::uint64_t>(period * kJitterPercent / kPercentRange, kMaxJitterMs);
    // A 60 s period gives 60000 ms with a 6000 ms spread, so the result lies between 54000 and
    // 66000 ms.
    return period - spread + random_.Below(static_cast<std::uint32_t>(2 * spread + 1));
}

bool Site::Lose() {
    // Zero short-circuits without drawing, so a lossless run draws fewer random values.
    return options_.lossPercent > 0 && random_.Below(kPercentRange) < options_.lossPercent;
}

void Site::Verbose(std::string_view line) const {
    // Verbose lines need both the verbose option and a log; Ignore always counts, and logs
    // whenever a log exists.
    if (options_.verbose && log_) {
        log_(line);
    }
}

void Site::Ignore(std::string_view topic, std::string_view reason) {
    ++counters_.ignored;
    if (log_) {
        log_("ignored " + std::string(topic) + ": " + std::string(reason));
    }
}

std::string Site::Summary() const {
    return "uplinks " + std::to_string(counters_.uplinks) + " (lost " +
           std::to_string(counters_.lostUplinks) + "), downlinks " +
           std::to_string(counters_.downlinks) + " (lost " +
           std::to_string(counters_.lostDownlinks) + ", refused " +
           std::to_string(counters_.refusedDownlinks) + "), station commands " +
           std::to_string(counters_.stationCommands) + ", ignored " +
           std::to_string(counters_.ignored);
}

}  // namespace nocturna::sim
