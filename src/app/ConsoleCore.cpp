/*
 * Builds the console's core objects in member declaration order and wires them together. The
 * history store comes first, then the link settings and random source. Next is the network-server
 * link, whose two callbacks pass messages and uplinks to the router. The command sender, job
 * queue, decoder, station list and routing, router, relay automation, broker connection and alarm
 * centre follow. The link's callbacks capture this and call router, which is built later, so they
 * must not fire before the router exists. After the initialisers, the constructor points the sinks
 * at the alarm centre and the history recorder; the destructor detaches them again.
 */
#include "app/ConsoleCore.h"

#include "history/postgres/HistoryStoreFactory.h"
#include "jobs/ScheduleFile.h"
#include "storage/SettingsCatalogue.h"
#include "storage/TextCodecs.h"
#include "transport/MqttWorker.h"

namespace nocturna::app {
namespace {

// "History.sqlite" in the data folder, or the site's server when the setup names one; the
// store's writer thread opens it.
std::unique_ptr<HistoryStore> MakeHistory(const ConsoleCore::Context& context,
                                          std::string& loginError) {
    // The store is made from the login whatever its error; loginError only carries the reason the
    // server login could not be prepared.
    const HistoryServerLogin login = ReadHistoryServer(context.settings, context.secrets);
    loginError = login.error;
    return MakeHistoryStore(login, context.dataFolder, context.clock);
}

std::uint64_t Seed(const Clock& clock) {
    // Mixes wall-clock seconds with the millisecond tick shifted 20 bits up. Two starts in the
    // same second therefore still get different seeds when their ticks differ.
    return static_cast<std::uint64_t>(clock.UtcSeconds()) ^ (clock.TickMs() << 20U);
}

}  // namespace

bool WorkerDownlinks::IsLoggedIn() const {
    const TThreadMQTT* worker = CurrentMqttWorker();
    // No current worker counts as logged out, so callers publish nothing while there is none.
    return worker != nullptr && worker->IsLoggedIn();
}

void WorkerDownlinks::Publish(std::string_view topic, std::string_view payload) {
    MqttPublish(topic, payload);
}

void WorkerStationPublisher::Publish(std::string_view topic, std::string_view text) {
    MqttPublish(topic, text);
}

void WorkerStationPublisher::Subscribe(std::string_view topic) {
    MqttSubscribe(topic);
}

void WorkerStationPublisher::Unsubscribe(std::string_view topic) {
    MqttUnsubscribe(topic);
}

ConsoleCore::ConsoleCore(Context context)
    : context_(std::move(context)),
      history(MakeHistory(context_, historyLoginError)),
      historyRecorder(*history, context_.clock),
      historyNotices(*history, context_.clock),
      linkSettings(LoadLinkSettings(context_.settings)),
      random(Seed(context_.clock)),
      serverLink(
          NetworkServerLink::Context{downlinks, sinks, context_.clock, random, context_.dataFolder,
                                     [this](std::string_view topic, std::string_view payload) {
                                         router.RouteMessage(topic, payload);
                                     },
                                     [this](std::string_view topic, const UplinkFacts& uplink) {
                                         router.RouteUplink(topic, uplink);
                                     }}),
      commands(CommandSender::Context{serverLink, sinks, linkSettings, context_.settings,
                                      context_.clock, random, modeSets, context_.dataFolder}),
      jobs(BUS_TASK_LIST::Context{registry, commands, context_.clock, context_.settings,
                                  context_.jobArea}),
      scheduleStorage(jobs),
      decoder(UplinkDecoder::Context{registry, sinks, linkSettings, commands, context_.clock, &jobs,
                                     &scheduleStorage, SystemDecimalSeparator()}),
      stations(LORA_BASE_STATION_LIST::Context{context_.dataFolder, &context_.settings,
                                               &context_.profile, context_.clock}),
      stationRouting(stations, stationSinks),
      router(MessageRouter::Context{registry, decoder, sinks, linkSettings, commands, modeSets,
                                    context_.clock, context_.dataFolder, &jobs,
                                    stationRouting.AsHandler()}),
      relays(stations, stationPublisher, context_.clock),
      connection(ConnectionControl::Context{
          .settings = context_.settings,
          .view = context_.connectionView,
          .secrets = context_.secrets,
          .dataFolder = context_.dataFolder,
          .onMessage = {},  // the network-server link takes every message
          .wake = context_.wake,
          .clock = context_.clock,
          .server = &serverLink,
      }),
      alarms(AlarmCentre::Context{registry, stations, context_.clock, context_.dataFolder,
                                  &context_.settings}) {
    // The report sinks can only be set here: the alarm centre is the last member built, and the
    // decoder and stations were handed the sinks before it existed.
    sinks.reports = &alarms;
    stationSinks.reports = &alarms;
    linkSettings.busProcent = EffectiveBusProcent(linkSettings.busProcent);
    InstallScheduleFiles(registry, context_.dataFolder,
                         [this](std::string_view line) { DebugLine(line); });
    stations.SetLogCallback([this](std::string_view line) { DebugLine(line); });
    ApplyHistoryDays();
    sinks.history = &historyRecorder;
    stationSinks.history = &historyRecorder;
    jobs.SetEndSink(&historyRecorder);
}

void ConsoleCore::ApplyHistoryDays() {
    const std::int32_t days = Read(context_.settings, settings::kHistoryDays);
    // A negative setting falls back to kDefaultHistoryDays. Zero and positive values are passed on
    // unchanged.
    history->SetRetentionDays(days < 0 ? kDefaultHistoryDays : days);
}

void ConsoleCore::DebugLine(std::string_view line) {
    // Lines logged before the window hooks up the debug sink are dropped.
    if (sinks.debug != nullptr) {
        sinks.debug->AddDebugLine(line);
    }
}

ConsoleCore::~ConsoleCore() {
    // Disconnecting first stops worker callbacks during teardown. The history sinks are then
    // cleared so the recorder hears nothing while jobs and units are cleared.
    connection.Disconnect();
    sinks.history = nullptr;
    stationSinks.history = nullptr;
    jobs.Clear();
    // The log callback is removed before Clear so lines produced while clearing go nowhere instead
    // of reaching the debug sink.
    registry.SetLogCallback({});
    registry.Clear();
}

LocalSeconds ConsoleCore::Now() const {
    return PcLocalSeconds(context_.clock);
}

std::filesystem::path ConsoleCore::ModeSetFile() const {
    return context_.dataFolder / BUS_SET_MODE_LIST::kFileName;
}

void ConsoleCore::ReloadConnectionSettings() {
    // Only the application ID and OUI are taken from the fresh read. busProcent, corrected in the
    // constructor, and the other fields keep their current values.
    const LinkSettings fresh = LoadLinkSettings(context_.settings);
    linkSettings.applicationId = fresh.applicationId;
    linkSettings.oui = fresh.oui;
}

}  // namespace nocturna::app
