// The main window against a private data folder: what the first start and every close
// write, the debug panel, the site profile, and the device list and detail panel fed by
// the router as uplinks arrive. No broker: the window is never shown, so it never connects.

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "ModalAnswers.h"
#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DetailPanel.h"
#include "app/DeviceList.h"
#include "app/DevicePanel.h"
#include "app/ElidedLabel.h"
#include "app/JobPanelArea.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MqttLogWindow.h"
#include "app/TextViewWindow.h"
#include "device/Commands.h"
#include "device/ModeSets.h"
#include "jobs/BusTask.h"
#include "jobs/ScheduleFile.h"
#include "storage/ClientId.h"
#include "storage/IniFile.h"
#include "storage/SecretProtector.h"
#include "storage/Settings.h"
#include "support/BrokerSettings.h"
#include "support/TempDir.h"
#include "tools/AppKeyWindow.h"
#include "tools/LabelDesigner.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "ui/TextDialog.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MainWindowFixture;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::WriteBrokerAddress;
using Bytes = std::vector<std::uint8_t>;

// Stands in for the file manager: takes the folder the console asks it to open.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QUrl opened;

  public slots:
    void Open(const QUrl& url) { opened = url; }
};

class MainWindowTest : public QObject, public MainWindowFixture {
    Q_OBJECT

  private:
    void Close() {
        QVERIFY(window_->close());
        QVERIFY(window_->Core() == nullptr);
    }

    ConsoleCore& Core() { return *window_->Core(); }
    DevicePanel& Devices() { return *window_->Devices(); }
    DetailPanel& Details() { return *Devices().Details(); }
    DeviceListModel& Lines() { return *Devices().List()->Model(); }

    // One message and the end of its event-loop turn, where the list shows what came.
    void Uplink(std::uint32_t serial, const Bytes& payload, int gateways = 1) {
        UplinkFrom(DevEuiOf(serial), payload, gateways);
    }

    void UplinkFrom(const std::string& devEui, const Bytes& payload, int gateways = 1) {
        Core().router.RouteMessage(RxTopic(devEui), RxJson(devEui, payload, gateways));
        QCoreApplication::processEvents();
    }

    // A shown window, for the operator's mouse and keys. Its connection goes to a closed
    // port on this machine, so nothing but the test's own messages arrives.
    TFormMainMQTT& OpenShown(bool debugPanel = false) {
        Preset([debugPanel](TFastIniFile& store) {
            WriteBrokerAddress(store, 1);
            store.WriteBool("SETUP", "DebugPanel", debugPanel);
        });
        OpenMain();
        window_->resize(1101, 624);
        window_->show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        return *window_;
    }

    QListView& ListView() { return *Devices().List()->View(); }

    QPoint RowCentre(int row) { return ListView().visualRect(Lines().index(row)).center(); }

    void ClickRow(int row) {
        QTest::mouseClick(ListView().viewport(), Qt::LeftButton, {}, RowCentre(row));
    }

    // A right click as the platform delivers it: the press, the context-menu request that
    // follows it, then the release.
    void RightClickRow(int row) {
        QWidget* cells = ListView().viewport();
        const QPoint at = RowCentre(row);
        QTest::mousePress(cells, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, cells->mapToGlobal(at));
        QCoreApplication::sendEvent(cells, &request);
        QTest::mouseRelease(cells, Qt::RightButton, {}, at);
    }

    // A configuration block as the unit reports it (item 16): Philips, start in the
    // photosensor mode, the given levels and dimming.
    static Bytes ConfigReport(std::uint8_t levelOn, std::uint8_t levelOff, std::uint8_t dimming) {
        return {0x10, 0x39, 0x30, 0, 0, 0x01, 0x01, dimming, levelOn, levelOff, 3, 0, 0, 0, 0, 0};
    }

    // Replaces the field's text as an operator does: click, select all, type.
    static void TypeInto(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    void Select(std::uint32_t serial) {
        QCoreApplication::processEvents();
        Devices().SelectUnitBySerial(serial);
        QVERIFY(Devices().SelectedUnit() != nullptr);
        QCOMPARE(Devices().SelectedUnit()->SerialNumber(), serial);
    }

    QString Value(DetailPanel::Value value) { return Details().ValueLabel(value)->text(); }

  private slots:
    void init() { StartFresh(-180, LocalDateTime{2024, 5, 3, 14, 7, 9, 31}); }

    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        window_.reset();
        dir_.reset();
    }

    void firstStartWritesDefaultsAndClientId() {
        QVERIFY(!std::filesystem::exists(SettingsFile()));
        OpenMain();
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
        OpenMain();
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
        OpenMain();
        QCOMPARE(Core().linkSettings.busProcent, used);
        Close();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadInteger("SETUP", "BusProcent", -1), used);
    }

    void radioPacketWindowsAreRewrittenAtClose() {
        Preset([](TFastIniFile& store) {
            store.WriteInteger("FormRadioPackets", "0", -1);
            store.WriteInteger("FormRadioPackets", "1", 12);
            store.WriteInteger("FormRadioPackets", "2", 34);
            store.WriteInteger("FormRadioPackets", "4", 56);  // after a gap: never read
        });
        OpenMain();
        QCoreApplication::processEvents();  // the restore-windows message
        Close();
        // The three windows reopened at start are open at close and listed again; the key
        // after the gap is gone with the rewritten section.
        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadInteger("FormRadioPackets", "0", 0), -1);
        QCOMPARE(saved.ReadInteger("FormRadioPackets", "1", 0), 12);
        QCOMPARE(saved.ReadInteger("FormRadioPackets", "2", 0), 34);
        QVERIFY(!saved.KeyExists("FormRadioPackets", "3"));
        QVERIFY(!saved.KeyExists("FormRadioPackets", "4"));
    }

    void siteProfileSetsCaptionAndApplication() {
        {
            TFastIniFile profile(Dir() / "lim.ini");
            profile.WriteString("SETUP", "ACTIVE", "1");
            profile.WriteString("SETUP", "CAPTION", "Освещение Северного района");
            profile.WriteString("SETUP", "APPID", "7");
        }
        Preset([](TFastIniFile& store) { store.WriteString("SETUP", "ApplicationID", "3"); });
        OpenMain();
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
        OpenMain();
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
        OpenMain();
        QCOMPARE(Core().modeSets.Count(), std::size_t{1});
        Core().modeSets.Put(ModeSetEntry{777, 1, 200, 11, 44});
        Close();
        BUS_SET_MODE_LIST after;
        after.Load(Dir() / "SetMode.ini");
        QCOMPARE(after.Count(), std::size_t{2});
        QVERIFY(*after.FindBySerial(777) == (ModeSetEntry{777, 1, 200, 11, 44}));
    }

    void mqttLogIsSwitchedOnOnlyAfterTheWarning() {
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
        OpenMain();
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
    // A long list is laid out whole by Qt whenever rows come, so it shows a burst's new units
    // at most ten times a second instead of at the end of every turn; each is shown soon all
    // the same, and a unit looked for is listed at once.
    void aLongListShowsNewUnitsAtTheEyesPace() {
        OpenMain();
        constexpr std::uint32_t kLong = 5000;
        for (std::uint32_t i = 0; i < kLong; ++i) {
            Uplink(200000 + i, {0x02, 0x00});
        }
        QTRY_COMPARE(Lines().rowCount(), static_cast<int>(kLong));
        Devices().SelectUnitBySerial(200000);  // shows what waits, and restarts the pace
        Uplink(200000 + kLong, {0x02, 0x00});
        QCOMPARE(Lines().rowCount(), static_cast<int>(kLong));  // not at the end of the turn
        QTRY_COMPARE(Lines().rowCount(), static_cast<int>(kLong) + 1);
        Uplink(200000 + kLong + 1, {0x02, 0x00});
        Devices().SelectUnitBySerial(200000 + kLong + 1);
        QCOMPARE(Lines().rowCount(), static_cast<int>(kLong) + 2);
        QCOMPARE(Devices().SelectedUnit()->SerialNumber(), 200000 + kLong + 1);
    }
    // A right click selects the line under the mouse, as a left click does, and the panel
    // shows that unit at once, also while the popup menu is open; so do the arrow keys.
    void anySelectionChangeShowsTheSelectedUnit() {
        OpenShown();
        Uplink(11, {0x02, 11});
        Uplink(22, {0x02, 22});
        Uplink(33, {0x02, 33});
        ClickRow(0);
        QCOMPARE(Value(DetailPanel::kSerial), QString("11"));

        QString shownWithMenu;
        QString menuCaption;
        // While the menu is up: what the panel shows, then the operator leaves the menu.
        QMenu* menu = Devices().ListMenu();
        QObject::connect(
            menu, &QMenu::aboutToShow, menu,
            [&] {
                QTimer::singleShot(0, menu, [&] {
                    shownWithMenu =
                        Value(DetailPanel::kSerial) + "/" + Value(DetailPanel::kDimming);
                    for (const QAction* item : menu->actions()) {
                        if (item->text().startsWith("Радиопакеты от БУС")) {
                            menuCaption = item->text();
                        }
                    }
                    menu->close();
                });
            },
            Qt::SingleShotConnection);
        RightClickRow(1);
        QCoreApplication::processEvents();
        QCOMPARE(shownWithMenu, QString("22/22"));
        QCOMPARE(menuCaption, QString("Радиопакеты от БУС №22"));
        QCOMPARE(Devices().SelectedUnit()->SerialNumber(), 22u);
        QCOMPARE(Value(DetailPanel::kDimming), QString("22"));
        QVERIFY(!Details().Pages()->isHidden());

        ListView().setFocus();
        QTest::keyClick(&ListView(), Qt::Key_Down);
        QCOMPARE(Value(DetailPanel::kSerial), QString("33"));
        QTest::keyClick(&ListView(), Qt::Key_Up);
        QTest::keyClick(&ListView(), Qt::Key_Up);
        QCOMPARE(Value(DetailPanel::kSerial), QString("11"));
        QCOMPARE(Value(DetailPanel::kDimming), QString("11"));
    }

    // Two DevEUIs that end in the same four bytes share a serial number; each is a record of
    // its own, so each gets a line, and the panel and its commands act on the line's record.
    void unitsSharingASerialGetALineEach() {
        OpenShown();
        const std::string first = "0102030400000063";
        const std::string second = "0a0b0c0d00000063";
        UplinkFrom(first, {0x02, 1});
        Uplink(5, {0x02, 5});
        UplinkFrom(second, {0x02, 2});
        QCOMPARE(Lines().rowCount(), 3);
        QCOMPARE(Devices().List()->TotalText(), QString("Всего: 3"));
        QCOMPARE(Lines().SerialAt(2), 99u);

        ClickRow(2);
        QCOMPARE(Value(DetailPanel::kDevEui), QString::fromStdString(second));
        QCOMPARE(Value(DetailPanel::kDimming), QString("2"));
        QVERIFY(Devices().SelectedUnit()->devEui == DevEuiFromText(second));
        // The second unit's uplink refreshes the panel; the first one's does not.
        UplinkFrom(second, {0x02, 3});
        QCOMPARE(Value(DetailPanel::kDimming), QString("3"));
        UplinkFrom(first, {0x02, 4});
        QCOMPARE(Value(DetailPanel::kDimming), QString("3"));

        Devices().Sort();
        QCOMPARE(Lines().SerialAt(0), 5u);
        QVERIFY(Devices().SelectedUnit()->devEui == DevEuiFromText(second));
        QCOMPARE(Value(DetailPanel::kDevEui), QString::fromStdString(second));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(Lines().RecordAt(row), Core().registry.Item(static_cast<std::size_t>(row)));
        }
    }

    // What the operator types into the configuration page stays until it is written, put
    // back with Escape, or another unit is chosen; untouched fields follow the unit.
    void configurationEditsSurviveTheUnitsUplinks() {
        OpenShown();
        Uplink(40, ConfigReport(10, 40, 128));
        Uplink(41, ConfigReport(1, 2, 3));
        ClickRow(0);
        QTabBar* tabs = Details().Pages()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QLineEdit* levelOn = Details().LevelOnEdit();
        QLineEdit* levelOff = Details().LevelOffEdit();
        QCOMPARE(levelOn->text(), QString("10"));

        TypeInto(levelOn, "77");
        auto* manual = Details().findChildren<QRadioButton*>("").at(4);  // "Старт": "Ручной"
        QCOMPARE(manual->text(), QString("Ручной"));
        QTest::mouseClick(manual, Qt::LeftButton);
        Uplink(40, ConfigReport(12, 34, 128));
        QCOMPARE(levelOn->text(), QString("77"));
        QCOMPARE(Details().StartChoice(), 2);
        QCOMPARE(levelOff->text(), QString("34"));  // not edited: shows the report

        QTest::keyClick(levelOn, Qt::Key_Escape);
        QCOMPARE(levelOn->text(), QString("12"));
        Uplink(40, ConfigReport(13, 34, 128));
        QCOMPARE(levelOn->text(), QString("13"));

        // Another unit drops the edits.
        TypeInto(levelOn, "55");
        ClickRow(1);
        QCOMPARE(levelOn->text(), QString("1"));
        ClickRow(0);
        QCOMPARE(levelOn->text(), QString("13"));
        QCOMPARE(Details().StartChoice(), 1);

        // Written: the fields follow the unit again, starting from what was written.
        TypeInto(levelOn, "66");
        QTest::mouseClick(Details().ConfigWriteButton(), Qt::LeftButton);
        QVERIFY(!Details().ConfigurationEdited());
        QCOMPARE(levelOn->text(), QString("66"));
        QCOMPARE(Devices().SelectedUnit()->config.value[commands::kConfigLevelOnOffset], 66);
        Uplink(40, ConfigReport(14, 34, 128));
        QCOMPARE(levelOn->text(), QString("14"));
    }

    // A burst of new units: they are listed in one insertion at the end of the event-loop
    // turn, and the next burst in the next one.
    void aBurstOfNewUnitsIsListedInOneInsertion() {
        OpenMain();
        QSignalSpy inserted(&Lines(), &QAbstractItemModel::rowsInserted);
        const auto burst = [this](std::uint32_t from, std::uint32_t count) {
            for (std::uint32_t serial = from; serial < from + count; ++serial) {
                const std::string devEui = DevEuiOf(serial);
                Core().router.RouteMessage(RxTopic(devEui), RxJson(devEui, {0x02, 0x10}));
            }
        };
        burst(1000, 1000);
        QCOMPARE(inserted.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 999);
        QCOMPARE(Devices().List()->TotalText(), QString("Всего: 1000"));
        burst(1000, 1000);  // known units add nothing
        burst(5000, 500);
        QCoreApplication::processEvents();
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 1000);
        QCOMPARE(inserted.at(1).at(2).toInt(), 1499);
        QCOMPARE(Lines().SerialAt(1499), 5499u);
    }

    // At the design size the device panel keeps its height whether or not a unit is shown,
    // so the debug panel and the graph stay where they are; a long text neither moves the
    // splitter nor clips the job panel, whose items cut their text and show it whole as a
    // tool tip.
    void theLayoutStaysPutAtTheDesignSize() {
        OpenShown(true);
        const int panelHeight = Devices().height();
        const QRect debugAt = window_->Debug()->geometry();
        const QList<int> split = window_->findChild<QSplitter*>()->sizes();
        QCOMPARE(panelHeight, 333);

        Uplink(77, {0x13, 0xB0, 0xFF, 0x94, 0x27, 0x00, 0x20, 0x00, 95});
        ClickRow(0);
        QVERIFY(!Details().Pages()->isHidden());
        QCoreApplication::processEvents();
        QCOMPARE(Devices().height(), panelHeight);
        QCOMPARE(window_->Debug()->geometry(), debugAt);
        QCOMPARE(window_->findChild<QSplitter*>()->sizes(), split);
        Devices().ClearAll();
        QVERIFY(Details().Pages()->isHidden());
        QCoreApplication::processEvents();
        QCOMPARE(Devices().height(), panelHeight);
        QCOMPARE(window_->Debug()->geometry(), debugAt);

        for (int i = 0; i < 3; ++i) {
            Core().jobs.AddQueryJob(DevEuiFromText(DevEuiOf(1234567890u + i)));
        }
        QCoreApplication::processEvents();
        const QList<JobItemWidget*> items = window_->Jobs()->Items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(window_->findChild<QSplitter*>()->sizes(), split);
        QVERIFY(!items.first()->Header()->IsElided());
        QCOMPARE(items.first()->Header()->toolTip(), QString());

        // The operator drags the splitter far right: the items cut their text instead.
        window_->findChild<QSplitter*>()->setSizes({960, 130});
        testing::Settle();
        for (JobItemWidget* item : items) {
            QVERIFY(item->width() <= window_->Jobs()->viewport()->width());
            ElidedLabel* header = item->Header();
            QVERIFY(header->geometry().right() < item->width());
            QVERIFY2(header->IsElided(), qPrintable(header->text()));
            QCOMPARE(header->toolTip(), header->FullText());
            QVERIFY(header->FullText().startsWith(header->text().chopped(1)));
        }
    }

    // "Открыть папку программы ..." tells the operator when no file manager opens it.
    void aFolderThatCannotBeOpenedIsReported() {
        OpenMain();
        QString said;
        testing::WhenModal<MessageDialog>([&said](MessageDialog& box) {
            said = box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        window_->Menus()->openFolder->trigger();  // the offscreen platform opens nothing
        QVERIFY2(said.startsWith("Ошибка: Не удалось открыть папку программы"), qPrintable(said));
        QVERIFY(said.endsWith(Q(Dir().string())));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "Open");
        said.clear();
        window_->Menus()->openFolder->trigger();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(said, QString());
        QCOMPARE(catcher.opened, QUrl::fromLocalFile(Q(Dir().string())));
    }

    // The build puts the version history beside the program, in code page 1251 as the
    // viewer reads it; without the file the menu item says so.
    void versionHistoryIsBesideTheProgram() {
        const std::filesystem::path readMe = NOCTURNA_README_FILE;
        const std::string bytes = testing::ReadBytes(readMe);
        QVERIFY(!bytes.empty());
        QVERIFY(bytes.find("\xC8\xF1\xF2\xEE\xF0\xE8\xFF") != std::string::npos);  // "История"
        TTextViewForm* view = ShowTextView("Информация о версиях", readMe);
        QVERIFY(view != nullptr);
        QVERIFY(view->Text()->toPlainText().contains("История версий"));
        view->close();

        OpenMain();  // the test program's folder holds no history
        QString said;
        testing::WhenModal<MessageDialog>([&said](MessageDialog& box) {
            said = box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        window_->Menus()->versionInfo->trigger();
        QVERIFY2(said.startsWith("Нет файла с историей версий"), qPrintable(said));
    }

    // "Создать ключ ..." opens the key generator on the window's own settings and key.
    void keyGeneratorOpensFromTheMenu() {
        OpenMain();
        QString title;
        QString devEui;
        testing::WhenModal<tools::TFormAppKey>([&](tools::TFormAppKey& keys) {
            title = keys.windowTitle();
            keys.CreateButton()->click();
            devEui = keys.DevEuiEdit()->text();
            keys.CloseButton()->click();
        });
        window_->Menus()->createKey->trigger();
        QCOMPARE(title, QString("Создание ключа приложения"));
        QCOMPARE(devEui, QString("01 02 03 00 00 00 00 01"));
        QVERIFY(SecretProtector::IsProtected(Settings()->ReadString("SETUP", "DevKeySecret", "")));
        Close();
    }

    // The label items: "Этикетка ..." asks the type first; editing writes "Barcode.fr3" and
    // opens the designer; restoring on "Да" deletes the file again.
    void labelItemsAskEditAndRestore() {
        OpenMain();
        const std::filesystem::path file = window_->DataFolder() / "Barcode.fr3";
        QString firstTitle;
        testing::WhenModal<app::TextDialog>([&firstTitle](app::TextDialog& type) {
            firstTitle = type.windowTitle();
            type.reject();
        });
        window_->Menus()->label->trigger();
        QCOMPARE(firstTitle, QString("Тип"));
        bool designed = false;
        testing::WhenModal<tools::LabelDesigner>([&](tools::LabelDesigner& designer) {
            designed = std::filesystem::exists(file);
            designer.CloseButton()->click();
        });
        window_->Menus()->editBarcode->trigger();
        QVERIFY(designed);
        testing::WhenModal<app::TFOkDialog>([](app::TFOkDialog& box) { box.YesButton()->click(); });
        window_->Menus()->restoreBarcode->trigger();
        QVERIFY(!std::filesystem::exists(file));
        Close();
    }

    // Without an update server the item says so and cannot be chosen.
    void updateCheckNeedsAServer() {
        OpenMain();
        QVERIFY(!window_->Menus()->checkUpdate->isEnabled());
        QCOMPARE(window_->Menus()->checkUpdate->text(),
                 QString("Проверить обновление (сервер не задан)"));
        Close();
        Preset([](TFastIniFile& store) {
            store.WriteString("SETUP", "UpdateServer", "http://127.0.0.1:1");
        });
        OpenMain();
        QVERIFY(window_->Menus()->checkUpdate->isEnabled());
        QCOMPARE(window_->Menus()->checkUpdate->text(), QString("Проверить обновление ..."));
        Close();
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
