// The console against the virtual site on a private Mosquitto, on the real clock, with
// faults the site makes on command: a unit falls silent, a lamp fails, a unit sees low
// mains and a station stops publishing, all for a while. Each fault raises its alarm once
// and the alarm clears when the fault ends; the notice goes out (to a recorder in place of
// the tray); "nocturna --list-alarms" on the same folder says 1 while alarms are active and
// 0 once they are over.

#include <QProcess>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "alarms/AlarmRules.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "device/DevEui.h"
#include "e2e/SimProcess.h"
#include "storage/Clock.h"
#include "storage/IniFile.h"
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

// How long the test waits for anything before it gives up; not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::uint32_t kFirstSerial = 2001;
// Units and stations report every second; silence counts after a few seconds.
constexpr int kUnitSilentSeconds = 4;
constexpr int kStationSilentSeconds = 6;
// How often the test runs the alarm listing while it waits for it.
constexpr auto kListingSpacing = std::chrono::milliseconds(500);

class NoticeRecorder final : public AlarmNotifier {
  public:
    void Notify(std::string_view title, std::string_view text) override {
        notices.emplace_back(std::string(title) + ": " + std::string(text));
    }
    std::vector<std::string> notices;
};

}  // namespace

class AlarmsSiteTest : public QObject {
    Q_OBJECT

  private:
    bool Until(const std::function<bool()>& condition) {
        return RunEventsUntil(condition, kPatience);
    }

    // "nocturna --data-dir DIR --list-alarms": its exit code and what it printed.
    std::pair<int, QString> ListAlarms() {
        QProcess process;
        process.start(NOCTURNA_BINARY,
                      {"--data-dir", QString::fromStdString(fixture_->Data()), "--list-alarms"});
        if (!process.waitForFinished(30000)) {
            return {-1, {}};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    const AlarmBook& Book() { return window_->Core()->alarms.Book(); }

    // How many alarms of this kind and object the book holds, and how many are active.
    std::pair<int, int> Count(AlarmKind kind, const std::string& object) {
        int all = 0;
        int active = 0;
        for (const Alarm& alarm : Book().All()) {
            if (alarm.kind == kind && alarm.object == object) {
                ++all;
                active += alarm.IsActive() ? 1 : 0;
            }
        }
        return {all, active};
    }

    std::unique_ptr<SiteFixture> fixture_;
    // Outlives the window, which hands it the notices.
    NoticeRecorder recorder_;
    std::unique_ptr<TFormMainMQTT> window_;

  private slots:
    void eachFaultRaisesOneAlarmThatClearsWhenTheFaultEnds() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        fixture_ = std::make_unique<SiteFixture>();
        QVERIFY(fixture_->Start());
        QVERIFY(fixture_->WriteSettings([](TFastIniFile& store) {
            store.WriteBool("SETUP", "LbsSubscribe", true);
            store.WriteInteger("FormBusTable", "AlarmPeriod", kUnitSilentSeconds);
            store.WriteInteger("Alarms", "StationSilentThreshold", kStationSilentSeconds);
            store.WriteInteger("Alarms", "LampFaultDelay", 0);
        }));
        SimProcess site(fixture_->Root());
        QVERIFY(site.Start({"--broker",          fixture_->BrokerAddress(),
                            "--units",           "6",
                            "--first-serial",    std::to_string(kFirstSerial),
                            "--stations",        "2",
                            "--period",          "1",
                            "--fault-after",     "10",
                            "--silent-units",    "1",
                            "--fail-lamps",      "1",
                            "--low-voltage",     "1",
                            "--station-offline", "1",
                            "--fault-for",       "15"}));
        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(fixture_->Data()));
        NoticeRecorder& recorder = recorder_;
        window_->Core()->alarms.SetNotifier(&recorder);
        window_->show();  // connects to the broker

        ConsoleCore& core = *window_->Core();
        QVERIFY2(Until([&] { return core.registry.Count() == 6 && core.stations.Count() == 2; }),
                 site.Output().c_str());
        QCOMPARE(Book().Size(), std::size_t{0});

        const std::string silent = std::to_string(kFirstSerial);
        const std::string lamp = std::to_string(kFirstSerial + 1);
        const std::string low = std::to_string(kFirstSerial + 2);
        // Whether the failed lamp is due to burn now depends on the hour: the site's units
        // and the console's copy both follow the default yearly schedule.
        const BUS_LORA* lampUnit = core.registry.FindBySerial(kFirstSerial + 1);
        QVERIFY(lampUnit != nullptr);
        const bool lampShouldBurn = ScheduledUnitLevel(*lampUnit, core.Now()) > 0;

        QVERIFY2(Until([&] {
                     return Count(AlarmKind::UnitSilent, silent).second == 1 &&
                            Count(AlarmKind::Voltage, low).second == 1 &&
                            Book().ActiveCount() >= 3 + (lampShouldBurn ? 1 : 0);
                 }),
                 site.Output().c_str());
        std::string station;
        for (const Alarm& alarm : Book().All()) {
            if (alarm.kind == AlarmKind::StationSilent) {
                station = alarm.object;
            }
        }
        QVERIFY(!station.empty());
        // A running console writes its alarm file a few seconds apart at most: the listing
        // shows the alarm once the file has followed the book.
        int whileActive = -1;
        QString listed;
        auto nextListing = std::chrono::steady_clock::now();
        QVERIFY2(Until([&] {
                     if (std::chrono::steady_clock::now() < nextListing) {
                         return false;
                     }
                     nextListing = std::chrono::steady_clock::now() + kListingSpacing;
                     std::tie(whileActive, listed) = ListAlarms();
                     return listed.contains("Напряжение," + QString::fromStdString(low) + ",");
                 }),
                 qPrintable(listed));
        QCOMPARE(whileActive, 1);
        QVERIFY(listed.startsWith("kind,object,text,began,cleared,acknowledged\r\n"));
        QVERIFY(Until([&] { return !recorder.notices.empty(); }));
        QVERIFY(
            QString::fromStdString(recorder.notices.front()).startsWith("Аварии: Новых аварий: "));

        // The faults end: every alarm clears, none was raised twice, no other came.
        QVERIFY2(Until([&] { return Book().Size() > 0 && Book().ActiveCount() == 0; }),
                 site.Output().c_str());
        std::map<std::pair<AlarmKind, std::string>, int> expected = {
            {{AlarmKind::UnitSilent, silent}, 1},
            {{AlarmKind::Voltage, low}, 1},
            {{AlarmKind::StationSilent, station}, 1},
        };
        if (lampShouldBurn) {
            expected[{AlarmKind::LampFault, lamp}] = 1;
        }
        std::map<std::pair<AlarmKind, std::string>, int> raised;
        for (const Alarm& alarm : Book().All()) {
            ++raised[{alarm.kind, alarm.object}];
        }
        QCOMPARE(raised, expected);
        // Another second of normal work raises nothing.
        QTest::qWait(2000);
        QCOMPARE(Book().Size(), expected.size());

        // The console writes its alarm file within seconds; the list then says all is well.
        QVERIFY(Until([&] { return ListAlarms().first == 0; }));

        window_->close();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(site.Stop(), std::optional<int>(0));
    }
};

QTEST_MAIN(AlarmsSiteTest)
#include "AlarmsSiteTest.moc"
