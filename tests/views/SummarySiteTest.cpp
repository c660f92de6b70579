// The console's main window with the summary table open, against the virtual site on a
// private Mosquitto, on the real clock: every simulated unit gets a row, a unit that the
// site stops hearing turns red in the age column once the (short) alarm period has passed,
// and the table's set-time command reaches the broker for the unit of the current row.

#include <QAction>
#include <QTableView>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/AppTestSupport.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "device/Commands.h"
#include "device/DevEui.h"
#include "e2e/SimProcess.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "support/MosquittoBroker.h"
#include "support/SiteFixture.h"
#include "transport/MqttClient.h"
#include "views/SummaryTable.h"
#include "views/SummaryTableModel.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::SimProcess;
using nocturna::testing::SiteFixture;

namespace {

// How long the test waits for anything before it gives up; not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr std::uint32_t kSiteUnits = 6;
constexpr std::uint32_t kFirstSerial = 1001;
constexpr std::uint32_t kLoneSerial = 5001;
// Units report every second; a unit silent for this long is in alarm.
constexpr int kAlarmSeconds = 5;

}  // namespace

class SummarySiteTest : public QObject {
    Q_OBJECT

  private:
    // Runs the event loop (the console, its table) and reads the test's own subscription
    // until the condition holds.
    bool Until(const std::function<bool()>& condition) {
        return RunEventsUntil(condition, kPatience, [this] {
            if (listening_) {
                listener_.Process(*message_);
                if (message_->length > 0) {
                    received_.emplace_back(message_->Topic(), message_->Payload());
                }
            }
        });
    }

    bool Listen(std::uint16_t port, const std::string& filter) {
        listener_.SetServer("127.0.0.1", port);
        if (!listener_.Open()) {
            return false;
        }
        bool open = false;
        for (int waited = 0; !open && waited < 5000; ++waited) {
            open = listener_.WaitOpen(1);
        }
        listening_ = open && listener_.Connect("summary-site-test", {}, {});
        return listening_ && Until([this] { return listener_.State() == kMqttConnected; }) &&
               listener_.Subscribe(filter);
    }

    SummaryTableModel& Model() { return *window_->SummaryTable()->Model(); }

    int RowOf(std::uint32_t serial) { return Model().RowOfSerial(serial); }

    bool InAlarm(std::uint32_t serial) {
        const int row = RowOf(serial);
        return row >= 0 && Model().IsAlarm(row) &&
               Model().index(row, kAgeColumn).data(Qt::BackgroundRole).value<QColor>() ==
                   QColor(255, 0, 0);
    }

    std::unique_ptr<SiteFixture> fixture_;
    std::unique_ptr<TFormMainMQTT> window_;
    MQTTClient listener_;
    bool listening_ = false;
    std::unique_ptr<MQTT_MESSAGE> message_ = std::make_unique<MQTT_MESSAGE>();
    std::vector<std::pair<std::string, std::string>> received_;

  private slots:
    void siteUnitsAreRowsAndTheSilentOneTurnsRed() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        fixture_ = std::make_unique<SiteFixture>();
        QVERIFY(fixture_->Start());
        // Only the table's command may set a unit's clock.
        QVERIFY(fixture_->WriteSettings([](TFastIniFile& store) {
            store.WriteBool("FormBusTable", "Auto", true);
            store.WriteInteger("FormBusTable", "AutoPeriod", 1);
            store.WriteInteger("FormBusTable", "AlarmPeriod", kAlarmSeconds);
        }));
        const std::string brokerOption = fixture_->BrokerAddress();
        SimProcess site(fixture_->Root());
        std::filesystem::create_directories(fixture_->Root() / "lone");
        SimProcess lone(fixture_->Root() / "lone");
        QVERIFY(site.Start({"--broker", brokerOption, "--units", std::to_string(kSiteUnits),
                            "--first-serial", std::to_string(kFirstSerial), "--stations", "1",
                            "--period", "1"}));
        QVERIFY(lone.Start({"--broker", brokerOption, "--units", "1", "--first-serial",
                            std::to_string(kLoneSerial), "--stations", "0", "--period", "1",
                            "--seed", "2"}));

        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(fixture_->Data()));
        window_->show();  // connects to the broker
        window_->Menus()->summaryTable->trigger();
        QVERIFY(window_->SummaryTable() != nullptr);

        // A row for every simulated unit, refreshed by the table itself every second.
        std::set<std::uint32_t> expected{kLoneSerial};
        for (std::uint32_t i = 0; i < kSiteUnits; ++i) {
            expected.insert(kFirstSerial + i);
        }
        const auto listed = [this] {
            std::set<std::uint32_t> serials;
            for (int row = 0; row < Model().rowCount(); ++row) {
                serials.insert(
                    static_cast<std::uint32_t>(std::stoul("0" + Model().Text(row, kSerialColumn))));
            }
            return serials;
        };
        QVERIFY2(Until([&] { return listed() == expected; }), site.Output().c_str());
        QVERIFY(Until([this] { return !InAlarm(kLoneSerial); }));

        // The site stops hearing the lone unit: it turns red, the others stay heard.
        QVERIFY(lone.Stop().has_value());
        QVERIFY(Until([this] { return InAlarm(kLoneSerial) && !InAlarm(kFirstSerial); }));
        QCOMPARE(Model().rowCount(), static_cast<int>(expected.size()));

        // "Установить время  в БУС" for the current row goes out to that unit.
        QVERIFY(Listen(fixture_->Port(), "application/1/device/+/tx"));
        const std::uint32_t target = kFirstSerial + 2;
        TFormBusTable* table = window_->SummaryTable();
        table->View()->setCurrentIndex(Model().index(RowOf(target), kModeColumn));
        table->setTimeAction->trigger();
        const std::string topic =
            "application/1/device/" + DevEuiText(DevEuiFromParts({1, 2, 3, 0}, target)) + "/tx";
        const std::string reference = Utf8ToCp1251(commands::kSetTimeReference);
        QVERIFY(Until([&] {
            for (const auto& [each, payload] : received_) {
                if (each == topic && payload.find(reference) != std::string::npos) {
                    return true;
                }
            }
            return false;
        }));

        window_->close();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(site.Stop(), std::optional<int>(0));
    }
};

QTEST_MAIN(SummarySiteTest)
#include "SummarySiteTest.moc"
