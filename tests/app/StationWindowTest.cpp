// The base-station window on a main window with a private data folder: stations fed through
// the console's router (or, for the relays, published on a private Mosquitto as a station
// would), the operator's mouse on the lists, lamps, boxes and grid, the settings it keeps,
// and the map's and the detail panel's way to it.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "ModalAnswers.h"
#include "app/ConsoleCore.h"
#include "app/DetailPanel.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "e2e/BrokerListener.h"
#include "lbs/LbsSchedule.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/BrokerSettings.h"
#include "support/MosquittoBroker.h"
#include "transport/MqttWorker.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "views/FormSchedLbs.h"
#include "views/lbs/FormLbs.h"
#include "views/lbs/LbsIndicator.h"
#include "views/lbs/MeterGridModel.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"
#include "views/map/UnsavedMapDialog.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::BrokerListener;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MainWindowFixture;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::WhenModal;
using nocturna::testing::WriteBrokerAddress;

namespace {

constexpr auto kPatience = std::chrono::seconds(30);
// Station 0x01001 = number 4097.
constexpr std::string_view kStation = "0080000000001001";
constexpr std::string_view kOtherStation = "0080000000001002";
// The station RxJson's single reception names.
constexpr std::string_view kGatewayStation = "00800000a0000910";
// 2023-11-14 22:13:20 UTC in milliseconds; shown 3 hours later (the test's zone is UTC+3).
constexpr std::string_view kSenderTime = "@1700000000000";
constexpr std::string_view kShownTime = "01:13:20  15/11/2023";
const QColor kYellow(255, 255, 0);
const QColor kLime(0, 255, 0);
const QColor kSilver(192, 192, 192);

std::string Topic(std::string_view station, std::string_view rest) {
    return "lbs/" + std::string(station) + "/" + std::string(rest);
}

// The colour in the middle of a lamp as drawn.
QColor Drawn(LbsIndicator* lamp) {
    const QImage image = lamp->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

int IconOf(QListWidget* list, int row) {
    return list->item(row)->data(TFormLbs::kIconRole).toInt();
}

// The list icons: "Att 16", "OK 16", "Base".
constexpr int kWarningIcon = 0;
constexpr int kGoodIcon = 1;
constexpr int kBaseIcon = 2;

}  // namespace

class StationWindowTest : public QObject, public MainWindowFixture {
    Q_OBJECT

  private:
    // "Базовые станции ..." from the menu "Просмотр".
    TFormLbs& OpenFromMenu() {
        QAction* item = window_->Menus()->stations;
        [item] { QVERIFY(item->isEnabled()); }();
        item->trigger();
        TFormLbs* lbs = window_->StationWindow();
        [lbs] {
            QVERIFY(lbs != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(lbs));
        }();
        return *lbs;
    }

    TFormLbs& Lbs() { return *window_->StationWindow(); }

    void Route(std::string_view station, std::string_view rest, std::string_view payload) {
        window_->Core()->router.RouteMessage(Topic(station, rest), payload);
        QCoreApplication::processEvents();
    }

    // A station on line with its relays and inputs reported.
    void OnLine(std::string_view station) {
        Route(station, "QLT", "0" + std::string(kSenderTime));
        for (const char* item : {"do/1/", "do/2/", "do/3/", "di/1/", "di/2/"}) {
            Route(station, std::string(item) + "QLT", "0");
            Route(station, std::string(item) + "STT", "0");
        }
    }

    void ClickRow(QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }

    void ClickCell(int row, int column) {
        QTableView* grid = Lbs().Grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, column)).center());
    }

    QString Cell(int row, int column) {
        return Lbs().Grid()->model()->index(row, column).data().toString();
    }

    // Runs the console's event loop, and reads the listener when there is one, until the
    // condition holds.
    bool Until(const std::function<bool()>& condition) {
        return RunEventsUntil(condition, kPatience, [this] {
            if (listener_) {
                listener_->Poll();
            }
        });
    }

    std::unique_ptr<BrokerListener> listener_;

  private slots:
    void initTestCase() {
        // Values are shown with the decimal point of the C locale.
        qputenv("LC_ALL", "C");
    }

    void init() { StartFresh(-180, LocalDateTime{2023, 11, 15, 1, 13, 20, 0}); }

    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        if (window_) {
            window_->close();
        }
        window_.reset();
        listener_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dir_.reset();
    }

    // The relays against a station on the broker: a click publishes the command, the lamp
    // waits for the station's answer.
    void relayClickPublishesAndTheLampFollowsTheAnswer() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        MosquittoBroker broker(Dir() / "broker");
        QVERIFY(broker.Start());
        Preset([&broker](TFastIniFile& store) {
            WriteBrokerAddress(store, broker.Port());
            store.WriteBool("SETUP", "LbsSubscribe", true);
        });
        listener_ = std::make_unique<BrokerListener>();
        QVERIFY(listener_->Connect(broker.Port(), "station-test"));
        QVERIFY(listener_->Subscribe("lbs/#"));
        QVERIFY(listener_->Settle("lbs/probe"));

        OpenMain(nullptr);  // the real clock: the connection runs on it
        window_->show();
        QVERIFY(Until([this] {
            const TThreadMQTT* worker = window_->Core()->connection.Worker();
            return worker != nullptr && worker->IsLoggedIn();
        }));
        // The station speaks on the broker; the console hears it through "lbs/#" once its
        // subscription is in place, so the station repeats itself until then.
        const auto publish = [this](std::string_view rest, std::string_view payload) {
            QVERIFY(listener_->Publish(Topic(kStation, rest), std::string(payload)));
        };
        QVERIFY(Until([&] {
            publish("QLT", "0");
            publish("do/1/QLT", "0");
            publish("do/2/QLT", "0");
            publish("do/3/QLT", "0");
            publish("do/1/STT", "0");
            publish("do/2/STT", "1");
            publish("do/3/STT", "0");
            QTest::qWait(100);
            const LORA_BASE_STATION* station = window_->Core()->stations.FindByText(kStation);
            return station != nullptr && station->IsOnLine() && !station->outputs[0].state &&
                   station->outputs[1].state && !station->outputs[2].quality;
        }));

        TFormLbs& lbs = OpenFromMenu();
        QCOMPARE(lbs.StationList()->count(), 1);
        ClickRow(lbs.StationList(), 0);
        QCOMPARE(Drawn(lbs.RelayIndicator(1)), kSilver);
        QCOMPARE(Drawn(lbs.RelayIndicator(2)), kLime);

        // Relay 1 reports off: a click asks for on; the lamp stays until the station says so.
        QTest::mouseClick(lbs.RelayIndicator(1), Qt::LeftButton);
        const std::string command1 = Topic(kStation, "do/1/CRL");
        QVERIFY(Until([&] { return listener_->Received(command1, "1"); }));
        QCOMPARE(Drawn(lbs.RelayIndicator(1)), kSilver);
        publish("do/1/STT", "1");
        QVERIFY(Until([&] { return Drawn(lbs.RelayIndicator(1)) == kLime; }));

        // Relay 2 reports on: a click asks for off.
        QTest::mouseClick(lbs.RelayIndicator(2), Qt::LeftButton);
        QVERIFY(Until([&] { return listener_->Received(Topic(kStation, "do/2/CRL"), "0"); }));
        publish("do/2/STT", "0");
        QVERIFY(Until([&] { return Drawn(lbs.RelayIndicator(2)) == kSilver; }));

        // The right button: the relay's menu, "Включить реле" for relay 3.
        LbsIndicator* lamp3 = lbs.RelayIndicator(3);
        QTest::mousePress(lamp3, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(lamp3, Qt::RightButton, {}, QPoint(5, 5));
        QVERIFY(lbs.relayMenu->isVisible());
        QTest::mouseClick(lbs.relayMenu, Qt::LeftButton, {},
                          lbs.relayMenu->actionGeometry(lbs.relayOnItem).center());
        QVERIFY(Until([&] { return listener_->Received(Topic(kStation, "do/3/CRL"), "1"); }));
        // Nothing was sent that the operator did not ask for.
        QCOMPARE(listener_->CountEndingWith("/CRL"), std::size_t{3});

        // "Электросчётчик не подключён": the console's own message comes back and the meter
        // goes off line.
        publish("em/SN-42/QLT", "0");
        QVERIFY(Until([&] { return lbs.MeterList()->count() == 1; }));
        QCOMPARE(IconOf(lbs.MeterList(), 0), kBaseIcon);  // the station has no status time
        ClickRow(lbs.MeterList(), 0);
        lbs.notConnectedItem->trigger();
        QVERIFY(Until([&] { return listener_->Received(Topic(kStation, "em/SN-42/QLT"), "1"); }));
        QVERIFY(Until([&] { return IconOf(lbs.MeterList(), 0) == kWarningIcon; }));
    }

    // The lamps of a station as its messages come: yellow until it is on line, the relays'
    // hints with their times, the inputs the other way round.
    void lampsFollowTheStation() {
        OpenMain(&clock_);
        TFormLbs& lbs = OpenFromMenu();
        // A station heard first through a relay state is off line: warning icon, yellow lamps.
        Route(kStation, "do/1/STT", "1");
        lbs.Tick();
        lbs.Tick();
        QCOMPARE(lbs.StationList()->count(), 1);
        QCOMPARE(IconOf(lbs.StationList(), 0), kWarningIcon);
        ClickRow(lbs.StationList(), 0);
        for (int relay = 1; relay <= 3; ++relay) {
            QCOMPARE(Drawn(lbs.RelayIndicator(relay)), kYellow);
        }
        QCOMPARE(Drawn(lbs.InputIndicator(1)), kYellow);

        OnLine(kStation);
        Route(kStation, "do/1/QLT", "0" + std::string(kSenderTime));
        Route(kStation, "do/1/STT", "1");
        Route(kStation, "di/1/STT", "0");
        Route(kStation, "di/2/STT", "1");
        QCOMPARE(IconOf(lbs.StationList(), 0), kGoodIcon);
        QCOMPARE(Drawn(lbs.RelayIndicator(1)), kLime);
        QCOMPARE(Drawn(lbs.RelayIndicator(2)), kSilver);
        QCOMPARE(lbs.RelayIndicator(1)->toolTip(),
                 "Сообщение в " + QString(kShownTime.data()) + "\nНажать для управления");
        QCOMPARE(lbs.RelayIndicator(2)->toolTip(), QString("Нажать для управления"));
        QCOMPARE(Drawn(lbs.InputIndicator(1)), kLime);
        QCOMPARE(Drawn(lbs.InputIndicator(2)), kSilver);
        QCOMPARE(lbs.StatusText(0), QString("Базовых станций: 1"));
        QCOMPARE(lbs.StatusText(1), QString("Номер: 4097"));
        QCOMPARE(lbs.StatusText(2), QString("БС на связи..."));
        QCOMPARE(lbs.StatusText(3), "Сообщение в " + QString(kShownTime.data()));
        QVERIFY(lbs.BySchedule(1)->isVisible());
        QVERIFY(lbs.ScheduleButton(3)->isVisible());
    }

    // A station that goes off line: its icon, every lamp and its meters follow at once.
    void stationGoingOffLine() {
        OpenMain(&clock_);
        TFormLbs& lbs = OpenFromMenu();
        OnLine(kStation);
        Route(kStation, "do/2/STT", "1");
        Route(kStation, "em/M1/QLT", "0" + std::string(kSenderTime));
        Route(kStation, "em/M1/UA", "230");
        lbs.Tick();
        lbs.Tick();
        ClickRow(lbs.StationList(), 0);
        ClickRow(lbs.MeterList(), 0);
        QCOMPARE(Drawn(lbs.RelayIndicator(2)), kLime);
        QCOMPARE(Cell(1, 1), QString("230.0"));

        Route(kStation, "QLT", "1" + std::string(kSenderTime));
        QCOMPARE(IconOf(lbs.StationList(), 0), kWarningIcon);
        for (int relay = 1; relay <= 3; ++relay) {
            QCOMPARE(Drawn(lbs.RelayIndicator(relay)), kYellow);
            QCOMPARE(lbs.RelayIndicator(relay)->toolTip(), QString());
        }
        QCOMPARE(Drawn(lbs.InputIndicator(2)), kYellow);
        QCOMPARE(lbs.StatusText(2), QString("БС недоступна..."));
        QCOMPARE(IconOf(lbs.MeterList(), 0), kWarningIcon);
        // An unavailable meter's values are not shown.
        QCOMPARE(Cell(1, 1), QString());
        QCOMPARE(lbs.MeterStatusText(0), QString());

        // Back on line: everything shows again, the meter still selected.
        Route(kStation, "QLT", "0" + std::string(kSenderTime));
        QCOMPARE(IconOf(lbs.StationList(), 0), kGoodIcon);
        QCOMPARE(Drawn(lbs.RelayIndicator(2)), kLime);
        QCOMPARE(Cell(1, 1), QString("230.0"));
    }

    // A three-phase meter in the grid: captions, headers, units, formats, names and times.
    void threePhaseMeterGrid() {
        OpenMain(&clock_);
        OnLine(kStation);
        const std::string timed = std::string(kSenderTime);
        Route(kStation, "em/12345678/QLT", "0" + timed);
        const std::pair<const char*, const char*> values[] = {
            {"UA", "230.46"}, {"UB", "231,44"}, {"UC", "229"},        {"IA", "1.234"},
            {"IB", "0.5"},    {"IC", "12"},     {"PS", "780.55"},     {"PA", "260.1"},
            {"PB", "260.2"},  {"PC", "260.25"}, {"QS", "-30"},        {"QA", "-10"},
            {"QB", "-10.04"}, {"QC", "-9.96"},  {"COSS", "0.9876"},   {"COSA", "0.9"},
            {"COSB", "1"},    {"COSC", "0.95"}, {"ESAP", "12345.67"}, {"ESRP", "321"},
        };
        for (const auto& [code, value] : values) {
            Route(kStation, std::string("em/12345678/") + code,
                  std::string(value) + (std::string(code) == "PS" ? timed : ""));
        }
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        QCOMPARE(lbs.MeterList()->count(), 1);
        QCOMPARE(lbs.MeterList()->item(0)->text(), QString("12345678"));
        QCOMPARE(IconOf(lbs.MeterList(), 0), kGoodIcon);
        ClickRow(lbs.MeterList(), 0);
        QCOMPARE(lbs.MeterStatusText(0), QString("S/N: 12345678"));
        QCOMPARE(lbs.MeterStatusText(1), "Сообщение в " + QString(kShownTime.data()));

        const QStringList expected[8] = {
            {"Параметр", "А", "B", "C", "Сумма"},
            {"Напряжения, [В]", "230.5", "231.4", "229.0", ""},
            {"Токи, [A]", "1.23", "0.50", "12.00", ""},
            {"Активная мощность, [Вт]", "260.1", "260.2", "260.3", "780.6"},
            {"Реактивная мощность, [вар]", "-10.0", "-10.0", "-10.0", "-30.0"},
            {"Коэффициент мощности", "0.9", "1.0", "0.95", "0.988"},
            {"Энергия по сумме тарифов активная прямая, [кВт·ч]", "", "", "", "12345.7"},
            {"Энергия по сумме тарифов рактивная прямая, [квар·ч]", "", "", "", "321.0"},
        };
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 5; ++column) {
                QCOMPARE(Cell(row, column), expected[row][column]);
            }
        }
        // Value columns are as wide as their texts, at least 64 pixels.
        QTableView* grid = lbs.Grid();
        for (int column = 1; column < 5; ++column) {
            QVERIFY(grid->columnWidth(column) >= 64);
        }
        QVERIFY(grid->columnWidth(0) > grid->fontMetrics().horizontalAdvance(expected[7][0]));

        // A click names the value and tells its time when it has one.
        ClickCell(3, 4);
        QCOMPARE(lbs.GridStatusText(0), QString("Акт. мощность сумма"));
        QCOMPARE(lbs.GridStatusText(1), "Сообщение в " + QString(kShownTime.data()));
        // The next report of the meter keeps the clicked value named.
        Route(kStation, "em/12345678/PS", "780.6");
        QCOMPARE(lbs.GridStatusText(0), QString("Акт. мощность сумма"));
        QCOMPARE(lbs.GridStatusText(1), QString());
        ClickCell(4, 1);
        QCOMPARE(lbs.GridStatusText(0), QString("Реакт. мощность A"));
        QCOMPARE(lbs.GridStatusText(1), QString());
        ClickCell(6, 2);
        QCOMPARE(lbs.GridStatusText(0), QString("Энергия активная прямая"));
        ClickCell(1, 4);
        QCOMPARE(lbs.GridStatusText(0), QString());

        // Ctrl+C copies the current cell; the meter's menu copies its number.
        ClickCell(5, 4);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("0.988"));
        lbs.copyMeterItem->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("12345678"));
        lbs.copyStationItem->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString(kStation.data()));
    }

    // Values that are not finite numbers never reach the grid as such: a payload's are
    // refused by the registry, and a record holding one shows a dash.
    void nonFiniteValuesShowAsADash() {
        OpenMain(&clock_);
        OnLine(kStation);
        Route(kStation, "em/77/QLT", "0");
        Route(kStation, "em/77/UA", "230");
        Route(kStation, "em/77/IA", "2");
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        ClickRow(lbs.MeterList(), 0);
        for (const char* payload : {"nan", "inf", "-inf", "1e999", "NaN@1700000000000"}) {
            Route(kStation, "em/77/UA", payload);
            QCOMPARE(Cell(1, 1), QString("230.0"));
        }
        LORA_BASE_STATION& station = *window_->Core()->stations.FindByText(kStation);
        const double kinds[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
        for (const double value : kinds) {
            station.meters[0].values[0].value = value;  // UA
            lbs.StationChanged(station);
            QCOMPARE(Cell(1, 1), QString("—"));
            QCOMPARE(Cell(2, 1), QString("2.00"));
        }
    }

    // "По расписанию" goes to the station's section of the settings and back.
    void byScheduleIsKeptInTheStationsSection() {
        OpenMain(&clock_);
        OnLine(kStation);
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        QTest::mouseClick(lbs.BySchedule(2), Qt::LeftButton);
        LORA_BASE_STATION& station = *window_->Core()->stations.FindByText(kStation);
        QVERIFY(station.bySchedule[1]);
        QVERIFY(!station.bySchedule[0]);
        CloseMain();
        {
            const TFastIniFile saved(SettingsFile());
            QCOMPARE(saved.ReadString(kStation, "Rele2", ""), std::string("1"));
            QVERIFY(!saved.ReadBool(kStation, "Rele1", false));
            QVERIFY(saved.ReadBool("SETUP", "FormLbs", false));
        }

        // The next start reopens the window; the station's flags come from its section.
        OpenMain(&clock_);
        QCoreApplication::processEvents();
        QVERIFY(window_->StationWindow() != nullptr);
        OnLine(kStation);
        QVERIFY(window_->Core()->stations.FindByText(kStation)->bySchedule[1]);
        Lbs().Tick();
        Lbs().Tick();
        ClickRow(Lbs().StationList(), 0);
        QVERIFY(!Lbs().BySchedule(1)->isChecked());
        QVERIFY(Lbs().BySchedule(2)->isChecked());
        QVERIFY(!Lbs().BySchedule(3)->isChecked());
        QTest::mouseClick(Lbs().BySchedule(2), Qt::LeftButton);
        QVERIFY(!window_->Core()->stations.FindByText(kStation)->bySchedule[1]);
        QVERIFY(!Settings()->ReadBool(kStation, "Rele2", true));
    }

    void autoRefreshPeriodIsKeptInItsBounds_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("used");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -5 << 1;
        QTest::newRow("lowest") << 1 << 1;
        QTest::newRow("five") << 5 << 5;
        QTest::newRow("highest") << 300 << 300;
        QTest::newRow("above") << 301 << 300;
        QTest::newRow("far above") << 100000 << 300;
    }

    // The period comes from the settings within 1 to 300 and goes back there at close;
    // with "Автообновление" the list is rebuilt every period.
    void autoRefreshPeriodIsKeptInItsBounds() {
        QFETCH(int, stored);
        QFETCH(int, used);
        Preset([stored](TFastIniFile& store) {
            store.WriteBool("FormLbs", "Auto", true);
            store.WriteInteger("FormLbs", "AutoPeriod", stored);
        });
        OpenMain(&clock_);
        TFormLbs& lbs = OpenFromMenu();
        QVERIFY(lbs.AutoRefresh()->isChecked());
        QCOMPARE(lbs.AutoSeconds()->value(), used);

        // A station the window has not heard of (the registry took it directly): the list
        // shows it at the refresh that ends the period, not before.
        QVERIFY(window_->Core()->stations.ParseMessage(Topic(kStation, "QLT"), "0") != nullptr);
        for (int tick = 1; tick < used; ++tick) {
            lbs.Tick();
            QCOMPARE(lbs.StationList()->count(), 0);
        }
        lbs.Tick();
        QCOMPARE(lbs.StationList()->count(), 1);
        lbs.close();
        QCOMPARE(Settings()->ReadInteger("FormLbs", "AutoPeriod", -1), used);
        QVERIFY(Settings()->ReadBool("FormLbs", "Auto", false));
        QVERIFY(Settings()->ReadInteger("FormLbs", "PanelRight", 0) > 0);
    }

    // A station first heard while the window is open is listed at the second tick after
    // its first message; the station selected before stays selected, wherever the sort
    // puts it.
    void newStationIsListedAtTheSecondTick() {
        OpenMain(&clock_);
        OnLine(kOtherStation);
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        Route(kStation, "QLT", "0");
        Route(kStation, "do/1/STT", "1");
        lbs.Tick();
        Route(kStation, "do/2/STT", "1");
        QCOMPARE(lbs.StationList()->count(), 1);
        lbs.Tick();
        QCOMPARE(lbs.StationList()->count(), 2);
        QCOMPARE(lbs.StationList()->item(0)->text(), QString(kStation.data()));
        QCOMPARE(lbs.StationList()->currentRow(), 1);
        QCOMPARE(lbs.SelectedStation()->IdText(), std::string(kOtherStation));
        QCOMPARE(lbs.StatusText(0), QString("Базовых станций: 2"));
    }

    // The map's station popup opens the window at that station, and the window adds its
    // station to the map; with the map closed it says so.
    void mapAndWindowReachEachOther() {
        OpenMain(&clock_);
        OnLine(kStation);
        OnLine(kOtherStation);
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        bool told = false;
        WhenModal<MessageDialog>([&told](MessageDialog& box) {
            bool said = false;
            for (const QLabel* label : box.findChildren<QLabel*>()) {
                said = said || label->text() == "Карта не открыта...";
            }
            told = box.windowTitle() == "Ошибка" && said;
            box.Button()->click();
        });
        lbs.addToMapItem->trigger();
        QVERIFY(told);

        window_->Menus()->map->trigger();
        TFormMap* map = window_->MapWindow();
        QVERIFY(map != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(map));
        ClickRow(lbs.StationList(), 1);
        lbs.addToMapItem->trigger();
        BS_OBJECT* onMap = map->Objects().FindStation("0080000000001002");
        QVERIFY(onMap != nullptr);
        QVERIFY(onMap->available);

        // The caption of a station the map has a location for is that location.
        onMap->location = "Ворота парка ";
        lbs.RefreshList();
        QCOMPARE(lbs.StationList()->item(1)->text(), QString("Ворота парка"));

        // Back to the first station, then "Базовая станция ..." on the map's second one.
        ClickRow(lbs.StationList(), 0);
        const MapPoint at = onMap->icon->Position();
        QWidget* viewport = map->View()->viewport();
        const QPoint point = map->View()->mapFromScene(QPointF(at.x + 4, at.y + 4));
        QTest::mousePress(viewport, Qt::RightButton, {}, point);
        QContextMenuEvent request(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QCoreApplication::sendEvent(viewport, &request);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, point);
        QVERIFY(map->stationMenu->isVisible());
        QVERIFY(map->stationWindowItem->isEnabled());
        QTest::mouseClick(map->stationMenu, Qt::LeftButton, {},
                          map->stationMenu->actionGeometry(map->stationWindowItem).center());
        QCOMPARE(window_->StationWindow(), &lbs);
        QCOMPARE(lbs.SelectedStation()->IdText(), std::string(kOtherStation));
        QCOMPARE(lbs.StationList()->currentRow(), 1);
        // Leave the map without saving: "Не сохранять", then "Да".
        WhenModal<UnsavedMapDialog>([](UnsavedMapDialog& dialog) {
            WhenModal<TFOkDialog>([](TFOkDialog& sure) { sure.YesButton()->click(); });
            dialog.DiscardButton()->click();
        });
        map->close();
        QVERIFY(window_->MapWindow() == nullptr);
    }

    // The detail panel's "mac:" popup opens the window at the station that heard the unit.
    void detailPanelOpensTheWindowAtTheGateway() {
        OpenMain(&clock_);
        OnLine(kStation);
        OnLine(kGatewayStation);
        const std::string eui = DevEuiOf(5);
        window_->Core()->router.RouteMessage(RxTopic(eui), RxJson(eui, {0x01, 0x01}));
        QCoreApplication::processEvents();
        window_->Devices()->SelectUnitBySerial(5);
        DetailPanel& details = *window_->Devices()->Details();
        details.StationCombo()->setCurrentIndex(0);
        window_->Devices()->RefreshDetails();
        QLabel* mac = details.ValueLabel(DetailPanel::kGateway);
        QCOMPARE(mac->text().toLower(), QString(kGatewayStation.data()));
        QTimer::singleShot(0, [&details] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu != nullptr) {
                QTest::mouseClick(menu, Qt::LeftButton, {},
                                  menu->actionGeometry(details.StationWindowItem()).center());
            }
        });
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2),
                                  mac->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(mac, &request);
        TFormLbs* lbs = window_->StationWindow();
        QVERIFY(lbs != nullptr);
        QVERIFY(lbs->SelectedStation() != nullptr);
        QCOMPARE(lbs->SelectedStation()->IdText(), std::string(kGatewayStation));
    }

    // The detail panel's station column shows its frequency, devEUI and mac whole in the
    // main window at its design size.
    void detailPanelShowsTheStationValuesWhole() {
        OpenMain(&clock_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        const std::string eui = DevEuiOf(5);
        window_->Core()->router.RouteMessage(RxTopic(eui), RxJson(eui, {0x01, 0x01}));
        QCoreApplication::processEvents();
        window_->Devices()->SelectUnitBySerial(5);
        DetailPanel& details = *window_->Devices()->Details();
        details.StationCombo()->setCurrentIndex(0);
        window_->Devices()->RefreshDetails();
        QCoreApplication::processEvents();
        QCOMPARE(details.ValueLabel(DetailPanel::kFrequency)->text(), QString("868.100"));
        for (const auto value :
             {DetailPanel::kFrequency, DetailPanel::kStationDevEui, DetailPanel::kGateway}) {
            QLabel* label = details.ValueLabel(value);
            QVERIFY(label->isVisible());
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            QVERIFY2(
                label->contentsRect().width() >= needed,
                qPrintable(label->text() + ": " + QString::number(label->contentsRect().width()) +
                           " < " + QString::number(needed)));
        }
    }

    // A right click on a relay's lamp opens the relay's menu alone: the menu request that
    // follows the press does not reach the panel, whose menu is the station's. An input's
    // lamp has no menu of its own and leaves the request to the panel.
    void relayLampRightClickOpensOnlyTheRelayMenu() {
        OpenMain(&clock_);
        OnLine(kStation);
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        const auto rightClick = [](QWidget* widget) {
            const QPoint at(5, 5);
            QTest::mousePress(widget, Qt::RightButton, {}, at);
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
            QCoreApplication::sendEvent(widget, &request);
            QTest::mouseRelease(widget, Qt::RightButton, {}, at);
        };
        rightClick(lbs.RelayIndicator(2));
        QVERIFY(lbs.relayMenu->isVisible());
        QVERIFY(!lbs.stationMenu->isVisible());
        lbs.relayMenu->close();

        rightClick(lbs.InputIndicator(1));
        QVERIFY(lbs.stationMenu->isVisible());
        QVERIFY(!lbs.relayMenu->isVisible());
        lbs.stationMenu->close();
    }

    // The schedule button opens the relay's schedule window; what the operator changed
    // there is in the registry's record once it closes.
    void scheduleButtonEditsTheRelayScheduleOfTheRegistry() {
        OpenMain(&clock_);
        OnLine(kStation);
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        LORA_BASE_STATION* station = lbs.SelectedStation();
        QVERIFY(station != nullptr);
        QCOMPARE(station->schedules[1][0].points[0], (LBS_SCHED_POINT{8 * 3600, 0}));
        QString caption;
        WhenModal<views::TFormSchedLbs>([&caption](views::TFormSchedLbs& window) {
            caption = window.windowTitle();
            // Day 1's first point becomes 06:30 on, as typed into the grid.
            window.Session().Grid().SetCell(1, 1, "06:30:00");
            window.Session().Grid().SetCell(1, 2, "1");
            window.close();
        });
        QTest::mouseClick(lbs.ScheduleButton(2), Qt::LeftButton);
        QCOMPARE(caption, "Базовая станция " + QString(kStation.data()) + " Реле 2");
        QCOMPARE(station->schedules[1][0].points[0], (LBS_SCHED_POINT{6 * 3600 + 1800, 1}));
        QCOMPARE(station->schedules[1][1].points[0], (LBS_SCHED_POINT{8 * 3600, 0}));
        QCOMPARE(station->schedules[0][0].points[0], (LBS_SCHED_POINT{8 * 3600, 0}));
        QVERIFY(std::filesystem::exists(Dir() / "DataLbs" / (std::string(kStation) + "_2.ini")));
    }

    // "Электросчётчик не подключён" only with a meter selected; a meter whose last report
    // is two days older than the station's carries the "Base" icon.
    void meterMenuAndStaleMeters() {
        OpenMain(&clock_);
        OnLine(kStation);
        Route(kStation, "em/A1/QLT", "0@1699827200000");  // two days before the station
        Route(kStation, "em/A2/QLT", "0" + std::string(kSenderTime));
        TFormLbs& lbs = OpenFromMenu();
        ClickRow(lbs.StationList(), 0);
        QCOMPARE(lbs.MeterList()->count(), 2);
        QCOMPARE(IconOf(lbs.MeterList(), 0), kBaseIcon);
        QCOMPARE(IconOf(lbs.MeterList(), 1), kGoodIcon);
        QCOMPARE(lbs.SelectedMeter(), -1);
        // Without a meter selected nothing goes out; the item is disabled in the menu.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(2, 2),
                                  lbs.MeterList()->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(lbs.MeterList()->viewport(), &request);
        QVERIFY(lbs.meterMenu->isVisible());
        QVERIFY(!lbs.notConnectedItem->isEnabled());
        lbs.meterMenu->close();
        ClickRow(lbs.MeterList(), 1);
        QCOMPARE(lbs.SelectedMeter(), 1);
        QCOMPARE(lbs.MeterStatusText(0), QString("S/N: A2"));
        // The stale meter's values are still shown.
        Route(kStation, "em/A1/UB", "231");
        ClickRow(lbs.MeterList(), 0);
        QCOMPARE(lbs.MeterStatusText(0), QString("S/N: A1"));
        QCOMPARE(Cell(1, 2), QString("231.0"));
    }

    // "Обновить" lists what the registry holds now; "Поверх других окон" keeps the window on
    // top; the right-hand panel's width comes back at the next opening.
    void refreshButtonStayOnTopAndPanelWidth() {
        Preset([](TFastIniFile& store) { store.WriteInteger("FormLbs", "PanelRight", 640); });
        OpenMain(&clock_);
        TFormLbs& lbs = OpenFromMenu();
        lbs.resize(1000, 520);
        QCoreApplication::processEvents();
        QVERIFY(window_->Core()->stations.ParseMessage(Topic(kStation, "QLT"), "0") != nullptr);
        QCOMPARE(lbs.StationList()->count(), 0);
        QTest::mouseClick(lbs.RefreshButton(), Qt::LeftButton);
        QCOMPARE(lbs.StationList()->count(), 1);
        QCOMPARE(lbs.StationList()->item(0)->text(), QString(kStation.data()));

        lbs.onTopItem->trigger();
        QVERIFY(lbs.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(lbs.isVisible());
        lbs.onTopItem->trigger();
        QVERIFY(!lbs.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

        const int width = lbs.RightPanel()->width();
        lbs.close();
        QCOMPARE(Settings()->ReadInteger("FormLbs", "PanelRight", 0), width);
        TFormLbs& again = OpenFromMenu();
        QCoreApplication::processEvents();
        QCOMPARE(again.RightPanel()->width(), width);
    }
};

QTEST_MAIN(StationWindowTest)
#include "StationWindowTest.moc"
