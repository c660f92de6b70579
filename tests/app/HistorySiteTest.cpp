// The history of the console against the virtual site on a private Mosquitto, on the real
// clock: the site's uplinks, its station coming on line, its relays and its meter values
// land in "History.sqlite" through the router's own sinks, with the values the console
// decoded; then the file is read again after the console closed.

#include <QtTest>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "e2e/SimProcess.h"
#include "history/sqlite/SqliteHistory.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/MosquittoBroker.h"
#include "support/SiteFixture.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::SimProcess;
using nocturna::testing::SiteFixture;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::uint32_t kFirstSerial = 1001;

std::vector<HistoryRecord> ReadKind(HistoryStore& store, HistoryKind kind) {
    std::vector<HistoryRecord> rows;
    HistoryFilter filter;
    filter.kind = kind;
    filter.to = INT64_MAX;
    std::string error;
    store.ReadRows(
        filter,
        [&rows](const HistoryRecord& row) {
            rows.push_back(row);
            return true;
        },
        error);
    return rows;
}

template <typename Row>
std::vector<Row> Rows(HistoryStore& store, HistoryKind kind) {
    std::vector<Row> rows;
    for (const HistoryRecord& record : ReadKind(store, kind)) {
        rows.push_back(std::get<Row>(record));
    }
    return rows;
}

}  // namespace

class HistorySiteTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { qputenv("LC_ALL", "C"); }

    void theSitesReportsLandInTheHistoryFile() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        SiteFixture fixture;
        QVERIFY(fixture.Start());
        QVERIFY(fixture.WriteSettings(
            [](TFastIniFile& store) { store.WriteBool("SETUP", "LbsSubscribe", true); }));
        SimProcess site(fixture.Root());
        QVERIFY(site.Start({"--broker", fixture.BrokerAddress(), "--units", "2", "--stations", "1",
                            "--period", "2", "--first-serial", std::to_string(kFirstSerial)}));

        auto window = std::make_unique<TFormMainMQTT>(MainWindowOptions(fixture.Data()));
        window->show();  // connects to the broker
        ConsoleCore& core = *window->Core();
        HistoryStore& history = *core.history;

        // Three uplinks of each unit, the station on line with its meter.
        const auto enough = [&history] {
            history.Flush();
            const auto uplinks = Rows<UplinkRow>(history, HistoryKind::Uplink);
            const auto count = [&uplinks](std::uint32_t serial) {
                return std::count_if(uplinks.begin(), uplinks.end(),
                                     [serial](const UplinkRow& r) { return r.serial == serial; });
            };
            return count(kFirstSerial) >= 3 && count(kFirstSerial + 1) >= 3 &&
                   !ReadKind(history, HistoryKind::StationState).empty() &&
                   !ReadKind(history, HistoryKind::Meter).empty();
        };
        QVERIFY2(RunEventsUntil(enough, kPatience), site.Output().c_str());

        // The first unit's newest rows hold what the console decoded: its radio facts from
        // the newest uplink, its values from the newest status report. Read again while an
        // uplink came between the record and the rows (the window thread decodes nothing
        // while this runs, so a second read is one without).
        BUS_LORA* unit = core.registry.FindBySerial(kFirstSerial);
        QVERIFY(unit != nullptr);
        std::vector<UplinkRow> uplinks;
        std::uint32_t packets = 0;
        do {
            packets = unit->packetCount;
            history.Flush();
            uplinks = Rows<UplinkRow>(history, HistoryKind::Uplink);
        } while (unit->packetCount != packets);
        UplinkRow newest;
        UplinkRow status;
        for (const UplinkRow& row : uplinks) {
            if (row.serial != kFirstSerial) {
                continue;
            }
            if (row.time >= newest.time) {
                newest = row;
            }
            if (row.voltage && row.time >= status.time) {
                status = row;
            }
        }
        QCOMPARE(newest.rssi, std::optional<int>(unit->MaxRssi()));
        QCOMPARE(newest.stations, unit->receptionCount);
        QCOMPARE(status.voltage, std::optional<double>(unit->voltage.value));
        QCOMPARE(status.power, std::optional<double>(unit->power.value / 10.0));
        QCOMPARE(status.dimming, std::optional<int>(unit->dimming.value));
        QCOMPARE(status.mode, std::optional<int>(unit->mode.value));
        QVERIFY(*status.voltage > 200.0 && *status.voltage < 260.0);
        QVERIFY(status.clockError.has_value());

        // The station came on line; its meter's phase voltage is a 230 V supply's.
        const auto states = Rows<StationStateRow>(history, HistoryKind::StationState);
        QVERIFY(states.front().onLine);
        bool phaseVoltage = false;
        for (const MeterRow& row : Rows<MeterRow>(history, HistoryKind::Meter)) {
            if (row.code == "UA") {
                phaseVoltage = true;
                QVERIFY2(row.value > 180.0 && row.value < 260.0, row.meter.c_str());
            }
        }
        QVERIFY(phaseVoltage);

        const std::size_t kept = uplinks.size();
        window->close();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The file holds at least what was read while the console ran.
        ManualClock clock;
        SqliteHistory reopened(fixture.Data() / "History.sqlite", clock);
        QVERIFY(RunEventsUntil([&reopened] { return reopened.State() == HistoryState::Ready; },
                               kPatience));
        QVERIFY(Rows<UplinkRow>(reopened, HistoryKind::Uplink).size() >= kept);
    }
};

QTEST_MAIN(HistorySiteTest)
#include "HistorySiteTest.moc"
