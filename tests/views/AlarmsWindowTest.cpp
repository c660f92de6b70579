// The alarm window as the main window opens it, on a private data folder, with units and a
// station fed through the console's own router and a manual clock. The operator clicks,
// right-clicks and double-clicks; the notices go to a recorder in place of the tray.

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScheduleWindowSupport.h"
#include "alarms/AlarmFile.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainStatusBar.h"
#include "app/MainWindow.h"
#include "app/MainWindowFixture.h"
#include "app/ModalAnswers.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "support/TempDir.h"
#include "ui/ConfirmDialog.h"
#include "views/PaintPacer.h"
#include "views/alarms/AlarmTableModel.h"
#include "views/alarms/AlarmsWindow.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::ClickCell;
using nocturna::testing::ClickMenuItem;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MainWindowFixture;
using nocturna::testing::RightClickCell;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;

namespace {

// Keeps every notice instead of showing it on the desktop.
class NoticeRecorder final : public AlarmNotifier {
  public:
    // Joins title and text with ": ", so a notice titled "Аварии" with the text "Новых аварий:
    // 100" is kept as the single string that the hundred-alarm test compares.
    void Notify(std::string_view title, std::string_view text) override {
        notices.emplace_back(std::string(title) + ": " + std::string(text));
    }
    // Kept in arrival order; the recorder lives as long as the test object, so cleanup empties it
    // between test functions.
    std::vector<std::string> notices;
};

// Background colours of the text column: an active alarm not yet acknowledged, an active
// acknowledged one, a cleared unacknowledged one and a cleared acknowledged one, in that order.
const QColor kActiveUnseen(255, 176, 176);
const QColor kActiveSeen(255, 226, 160);
const QColor kClearedUnseen(210, 233, 255);
const QColor kClearedSeen(217, 255, 217);

}  // namespace

// window_, clock_, Dir() and the open and close helpers come from MainWindowFixture; init gives
// each test function a fresh folder and clock.
class AlarmsWindowTest : public QObject, public MainWindowFixture {
    Q_OBJECT

  private:
    // Each Open builds a new main window and core, so the recorder must be attached again every
    // time; the reopen test opens three times.
    void Open() {
        OpenMain();
        QCoreApplication::processEvents();  // the restore-windows message of the start
        Core().alarms.SetNotifier(&notices_);
    }

    ConsoleCore& Core() { return *window_->Core(); }

    // A unit reports its mains voltage.
    void Volts(std::uint32_t serial, std::uint8_t volts) {
        const std::string devEui = DevEuiOf(serial);
        // The payload carries the voltage in one byte, so only 0–255 can be reported; the
        // processEvents lets the core act on the routed message before the test goes on.
        Core().router.RouteMessage(RxTopic(devEui), RxJson(devEui, {0x03, volts}));
        QCoreApplication::processEvents();
    }

    // Moves the wall-clock seconds and the monotonic milliseconds by the same amount, so alarm
    // timestamps and timers agree; Wait(10) adds 10 s and 10000 ms.
    void Wait(std::int64_t seconds) {
        clock_.SetUtcSeconds(clock_.UtcSeconds() + seconds);
        clock_.Advance(static_cast<std::uint64_t>(seconds) * 1000);
    }

    // One turn of the main window's one-second timer, and the frame that follows.
    void Tick() {
        // Calls the timer's slot directly instead of waiting a real second; two frame lengths give
        // the paint pacer time to push the pending refresh to the table.
        window_->SlowTick();
        QTest::qWait(2 * PaintPacer::kFrameMs);
    }

    // 101 low (first), 102 low (ten seconds later), 103 low and back to normal.
    void ThreeAlarms() {
        Volts(101, 180);
        Wait(10);
        Volts(102, 170);
        Wait(10);
        Volts(103, 150);
        Wait(10);
        Volts(103, 230);
        Tick();
    }

    TFormAlarms& OpenByButton() {
        QTest::mouseClick(window_->Menus()->AlarmButton(), Qt::LeftButton);
        testing::Settle();
        // Waits for the window to be exposed so the later clicks land on painted cells.
        TFormAlarms* alarms = window_->AlarmsWindow();
        if (alarms != nullptr) {
            (void)QTest::qWaitForWindowExposed(alarms);
        }
        return *alarms;
    }

    // Object column in display order, which is how the tests check sorting and filtering.
    QStringList Objects(TFormAlarms& alarms) {
        QStringList objects;
        for (int row = 0; row < alarms.Model()->rowCount(); ++row) {
            objects << alarms.Model()->index(row, AlarmTableModel::kObject).data().toString();
        }
        return objects;
    }

    // A double click as the platform delivers it: press, release, the double-click press,
    // release.
    void DoubleClick(QTableView& view, int row, int column) {
        // Mouse events go to the viewport, not the view, and are aimed at the centre of the cell.
        QWidget* cells = view.viewport();
        const QPoint at = view.visualRect(view.model()->index(row, column)).center();
        QTest::mousePress(cells, Qt::LeftButton, {}, at);
        QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
        QTest::mouseDClick(cells, Qt::LeftButton, {}, at);
        QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
        testing::Settle();
    }

    // The row colour is read from the background role of the text column only.
    QColor Colour(TFormAlarms& alarms, int row) {
        return alarms.Model()
            ->index(row, AlarmTableModel::kText)
            .data(Qt::BackgroundRole)
            .value<QColor>();
    }

    NoticeRecorder notices_;

  private slots:
    // The clock starts on 2023-11-14 at 22:13:20.
    void init() { StartFresh(0, {2023, 11, 14, 22, 13, 20, 0}); }

    void cleanup() {
        testing::ExpectModalsAnswered();
        if (window_) {
            CloseMain();
        }
        notices_.notices.clear();
    }

    void activeFirstNewestOnTopColouredAndCounted() {
        Open();
        ThreeAlarms();
        QCOMPARE(window_->Menus()->AlarmButton()->text(), QString("2"));
        QCOMPARE(window_->Status()->AlarmText(), QString("Аварий: 2"));
        TFormAlarms& alarms = OpenByButton();
        QCOMPARE(alarms.windowTitle(), QString("Аварии"));
        // Active alarms come first, the newest first (102 before 101), and the cleared 103 comes
        // last.
        QCOMPARE(Objects(alarms), (QStringList{"102", "101", "103"}));
        QCOMPARE(Colour(alarms, 0), kActiveUnseen);
        QCOMPARE(Colour(alarms, 2), kClearedUnseen);
        QCOMPARE(alarms.Model()->index(0, AlarmTableModel::kText).data().toString(),
                 QString("Напряжение 170 В вне диапазона 198–253 В"));
        QCOMPARE(alarms.Model()->index(2, AlarmTableModel::kCleared).data().toString(),
                 QString("2023-11-14 22:13:50"));
        QCOMPARE(alarms.StatusText(0), QString("Активных: 2"));
        // Three alarms are unacknowledged, yet the count is 2: the cleared 103 is left out of this
        // count, as it is from the button.
        QCOMPARE(alarms.StatusText(1), QString("Не квитировано: 2"));
        // The same fault reported again raises nothing new.
        Volts(101, 180);
        Tick();
        // A repeat of an active fault for the same unit adds no row.
        QCOMPARE(alarms.Model()->rowCount(), 3);
    }

    void acknowledgeTheSelectedOneThenAllFromTheMenu() {
        Open();
        ThreeAlarms();
        TFormAlarms& alarms = OpenByButton();
        QTableView& view = *alarms.View();
        // Row 1 holds 101, going by the order checked above.
        ClickCell(view, 1, AlarmTableModel::kText);  // 101
        QTest::mouseClick(alarms.AcknowledgeButton(), Qt::LeftButton);
        testing::Settle();
        QCOMPARE(Colour(alarms, 1), kActiveSeen);
        QCOMPARE(Colour(alarms, 0), kActiveUnseen);
        // The acknowledgement records the USER environment value, or the fallback word when it is
        // unset, after a space.
        const QString who = qEnvironmentVariable("USER", "оператор");
        QVERIFY(alarms.Model()
                    ->index(1, AlarmTableModel::kAcknowledged)
                    .data()
                    .toString()
                    .endsWith(" " + who));
        // Only 102 is now active and unacknowledged, so the button drops from 2 to 1.
        QCOMPARE(window_->Menus()->AlarmButton()->text(), QString("1"));

        RightClickCell(view, 2, AlarmTableModel::kText);
        // Acknowledge-all is reached from the context menu of any row; here it is the cleared 103.
        ClickMenuItem(*alarms.Menu(), alarms.acknowledgeAllAction);
        testing::Settle();
        QCOMPARE(Colour(alarms, 0), kActiveSeen);
        QCOMPARE(Colour(alarms, 2), kClearedSeen);
        QCOMPARE(window_->Menus()->AlarmButton()->text(), QString("0"));
        // The status bar counts active alarms whether or not they are acknowledged, so it stays at
        // 2 while the button reads 0.
        QCOMPARE(window_->Status()->AlarmText(), QString("Аварий: 2"));  // still active

        // 102 recovers after it was acknowledged: it moves below the active one.
        Volts(102, 231);
        Tick();
        // Among cleared alarms the later start comes first: 103 began at 22:13:40, 102 at
        // 22:13:30.
        QCOMPARE(Objects(alarms), (QStringList{"101", "103", "102"}));
        QCOMPARE(Colour(alarms, 2), kClearedSeen);
    }

    void doubleClickSelectsTheUnitOrOpensTheStation() {
        Open();
        ThreeAlarms();
        // Raises a meter alarm on a station; being the newest active alarm, it goes to row 0,
        // which puts 101 on row 2.
        Core().router.RouteMessage("lbs/0102030405a6b7c8/em/SN-7/QLT", "1");
        Tick();
        TFormAlarms& alarms = OpenByButton();
        DoubleClick(*alarms.View(), 2, AlarmTableModel::kKind);  // 101
        QVERIFY(window_->Devices()->SelectedUnit() != nullptr);
        QCOMPARE(window_->Devices()->SelectedUnit()->SerialNumber(), 101U);

        DoubleClick(*alarms.View(), 0, AlarmTableModel::kKind);  // the meter
        QVERIFY(window_->StationWindow() != nullptr);
    }

    void filterByKindAndExportWhatIsShown() {
        Open();
        ThreeAlarms();
        Core().router.RouteMessage("lbs/0102030405a6b7c8/em/SN-7/QLT", "1");
        Tick();
        TFormAlarms& alarms = OpenByButton();
        // Three voltage alarms and the meter alarm.
        QCOMPARE(alarms.Model()->rowCount(), 4);
        QComboBox& filter = *alarms.KindFilter();
        filter.setCurrentIndex(filter.findText("Счётчик"));
        testing::Settle();
        QCOMPARE(Objects(alarms), (QStringList{"0102030405a6b7c8"}));
        QCOMPARE(alarms.Model()->index(0, AlarmTableModel::kText).data().toString(),
                 QString("Счётчик SN-7 не подключен"));
        filter.setCurrentIndex(filter.findText("Напряжение"));
        testing::Settle();
        QCOMPARE(alarms.Model()->rowCount(), 3);

        const auto file = Dir() / "alarms.csv";
        // Handlers are queued before the export runs, since the dialogs are modal and block until
        // answered; the inner one answers the TFOkDialog that the export opens after the file
        // dialog, with its No button.
        testing::WhenModal<QFileDialog>([&file](QFileDialog& dialog) {
            testing::WhenModal<TFOkDialog>([](TFOkDialog& box) { box.NoButton()->click(); });
            dialog.selectFile(QString::fromStdString(file.string()));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        alarms.exportAction->trigger();
        // The file is written in CP1251 with CRLF line ends.
        const auto lines =
            QString::fromStdString(Cp1251ToUtf8(testing::ReadBytes(file))).split("\r\n");
        // Only the three filtered rows are written; the trailing CRLF leaves an empty fifth piece
        // after the split.
        QCOMPARE(lines.size(), 5);  // header, three alarms, the end of the last line
        QCOMPARE(lines[0], QString("  №пп  ;Вид;Объект;Описание;Начало;Окончание;Квитировано"));
        // Rows are numbered from 1 in the order shown, so 102 comes first.
        QVERIFY(lines[1].startsWith("1;Напряжение;102;"));
    }

    void reopensAtStartWithTheAlarmsOfTheLastRun() {
        Open();
        ThreeAlarms();
        OpenByButton();
        CloseMain();
        // Closing the main window records that the alarm window was open and writes the alarm
        // file, which the next start loads in the same order.
        QCOMPARE(TFastIniFile(SettingsFile()).ReadBool("SETUP", "FormAlarms", false), true);
        QVERIFY(std::filesystem::exists(Dir() / kAlarmFileName));

        Open();
        QVERIFY(window_->AlarmsWindow() != nullptr);
        QCOMPARE(Objects(*window_->AlarmsWindow()), (QStringList{"102", "101", "103"}));
        window_->AlarmsWindow()->close();
        CloseMain();
        // Closing the alarm window before the main window stores false, so the next start leaves
        // it closed.
        QCOMPARE(TFastIniFile(SettingsFile()).ReadBool("SETUP", "FormAlarms", true), false);
        Open();
        QVERIFY(window_->AlarmsWindow() == nullptr);
    }

    void aHundredAlarmsInOneGoAreOneNoticeAndOneRefresh() {
        Open();
        TFormAlarms& alarms = OpenByButton();
        int resets = 0;
        // Counts model resets to prove that the hundred alarms reach the table as one refresh.
        connect(alarms.Model(), &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });
        for (std::uint32_t serial = 1; serial <= 100; ++serial) {
            Volts(serial, 150);
        }
        // Two ticks and three frames still give exactly one reset and one notice that counts all
        // 100.
        window_->SlowTick();
        window_->SlowTick();
        QTest::qWait(3 * PaintPacer::kFrameMs);
        QCOMPARE(resets, 1);
        QCOMPARE(alarms.Model()->rowCount(), 100);
        QCOMPARE(notices_.notices, (std::vector<std::string>{"Аварии: Новых аварий: 100"}));

        // Twelve more within the minute wait for it, then come as one.
        for (std::uint32_t serial = 201; serial <= 212; ++serial) {
            Volts(serial, 150);
        }
        // Thirty seconds after the last notice nothing more is sent; after sixty the twelve go out
        // as one notice.
        Wait(30);
        Tick();
        QCOMPARE(notices_.notices.size(), 1U);
        Wait(30);
        Tick();
        QCOMPARE(notices_.notices.back(), std::string("Аварии: Новых аварий: 12"));
    }
};

QTEST_MAIN(AlarmsWindowTest)
#include "AlarmsWindowTest.moc"
