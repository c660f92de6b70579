// The console keeps its history: uplinks routed through the core land in "History.sqlite",
// the history window opens from the main menu and the device list with the unit picked, and
// a history file that cannot be used is told once while the console goes on without it.

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DevicePanel.h"
#include "app/HistoryNotices.h"
#include "app/HistoryRecorder.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/ModalAnswers.h"
#include "device/UplinkItems.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "ui/MessageDialog.h"
#include "views/history/HistoryWindow.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::TempDir;

namespace {

// The history opens in the background, so it is not Ready when the window is built; each
// RunEventsUntil below polls events for at most this long before giving up.
constexpr auto kPatience = std::chrono::seconds(20);
// The unit's serial: DevEuiOf turns it into the DevEUI the uplinks carry, and the history window
// later lists the unit by its decimal text "4660".
constexpr std::uint32_t kSerial = 4660;  // 0x1234
// A damaged file: text, not a database.
constexpr std::string_view kNotADatabase =
    "These are the operator's notes, not a database, and they must survive.\n";

// Collects every record the store returns, in the order ReadRows hands them over; the error text
// is dropped, so a failed read shows up only as fewer rows than the checks expect.
std::vector<HistoryRecord> Uplinks(HistoryStore& store) {
    std::vector<HistoryRecord> rows;
    std::string error;
    HistoryFilter filter;
    // An upper bound of INT64_MAX leaves no record past the end of the period, whatever its time.
    filter.to = INT64_MAX;
    store.ReadRows(
        filter,
        [&rows](const HistoryRecord& row) {
            rows.push_back(row);
            // The callback answers true for every row, so it never asks the read to stop early.
            return true;
        },
        error);
    return rows;
}

}  // namespace

// Each test gets a fresh temporary data directory; settings are written into it before the window
// is built from MainWindowOptions, because the window reads them at construction.
class HistoryConsoleTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TFormMainMQTT> window_;

    // The fault tests turn the debug panel on; the damaged-history test counts its lines.
    void Preset(bool debugPanel) {
        TFastIniFile store(dir_->Path() / "Kandela.ini");
        store.WriteBool("SETUP", "DebugPanel", debugPanel);
        QVERIFY(store.Save());
    }

    TFormMainMQTT& OpenMain() {
        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(dir_->Path()));
        window_->show();
        return *window_;
    }

  private slots:
    void init() { dir_ = std::make_unique<TempDir>(); }

    // Modal answers are checked first, so a box that was expected but never shown fails the test
    // that armed it. Deferred deletes are then flushed, so objects queued for deletion, such as a
    // closed history window, are gone before the directory is removed.
    void cleanup() {
        testing::ExpectModalsAnswered();
        if (window_) {
            window_->close();
            window_.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dir_.reset();
    }

    void aRoutedUplinkLandsInTheHistoryAndItsWindowOpensAtTheUnit() {
        Preset(false);
        TFormMainMQTT& window = OpenMain();
        ConsoleCore& core = *window.Core();
        // Routing before this point would reach a store that is still opening.
        QVERIFY(RunEventsUntil([&core] { return core.history->State() == HistoryState::Ready; },
                               kPatience));
        // Dimming 40, 231 V, 36.5 W, manual mode, 21.5 °C (344 sixteenths), two stations.
        using namespace uplink_item;
        // Items are a code followed by their data, multi-byte values low byte first: power
        // 0x6D,0x01 is 0x016D = 365, which reads as 36.5 W, and climate 0x58,0x01 is 0x0158 = 344
        // sixteenths = 21.5 °C.
        const std::vector<std::uint8_t> payload = {kMode,  2,    kDimming, 40,       kVoltage, 231,
                                                   kPower, 0x6D, 0x01,     kClimate, 0x58,     0x01,
                                                   0x00,   0x00, 0x00,     0x00};
        const std::string devEui = testing::DevEuiOf(kSerial);
        core.router.RouteMessage(testing::RxTopic(devEui), testing::RxJson(devEui, payload, 2));
        // Flush makes the added record readable before Uplinks queries the store.
        core.history->Flush();
        const std::vector<HistoryRecord> rows = Uplinks(*core.history);
        QCOMPARE(rows.size(), std::size_t{1});
        // std::get throws if the first record is any other kind of row, so this also checks that
        // the uplink was stored as an UplinkRow.
        const auto& row = std::get<UplinkRow>(rows.front());
        QCOMPARE(row.serial, kSerial);
        QCOMPARE(row.dimming, std::optional<int>(40));
        QCOMPARE(row.lampOn, std::optional<bool>(true));
        QCOMPARE(row.voltage, std::optional<double>(231.0));
        QCOMPARE(row.power, std::optional<double>(36.5));
        QCOMPARE(row.temperature, std::optional<double>(21.5));
        QCOMPARE(row.mode, std::optional<int>(2));
        QVERIFY(!row.clockError);  // no clock item in this uplink
        // The first reception is the strongest: -60 dBm, 7.5 dB, gateway ...0910.
        QCOMPARE(row.rssi, std::optional<int>(-60));
        QCOMPARE(row.snr, std::optional<double>(7.5));
        QCOMPARE(row.stations, 2);
        QVERIFY(row.bestStation.has_value());
        QCOMPARE(HistoryIdText(*row.bestStation, true), std::string("00800000A0000910"));

        // A second uplink with the power alone: the other values are not repeated.
        const std::vector<std::uint8_t> powerOnly = {kPower, 0x10, 0x00};
        core.router.RouteMessage(testing::RxTopic(devEui), testing::RxJson(devEui, powerOnly));
        core.history->Flush();
        // The last row returned is taken to be the second uplink. Its power bytes 0x10,0x00 give
        // 16, which reads as 1.6 W.
        const UplinkRow second = std::get<UplinkRow>(Uplinks(*core.history).back());
        QCOMPARE(second.power, std::optional<double>(1.6));
        // Fields missing from this uplink stay empty rather than carrying over the first uplink's
        // values.
        QVERIFY(!second.voltage && !second.dimming && !second.temperature && !second.mode);

        // The device list's popup opens the window with the unit picked.
        window.Devices()->SelectUnitBySerial(kSerial);
        window.Devices()->HistoryItem()->trigger();
        views::HistoryWindow* history = window.HistoryWindowOpen();
        QVERIFY(history != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        QCOMPARE(history->windowTitle(), QString("История"));
        const auto picked = history->Sources()->selectedItems();
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first()->text(), QString::number(kSerial));
        history->close();
        // HistoryWindowOpen goes back to null only after events have run, so the test waits for it
        // instead of checking at once.
        QVERIFY(
            RunEventsUntil([&window] { return window.HistoryWindowOpen() == nullptr; }, kPatience));
        // And the main menu's item.
        QCOMPARE(window.Menus()->history->text(), QString("История ..."));
        window.Menus()->history->trigger();
        // Opened a second time from the main menu; cleanup closes it along with the window.
        QVERIFY(window.HistoryWindowOpen() != nullptr);
    }

    void aDamagedHistoryIsToldOnceKeptAndTheConsoleGoesOn() {
        Preset(true);
        {
            // A hundred copies of the text; the renamed file must later have exactly 100 times its
            // size, which shows its bytes were kept unchanged.
            std::ofstream notes(dir_->Path() / "History.sqlite", std::ios::binary);
            for (int i = 0; i < 100; ++i) {
                notes << kNotADatabase;
            }
        }
        QString told;
        // The answer is armed before the window opens, because the box may come up during startup.
        // It records the title and the label text, then presses the box's button.
        testing::WhenModal<MessageDialog>([&told](MessageDialog& box) {
            told = box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        TFormMainMQTT& window = OpenMain();
        ConsoleCore& core = *window.Core();
        // Ready and Unavailable both end this wait; the checks below tell which one was reached.
        QVERIFY(RunEventsUntil([&core] { return core.history->State() != HistoryState::Opening; },
                               kPatience));
        // The box arrives only on a tick, so SlowTick runs between polls until an answer has been
        // recorded.
        QVERIFY(RunEventsUntil([&told] { return !told.isEmpty(); }, kPatience,
                               [&window] { window.SlowTick(); }));
        QVERIFY2(told.startsWith("Ошибка: "), qPrintable(told));
        QVERIFY2(told.contains("History.sqlite"), qPrintable(told));
        const QStringList lines = window.Debug()->Lines();
        // Exactly one debug line starts with the history prefix: the fault was written once.
        QVERIFY2(lines.filter("История: ").size() == 1, qPrintable(lines.join('\n')));

        // The operator's file is kept under another name; the history goes on in a new one.
        int kept = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->Path())) {
            const std::string name = entry.path().filename().string();
            // Only files named History.damaged-*.sqlite count; exactly one must exist, with the
            // original size.
            if (name.starts_with("History.damaged-") && name.ends_with(".sqlite")) {
                ++kept;
                QCOMPARE(static_cast<std::size_t>(entry.file_size()), 100 * kNotADatabase.size());
            }
        }
        QCOMPARE(kept, 1);
        // After moving the damaged file aside, the store is Ready on a new file.
        QCOMPARE(core.history->State(), HistoryState::Ready);
        // Further ticks say nothing more: no second box would be answered.
        for (int i = 0; i < 5; ++i) {
            window.SlowTick();
        }
        QCOMPARE(window.Debug()->Lines().filter("История: ").size(), 1);
    }

    void anUnopenableHistoryIsToldAndTheConsoleRunsWithoutIt() {
        Preset(true);
        // A folder where the file should be: it cannot be opened as a database.
        std::filesystem::create_directories(dir_->Path() / "History.sqlite");
        QString told;
        testing::WhenModal<MessageDialog>([&told](MessageDialog& box) {
            told = box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        TFormMainMQTT& window = OpenMain();
        ConsoleCore& core = *window.Core();
        QVERIFY(RunEventsUntil([&told] { return !told.isEmpty(); }, kPatience,
                               [&window] { window.SlowTick(); }));
        // The store is Unavailable and the directory is left in place rather than removed or
        // replaced.
        QCOMPARE(core.history->State(), HistoryState::Unavailable);
        QVERIFY(std::filesystem::is_directory(dir_->Path() / "History.sqlite"));

        // Uplinks are still decoded and shown; the history window says why it is empty.
        const std::string devEui = testing::DevEuiOf(kSerial);
        core.router.RouteMessage(testing::RxTopic(devEui),
                                 testing::RxJson(devEui, {uplink_item::kDimming, 10}));
        // Decoding does not depend on the history: the registry still learns the unit.
        QVERIFY(core.registry.FindBySerial(kSerial) != nullptr);
        window.Menus()->history->trigger();
        views::HistoryWindow* history = window.HistoryWindowOpen();
        QVERIFY(history != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(history));
        QCOMPARE(history->Sources()->count(), 0);
        std::vector<HistoryUnit> units;
        std::string why;
        // ListUnits fails and gives a reason; the window's status label must show exactly that
        // text.
        QVERIFY(!core.history->ListUnits(units, why));
        QCOMPARE(history->StatusLabel()->text(), QString::fromStdString(why));
    }
};

// Each kind of fault opens one box, however often it comes; every fault is a line.
class FaultyStore final : public HistoryStore {
  public:
    // Faults are queued in order; TakeFault hands them out oldest first.
    std::vector<HistoryFault> faults;
    std::uint64_t dropped = 0;
    std::vector<HistoryRecord> added;
    void Add(HistoryRecord record) override { added.push_back(std::move(record)); }
    HistoryState State() const override { return HistoryState::Ready; }
    // Returns nullopt once the queue is empty, which gives the caller a point to stop taking
    // faults.
    std::optional<HistoryFault> TakeFault() override {
        if (faults.empty()) {
            return std::nullopt;
        }
        HistoryFault fault = faults.front();
        faults.erase(faults.begin());
        return fault;
    }
    // Returns the drops counted since the last call and resets the count to zero.
    std::uint64_t TakeDroppedCount() override { return std::exchange(dropped, 0); }
    HistoryCounters Counters() const override { return {}; }
    std::int64_t SizeBytes() const override { return 0; }
    void SetRetentionDays(int) override {}
    void Flush() override {}
    // Every read and list fails, so this store serves only the Add, fault and drop paths.
    bool ReadRows(const HistoryFilter&, const HistoryRowCallback&, std::string&) override {
        return false;
    }
    bool ReadUplinkSeries(const HistoryId&, UplinkField, const SeriesPeriod&,
                          std::vector<SeriesBucket>&, std::string&) override {
        return false;
    }
    bool ReadMeterSeries(const HistoryMeterSeries&, const SeriesPeriod&, std::vector<SeriesBucket>&,
                         std::string&) override {
        return false;
    }
    bool ListUnits(std::vector<HistoryUnit>&, std::string&) override { return false; }
    bool ListMeterSeries(std::vector<HistoryMeterSeries>&, std::string&) override { return false; }
};

class HistoryNoticesTest : public QObject {
    Q_OBJECT

  private slots:
    // Boxes are keyed by fault code: the two DiskFull faults give one box. Each fault is still a
    // line, so the three faults plus one drop line make four lines.
    void eachKindIsBoxedOnceAndDropsAreToldOnceAMinute() {
        FaultyStore store;
        ManualClock clock;
        HistoryNotices notices(store, clock);
        store.faults = {{HistoryFaultCode::DiskFull, "Диск заполнен"},
                        {HistoryFaultCode::DiskFull, "Диск заполнен"},
                        {HistoryFaultCode::WriteFailed, "Ошибка записи"}};
        store.dropped = 7;
        HistoryNotices::Turn turn = notices.Poll();
        QCOMPARE(turn.lines.size(), std::size_t{4});
        QCOMPARE(turn.boxes, (std::vector<std::string>{"Диск заполнен", "Ошибка записи"}));
        QVERIFY2(turn.lines.back().find("7") != std::string::npos, turn.lines.back().c_str());

        store.faults = {{HistoryFaultCode::DiskFull, "Диск заполнен"}};
        store.dropped = 5;
        // The clock is in milliseconds: 30 s is too soon for a second drop line.
        clock.Advance(30'000);
        turn = notices.Poll();
        QCOMPARE(turn.boxes.size(), std::size_t{0});
        QCOMPARE(turn.lines.size(), std::size_t{1});  // the fault; the drops wait
        // The value is overwritten with 6, yet the line below must say 11. That holds only if the
        // earlier poll took the 5 and held it until a minute had passed.
        store.dropped = 6;
        clock.Advance(30'000);
        turn = notices.Poll();
        QCOMPARE(turn.lines.size(), std::size_t{1});
        QVERIFY2(turn.lines.front().find("11") != std::string::npos, turn.lines.front().c_str());
    }
};

// A station reports its whole state in every message: the history keeps the changes.
class HistoryRecorderTest : public QObject {
    Q_OBJECT

  private slots:
    // Each call passes the whole station; only what differs from the previous call becomes a row.
    // Traced: 0 rows, then 2, 0, 3, 0, 2.
    void aStationsChangesAreRecordedOnce() {
        FaultyStore store;
        ManualClock clock;
        HistoryRecorder recorder(store, clock);
        LORA_BASE_STATION station;
        station.id = {0, 0x80, 0, 0, 0xA0, 0, 0x12, 0x34};
        recorder.StationHeard(station);  // new, off line, nothing reported
        QCOMPARE(store.added.size(), std::size_t{0});

        station.offline = false;
        // Only the second field changes later, from true to false, and the relay's state goes from
        // 1 to 0.
        station.outputs[0] = {true, true, 100};
        recorder.StationHeard(station);
        QCOMPARE(store.added.size(), std::size_t{2});
        QCOMPARE(std::get<StationStateRow>(store.added[0]).onLine, true);
        const auto relay = std::get<SwitchRow>(store.added[1]);
        QCOMPARE(relay.kind, SwitchKind::Relay);
        QCOMPARE(relay.index, 0);
        QCOMPARE(relay.state, 1);

        recorder.StationHeard(station);  // the same again
        QCOMPARE(store.added.size(), std::size_t{2});

        station.outputs[0] = {true, false, 200};
        station.inputs[1] = {true, 3, 200};
        station.meters[0].SetName("M1");
        station.meters[0].values[0] = {230.5, 300};  // UA
        // Three changes give three rows, in this order: the relay, the input, the meter.
        recorder.StationHeard(station);
        QCOMPARE(store.added.size(), std::size_t{5});
        QCOMPARE(std::get<SwitchRow>(store.added[2]).state, 0);
        const auto input = std::get<SwitchRow>(store.added[3]);
        QCOMPARE(input.kind, SwitchKind::Input);
        QCOMPARE(input.index, 1);
        QCOMPARE(input.state, 3);
        const auto meter = std::get<MeterRow>(store.added[4]);
        QCOMPARE(meter.meter, std::string("M1"));
        QCOMPARE(meter.code, std::string("UA"));
        QCOMPARE(meter.value, 230.5);

        recorder.StationHeard(station);  // nothing new
        QCOMPARE(store.added.size(), std::size_t{5});
        // The number is the same but the reading is newer, so the meter is recorded again beside
        // the off-line row.
        station.meters[0].values[0] = {230.5, 400};  // the same value read again later
        station.offline = true;
        recorder.StationHeard(station);
        QCOMPARE(store.added.size(), std::size_t{7});
        QCOMPARE(std::get<StationStateRow>(store.added[5]).onLine, false);
        QCOMPARE(std::get<MeterRow>(store.added[6]).value, 230.5);
    }
};

// Three test classes run in one program. qExec returns each class's failure count, and the
// non-short-circuit OR runs all three and exits nonzero if any class failed.
int main(int argc, char** argv) {
    // A QApplication rather than a core application, because the console test shows windows and
    // dialogs.
    QApplication application(argc, argv);
    HistoryConsoleTest console;
    HistoryNoticesTest notices;
    HistoryRecorderTest recorder;
    return QTest::qExec(&console, argc, argv) | QTest::qExec(&notices, argc, argv) |
           QTest::qExec(&recorder, argc, argv);
}

#include "HistoryConsoleTest.moc"
