// The unit schedule editor driven as an operator does, offscreen: opened from the detail
// panel, cells edited by double clicks and typing, rows selected with the mouse, the short
// cut keys, the grid's popup menu and its column commands, the date dialogs, the files.
// The console's main window around it is real; it connects to a closed port, so only the
// test's own messages arrive and the jobs' downlinks go nowhere.

#include <QCalendarWidget>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "ScheduleWindowSupport.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DetailPanel.h"
#include "app/DevicePanel.h"
#include "app/MainWindow.h"
#include "app/ModalAnswers.h"
#include "schedule/DefaultSchedule.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "support/TempDir.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/TextDialog.h"
#include "views/FormCalendar.h"
#include "views/FormCalendarList.h"
#include "views/ScheduleDateDialogs.h"
#include "views/ScheduleGridEditing.h"
#include "views/ScheduleGridModel.h"
#include "views/ScheduleGridView.h"
#include "views/schedule/UnitScheduleText.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::AnswerEach;
using nocturna::testing::ClickCell;
using nocturna::testing::ClickMenuItem;
using nocturna::testing::DevEuiOf;
using nocturna::testing::DoubleClickCell;
using nocturna::testing::PaintedColour;
using nocturna::testing::RightClickCell;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::TempDir;
using nocturna::testing::TypeAndConfirm;
using nocturna::testing::WhenModal;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The expected window titles end in each serial as four hex digits of the unit's EUI: 12345 is
// 0x3039 and 15000 is 0x3A98.
constexpr std::uint32_t kSerial = 12345;
constexpr std::uint32_t kOtherSerial = 15000;
// OpenConsole sends this payload once for each serial, so both units are in the registry before
// any test looks them up through Unit().
const Bytes kVersionReport = {0x06, 0x07, 0x02};

// Reads the whole file in binary mode, so CR LF pairs and code page 1251 bytes come back exactly
// as written. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds a day answer as a unit would send it: the byte 0x07, the day number in two bytes with the
// low byte first, then the record's own bytes. Day 9 gives 0x07, 9, 0 before the record, and day
// 300 gives 0x07, 0x2C, 0x01. The day is zero-based, so DayItem(9, ...) lands in grid row 10.
Bytes DayItem(std::uint16_t day, const DayRecord& record) {
    Bytes item{0x07, static_cast<std::uint8_t>(day & 0xFF), static_cast<std::uint8_t>(day >> 8)};
    const auto bytes = record.ToBytes();
    item.insert(item.end(), bytes.begin(), bytes.end());
    return item;
}

}  // namespace

// Each test slot gets a fresh temporary folder, console and editor for kSerial from init, and
// cleanup takes them down again. Row numbers passed to the helpers are one-based like the grid's
// "№" column, column numbers are zero-based, and day numbers passed to State are zero-based.
class FormCalendarTest : public QObject {
    Q_OBJECT

  private:
    std::filesystem::path Dir() const { return dir_->Path(); }

    void OpenConsole() {
        {
            // The inner scope saves the ini and drops it before the window is constructed, so the
            // window reads the finished file.
            TFastIniFile store(Dir() / "Kandela.ini");
            store.WriteString("SETUP", "Server", "127.0.0.1");
            store.WriteString("SETUP", "Port", "1");
            QVERIFY(store.Save());
        }
        // Every file the console uses is placed in the temporary folder, so nothing outside it is
        // read or changed.
        TFormMainMQTT::Options options;
        options.dataDir = Dir();
        options.profileFile = Dir() / "lim.ini";
        options.keyFile = Dir() / "secret.key";
        window_ = std::make_unique<TFormMainMQTT>(std::move(options));
        window_->show();
        // The window must be exposed before an editor is opened from it; otherwise the later
        // exposure and activation waits in OpenEditorOf have no parent on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        Uplink(kSerial);
        Uplink(kOtherSerial);
    }

    // Passes the message through the console's real router, as if it had come from the broker. The
    // processEvents call delivers the queued updates, so the editor's grid shows the answer before
    // the caller checks it.
    void Uplink(std::uint32_t serial, const Bytes& payload = kVersionReport) {
        const std::string devEui = DevEuiOf(serial);
        Core().router.RouteMessage(RxTopic(devEui), RxJson(devEui, payload));
        QCoreApplication::processEvents();
    }

    ConsoleCore& Core() { return *window_->Core(); }
    // Dereferences the registry's result, so it is only for the two serials registered in
    // OpenConsole.
    BUS_LORA& Unit(std::uint32_t serial) { return *Core().registry.FindBySerial(serial); }

    // Selects the unit in the list and presses "Расписание ..." in the detail panel.
    TFormCalendar* OpenEditorOf(std::uint32_t serial) {
        // Selecting the unit is what makes the detail panel's schedule button refer to it.
        window_->Devices()->SelectUnitBySerial(serial);
        QPushButton* button = window_->Devices()->Details()->ScheduleButton();
        // A disabled or hidden button means the operator could not open the editor, so null is
        // returned instead of forcing a click.
        if (!button->isEnabled() || !button->isVisible()) {
            return nullptr;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        // The editor is looked up by unit. That is how detailButtonOpensOneEditorPerUnit sees that
        // a second click gives back the same window.
        TFormCalendar* editor = window_->ScheduleEditors()->FindEditor(Unit(serial));
        // The window the operator works in is the active one (a click on it would make it so
        // under a window manager); its short cut keys work there.
        if (editor != nullptr && QTest::qWaitForWindowExposed(editor)) {
            QApplication::setActiveWindow(editor);
            if (QTest::qWaitForWindowActive(editor)) {
                return editor;
            }
        }
        // Null is also returned when the editor never appears or never becomes active. init turns
        // either case into a failure.
        return nullptr;
    }

    // editor_ is a QPointer and becomes null once the editor is deleted, so this is only for tests
    // whose editor is still open.
    TFormCalendar& Editor() { return *editor_; }
    // The operator's window comes back to the front when a dialog closes (the offscreen
    // platform leaves no window active then).
    void Activate() {
        QApplication::setActiveWindow(editor_);
        // QTRY_VERIFY keeps processing events until activation arrives or the default timeout
        // ends.
        QTRY_VERIFY(editor_->isActiveWindow());
    }
    // A key pressed in the grid.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Activate();
        QTest::keyClick(&View(), key, modifiers);
    }
    ScheduleGridView& View() { return *editor_->View(); }
    // Row is one-based and column zero-based. For example, Text(1, 11) reads model index (0, 11),
    // the date of the first day.
    QString Text(int row, int column) {
        return View().model()->index(row - 1, column).data().toString();
    }
    // Types the text into the cell through its "Изменить" dialog.
    void TypeInto(int row, int column, const QString& text) {
        Activate();
        // The answer is queued before the double click because the dialog is modal:
        // DoubleClickCell does not return until the dialog closes, and by then it is too late to
        // arrange an answer.
        WhenModal<TextDialog>([text](TextDialog& dialog) { TypeAndConfirm(dialog, text); });
        DoubleClickCell(View(), row - 1, column);
    }
    // A click on the first row and a Shift click on the last select the inclusive range. Column 1
    // is the default so that the day-number column is not clicked.
    void SelectRows(int first, int last, int column = 1) {
        Activate();
        ClickCell(View(), first - 1, column);
        ClickCell(View(), last - 1, column, Qt::ShiftModifier);
    }
    DayState State(std::uint32_t serial, int day) {
        // Day is zero-based, so State(kSerial, 1) is the state behind grid row 2.
        return Unit(serial).Schedule().State(static_cast<std::size_t>(day));
    }

    // dir_ must outlive window_, because the window writes into it while closing. cleanup
    // therefore resets the window first.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TFormMainMQTT> window_;
    // A QPointer rather than a raw pointer, so deletingOrClearingUnitsClosesTheirEditors can see
    // the editor go away.
    QPointer<TFormCalendar> editor_;

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        OpenConsole();
        editor_ = OpenEditorOf(kSerial);
        QVERIFY(editor_ != nullptr);
    }

    void cleanup() {
        // Checked first, while the windows that should have shown the queued dialogs still exist.
        nocturna::testing::ExpectModalsAnswered();
        if (window_) {
            // Closing before the reset lets the window run its close handling, which writes
            // Kandela.ini (see csvAndCFilesRoundTrip), while the folder still exists.
            window_->close();
        }
        window_.reset();
        // Objects released with deleteLater are only destroyed here. Doing this before the folder
        // is removed keeps their teardown from touching files that are already gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dir_.reset();
    }

    void detailButtonOpensOneEditorPerUnit() {
        QCOMPARE(Editor().windowTitle(), QString("Расписание БУС 12345 (0102030400003039)"));
        // A second click for the same unit brings back the same window, and the count stays at
        // one.
        QCOMPARE(OpenEditorOf(kSerial), editor_.data());
        QCOMPARE(window_->ScheduleEditors()->Count(), std::size_t{1});
        TFormCalendar* other = OpenEditorOf(kOtherSerial);
        QVERIFY(other != nullptr && other != editor_);
        QCOMPARE(window_->ScheduleEditors()->Count(), std::size_t{2});
        QCOMPARE(other->windowTitle(), QString("Расписание БУС 15000 (0102030400003a98)"));
    }

    void gridShowsTheStoredScheduleWithDates() {
        QAbstractItemModel& model = *View().model();
        // There are always 366 rows, whether or not the year is a leap year. The 12 columns are
        // "№", five "Время"/"DIMM" pairs in columns 1 to 10, and the date in column 11.
        QCOMPARE(model.rowCount(), 366);
        QCOMPARE(model.columnCount(), 12);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("№"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("Время 1"));
        QCOMPARE(model.headerData(10, Qt::Horizontal).toString(), QString("DIMM 5"));
        QCOMPARE(Text(1, 0), QString("1"));
        QCOMPARE(Text(1, 1), QString("07:45:00"));
        QCOMPARE(Text(1, 2), QString("0"));
        QCOMPARE(Text(1, 3), QString("16:51:00"));
        QCOMPARE(Text(1, 4), QString("255"));
        QCOMPARE(Text(1, 7), QString(""));
        QCOMPARE(Text(1, 11), QString("1 января"));
        QCOMPARE(Text(32, 11), QString("1 февраля"));
        const bool leap = QDate::isLeapYear(QDate::currentDate().year());
        // In a year that is not a leap year, row 366 has no date and its date cell is empty.
        QCOMPARE(Text(366, 11), leap ? QString("31 декабря") : QString());
        // Column 0 is as wide as "0036600"; the others share the rest.
        const int first = View().fontMetrics().horizontalAdvance("0036600");
        QCOMPARE(View().columnWidth(0), first);
        // The other eleven columns get the integer share of what is left, and the last one may
        // differ by a pixel. With an 800 pixel viewport and a 50 pixel first column, each gets 750
        // / 11 = 68, which fills 798 pixels. That sits inside the bound of fewer than 11 spare
        // pixels checked below.
        QVERIFY(std::abs(View().columnWidth(1) - View().columnWidth(11)) <= 1);
        QVERIFY(View().columnWidth(1) * 11 + first <= View().viewport()->width());
        QVERIFY(View().columnWidth(1) * 11 + first > View().viewport()->width() - 11);
    }

    void doubleClickEditsAndWriteStoresTheSelectedRows() {
        TypeInto(2, 1, "06:00");
        // Until the row is written, the cell shows the text as typed, here without seconds.
        QCOMPARE(Text(2, 1), QString("06:00"));
        TypeInto(2, 3, "18:30:10");
        TypeInto(3, 5, "23:30");
        TypeInto(3, 6, "100");
        // Escape in the dialog changes nothing.
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QTest::keyClicks(dialog.Edit(), "99");
            QTest::keyClick(dialog.Edit(), Qt::Key_Escape);
        });
        // The cancelled dialog belongs to grid row 4 (index 3), so that is the row checked to be
        // unchanged.
        DoubleClickCell(View(), 3, 1);
        QCOMPARE(Text(4, 1), QString("07:45:00"));

        // Rows 2 and 3 are days 1 and 2. The single job added covers both of them.
        SelectRows(2, 3);
        const std::size_t jobs = Core().jobs.Count();
        Key(Qt::Key_F6);
        QCOMPARE(Core().jobs.Count(), jobs + 1);
        QCOMPARE(State(kSerial, 1), DayState::WrittenToSend);
        QCOMPARE(State(kSerial, 2), DayState::WrittenToSend);
        QCOMPARE(State(kSerial, 3), DayState::Default);
        // An entry reads "time-value". The value 0 comes from the default row, because only the
        // times were typed in row 2.
        QCOMPARE(EntryText(Unit(kSerial).Schedule().Day(1).entries[0]), std::string("06:00:00-0"));
        QCOMPARE(EntryText(Unit(kSerial).Schedule().Day(1).entries[1]),
                 std::string("18:30:10-255"));
        QCOMPARE(EntryText(Unit(kSerial).Schedule().Day(2).entries[2]),
                 std::string("23:30:00-100"));
        QCOMPARE(Text(2, 1), QString("06:00:00"));  // shown as stored
        // The written rows are light red, away from the selection.
        ClickCell(View(), 9, 1);
        QCOMPARE(PaintedColour(View(), 1, 1), QColor(255, 198, 198));
        QCOMPARE(PaintedColour(View(), 3, 1), QColor(Qt::white));
        // Column 0 stays grey whatever the row's state.
        QCOMPARE(PaintedColour(View(), 3, 0), QColor(239, 239, 239));
    }

    void aRowThatIsNoValidDayIsReportedAndNotStored() {
        // Row 5 gets a first time later than its second, and row 6 gets the value 300. Both rows
        // are then rejected when written.
        TypeInto(5, 1, "18:00");
        TypeInto(5, 3, "06:00");
        TypeInto(6, 5, "23:00");
        TypeInto(6, 6, "300");
        QStringList said;
        // One message for each rejected row. The unchanged row 4 in the same selection is still
        // written.
        AnswerEach<MessageDialog>(2, [&said](MessageDialog& box) {
            said << box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            QTest::mouseClick(box.Button(), Qt::LeftButton);
        });
        SelectRows(4, 6);
        Key(Qt::Key_F6);
        QCOMPARE(said, QStringList({"Ошибка: Строка номер 5 содержит ошибочные данные !\n"
                                    "Запись строки не выполнена !",
                                    "Ошибка: Строка номер 6 содержит ошибочные данные !\n"
                                    "Запись строки не выполнена !"}));
        QCOMPARE(State(kSerial, 3), DayState::WrittenToSend);
        QCOMPARE(State(kSerial, 4), DayState::Default);
        QCOMPARE(State(kSerial, 5), DayState::Default);
        QVERIFY(Unit(kSerial).Schedule().Day(5) == DefaultDay(5));
        // A rejected row keeps the typed text and does not fall back to the stored default.
        QCOMPARE(Text(5, 1), QString("18:00"));  // the operator's text stays for mending
    }

    void rowsFollowTheUnitsAnswersLive() {
        DayRecord evening;
        // Unit times count two-second steps: 18 * 1800 = 32400 steps = 64800 s = 18:00:00.
        // Likewise 23 * 1800 gives 23:00:00.
        evening.entries[0] = {18 * 1800, 255};
        evening.entries[1] = {23 * 1800, 40};
        Uplink(kSerial, DayItem(9, evening));
        QCOMPARE(Text(10, 1), QString("18:00:00"));
        // Column 4 is "DIMM 2", so it holds the value of entries[1].
        QCOMPARE(Text(10, 4), QString("40"));
        // Rows filled from a unit's answer are painted light green.
        QCOMPARE(PaintedColour(View(), 9, 1), QColor(215, 255, 215));
        // A stored day that is no valid day: its number cell turns red.
        DayRecord single;
        single.entries[0] = {6 * 1800, 0};
        // A day with only one entry is not a valid day, yet it is stored and shown. Only its
        // number cell (column 0) turns red, while the time cells keep the answer's green.
        Uplink(kSerial, DayItem(11, single));
        QCOMPARE(PaintedColour(View(), 11, 0), QColor(255, 0, 0));
        QCOMPARE(PaintedColour(View(), 11, 1), QColor(215, 255, 215));
        // Another unit's answer leaves this window alone.
        Uplink(kOtherSerial, DayItem(9, single));
        QCOMPARE(Text(10, 1), QString("18:00:00"));
    }

    void readKeysMarkTheRowsAndKeepUnwrittenEdits() {
        // This edit in row 20 is not written. It is used to show that reading other rows does not
        // reset it.
        TypeInto(20, 1, "05:00");
        SelectRows(1, 3);
        const std::size_t jobs = Core().jobs.Count();
        // F3 reads the selected rows (days 0 to 2) with one job and marks each of them as
        // requested. Rows that are not selected keep their state.
        Key(Qt::Key_F3);
        QCOMPARE(Core().jobs.Count(), jobs + 1);
        QCOMPARE(State(kSerial, 0), DayState::ReadRequested);
        QCOMPARE(State(kSerial, 2), DayState::ReadRequested);
        QCOMPARE(State(kSerial, 3), DayState::Default);
        QCOMPARE(Text(20, 1), QString("05:00"));
        ClickCell(View(), 9, 1);
        // Rows waiting for a read answer are yellow.
        QCOMPARE(PaintedColour(View(), 0, 1), QColor(255, 255, 0));

        // F5 requests every day, up to day 365 in the 366th row, and still leaves the unwritten
        // text in row 20 as it is.
        Key(Qt::Key_F5);
        QCOMPARE(State(kSerial, 365), DayState::ReadRequested);
        QCOMPARE(Text(20, 1), QString("05:00"));
        // Ctrl+A takes columns 0 to 10 of every row; F8 clears the marks.
        Key(Qt::Key_A, Qt::ControlModifier);
        const QModelIndexList selected = View().selectionModel()->selectedIndexes();
        // 366 rows times 11 columns: the date column 11 is never part of the selection.
        QCOMPARE(selected.size(), 366 * 11);
        QVERIFY(!View().selectionModel()->isSelected(View().model()->index(5, 11)));
        // F8 puts every day back to Default, including those F5 marked.
        Key(Qt::Key_F8);
        QCOMPARE(State(kSerial, 0), DayState::Default);
        QCOMPARE(State(kSerial, 365), DayState::Default);
    }

    // Opens the grid's popup menu on a cell and picks an item of its "Столбец" submenu.
    void ColumnCommand(int row, int column, QAction* item) {
        Activate();
        RightClickCell(View(), row - 1, column);
        QMenu* sub =
            ClickMenuItem(*Editor().GridMenu(), Editor().GridEditing().columnMenu->menuAction());
        // A null result means the submenu did not open.
        QVERIFY(sub != nullptr);
        ClickMenuItem(*sub, item);
    }

    // Runs the command; true when it asked anything (the question is closed unanswered).
    bool Asks(const std::function<void()>& command) {
        // No dialog is awaited here (asking nothing is an answer), so no WhenModal: a timer
        // looks for one while the command runs, and a few turns after.
        bool asked = false;
        QTimer look;
        // A zero interval fires on every turn of any event loop, including the nested loop of a
        // modal dialog, which is where the dialog gets rejected.
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [&asked] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->reject();
            }
        });
        look.start();
        command();
        // Sixty extra turns give a dialog that was posted after the command returned time to
        // appear.
        for (int turn = 0; turn < 60; ++turn) {
            QCoreApplication::processEvents();
        }
        return asked;
    }

    void popupShiftsTimesAndValuesOfTheCurrentColumn() {
        TypeInto(1, 1, "23:30:00");
        TypeInto(2, 1, "10:00:15");
        TypeInto(3, 1, "not a time");
        ScheduleGridEditing& editing = Editor().GridEditing();
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Увеличить время"));
            QCOMPARE(dialog.findChild<QLabel*>()->text(), QString("Введите количество секунд"));
            QCOMPARE(dialog.Edit()->text(), QString("1"));
            TypeAndConfirm(dialog, "3600");
        });
        ColumnCommand(1, 1, editing.timeUpAction);
        // One hour is added to 23:30:00. The result wraps past midnight to 0:30, and the short
        // form shows the result was recomputed rather than stored.
        QCOMPARE(Text(1, 1), QString("0:30"));
        QCOMPARE(Text(2, 1), QString("11:00:15"));
        // Text that is not a time is skipped and left untouched.
        QCOMPARE(Text(3, 1), QString("not a time"));
        QCOMPARE(Text(1, 3), QString("16:51:00"));  // only the current column

        TypeInto(1, 5, "00:10:00");
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Уменьшить время"));
            TypeAndConfirm(dialog, "1200");
        });
        ColumnCommand(1, 5, editing.timeDownAction);
        // 00:10:00 minus 1200 s wraps backwards past midnight to 23:50.
        QCOMPARE(Text(1, 5), QString("23:50"));

        // A value shift on a time column asks nothing and changes nothing.
        ClickCell(View(), 0, 1);
        // Triggering the action directly, with the current cell in time column 1, checks that it
        // asks nothing and changes nothing.
        QVERIFY(!Asks([&editing] { editing.valueUpAction->trigger(); }));
        QCOMPARE(Text(1, 1), QString("0:30"));

        TypeInto(1, 6, "250");
        TypeInto(2, 6, "5");
        TypeInto(3, 6, "");
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Увеличить значение"));
            QCOMPARE(dialog.findChild<QLabel*>()->text(), QString("Введите добавку"));
            TypeAndConfirm(dialog, "10");
        });
        ColumnCommand(1, 6, editing.valueUpAction);
        // Adding 10 to 250 stops at 255, 5 becomes 15, and row 4's 0 becomes 10.
        QCOMPARE(Text(1, 6), QString("255"));
        QCOMPARE(Text(2, 6), QString("15"));
        QCOMPARE(Text(3, 6), QString(""));  // an empty entry stays empty
        QCOMPARE(Text(4, 6), QString("10"));
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.findChild<QLabel*>()->text(), QString("Введите вычитаемое"));
            TypeAndConfirm(dialog, "20");
        });
        ColumnCommand(1, 6, editing.valueDownAction);
        QCOMPARE(Text(1, 6), QString("235"));
        // Subtracting 20 takes 255 to 235 and 15 to 0, so values never go below 0.
        QCOMPARE(Text(2, 6), QString("0"));
    }

    void popupFillsCopiesAndPastesWholeColumns() {
        ScheduleGridEditing& editing = Editor().GridEditing();
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Заполнение столбца"));
            QCOMPARE(dialog.Edit()->text(), QString("0"));
            TypeAndConfirm(dialog, "7");
        });
        // Filling acts on the whole column, not on the clicked row 100. Every row from 1 to 366
        // gets 7.
        ColumnCommand(100, 10, editing.fillAction);
        for (int row : {1, 100, 366}) {
            QCOMPARE(Text(row, 10), QString("7"));
        }
        ColumnCommand(1, 1, editing.copyAction);
        // The copied column is remembered, and the later paste into column 9 takes all 366 rows
        // from it.
        QCOMPARE(editing.CopiedColumn(), 1);
        ColumnCommand(5, 9, editing.pasteAction);
        for (int row : {1, 2, 366}) {
            QCOMPARE(Text(row, 9), Text(row, 1));
        }
        // Guards against both columns being empty, which would make the equality checks above
        // prove nothing.
        QVERIFY(!Text(1, 9).isEmpty());
        // The day-number column is fixed: pasting there changes nothing.
        ColumnCommand(5, 0, editing.pasteAction);
        QCOMPARE(Text(5, 0), QString("5"));
    }

    void intervalDialogReadsFromTheFirstDateToTheSecond() {
        const int year = QDate::currentDate().year();
        WhenModal<DateRangeDialog>([year](DateRangeDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Выбор интервала дат"));
            // The dialog opens on yesterday to today, as long as nothing has been chosen yet.
            QCOMPARE(dialog.FromCalendar()->selectedDate(), QDate::currentDate().addDays(-1));
            QCOMPARE(dialog.ToCalendar()->selectedDate(), QDate::currentDate());
            dialog.FromCalendar()->setSelectedDate(QDate(year, 1, 10));
            dialog.ToCalendar()->setSelectedDate(QDate(year, 1, 12));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        // 10 to 12 January are days 9 to 11 (the day of the year minus one). Both ends are
        // included and days 8 and 12 stay as they were.
        Key(Qt::Key_F4);
        QCOMPARE(State(kSerial, 8), DayState::Default);
        QCOMPARE(State(kSerial, 9), DayState::ReadRequested);
        QCOMPARE(State(kSerial, 11), DayState::ReadRequested);
        QCOMPARE(State(kSerial, 12), DayState::Default);
        // The dates are remembered; a second date before the first reads nothing.
        WhenModal<DateRangeDialog>([year](DateRangeDialog& dialog) {
            // The dates chosen in the first dialog come back the next time it opens.
            QCOMPARE(dialog.FromCalendar()->selectedDate(), QDate(year, 1, 10));
            dialog.FromCalendar()->setSelectedDate(QDate(year, 3, 1));
            dialog.ToCalendar()->setSelectedDate(QDate(year, 2, 1));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        const std::size_t jobs = Core().jobs.Count();
        Key(Qt::Key_F4);
        // 1 March to 1 February is a reversed range, so no read job is added at all.
        QCOMPARE(Core().jobs.Count(), jobs);
    }

    void calendarGoesToTheDayOrReadsIt() {
        const int year = QDate::currentDate().year();
        WhenModal<DayCalendarDialog>([year](DayCalendarDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Выбор дня года"));
            QCOMPARE(dialog.Chosen(), QDate::currentDate());
            QVERIFY(dialog.ReadButton()->isVisible());
            dialog.Calendar()->setSelectedDate(QDate(year, 2, 1));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        Key(Qt::Key_F7);
        // OK only moves the current row. 1 February is day 32 of the year, so the current row
        // becomes 32.
        QCOMPARE(View().CurrentGridRow(), std::optional<int>(32));
        WhenModal<DayCalendarDialog>([year](DayCalendarDialog& dialog) {
            dialog.Calendar()->setSelectedDate(QDate(year, 3, 5));
            QTest::mouseClick(dialog.ReadButton(), Qt::LeftButton);
        });
        Key(Qt::Key_F7);
        // The Read button requests just the chosen day, here 5 March, and the next day is left
        // alone.
        const int day = QDate(year, 3, 5).dayOfYear() - 1;
        QCOMPARE(State(kSerial, day), DayState::ReadRequested);
        QCOMPARE(State(kSerial, day + 1), DayState::Default);
    }

    void csvAndCFilesRoundTrip() {
        // The text is typed in UTF-8, saved in code page 1251 and read back as the same letters
        // when the file is opened again.
        TypeInto(1, 9, "Утро");  // a Cyrillic text keeps its letters in code page 1251
        const QString csv = QString::fromStdString((Dir() / "days.csv").string());
        WhenModal<QFileDialog>([csv](QFileDialog& dialog) { testing::ChooseFile(dialog, csv); });
        Editor().fileMenu.saveCsv->trigger();
        const std::string saved = FileBytes(Dir() / "days.csv");
        // Each line has the row number, the ten time and value fields and the text of column 11
        // (empty for a custom label), and ends in CR LF. The text "Утро" typed into column 9 sits
        // in the tenth field.
        QVERIFY(saved.starts_with("1;07:45:00;0;16:51:00;255;23:59:00;0;;;" + Utf8ToCp1251("Утро") +
                                  ";;\r\n2;"));
        QCOMPARE(Editor().StatusText(), csv);

        {
            std::ofstream out(Dir() / "some.csv", std::ios::binary);
            // The lines numbered 0 and 367 are outside rows 1 to 366. Row 1 stays empty
            // afterwards, so the line numbered 0 fills no row.
            out << "0;01:00;1;\r\n367;02:00;2;\r\n4;05:00;0;19:00;255;\r\n";
        }
        const QString some = QString::fromStdString((Dir() / "some.csv").string());
        WhenModal<QFileDialog>([some](QFileDialog& dialog) { testing::ChooseFile(dialog, some); });
        Editor().fileMenu.openCsv->trigger();
        // Every row is cleared before the file is read, so the defaults do not survive under rows
        // the file leaves out.
        QCOMPARE(Text(1, 1), QString(""));  // the grid is cleared first
        // Loaded text is shown as it appears in the file, without seconds added.
        QCOMPARE(Text(4, 1), QString("05:00"));
        QCOMPARE(Text(4, 4), QString("255"));
        // The status line shows the file that was opened last.
        QCOMPARE(Editor().StatusText(), some);

        WhenModal<QFileDialog>([csv](QFileDialog& dialog) { testing::ChooseFile(dialog, csv); });
        Editor().fileMenu.openCsv->trigger();
        QCOMPARE(Text(1, 9), QString("Утро"));
        QCOMPARE(Text(1, 1), QString("07:45:00"));

        const QString c = QString::fromStdString((Dir() / "table.c").string());
        WhenModal<QFileDialog>([c](QFileDialog& dialog) { testing::ChooseFile(dialog, c); });
        Editor().fileMenu.exportC->trigger();
        const std::string source = FileBytes(Dir() / "table.c");
        QVERIFY(
            source.starts_with("#define NO_TIME  (0xFFFF)\r\n#define NO_DIM   (0xFF)\r\n"
                               "DAY_RECORD DayRecordDef[]=\r\n{\r\n    { 13950,0,"));
        QVERIFY(source.ends_with("};\r\n"));
        Editor().close();
        window_->close();
        // The window remembers the C file's path in Kandela.ini when it closes. That is why both
        // windows are closed before the file is read.
        QCOMPARE(TFastIniFile(Dir() / "Kandela.ini").ReadString("SETUP", "CFileName", ""),
                 c.toStdString());
    }

    void writingIntoAddedUnitsAsksFirst() {
        Editor().AddUnit(Unit(kOtherSerial));
        // The status line counts the units this editor writes to: the editor's own unit and the
        // one added.
        QCOMPARE(Editor().StatusText(), QString("Выбрано БУС: 2"));
        TypeInto(30, 1, "04:00");
        SelectRows(30, 30);
        QString asked;
        WhenModal<TFOkDialog>([&asked](TFOkDialog& box) {
            asked = box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            // Answering No writes nothing, not even to the editor's own unit.
            QTest::mouseClick(box.NoButton(), Qt::LeftButton);
        });
        Key(Qt::Key_F6);
        QCOMPARE(asked, QString("Внимание: Запись будет выполнена в несколько БУС (всего 2 ) !\n"
                                "Продолжить ?"));
        QCOMPARE(State(kSerial, 29), DayState::Default);
        const std::size_t jobs = Core().jobs.Count();
        WhenModal<TFOkDialog>(
            [](TFOkDialog& box) { QTest::mouseClick(box.YesButton(), Qt::LeftButton); });
        Key(Qt::Key_F6);
        QCOMPARE(State(kSerial, 29), DayState::WrittenToSend);
        QCOMPARE(State(kOtherSerial, 29), DayState::WrittenToSend);
        QVERIFY(Unit(kOtherSerial).Schedule().Day(29) == Unit(kSerial).Schedule().Day(29));
        // One job per unit, and both units receive the same day.
        QCOMPARE(Core().jobs.Count(), jobs + 2);
    }

    void deletingOrClearingUnitsClosesTheirEditors() {
        QVERIFY(OpenEditorOf(kOtherSerial) != nullptr);
        QCOMPARE(window_->ScheduleEditors()->Count(), std::size_t{2});
        window_->Devices()->SelectUnitBySerial(kSerial);
        // Deleting the unit closes its editor through deleteLater, so the posted deletions are
        // delivered before the QPointer is checked.
        window_->Devices()->DeleteSelected();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor_.isNull());
        QCOMPARE(window_->ScheduleEditors()->Count(), std::size_t{1});
        // Clearing the whole list closes every remaining editor.
        window_->Devices()->ClearAll();
        QCOMPARE(window_->ScheduleEditors()->Count(), std::size_t{0});
    }

    void loadDefaultAsksAndStayOnTopToggles() {
        TypeInto(1, 1, "05:00");
        SelectRows(1, 1);
        // The row is written first, so the check that follows can show that loading the default
        // also resets its state.
        Key(Qt::Key_F6);
        QCOMPARE(State(kSerial, 0), DayState::WrittenToSend);
        WhenModal<TFOkDialog>([](TFOkDialog& box) {
            QCOMPARE(box.findChild<QLabel*>()->text(),
                     QString("Действительно загрузить расписание \"По умолчанию\"?\n"
                             "Текущее расписание будет утеряно !!!"));
            QTest::mouseClick(box.YesButton(), Qt::LeftButton);
        });
        Editor().fileMenu.loadDefault->trigger();
        // After the Yes answer, row 1 shows the default times again and day 0 loses its written
        // mark.
        QCOMPARE(Text(1, 1), QString("07:45:00"));
        QCOMPARE(State(kSerial, 0), DayState::Default);

        QVERIFY(!Editor().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        Editor().onTopAction->trigger();
        // Changing window flags hides a Qt window, so the visibility check shows that the editor
        // was shown again.
        QVERIFY(Editor().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(Editor().isVisible());
    }

    void gridExportWritesEveryRow() {
        const QString file = QString::fromStdString((Dir() / "grid.csv").string());
        WhenModal<QFileDialog>([file](QFileDialog& dialog) {
            testing::ChooseFile(dialog, file);
            // The question that comes after the file is chosen is answered No, and the file is
            // still written.
            AnswerEach<TFOkDialog>(1, [](TFOkDialog& box) { box.NoButton()->click(); });
        });
        RightClickCell(View(), 0, 1);
        QMenu* exports =
            ClickMenuItem(*Editor().GridMenu(), Editor().GridEditing().exportMenu->menuAction());
        QVERIFY(exports != nullptr);
        ClickMenuItem(*exports, Editor().GridEditing().exportCsvAction);
        // The file is written in code page 1251 and converted back here so it can be compared with
        // UTF-8 text.
        const std::string text = Cp1251ToUtf8(FileBytes(Dir() / "grid.csv"));
        QVERIFY2(text.starts_with(
                     "№;Время 1;DIMM 1;Время 2;DIMM 2;Время 3;DIMM 3;Время 4;DIMM 4;"
                     "Время 5;DIMM 5;\r\n1;07:45:00;0;16:51:00;255;23:59:00;0;;;;;1 января\r\n"),
                 text.substr(0, 200).c_str());
        // One header line plus one line for each of the 366 rows, each ending in a line feed.
        QCOMPARE(std::count(text.begin(), text.end(), '\n'), 367);
    }
};

QTEST_MAIN(FormCalendarTest)
#include "FormCalendarTest.moc"
