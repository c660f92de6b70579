// The summary table as the main window opens it, on a private data folder, with units fed
// through the console's own router. No broker: the main window is never shown, so it never
// connects; the clock is a manual one, so ages are exact.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowFixture.h"
#include "app/ModalAnswers.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "ui/ConfirmDialog.h"
#include "ui/TextDialog.h"
#include "views/GridPainting.h"
#include "views/SummaryTable.h"
#include "views/SummaryTableModel.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MainWindowFixture;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using Bytes = std::vector<std::uint8_t>;
using Serials = QList<std::uint32_t>;

// Each slot starts from init's fresh data folder and manual clock, feeds uplinks through the
// console's router, opens the table from the menu, and inspects the table's model, header and view
// directly; the inherited fixture supplies window_, clock_, dir_ and the settings store.
class SummaryTableTest : public QObject, public MainWindowFixture {
    Q_OBJECT

  private:
    // A bias of -180 minutes puts PC local time ahead of UTC: local seconds are kUtcNow + 10800.
    static constexpr int kBiasMinutes = -180;
    // PC local seconds of kUtcNow.
    static constexpr std::int64_t kLocalNow = kUtcNow - kBiasMinutes * 60;

    // The main window is built but never shown, so it never connects to a broker.
    TFormMainMQTT& Open() {
        OpenMain();
        // The restore-windows message of the start.
        QCoreApplication::processEvents();
        // The caller gets the window only after the start-up events have run, so a table reopened
        // from the settings already exists here.
        return *window_;
    }

    ConsoleCore& Core() { return *window_->Core(); }

    // Acts as if the broker delivered an uplink for this serial: the router receives the same
    // topic and JSON that a real unit's message would carry.
    void Uplink(std::uint32_t serial, const Bytes& payload) {
        const std::string devEui = DevEuiOf(serial);
        // The device EUI is derived from the serial, so each serial fed here becomes one unit in
        // the registry.
        Core().router.RouteMessage(RxTopic(devEui), RxJson(devEui, payload));
        // Lets any queued reactions to the message run before the test reads state.
        QCoreApplication::processEvents();
    }

    // Seconds pass on the PC clock.
    void Wait(std::int64_t seconds) { clock_.SetUtcSeconds(clock_.UtcSeconds() + seconds); }

    // The operator's "Сводная таблица ..." and the table's first fill.
    TFormBusTable& OpenTable() {
        // Triggering the menu item only creates the window; the processEvents after it lets the
        // first fill, which waits for the window to be shown, take place.
        window_->Menus()->summaryTable->trigger();
        QCoreApplication::processEvents();
        return *window_->SummaryTable();
    }

    TFormBusTable& Table() { return *window_->SummaryTable(); }
    SummaryTableModel& Model() { return *Table().Model(); }

    // Rows are read back through the serial column's text, so the order is the one the model
    // presents after its sort.
    Serials Order() {
        Serials serials;
        for (int row = 0; row < Model().rowCount(); ++row) {
            // Text that does not parse as a number becomes 0 here.
            serials << QString::fromStdString(Model().Text(row, kSerialColumn)).toUInt();
        }
        return serials;
    }

    QString Cell(int row, int column) {
        return Model().index(row, column).data(Qt::DisplayRole).toString();
    }

    // Presses and releases in the middle of the section, as a mouse would, so the header's own
    // handling decides the sort, not a direct model call.
    void PressHeader(int column) {
        GridHeaderView* header = Table().Header();
        // The point is the section's left edge in the viewport plus half its width, at half the
        // header height.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at);
        // Lets the re-sort that the release starts finish before the test reads the order.
        QCoreApplication::processEvents();
    }

    // Reads the colour the model reports, not what is painted; PaintedTop reads the pixels.
    QColor Background(int row, int column) {
        return Model().index(row, column).data(Qt::BackgroundRole).value<QColor>();
    }

    // What the view draws: the first and second pixel lines of a cell.
    std::pair<QColor, QColor> PaintedTop(int row, int column) {
        QTableView* view = Table().View();
        const QRect cell = view->visualRect(Model().index(row, column));
        // Grabbing renders the viewport as it is now, including the current item and selection, so
        // callers clear those first when they compare colours.
        const QImage image = view->viewport()->grab().toImage();
        const int x = cell.center().x();
        // Two pixels in the middle column of the cell: its top line and the one under it.
        return {image.pixelColor(x, cell.top()), image.pixelColor(x, cell.top() + 1)};
    }

    // Each item is a tag byte followed by its value; several items can be joined into one payload.
    static Bytes Voltage(std::uint8_t volts) { return {0x03, volts}; }
    static Bytes Mode(std::uint8_t mode) { return {0x01, mode}; }
    // Two-byte values go low byte first: 500 mA is 0x01F4, so the item is {0x04, 0xF4, 0x01}.
    static Bytes Current(std::uint16_t milliamps) {
        return {0x04, static_cast<std::uint8_t>(milliamps),
                static_cast<std::uint8_t>(milliamps >> 8)};
    }
    // The value is in tenths: 125 reads as 12.5 and is exported as "12,5".
    static Bytes Power(std::uint16_t tenths) {
        return {0x05, static_cast<std::uint8_t>(tenths), static_cast<std::uint8_t>(tenths >> 8)};
    }
    // The unit's clock, `difference` seconds off the PC's local time.
    Bytes ClockOff(std::int64_t difference) {
        // The unit's time is local PC seconds plus the offset, cut to 32 bits and sent as four
        // bytes, low byte first.
        const auto time = static_cast<std::uint32_t>(kLocalNow + difference);
        return {0x0C, static_cast<std::uint8_t>(time), static_cast<std::uint8_t>(time >> 8),
                static_cast<std::uint8_t>(time >> 16), static_cast<std::uint8_t>(time >> 24)};
    }
    // Items are concatenated in the order given, so one uplink can report several values.
    static Bytes Join(std::initializer_list<Bytes> items) {
        Bytes payload;
        for (const Bytes& item : items) {
            payload.insert(payload.end(), item.begin(), item.end());
        }
        return payload;
    }

  private slots:
    // Every slot starts from a fresh data folder with the clock set to the same local time under
    // the same bias, so ages and clock differences are exact.
    void init() { StartFresh(kBiasMinutes, LocalDateTime{2024, 5, 3, 14, 7, 9, 31}); }

    void cleanup() {
        // Runs while the window still exists, before anything is torn down.
        nocturna::testing::ExpectModalsAnswered();
        window_.reset();
        // Flushes objects queued for deferred deletion by the window's destruction before the data
        // folder is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dir_.reset();
    }

    // The menu item and the unit list's popup item share one table window; only an opening with
    // Ctrl replaces it.
    void everyCommandOpensOneTopLevelTableFilledOnceShown() {
        Open();
        for (std::uint32_t serial : {301u, 302u, 303u}) {
            Uplink(serial, Voltage(220));
        }
        QVERIFY(window_->Menus()->summaryTable->isEnabled());
        QVERIFY(window_->Devices()->SummaryTableItem()->isEnabled());
        window_->Menus()->summaryTable->trigger();
        TFormBusTable* table = window_->SummaryTable();
        QVERIFY(table != nullptr);
        // The fill waits for the window to be on screen.
        QCOMPARE(table->Model()->rowCount(), 0);
        QCoreApplication::processEvents();
        // Rows come in the order units entered the registry, under the default sort by serial.
        QCOMPARE(Order(), (Serials{301, 302, 303}));
        QCOMPARE(table->windowTitle(), QString("Сводная таблица БУС"));
        QVERIFY(table->isWindow());
        // A window with no parent gets its own task-bar button rather than belonging to the main
        // window.
        QVERIFY(table->parentWidget() == nullptr);  // no owner: a task-bar button of its own
        QCOMPARE(table->StatusText(0), QString("ВСЕГО БУС: 3"));
        QCOMPARE(table->StatusText(1), QString("Ошибка времени: 0"));
        QCOMPARE(Cell(0, kRowNumberColumn), QString("1"));
        QCOMPARE(Cell(2, kRowNumberColumn), QString("3"));
        QCOMPARE(Model().headerData(kTypeColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("Tип"));

        // The list's popup item and the menu item reach the same window, refreshed.
        Uplink(304, Voltage(220));
        // A second trigger reuses the open table and refreshes it at once, so unit 304 shows
        // without waiting for another show.
        window_->Devices()->SummaryTableItem()->trigger();
        QCOMPARE(window_->SummaryTable(), table);
        QCOMPARE(Model().rowCount(), 4);
        QCOMPARE(table->StatusText(0), QString("ВСЕГО БУС: 4"));

        // With Ctrl held a new table replaces the open one.
        window_->OpenSummaryTable(true);
        QVERIFY(window_->SummaryTable() != nullptr);
        QVERIFY(window_->SummaryTable() != table);
        // The new table is filled when it is shown, like the first one.
        QCoreApplication::processEvents();
        QCOMPARE(Model().rowCount(), 4);
    }

    // Columns sort by the kind of value they hold, not by their text: numbers compare as numbers,
    // absent values as 0, the unit clock by its difference from the PC.
    void sortOrderPerKeyType_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<Serials>("ascending");
        // Unit 1: 230 V, "Ручной", clock 100 s ahead, no current.
        // Unit 2: no voltage, "Расписание", clock never reported, 50 mA.
        // Unit 3: 220 V, no mode, clock 50 s behind, 0 mA.
        // Unit 4: 0 V, "Фотодатчик", exact clock, 500 mA.
        QTest::newRow("voltage, absent as 0") << int(kVoltageColumn) << Serials{2, 4, 3, 1};
        QTest::newRow("current, absent as 0") << int(kCurrentColumn) << Serials{1, 3, 2, 4};
        // No mode sorts first as empty text, then "Расписание", "Ручной" and "Фотодатчик" in
        // alphabetical order.
        QTest::newRow("mode text") << int(kModeColumn) << Serials{3, 2, 1, 4};
        // A clock never reported sorts below every difference: unit 2, then -50, 0 and +100.
        QTest::newRow("clock, never reported lowest") << int(kClockColumn) << Serials{2, 3, 4, 1};
        QTest::newRow("serial") << int(kSerialColumn) << Serials{1, 2, 3, 4};
    }

    void sortOrderPerKeyType() {
        QFETCH(int, column);
        QFETCH(Serials, ascending);
        Open();
        // Mode(2), Mode(0) and Mode(1) show as "Ручной", "Расписание" and "Фотодатчик", as the
        // data comment lists.
        Uplink(1, Join({Voltage(230), Mode(2), ClockOff(100)}));
        Uplink(2, Join({Mode(0), Current(50)}));
        Uplink(3, Join({Voltage(220), ClockOff(-50), Current(0)}));
        Uplink(4, Join({Voltage(0), Mode(1), ClockOff(0), Current(500)}));
        OpenTable();
        // Start from another column, so the first press sorts up.
        if (column == kSerialColumn) {
            PressHeader(kDataRateColumn);
        }
        PressHeader(column);
        QCOMPARE(Order(), ascending);
        Serials descending;
        for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
            descending << *it;
        }
        // A second press on the same column reverses the direction.
        PressHeader(column);
        // Ties (absent and 0) keep their registry order either way.
        if (column == kVoltageColumn) {
            // Descending by voltage is unit 1 (230), unit 3 (220), then the tied units 2 and 4
            // still in registry order, not reversed.
            descending = Serials{1, 3, 2, 4};
        } else if (column == kCurrentColumn) {
            // Descending by current is unit 4 (500), unit 2 (50), then the tied units 1 and 3 in
            // registry order.
            descending = Serials{4, 2, 1, 3};
        }
        QCOMPARE(Order(), descending);
        // Units 1 and 3 have clocks off the PC by +100 s and -50 s; unit 4 is exact and unit 2
        // never reported, and neither is counted.
        QCOMPARE(Table().StatusText(1), QString("Ошибка времени: 2"));
    }

    // The header keeps the sorted section and direction; a second press on it reverses, and a
    // press on a cell changes only the current row.
    void headerPressesFlipTheTriangleAndKeepTheColumn() {
        Open();
        Uplink(11, Voltage(230));
        Uplink(12, Voltage(210));
        Uplink(13, Voltage(220));
        OpenTable();
        // The stored defaults: by serial, ascending.
        QCOMPARE(Table().Header()->SortSection(), int(kSerialColumn));
        QVERIFY(Table().Header()->SortAscending());

        PressHeader(kVoltageColumn);  // "U"
        // Ascending by voltage: 12 (210 V), 13 (220 V), 11 (230 V).
        QCOMPARE(Order(), (Serials{12, 13, 11}));
        QCOMPARE(Table().Header()->SortSection(), int(kVoltageColumn));
        QVERIFY(Table().Header()->SortAscending());
        // The column is written at once; the direction waits for the close.
        QCOMPARE(Settings()->ReadInteger("FormBusTable", "TableSortCol", -1), 11);
        PressHeader(kVoltageColumn);
        QCOMPARE(Order(), (Serials{11, 13, 12}));
        QVERIFY(!Table().Header()->SortAscending());

        // A press on a data row selects, it never sorts.
        QTableView* view = Table().View();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(Model().index(0, kModeColumn)).center());
        QCOMPARE(Order(), (Serials{11, 13, 12}));
        QCOMPARE(view->currentIndex().row(), 0);
    }

    // The alarm shows in the age column once a unit has been silent for at least the alarm period;
    // other columns carry fixed tints.
    void columnColoursAndTheAlarmRow() {
        Open();
        Uplink(21, Voltage(220));
        Wait(1);
        Uplink(22, Voltage(220));
        // With the default period of 1800 s, exactly 1800 s of silence is in alarm and 1799 s is
        // not.
        Wait(1799);  // unit 21 silent for 1800 s, unit 22 for 1799 s
        OpenTable();
        QCOMPARE(Model().AlarmPeriod(), std::int64_t{1800});
        QCOMPARE(Order(), (Serials{21, 22}));
        QVERIFY(Model().IsAlarm(0));
        QVERIFY(!Model().IsAlarm(1));
        // 1800 s shows as 30 minutes and 0 seconds.
        QCOMPARE(Cell(0, kAgeColumn), QString("30 м 0 c"));
        QCOMPARE(Background(0, kAgeColumn), QColor(255, 0, 0));
        QCOMPARE(Model().index(0, kAgeColumn).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(255, 255, 255));
        QCOMPARE(Background(1, kAgeColumn), QColor(255, 232, 232));
        QCOMPARE(Background(0, kSerialColumn), QColor(217, 255, 217));
        QCOMPARE(Background(0, kClockColumn), QColor(204, 230, 230));
        QCOMPARE(Background(0, kDataRateColumn), QColor(198, 255, 255));

        // Painted line by line from the top, each line darker by 3.
        Table().View()->setCurrentIndex({});
        Table().View()->clearSelection();
        // Each pixel line from the top takes 3 off every channel that is above zero: 255 becomes
        // 252 and 0 stays 0.
        QCOMPARE(PaintedTop(0, kAgeColumn), (std::pair{QColor(255, 0, 0), QColor(252, 0, 0)}));
        QCOMPARE(PaintedTop(1, kSerialColumn),
                 (std::pair{QColor(217, 255, 217), QColor(214, 252, 214)}));

        // Without the colours every data cell takes the window colour; the alarm stays.
        Table().colourAction->trigger();
        QVERIFY(!Model().UsesColour());
        // With no background role the view paints the cell in the palette's window colour, which
        // the next lines check.
        QVERIFY(!Model().index(1, kSerialColumn).data(Qt::BackgroundRole).isValid());
        QCOMPARE(Background(0, kAgeColumn), QColor(255, 0, 0));
        const QColor window = Table().View()->palette().color(QPalette::Window);
        QCOMPARE(PaintedTop(1, kSerialColumn).first, window);
        QCOMPARE(PaintedTop(0, kAgeColumn).first, QColor(255, 0, 0));
    }

    // The alarm period is edited through a text dialog; the number read from the text applies at
    // once and is written to the settings without waiting for the close.
    void alarmPeriodIsAskedAndSavedAtOnce() {
        Open();
        Uplink(31, Voltage(220));
        Uplink(32, Voltage(220));
        OpenTable();
        QVERIFY(!Model().IsAlarm(0));
        QString initial;
        // The handler is armed before the trigger so it answers the modal dialog the action opens.
        testing::WhenModal<TextDialog>([&initial](TextDialog& asked) {
            initial = asked.Edit()->text();
            QCOMPARE(asked.windowTitle(), QString("Аварийный период"));
            // Only the number is used: "0 сек" reads as 0.
            asked.Edit()->setText("0 сек");
            asked.OkButton()->click();
        });
        Table().alarmPeriodAction->trigger();
        QCOMPARE(initial, QString("1800"));
        // Period 0: every unit, even one heard this second, is silent too long.
        QVERIFY(Model().IsAlarm(0));
        QVERIFY(Model().IsAlarm(1));
        // The period is already in the store although the table is still open.
        QCOMPARE(Settings()->ReadInteger("FormBusTable", "AlarmPeriod", -1), 0);

        testing::WhenModal<TextDialog>([](TextDialog& asked) {
            // Text with no digits is accepted and reads as 0.
            asked.Edit()->setText("нет");
            asked.OkButton()->click();
        });
        Table().alarmPeriodAction->trigger();
        QCOMPARE(Model().AlarmPeriod(), std::int64_t{0});  // no number reads as 0
    }

    // The preset settings are applied when the table is shown, and the operator's changes are
    // written when it closes.
    void settingsAreReadWhenShownAndWrittenAtClose() {
        Preset([](TFastIniFile& store) {
            store.WriteInteger("FormBusTable", "TableSortCol", 11);
            store.WriteBool("FormBusTable", "TableSortUp", false);
            store.WriteInteger("FormBusTable", "AlarmPeriod", 60);
            store.WriteBool("FormBusTable", "Auto", true);
            store.WriteInteger("FormBusTable", "AutoPeriod", 3);
            store.WriteBool("FormBusTable", "UseColor", false);
            store.WriteInteger("FormBusTable", "Left", 40);
            store.WriteInteger("FormBusTable", "Top", 30);
            store.WriteInteger("FormBusTable", "Width", 900);
            store.WriteInteger("FormBusTable", "Height", 400);
        });
        Open();
        Uplink(41, Voltage(210));
        Uplink(42, Voltage(230));
        Wait(60);
        OpenTable();
        // Sort column 11 (voltage) descending: 42 at 230 V first, then 41 at 210 V.
        QCOMPARE(Order(), (Serials{42, 41}));  // by voltage, descending
        QCOMPARE(Table().Header()->SortSection(), 11);
        QVERIFY(!Table().Header()->SortAscending());
        // Both units are silent for 60 s, which meets the 60 s period.
        QVERIFY(Model().IsAlarm(0));  // silent for 60 s
        QVERIFY(Table().AutoRefresh()->isChecked());
        QCOMPARE(Table().AutoSeconds()->value(), 3);
        QVERIFY(!Table().colourAction->isChecked());
        QVERIFY(!Model().UsesColour());
        QCOMPARE(Table().size(), QSize(900, 400));

        Table().AutoRefresh()->setChecked(false);
        Table().AutoSeconds()->setValue(7);
        Table().colourAction->setChecked(true);
        // The stored direction was descending, so one press on the same column makes it ascending.
        PressHeader(kVoltageColumn);  // ascending again
        Table().resize(800, 450);
        Table().close();
        // Closing the table drops the main window's pointer to it.
        QVERIFY(window_->SummaryTable() == nullptr);
        CloseMain();

        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadString("FormBusTable", "Auto", ""), std::string("0"));
        QCOMPARE(saved.ReadInteger("FormBusTable", "AutoPeriod", -1), 7);
        QCOMPARE(saved.ReadString("FormBusTable", "UseColor", ""), std::string("1"));
        // Booleans are stored as "0" and "1".
        QCOMPARE(saved.ReadString("FormBusTable", "TableSortUp", ""), std::string("1"));
        QCOMPARE(saved.ReadInteger("FormBusTable", "TableSortCol", -1), 11);
        // The alarm period stays as read, since nothing changed it.
        QCOMPARE(saved.ReadInteger("FormBusTable", "AlarmPeriod", -1), 60);
        QCOMPARE(saved.ReadInteger("FormBusTable", "Width", -1), 800);
        QCOMPARE(saved.ReadInteger("FormBusTable", "Height", -1), 450);
        // The table was closed before the main window, so it is not marked to reopen at start.
        QCOMPARE(saved.ReadString("SETUP", "FormBusTable", ""), std::string("0"));
    }

    // Whether the table is open when the main window closes decides whether the next start reopens
    // it.
    void tableOpenAtCloseIsReopenedAtStart() {
        Open();
        OpenTable();
        CloseMain();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadString("SETUP", "FormBusTable", ""),
                 std::string("1"));

        Open();
        // Open's processEvents has let the restore step recreate and show the table.
        QVERIFY(window_->SummaryTable() != nullptr);
        QVERIFY(Table().isVisible());
        Uplink(51, Voltage(220));
        // Unit 51 arrived after the table's first fill, so only an explicit refresh lists it.
        Table().Refresh();
        QCOMPARE(Order(), (Serials{51}));
        Table().close();
        CloseMain();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadString("SETUP", "FormBusTable", ""),
                 std::string("0"));
        Open();
        QVERIFY(window_->SummaryTable() == nullptr);
    }

    // A double click on a row selects that row's unit in the main window's unit list.
    void doubleClickSelectsTheRowsUnitInTheMainWindow() {
        Open();
        for (std::uint32_t serial : {61u, 62u, 63u}) {
            Uplink(serial, Voltage(220));
        }
        OpenTable();
        PressHeader(kSerialColumn);  // descending: 63, 62, 61
        // The first press on the already sorted serial column flips it to descending.
        QCOMPARE(Order(), (Serials{63, 62, 61}));
        QTableView* view = Table().View();
        // A double click as the platform delivers it: press, release, the double-click
        // press, release.
        QWidget* cells = view->viewport();
        // Row 1 holds unit 62 in the descending order, and that unit must be selected.
        const QPoint at = view->visualRect(Model().index(1, kVoltageColumn)).center();
        QTest::mousePress(cells, Qt::LeftButton, {}, at);
        QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
        QTest::mouseDClick(cells, Qt::LeftButton, {}, at);
        QTest::mouseRelease(cells, Qt::LeftButton, {}, at);
        QVERIFY(window_->Devices()->SelectedUnit() != nullptr);
        // The unit comes from the clicked row, not from its position in registry order.
        QCOMPARE(window_->Devices()->SelectedUnit()->SerialNumber(), 62u);
    }

    // The unit selected in the main window only sets the current row at the first fill; later
    // refreshes and sorts keep the row index, not the unit.
    void selectedUnitsRowIsCurrentAfterTheFirstFillOnly() {
        Open();
        for (std::uint32_t serial : {71u, 72u, 73u}) {
            Uplink(serial, Voltage(220));
        }
        window_->Devices()->SelectUnitBySerial(73);
        OpenTable();
        // Unit 73 is on row 2 in the default ascending order.
        QCOMPARE(Table().View()->currentIndex().row(), 2);

        // Refreshing the open table keeps the row index, whatever unit is selected now
        // and wherever the rows went.
        window_->Devices()->SelectUnitBySerial(72);
        PressHeader(kSerialColumn);  // descending: 73 moves to row 0
        QCOMPARE(Table().View()->currentIndex().row(), 2);
        window_->Menus()->summaryTable->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(Table().View()->currentIndex().row(), 2);
        // After the descending sort row 2 holds unit 71, although unit 72 is selected now.
        QCOMPARE(Cell(2, kSerialColumn), QString("71"));
    }

    // Each AutoTick counts one second only while auto refresh is ticked; the table refreshes when
    // the count reaches the set period, and the count then starts again.
    void autoRefreshCountsItsSeconds() {
        Open();
        Uplink(81, Voltage(220));
        OpenTable();
        // Unit 82 arrives after the first fill, so it shows only after the next refresh.
        Table().AutoSeconds()->setValue(3);
        Uplink(82, Voltage(220));
        // Not ticked: the count stays at zero.
        for (int tick = 0; tick < 5; ++tick) {
            Table().AutoTick();
        }
        QCOMPARE(Model().rowCount(), 1);
        Table().AutoRefresh()->setChecked(true);
        Table().AutoTick();
        Table().AutoTick();
        QCOMPARE(Model().rowCount(), 1);
        Table().AutoTick();
        // The third counted tick reaches the period of 3 and the refresh lists unit 82.
        QCOMPARE(Model().rowCount(), 2);
        Uplink(83, Voltage(220));
        Table().AutoTick();
        Table().AutoTick();
        QCOMPARE(Model().rowCount(), 2);
        Table().AutoTick();
        // The count restarted at the refresh, so unit 83 shows only three ticks later.
        QCOMPARE(Model().rowCount(), 3);
    }

    void popupMenuItemsAndShortCuts() {
        Open();
        OpenTable();
        QStringList items;
        for (const QAction* action : Table().Menu()->actions()) {
            // Separators appear as "—" so the expected list shows where they fall.
            items << (action->isSeparator() ? QString("—") : action->text());
        }
        QCOMPARE(items, (QStringList{"Копировать", "Обновить", "Экспорт", "—",
                                     "Установить время  в БУС", "—", "Аварийный период", "—",
                                     "Цветовая раскраска", "—", "Поверх других окон"}));
        QCOMPARE(Table().copyAction->shortcut(), QKeySequence("Ctrl+C"));
        QCOMPARE(Table().refreshAction->shortcut(), QKeySequence("F5"));
        QCOMPARE(Table().exportCsvAction->text(), QString("Документ Microsoft Excel"));
        QCOMPARE(Table().exportCsvAction->shortcut(), QKeySequence("Ctrl+E"));
        QCOMPARE(Table().exportTextAction->text(), QString("Текстовый документ"));
        QCOMPARE(Table().exportTextAction->shortcut(), QKeySequence("Ctrl+T"));
        QCOMPARE(Table().setTimeAction->shortcut(), QKeySequence("F12"));
        QVERIFY(Table().colourAction->isCheckable());
        QVERIFY(Table().colourAction->isChecked());
        QVERIFY(Table().onTopAction->isCheckable());
        QVERIFY(!Table().onTopAction->isChecked());
        QCOMPARE(Table().RefreshButton()->toolTip(), QString("Обновить"));
        // The auto refresh period cannot go below one second.
        QCOMPARE(Table().AutoSeconds()->minimum(), 1);

        Table().onTopAction->trigger();
        // Changing window flags hides a Qt widget, so the action must show the window again, and
        // the test checks it is still visible.
        QVERIFY(Table().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Table().isVisible());
    }

    // Copy and export use the texts the cells display, not the raw values.
    void copyCellAndExportAsTheCellsShowThem() {
        Open();
        Uplink(12345, Join({Voltage(231), Power(125)}));
        OpenTable();
        QTableView* view = Table().View();
        view->setCurrentIndex(Model().index(0, kVoltageColumn));
        Table().copyAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("231"));

        const auto file = Dir() / "table.csv";
        // The file dialog is answered by choosing the file; the nested handler answers the
        // confirmation that follows with No.
        testing::WhenModal<QFileDialog>([&file](QFileDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Экспорт данных в CSV файл"));
            testing::WhenModal<TFOkDialog>([](TFOkDialog& box) { box.NoButton()->click(); });
            dialog.selectFile(QString::fromStdString(file.string()));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        Table().exportCsvAction->trigger();
        // The file is written in CP1251, so it is decoded before comparison.
        const std::string text = Cp1251ToUtf8(testing::ReadBytes(file));
        const auto lines = QString::fromStdString(text).split("\r\n");
        // Lines end with CRLF and the last one ends too, so splitting gives an empty third
        // element.
        QCOMPARE(lines.size(), 3);  // header, one unit, and the end of the last line
        QCOMPARE(lines[0],
                 QString("  №пп  ;S/N;Tип;ПО;Посл,;Время;Пак,;Срв,;Период;Режим;Димм;U;I;P;SRV;"
                         "LBS;Ур,;SNR;DR"));
        const QStringList cells = lines[1].split(';');
        // One cell per column, separated by semicolons.
        QCOMPARE(cells.size(), 19);
        QCOMPARE(cells[kRowNumberColumn], QString("1"));
        QCOMPARE(cells[kSerialColumn], QString("12345"));
        QCOMPARE(cells[kVoltageColumn], QString("231"));
        // 125 tenths is exported with a decimal comma, as the cell shows it.
        QCOMPARE(cells[kPowerColumn], QString("12,5"));  // the decimal comma of spreadsheets
        QCOMPARE(cells[kRssiColumn], QString("-60"));
    }

    // Rows get a fixed height from the font, and column widths grow to fit their texts but never
    // shrink.
    void rowsGrowColumnsAndKeepTheirHeight() {
        Open();
        Uplink(91, Mode(0));
        OpenTable();
        QTableView* view = Table().View();
        const QFontMetrics metrics(view->font());
        QCOMPARE(view->verticalHeader()->defaultSectionSize(),
                 metrics.boundingRect("Yy").height() + 4);
        QCOMPARE(view->rowHeight(0), metrics.boundingRect("Yy").height() + 4);
        // The gateway column starts as wide as 22 blanks and grows to its text plus 16.
        const int gateway = view->columnWidth(kGatewayColumn);
        // A 16-character gateway text plus 16 pixels of margin, with 2 pixels of slack for
        // rounding.
        QVERIFY(gateway >= metrics.horizontalAdvance("00800000A0000910") + 16 - 2);
        // Grown columns are never narrowed.
        view->setColumnWidth(kModeColumn, 500);
        Table().Refresh();
        // A column wider than its text keeps its width on refresh.
        QCOMPARE(view->columnWidth(kModeColumn), 500);
        view->setColumnWidth(kModeColumn, 5);
        Table().Refresh();
        // A column made narrower than its text grows back to fit it, here "Расписание" from
        // Mode(0).
        QVERIFY(view->columnWidth(kModeColumn) >= metrics.horizontalAdvance("Расписание"));
    }

    // A unit deleted from the registry keeps the texts of the last refresh in its row
    // until the next one; painting the row reads no freed record.
    void unitDeletedMeanwhileKeepsItsRowUntilTheRefresh() {
        Open();
        Uplink(101, Voltage(220));
        Uplink(102, Voltage(220));
        OpenTable();
        window_->Devices()->SelectUnitBySerial(101);
        window_->Devices()->DeleteSelected();
        // The deleted unit's row and texts remain until a refresh.
        QCOMPARE(Model().rowCount(), 2);
        QCOMPARE(Cell(0, kSerialColumn), QString("101"));
        QCOMPARE(Cell(0, kVoltageColumn), QString("220"));
        QCOMPARE(Cell(0, kRowNumberColumn), QString("1"));
        // Painting the row reads only the texts kept at the last refresh.
        Table().View()->viewport()->grab();
        Table().Refresh();
        // The refresh drops the deleted unit.
        QCOMPARE(Order(), (Serials{102}));
    }

    // Between refreshes the cells keep what they showed at the last one, so a sorted column
    // agrees with its order and an export tells of one moment.
    void contentsChangeOnlyOnARefresh() {
        Open();
        Uplink(111, Voltage(220));
        Uplink(112, Voltage(230));
        Wait(5);
        OpenTable();
        // Ascending by voltage: 111 (220 V) before 112 (230 V).
        PressHeader(kVoltageColumn);
        QCOMPARE(Order(), (Serials{111, 112}));
        const QString packets = Cell(0, kPacketsColumn);
        const QString age = Cell(0, kAgeColumn);
        // The export rows are kept so the later comparison shows they did not move with the
        // registry.
        const GridRows exported = Model().ExportRows();

        Wait(7);
        Uplink(111, Voltage(240));
        // Painting between refreshes must not pull in the new voltage, packet count or age.
        Table().View()->viewport()->grab();
        QCOMPARE(Cell(0, kVoltageColumn), QString("220"));
        QCOMPARE(Cell(0, kPacketsColumn), packets);
        QCOMPARE(Cell(0, kAgeColumn), age);
        QCOMPARE(Cell(1, kVoltageColumn), QString("230"));
        QVERIFY(Model().ExportRows() == exported);

        Table().Refresh();
        // After the refresh unit 111 reads 240 V and sorts after 112.
        QCOMPARE(Order(), (Serials{112, 111}));
        QCOMPARE(Cell(1, kVoltageColumn), QString("240"));
        // The extra uplink raised the packet count shown at the refresh.
        QVERIFY(Cell(1, kPacketsColumn) != packets);
    }

    // "Поверх других окон" shows the window again: it is not an opening, so the operator's
    // refresh settings, colouring, size, current row and contents stay as they are.
    void stayOnTopKeepsTheOperatorsState() {
        Preset([](TFastIniFile& store) {
            store.WriteBool("FormBusTable", "Auto", false);
            store.WriteInteger("FormBusTable", "AutoPeriod", 10);
            store.WriteBool("FormBusTable", "UseColor", true);
            store.WriteInteger("FormBusTable", "Left", 40);
            store.WriteInteger("FormBusTable", "Top", 30);
            store.WriteInteger("FormBusTable", "Width", 900);
            store.WriteInteger("FormBusTable", "Height", 400);
        });
        Open();
        for (std::uint32_t serial : {121u, 122u, 123u}) {
            Uplink(serial, Voltage(220));
        }
        OpenTable();
        QCOMPARE(Table().size(), QSize(900, 400));
        Table().AutoRefresh()->setChecked(true);
        Table().AutoSeconds()->setValue(4);
        Table().colourAction->setChecked(false);
        Table().resize(700, 300);
        Table().View()->setCurrentIndex(Model().index(1, kVoltageColumn));
        // Unit 124 arrives after the fill and is left for the next refresh.
        Uplink(124, Voltage(220));

        // The action is triggered twice: the first turn puts the window on top, the second takes
        // it off, and the operator's state survives both.
        for (const bool onTop : {true, false}) {
            Table().onTopAction->trigger();
            QCoreApplication::processEvents();
            QCOMPARE(Table().windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
            QVERIFY(Table().isVisible());
            QVERIFY(Table().AutoRefresh()->isChecked());
            QCOMPARE(Table().AutoSeconds()->value(), 4);
            QVERIFY(!Table().colourAction->isChecked());
            QVERIFY(!Model().UsesColour());
            QCOMPARE(Table().size(), QSize(700, 300));
            QCOMPARE(Table().View()->currentIndex().row(), 1);
            QCOMPARE(Model().rowCount(), 3);  // no refresh: unit 124 waits for the next one
        }
    }
};

// Creates the application and runs every private slot, with init and cleanup around each.
QTEST_MAIN(SummaryTableTest)
#include "SummaryTableTest.moc"
