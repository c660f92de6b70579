// The main window against a private data folder: what the first start and every close
// write, the debug panel, the site profile, and the device list and detail panel fed by
// the router as uplinks arrive. No broker: the window is never shown, so it never connects.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "AppTestSupport.h"
#include "app/ConfirmDialog.h"
#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DetailPanel.h"
#include "app/DeviceList.h"
#include "app/DevicePanel.h"
#include "app/JobPanelArea.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MqttLogWindow.h"
#include "app/QtText.h"
#include "app/TextDialog.h"
#include "device/ModeSets.h"
#include "jobs/BusTask.h"
#include "jobs/ScheduleFile.h"
#include "storage/ClientId.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::DevEuiOf;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

class MainWindowTest : public QObject {
    Q_OBJECT

  private:
    static constexpr std::int64_t kUtcNow = 1700000000;

    std::filesystem::path Dir() const { return dir_->Path(); }
    std::filesystem::path SettingsFile() const { return Dir() / "Kandela.ini"; }

    // Settings present before the start, as an older run or the operator left them.
    void Preset(const std::function<void(TFastIniFile&)>& fill) const {
        TFastIniFile store(SettingsFile());
        fill(store);
        QVERIFY(store.Save());
    }

    TFormMainMQTT& Open() {
        TFormMainMQTT::Options options;
        options.dataDir = Dir();
        options.profileFile = Dir() / "lim.ini";
        options.keyFile = Dir() / "secret.key";
        options.clock = &clock_;
        window_ = std::make_unique<TFormMainMQTT>(std::move(options));
        return *window_;
    }

    void Close() {
        QVERIFY(window_->close());
        QVERIFY(window_->Core() == nullptr);
    }

    ConsoleCore& Core() { return *window_->Core(); }
    DevicePanel& Devices() { return *window_->Devices(); }
    DetailPanel& Details() { return *Devices().Details(); }
    DeviceListModel& Lines() { return *Devices().List()->Model(); }

    void Uplink(std::uint32_t serial, const Bytes& payload, int gateways = 1) {
        const std::string devEui = DevEuiOf(serial);
        Core().router.RouteMessage(RxTopic(devEui), RxJson(devEui, payload, gateways));
    }

    void Select(std::uint32_t serial) {
        Devices().SelectUnitBySerial(serial);
        QVERIFY(Devices().SelectedUnit() != nullptr);
        QCOMPARE(Devices().SelectedUnit()->SerialNumber(), serial);
    }

    QString Value(DetailPanel::Value value) { return Details().ValueLabel(value)->text(); }

    std::unique_ptr<TempDir> dir_;
    ManualClock clock_;
    std::unique_ptr<TFormMainMQTT> window_;

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        clock_.SetUtcSeconds(kUtcNow);
        clock_.SetStandardBiasMinutes(-180);
        clock_.SetTick(5000);
        clock_.SetLocal(LocalDateTime{2024, 5, 3, 14, 7, 9, 31});
    }

    void cleanup() {
        window_.reset();
        dir_.reset();
    }

    void firstStartWritesDefaultsAndClientId() {
        QVERIFY(!std::filesystem::exists(SettingsFile()));
        Open();
        QCOMPARE(window_->windowTitle(), QString("MQTT клиент сервера LoraWan"));
        Close();

        const TFastIniFile saved(SettingsFile());
        const auto host = SystemHostName();
        QVERIFY(host.has_value());
        QCOMPARE(saved.ReadString("SETUP", "ClientID", ""), "Client_" + *host);
        QCOMPARE(saved.ReadString("SETUP", "SyncTime", ""), std::string("1"));
        QCOMPARE(saved.ReadString("SETUP", "BusPeriod", ""), std::string("1800"));
        QCOMPARE(saved.ReadString("SETUP", "BusPeriodEnable", ""), std::string("0"));
        QCOMPARE(saved.ReadString("SETUP", "BusProcent", ""), std::string("20"));
        QCOMPARE(saved.ReadString("SETUP", "MapVisible", ""), std::string("0"));
        QVERIFY(saved.KeyExists("FormMainMQTT", "Left"));
        QVERIFY(saved.KeyExists("FormMainMQTT", "PanelLeft"));
        QVERIFY(std::filesystem::exists(Dir() / "SetMode.ini"));
    }

    void clientIdIsKeptOnceSet() {
        Preset([](TFastIniFile& store) { store.WriteString("SETUP", "ClientID", "console-7"); });
        Open();
        Close();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadString("SETUP", "ClientID", ""),
                 std::string("console-7"));
    }

    void busProcentIsKeptInRange_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("used");
        QTest::newRow("above 90") << 200 << 90;
        QTest::newRow("just above 90") << 95 << 90;
        QTest::newRow("low byte only") << 300 << 44;
        QTest::newRow("in range") << 20 << 20;
        QTest::newRow("zero") << 0 << 0;
    }

    void busProcentIsKeptInRange() {
        QFETCH(int, stored);
        QFETCH(int, used);
        Preset(
            [stored](TFastIniFile& store) { store.WriteInteger("SETUP", "BusProcent", stored); });
        Open();
        QCOMPARE(Core().linkSettings.busProcent, used);
        Close();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadInteger("SETUP", "BusProcent", -1), used);
    }

    void radioPacketWindowsAreRewrittenAtClose() {
        Preset([](TFastIniFile& store) {
            store.WriteInteger("FormRadioPackets", "0", -1);
            store.WriteInteger("FormRadioPackets", "1", 12);
            store.WriteInteger("FormRadioPackets", "2", 34);
        });
        Open();
        Close();
        // No packet window is open at close, so the section lists none.
        const TFastIniFile saved(SettingsFile());
        for (const char* key : {"0", "1", "2"}) {
            QVERIFY2(!saved.KeyExists("FormRadioPackets", key), key);
        }
    }

    void siteProfileSetsCaptionAndApplication() {
        {
            TFastIniFile profile(Dir() / "lim.ini");
            profile.WriteString("SETUP", "ACTIVE", "1");
            profile.WriteString("SETUP", "CAPTION", "Освещение Северного района");
            profile.WriteString("SETUP", "APPID", "7");
        }
        Preset([](TFastIniFile& store) { store.WriteString("SETUP", "ApplicationID", "3"); });
        Open();
        QCOMPARE(window_->windowTitle(), QString("Освещение Северного района"));
        QCOMPARE(Core().linkSettings.applicationId, std::string("7"));
        Close();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadString("SETUP", "ApplicationID", ""),
                 std::string("7"));
    }

    void debugPanelKeepsTheNewest1001Lines() {
        Preset([](TFastIniFile& store) {
            store.WriteBool("SETUP", "DebugPanel", true);
            store.WriteBool("SETUP", "Log", true);
        });
        Open();
        QVERIFY(window_->Menus()->debugPanel->isChecked());
        for (int i = 1; i <= 1002; ++i) {
            window_->AddDebugLine("line " + std::to_string(i));
        }
        const QStringList lines = window_->Debug()->Lines();
        QCOMPARE(lines.size(), 1001);
        QCOMPARE(lines.first(), QString("line 2"));
        QCOMPARE(lines.last(), QString("line 1002"));

        // Switching the panel off and on empties it; lines still reach the program log.
        window_->Menus()->debugPanel->trigger();
        window_->AddDebugLine("while hidden");
        QCOMPARE(window_->Debug()->count(), 0);
        window_->Menus()->debugPanel->trigger();
        QCOMPARE(window_->Debug()->count(), 0);
        Close();
        const std::string log = testing::ReadBytes(Dir() / "Nocturna.log");
        for (const char* line : {"line 1\r\n", "while hidden\r\n"}) {
            QVERIFY2(log.find(line) != std::string::npos, line);
        }
        QCOMPARE(TFastIniFile(SettingsFile()).ReadString("SETUP", "DebugPanel", ""),
                 std::string("1"));
    }

    void modeSetsAreLoadedAndSaved() {
        BUS_SET_MODE_LIST before;
        before.Put(ModeSetEntry{12345, 2, 0, 10, 40});
        QVERIFY(before.Save(Dir() / "SetMode.ini"));
        Open();
        QCOMPARE(Core().modeSets.Count(), std::size_t{1});
        Core().modeSets.Put(ModeSetEntry{777, 1, 200, 11, 44});
        Close();
        BUS_SET_MODE_LIST after;
        after.Load(Dir() / "SetMode.ini");
        QCOMPARE(after.Count(), std::size_t{2});
        QVERIFY(*after.FindBySerial(777) == (ModeSetEntry{777, 1, 200, 11, 44}));
    }

    void mqttLogIsSwitchedOnOnlyAfterTheWarning() {
        Open();
        QAction* item = window_->Menus()->mqttLog;
        testing::WhenModal<TFOkDialog>([](TFOkDialog& box) { box.NoButton()->click(); });
        item->trigger();
        QVERIFY(!item->isChecked());
        QVERIFY(!Core().connection.MqttLogOn());
        testing::WhenModal<TFOkDialog>([](TFOkDialog& box) {
            QVERIFY(box.windowTitle() == "Внимание");
            box.YesButton()->click();
        });
        item->trigger();
        QVERIFY(item->isChecked());
        Close();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadString("SETUP", "LogMQTT", ""), std::string("1"));
    }

    void menuSwitchesAreKeptAndApplied() {
        Preset([](TFastIniFile& store) { store.WriteBool("SETUP", "DebugPanel", true); });
        Open();
        MainMenus& menus = *window_->Menus();
        const auto decodedLines = [this] {
            return window_->Debug()->Lines().filter("DECODED DATA").size();
        };
        // "Подробный протокол программы" connects the registry's detail lines.
        Uplink(5, {0x02, 0x10});
        QCOMPARE(decodedLines(), 0);
        menus.detailedLog->trigger();
        Uplink(5, {0x02, 0x11});
        QCOMPARE(decodedLines(), 1);
        // Without a connection the station switch only changes its mark and the setting.
        QVERIFY(!menus.stationTopics->isChecked());
        menus.stationTopics->trigger();
        QVERIFY(menus.stationTopics->isChecked());
        QVERIFY(!Core().connection.Connected());
        menus.syncTime->trigger();
        QVERIFY(!Core().linkSettings.syncTime);
        Close();
        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadString("Name", "LogBus", ""), std::string("1"));
        QCOMPARE(saved.ReadString("SETUP", "LbsSubscribe", ""), std::string("1"));
        QCOMPARE(saved.ReadString("SETUP", "SyncTime", ""), std::string("0"));
    }

    void unitMqttLogFollowsItsUnit() {
        Preset([](TFastIniFile& store) { store.WriteInteger("FormMqttLog", "SerNum", 5); });
        Open();
        window_->OpenUnitMqttLog();
        TFormMqttLog* log = window_->UnitMqttLogWindow();
        QVERIFY(log != nullptr);
        Uplink(6, {0x02, 0x10});
        Uplink(5, {0x02, 0x10});
        const QString text = log->Text()->toPlainText();
        QVERIFY(text.contains("TOPIC: " + Q(RxTopic(DevEuiOf(5)))));
        QVERIFY(!text.contains(Q(DevEuiOf(6))));
        log->close();
        QVERIFY(window_->UnitMqttLogWindow() == nullptr);
        QVERIFY(Core().sinks.unitMqttLog == nullptr);
        Uplink(5, {0x02, 0x10});  // nothing reaches the closed window
    }

    void eachUnitGetsOneLine() {
        Open();
        Uplink(30, {0x02, 0x10});
        Uplink(10, {0x02, 0x20});
        Uplink(20, {0x02, 0x30});
        Uplink(30, {0x02, 0x40});
        QCOMPARE(Lines().rowCount(), 3);
        QCOMPARE(Devices().List()->TotalText(), QString("Всего: 3"));
        QCOMPARE(Lines().SerialAt(0), 30u);

        // A second uplink refreshes the panel only for the selected unit.
        Select(10);
        QCOMPARE(Value(DetailPanel::kDimming), QString("32"));
        Uplink(10, {0x02, 0x21});
        QCOMPARE(Value(DetailPanel::kDimming), QString("33"));
        Uplink(20, {0x02, 0x31});
        QCOMPARE(Value(DetailPanel::kDimming), QString("33"));
        QCOMPARE(Value(DetailPanel::kSerial), QString("10"));
    }

    void sortKeepsTheSelectedUnit() {
        Open();
        for (const std::uint32_t serial : {30u, 10u, 20u}) {
            Uplink(serial, {0x01, 0x00});
        }
        Select(20);
        QCOMPARE(Devices().List()->SelectedRow(), 2);
        Devices().Sort();
        QCOMPARE(Lines().SerialAt(0), 10u);
        QCOMPARE(Lines().SerialAt(2), 30u);
        QCOMPARE(Devices().List()->SelectedRow(), 1);
        QCOMPARE(Devices().SelectedUnit()->SerialNumber(), 20u);
    }

    void deletingTheFirstLineClearsTheSelection() {
        Open();
        for (const std::uint32_t serial : {30u, 10u, 20u}) {
            Uplink(serial, {0x01, 0x00});
        }
        Select(30);
        QVERIFY(!Details().Pages()->isHidden());
        Devices().DeleteSelected();
        QCOMPARE(Devices().List()->SelectedRow(), -1);
        QVERIFY(Devices().SelectedUnit() == nullptr);
        QVERIFY(Details().Pages()->isHidden());
        QCOMPARE(Value(DetailPanel::kSerial), QString());
        QCOMPARE(Lines().rowCount(), 2);
        QCOMPARE(Core().registry.Count(), std::size_t{2});
        // The registry wrote the deleted unit's schedule on the way out.
        QVERIFY(std::filesystem::exists(ScheduleFilePath(Dir(), DevEuiFromText(DevEuiOf(30)))));

        Devices().ClearAll();
        QCOMPARE(Lines().rowCount(), 0);
        QCOMPARE(Devices().List()->TotalText(), QString("Всего: 0"));
    }

    void energyRowFollowsTheType_data() {
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<bool>("shown");
        QTest::newRow("type 95") << Bytes{0x00, 95, 0x0E, 0x01, 0x40, 0xE2, 0x01, 0x00} << true;
        QTest::newRow("type 90") << Bytes{0x00, 90} << true;
        QTest::newRow("type 89") << Bytes{0x00, 89} << false;
        QTest::newRow("type 10") << Bytes{0x00, 10} << false;
        QTest::newRow("type not received") << Bytes{0x02, 0x10} << false;
    }

    void energyRowFollowsTheType() {
        QFETCH(Bytes, payload);
        QFETCH(bool, shown);
        Open();
        Uplink(95, {0x00, 95});
        Uplink(7, payload);
        Select(95);  // a unit that shows the row comes first
        QVERIFY(!Details().EnergyCaption()->isHidden());
        Select(7);
        QCOMPARE(!Details().EnergyCaption()->isHidden(), shown);
        QCOMPARE(!Details().ValueLabel(DetailPanel::kEnergy)->isHidden(), shown);
    }

    void stationChoiceFallsBackWhenFewerStationsHeard_data() {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("after");
        QTest::newRow("second station") << 1 << -1;
        QTest::newRow("first station") << 0 << 0;
    }

    void stationChoiceFallsBackWhenFewerStationsHeard() {
        QFETCH(int, chosen);
        QFETCH(int, after);
        Open();
        Uplink(55, {0x02, 0x10}, 2);
        Select(55);
        QComboBox* combo = Details().StationCombo();
        QCOMPARE(combo->count(), 2);
        QCOMPARE(Value(DetailPanel::kStations), QString("2"));
        combo->setCurrentIndex(chosen);
        Devices().RefreshDetails();
        QVERIFY(!Value(DetailPanel::kRssi).isEmpty());

        Uplink(55, {0x02, 0x11}, 1);
        QCOMPARE(combo->count(), 1);
        QCOMPARE(combo->currentIndex(), after);
        QCOMPARE(Value(DetailPanel::kRssi).isEmpty(), after < 0);
        QCOMPARE(Value(DetailPanel::kGateway).isEmpty(), after < 0);
    }

    void lampTurnsGreyWhenThePeriodHasPassed() {
        Open();
        Uplink(9, {0x02, 0x10});
        Select(9);
        QVERIFY(Details().LampIsGreen());
        clock_.SetUtcSeconds(kUtcNow + 1799);
        window_->SlowTick();
        QVERIFY(Details().LampIsGreen());
        clock_.SetUtcSeconds(kUtcNow + 1800);
        window_->SlowTick();
        QVERIFY(!Details().LampIsGreen());
    }

    void jobItemsFollowTheQueue() {
        Open();
        BUS_TASK& job = Core().jobs.AddQueryJob(DevEuiFromText(DevEuiOf(9)));
        QList<JobItemWidget*> items = window_->Jobs()->Items();
        QCOMPARE(items.size(), 1);
        JobItemWidget& item = *items.first();
        QCOMPARE(item.Header()->FullText(), Q(job.Header()));
        QCOMPARE(item.Info()->FullText(), QString("Ожидание"));

        window_->FastTick();  // the queue starts the job
        QCOMPARE(job.State(), JobState::Running);
        item.StopJob();
        QCOMPARE(job.State(), JobState::Stopped);
        QCOMPARE(item.Info()->FullText(), QString("Остановлено..."));
        const std::uint32_t attempt = job.attempt;
        item.StartJob();
        QCOMPARE(job.State(), JobState::Running);
        QCOMPARE(job.attempt, attempt);  // resumed, not restarted

        testing::WhenModal<TextDialog>([](TextDialog& dialog) {
            dialog.Edit()->setText("7");
            dialog.OkButton()->click();
        });
        item.EditAttempts();
        QCOMPARE(job.attempts, 7u);
        testing::WhenModal<TextDialog>([](TextDialog& dialog) {
            dialog.Edit()->setText("1");
            dialog.OkButton()->click();
        });
        item.EditAttempts();
        QCOMPARE(job.attempts, 7u);

        testing::WhenModal<TFOkDialog>([](TFOkDialog& box) {
            QVERIFY(box.windowTitle() == "Внимание");
            box.YesButton()->click();
        });
        item.DeleteJob();
        QCOMPARE(Core().jobs.Count(), std::size_t{0});
        QVERIFY(window_->Jobs()->Items().isEmpty());
    }

    void manyUnitsKeepOneLineEach() {
        Open();
        // Enough lines that a scan per uplink would show; every unit writes its schedule file
        // at close, which is what takes the time here.
        constexpr std::uint32_t kUnits = 4000;
        for (int round = 0; round < 2; ++round) {
            for (std::uint32_t i = 0; i < kUnits; ++i) {
                Uplink(100000 + i, {0x02, static_cast<std::uint8_t>(round)});
            }
        }
        QCOMPARE(Lines().rowCount(), static_cast<int>(kUnits));
        for (const std::uint32_t i : {0u, 1u, kUnits / 2, kUnits - 1}) {
            QCOMPARE(Lines().RowOf(100000 + i), static_cast<int>(i));
            QCOMPARE(Lines().SerialAt(static_cast<int>(i)), 100000 + i);
        }
        QCOMPARE(Lines().RowOf(99999), -1);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
