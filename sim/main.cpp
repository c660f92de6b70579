// nocturna-sim: the virtual street-lighting site. Connects to a broker on this machine and
// plays the units behind a network server and the base stations until stopped with
// SIGINT or SIGTERM, or publishes a burst of uplinks and exits.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "sim/SimOptions.h"
#include "sim/Site.h"
#include "sim/SiteLink.h"

namespace {

using nocturna::Clock;
using nocturna::sim::SimOptions;
using nocturna::sim::Site;
using nocturna::sim::SiteLink;

// Exit codes: 1 when the broker cannot be reached or is lost, 2 for bad arguments.
constexpr int kExitOk = 0;
constexpr int kExitNoBroker = 1;
constexpr int kExitUsage = 2;
constexpr unsigned kIdleMs = 2;
constexpr unsigned kRetryStepMs = 100;
constexpr unsigned kRetryPauseMs = 1000;
// The first connection gets up to ten tries about a second apart. Later reconnects in RunSite keep
// trying until a stop is requested.
constexpr int kFirstConnectAttempts = 10;
constexpr std::uint64_t kBurstPollEvery = 1000;

// The stop signals are blocked and looked for between steps, so no handler runs and no
// state is shared with one.
class StopSignals {
  public:
    // Blocking SIGINT and SIGTERM keeps them from ending the process. They stay pending until
    // Requested picks them up.
    StopSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigprocmask(SIG_BLOCK, &set_, nullptr);
    }
    // Once a stop is seen the answer stays true, with no further system calls.
    bool Requested() {
        if (stopped_) {
            return true;
        }
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1) {
            const timespec noWait{0, 0};
            // A zero timeout takes the pending signal off the queue without waiting, so it is not
            // left pending.
            sigtimedwait(&set_, nullptr, &noWait);
            stopped_ = true;
        }
        return stopped_;
    }

  private:
    sigset_t set_{};
    bool stopped_ = false;
};

void Log(const Clock& clock, std::string_view line) {
    const nocturna::LocalDateTime now = clock.LocalNow();
    std::printf("%02d:%02d:%02d.%03d %.*s\n", now.hour, now.minute, now.second, now.millisecond,
                static_cast<int>(line.size()), line.data());
    std::fflush(stdout);
}

SiteLink::Settings LinkSettings(const SimOptions& options, bool withStations) {
    SiteLink::Settings settings;
    settings.host = options.host;
    settings.port = options.port;
    // The process id keeps simulators running at the same time from sharing one client id.
    settings.clientId = "NocturnaSim_" + std::to_string(::getpid());
    // Burst mode only publishes, so it takes no subscriptions and plays no base stations.
    if (withStations) {
        settings.subscriptions = nocturna::sim::SiteSubscriptions(options);
        for (std::uint32_t i = 0; i < options.stations; ++i) {
            settings.stationIds.push_back(nocturna::sim::StationId(i));
        }
    }
    return settings;
}

std::string BrokerText(const SimOptions& options) {
    return options.host + ":" + std::to_string(options.port);
}

// Waits between connection attempts; false when a stop was asked for meanwhile.
bool Pause(Clock& clock, StopSignals& stop) {
    // Ten 100 ms steps make one second, checking for a stop at each step, so a stop is noticed
    // within about 100 ms.
    for (unsigned waited = 0; waited < kRetryPauseMs; waited += kRetryStepMs) {
        if (stop.Requested()) {
            return false;
        }
        clock.SleepMs(kRetryStepMs);
    }
    return !stop.Requested();
}

bool FirstConnect(SiteLink& link, Clock& clock, StopSignals& stop) {
    for (int attempt = 0; attempt < kFirstConnectAttempts; ++attempt) {
        if (link.Connect()) {
            return true;
        }
        if (!Pause(clock, stop)) {
            return false;
        }
    }
    return false;
}

int RunBurst(const SimOptions& options, Clock& clock, StopSignals& stop) {
    SiteLink link(LinkSettings(options, false), clock);
    Site site(options, clock, link, [&clock](std::string_view line) { Log(clock, line); });
    if (!FirstConnect(link, clock, stop)) {
        Log(clock, "no broker at " + BrokerText(options));
        return kExitNoBroker;
    }
    const std::uint64_t start = clock.TickMs();
    const auto ignore = [](std::string_view, std::string_view) {};
    std::uint64_t sent = 0;
    // `sent` counts the uplinks actually published, so the final log is right even after an early
    // stop.
    for (; sent < *options.burst && !stop.Requested(); ++sent) {
        // With a power cut, each unit index below the unit count sends a join before its uplink.
        if (options.powerCut && sent < site.UnitCount()) {
            site.PublishJoin(sent);
        }
        site.PublishUplink(sent);
        // Polls at message 0 and every 1000th after it to keep the connection serviced. Incoming
        // messages are discarded.
        if (sent % kBurstPollEvery == 0 && !link.Poll(ignore)) {
            Log(clock, "connection lost");
            return kExitNoBroker;
        }
    }
    link.Disconnect();
    const std::uint64_t elapsed = clock.TickMs() - start;
    Log(clock,
        "published " + std::to_string(sent) + " uplinks in " + std::to_string(elapsed) + " ms");
    return kExitOk;
}

// Every base station is a connection of its own: a city's thousand need more descriptors
// than the usual soft limit of 1024.
void AllowOneDescriptorPerStation() {
    rlimit limit{};
    // Raises the soft limit to the hard limit only when it is lower. A failure is ignored and the
    // site runs with the old limit.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int RunSite(const SimOptions& options, Clock& clock, StopSignals& stop) {
    AllowOneDescriptorPerStation();
    SiteLink link(LinkSettings(options, true), clock);
    Site site(options, clock, link, [&clock](std::string_view line) { Log(clock, line); });
    if (!FirstConnect(link, clock, stop)) {
        Log(clock, "no broker at " + BrokerText(options));
        return kExitNoBroker;
    }
    site.Start();
    Log(clock, "site running: " + std::to_string(site.UnitCount()) + " units, " +
                   std::to_string(site.StationCount()) + " base stations, application " +
                   options.appId + ", broker " + BrokerText(options));
    const auto deliver = [&site](std::string_view topic, std::string_view payload) {
        site.OnMessage(topic, payload);
    };
    // Each pass reconnects and republishes if needed, delivers incoming messages, then advances
    // the site. It sleeps only when no input is waiting, so a backlog is drained without pauses.
    while (!stop.Requested()) {
        if (!link.Connected()) {
            if (!link.Connect()) {
                // A stop during the pause is caught by the loop condition.
                Pause(clock, stop);
                continue;
            }
            Log(clock, "connected again");
            site.Republish();
        }
        if (!link.Poll(deliver)) {
            Log(clock, "connection lost; connecting again");
            // Skips Tick; the next pass returns to the reconnect step above.
            continue;
        }
        site.Tick();
        if (!link.HasPendingInput()) {
            clock.SleepMs(kIdleMs);
        }
    }
    site.Stop();
    link.Disconnect();
    Log(clock, "stopped: " + site.Summary());
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const nocturna::sim::OptionsResult parsed = nocturna::sim::ParseSimOptions(args);
    if (parsed.help) {
        std::fputs(nocturna::sim::HelpText().c_str(), stdout);
        return kExitOk;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "nocturna-sim: %s\nTry 'nocturna-sim --help'.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    StopSignals stop;
    Clock& clock = nocturna::DefaultClock();
    // Whether a burst count was given selects the mode.
    return parsed.options->burst ? RunBurst(*parsed.options, clock, stop)
                                 : RunSite(*parsed.options, clock, stop);
}
