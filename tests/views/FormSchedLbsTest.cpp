// The relay schedule window driven as an operator does, offscreen: its menus, the grid's
// popup, double clicks, Enter and Delete on cells, the files, and the station's answers
// arriving through the console's real base-station routing while the window waits.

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
#include "app/ModalAnswers.h"
#include "lbs/LbsSchedule.h"
#include "lbs/LoraBaseStationList.h"
#include "lbs/RelayScheduleFile.h"
#include "lbs/StationRouting.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/TextDialog.h"
#include "views/FormSchedLbs.h"
#include "views/ScheduleDateDialogs.h"
#include "views/ScheduleGridEditing.h"
#include "views/ScheduleGridView.h"

using namespace nocturna;
using namespace nocturna::views;
using nocturna::app::MessageDialog;
using nocturna::app::TextDialog;
using nocturna::testing::AnswerEach;
using nocturna::testing::ClickCell;
using nocturna::testing::ClickMenuItem;
using nocturna::testing::DoubleClickCell;
using nocturna::testing::PaintedColour;
using nocturna::testing::RightClickCell;
using nocturna::testing::TempDir;
using nocturna::testing::TypeAndConfirm;
using nocturna::testing::WhenModal;

namespace {

// Every topic for relay 2 of this station starts with kPrefix. The tests add the leaf names CHD,
// SHD, MOD and CMD to it.
constexpr const char* kStationId = "00800000a00003e9";
const std::string kPrefix = std::string("lbs/") + kStationId + "/do/2/";

// Reads the whole file in binary mode, so the texts the window writes are compared byte for byte.
// A file that cannot be opened gives an empty string.
std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The broker as the window sees it.
class RecordingBroker final : public StationPublisher, public StationSubscriber {
  public:
    void Publish(std::string_view topic, std::string_view text) override {
        published.emplace_back(topic, text);
    }
    void Subscribe(std::string_view topic) override { subscribed.emplace_back(topic); }
    void Unsubscribe(std::string_view topic) override { unsubscribed.emplace_back(topic); }

    std::vector<std::pair<std::string, std::string>> published;
    std::vector<std::string> subscribed;
    std::vector<std::string> unsubscribed;
};

}  // namespace

class FormSchedLbsTest : public QObject {
    Q_OBJECT

  private:
    std::filesystem::path Dir() const { return dir_->Path(); }
    // The relay file for relay 2 of the station, inside the DataLbs folder of the data directory.
    std::filesystem::path RelayFile() const {
        return Dir() / "DataLbs" / (std::string(kStationId) + "_2.ini");
    }

    // The station's first message makes its record, as the router does.
    void MakeStation() {
        // The station list is built over the test folder and the manual clock. The routing takes
        // the same sinks_ the window registers with, so answers passed to Route reach the window.
        stations_ = std::make_unique<LORA_BASE_STATION_LIST>(
            LORA_BASE_STATION_LIST::Context{Dir(), nullptr, nullptr, clock_});
        routing_ = std::make_unique<StationRouting>(*stations_, sinks_);
        // Any message from the station creates its record. The list must then hold exactly that
        // one station, which OpenWindow takes as Item(0).
        routing_->HandleMessage(std::string("lbs/") + kStationId + "/QLT", "0");
        QVERIFY(stations_->Count() == 1);
    }

    void OpenWindow() {
        // The session is relay 2 of the first station in the current year, with broker_ given for
        // both publishing and subscribing.
        window_ = std::make_unique<TFormSchedLbs>(
            nullptr, TFormSchedLbs::Context{
                         .session = {*stations_->Item(0), 2, Dir(), broker_, broker_,
                                     QDate::currentDate().year()},
                         .replySlot = &sinks_.scheduleReply,
                         .debugLine = [this](std::string_view line) { debug_.emplace_back(line); },
                     });
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    ScheduleGridView& View() { return *window_->View(); }
    // Row is one-based and column zero-based, as in the grid's "№" column.
    QString Text(int row, int column) {
        return View().model()->index(row - 1, column).data().toString();
    }
    void TypeInto(int row, int column, const QString& text) {
        // The answer is queued before the double click because DoubleClickCell does not return
        // until the modal dialog closes.
        WhenModal<TextDialog>([text](TextDialog& dialog) { TypeAndConfirm(dialog, text); });
        DoubleClickCell(View(), row - 1, column);
    }
    // Opens a menu of the menu bar and clicks one of its items.
    void MenuBarCommand(const QString& menuTitle, QAction* item) {
        QMenuBar& bar = *window_->MenuBar();
        // Only the first menu whose title matches is opened. If no title matches, the test fails
        // and names the menu.
        for (QAction* menu : bar.actions()) {
            if (menu->text() == menuTitle) {
                QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(menu).center());
                ClickMenuItem(*menu->menu(), item);
                return;
            }
        }
        QFAIL(qPrintable("no menu " + menuTitle));
    }
    void Route(const std::string& leaf, const std::string& payload) {
        // Goes through the real StationRouting, then processes events so the window has handled
        // the answer before the caller checks it.
        routing_->HandleMessage(kPrefix + leaf, payload);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TempDir> dir_;
    ManualClock clock_;
    // Declared before the station list and routing because the routing keeps a reference to it and
    // the window writes its own address into it.
    StationSinks sinks_;
    std::unique_ptr<LORA_BASE_STATION_LIST> stations_;
    std::unique_ptr<StationRouting> routing_;
    // Declared before window_, so it is destroyed after the window, which holds references to it.
    RecordingBroker broker_;
    std::vector<std::string> debug_;
    // The last member, so it is destroyed first; cleanup also resets it first by hand.
    std::unique_ptr<TFormSchedLbs> window_;

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        // A fresh broker for each test, so recorded calls do not carry over from one test to the
        // next.
        broker_ = RecordingBroker{};
        debug_.clear();
        MakeStation();
        OpenWindow();
    }

    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        window_.reset();
        routing_.reset();
        stations_.reset();
        dir_.reset();
    }

    void captionGridAndTodaysRow() {
        QCOMPARE(window_->windowTitle(), QString("Базовая станция 00800000a00003e9 Реле 2"));
        QCOMPARE(View().model()->headerData(2, Qt::Horizontal).toString(), QString("Вкл 1"));
        QCOMPARE(View().model()->headerData(9, Qt::Horizontal).toString(), QString("Время 5"));
        QCOMPARE(Text(1, 1), QString("08:00:00"));
        QCOMPARE(Text(1, 2), QString("0"));
        QCOMPARE(Text(1, 3), QString("20:00:00"));
        QCOMPARE(Text(1, 4), QString("1"));
        QCOMPARE(Text(1, 11), QString("1 января"));
        // The current row on opening is today's day of the year, a one-based row number.
        QCOMPARE(View().CurrentGridRow(), std::optional<int>(QDate::currentDate().dayOfYear()));
        // With no relay file yet the schedule counts as modified, which makes closing the window
        // write the file.
        QVERIFY(window_->Modified());  // no file yet: closing writes one
        QCOMPARE(sinks_.scheduleReply, static_cast<ScheduleReplySink*>(window_.get()));
        // Column 0 as wide as "0036600"; the other eleven share the width less 12 pixels.
        const int first = View().fontMetrics().horizontalAdvance("0036600");
        QCOMPARE(View().columnWidth(0), first);
        // Exact integer division: with an 800 pixel viewport and a 50 pixel first column, each of
        // the eleven gets (800 - 50 - 12) / 11 = 67.
        QCOMPARE(View().columnWidth(1), (View().viewport()->width() - first - 12) / 11);
    }

    void cellsAreEditedByDoubleClickAndEnterAndClearedByDelete() {
        TypeInto(3, 5, "12:00");
        QCOMPARE(Text(3, 5), QString("12:00"));
        ClickCell(View(), 2, 6);
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Изменить"));
            QCOMPARE(dialog.Edit()->text(), QString(""));
            TypeAndConfirm(dialog, "1");
        });
        // Enter on the current cell opens the same "Изменить" dialog as a double click, starting
        // from the cell's current text.
        QTest::keyClick(&View(), Qt::Key_Return);
        QCOMPARE(Text(3, 6), QString("1"));
        ClickCell(View(), 2, 1);
        QTest::keyClick(&View(), Qt::Key_Delete);
        QCOMPARE(Text(3, 1), QString(""));
        // The popup's "Очистить ячейку" does the same; the number and date columns stay.
        RightClickCell(View(), 2, 3);
        ClickMenuItem(*window_->GridMenu(), window_->clearCellAction);
        QCOMPARE(Text(3, 3), QString(""));
        ClickCell(View(), 2, 0);
        QTest::keyClick(&View(), Qt::Key_Delete);
        // The number column is fixed: Delete there leaves the row number 3.
        QCOMPARE(Text(3, 0), QString("3"));
    }

    void writingSendsTheTakenScheduleAndKeepsSchedTxt() {
        TypeInto(1, 1, "08:00:01");
        TypeInto(1, 2, "1");
        MenuBarCommand("Базовая станция", window_->writeAction);
        QCOMPARE(broker_.published.size(), std::size_t{1});
        // Writing publishes the whole schedule once on the CHD leaf.
        QCOMPARE(broker_.published[0].first, kPrefix + "CHD");
        const std::string& list = broker_.published[0].second;
        QVERIFY2(list.starts_with("28801,72001,115200,158401,"), list.substr(0, 60).c_str());
        // sched.txt in the data folder holds exactly the text that was sent.
        QCOMPARE(FileBytes(Dir() / "sched.txt"), list);
        // The session stores the edited time in seconds: 08:00:01 is 8 * 3600 + 1 = 28801.
        QCOMPARE(window_->Session().Schedule()[0].points[0].time, 28801);
    }

    void aRowOutOfOrderStopsTheTakingWithItsMessage() {
        TypeInto(5, 1, "20:00:00");
        TypeInto(5, 3, "08:00:00");
        QString said;
        WhenModal<MessageDialog>([&said](MessageDialog& box) {
            said = box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            QTest::mouseClick(box.Button(), Qt::LeftButton);
        });
        MenuBarCommand("Базовая станция", window_->writeAction);
        // One message names the first bad row, and then the schedule is published anyway.
        QCOMPARE(said, QString("Ошибка: Строка номер 5 содержит ошибочные данные !"));
        QCOMPARE(broker_.published.size(), std::size_t{1});  // the rest is sent as it was
        // The stored day is still in order, so the row is not red; a file holding a day out
        // of order is.
        QCOMPARE(PaintedColour(View(), 4, 1), QColor(Qt::white));
    }

    void readingTheScheduleTakesTheStationsAnswer() {
        MenuBarCommand("Базовая станция", window_->readScheduleAction);
        // Reading subscribes to the answer leaf first and only then publishes the "?" request on
        // CHD.
        QCOMPARE(broker_.subscribed, std::vector<std::string>{kPrefix + "SHD"});
        QCOMPARE(broker_.published.back(), std::make_pair(kPrefix + "CHD", std::string("?")));
        Route("SHD", "28800,72001,86400,158401");
        // Handling the answer ends the subscription.
        QCOMPARE(broker_.unsubscribed, std::vector<std::string>{kPrefix + "SHD"});
        QCOMPARE(Text(1, 1), QString("08:00:00"));
        QCOMPARE(Text(1, 2), QString("0"));
        QCOMPARE(Text(1, 3), QString("20:00:00"));
        QCOMPARE(Text(1, 4), QString("1"));
        QCOMPARE(Text(2, 1), QString("00:00:00"));
        QCOMPARE(Text(2, 3), QString("20:00:00"));
        // Rows the answer does not reach are left empty.
        QCOMPARE(Text(3, 1), QString(""));
        // The raw answer is kept in insched.txt as received.
        QCOMPARE(FileBytes(Dir() / "insched.txt"), std::string("28800,72001,86400,158401"));
        // Once answered, another message on that topic changes nothing.
        Route("SHD", "72001");
        QCOMPARE(Text(1, 1), QString("08:00:00"));
    }

    void readingTheModeShowsIt() {
        MenuBarCommand("Базовая станция", window_->readModeAction);
        QCOMPARE(broker_.subscribed, std::vector<std::string>{kPrefix + "MOD"});
        // Reading the mode only subscribes; no request is published.
        QVERIFY(broker_.published.empty());
        QString said;
        WhenModal<MessageDialog>([&said](MessageDialog& box) {
            said = box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        Route("MOD", "1");
        // QTRY_VERIFY waits because the message box may only open on a later turn of the event
        // loop.
        QTRY_VERIFY(!said.isEmpty());
        QCOMPARE(said, QString("Внимание: Текущий режим реле2:\nРАСПИСАНИЕ"));

        MenuBarCommand("Базовая станция", window_->remoteModeAction);
        MenuBarCommand("Базовая станция", window_->scheduleModeAction);
        QCOMPARE(broker_.published.size(), std::size_t{2});
        QCOMPARE(broker_.published[0], std::make_pair(kPrefix + "CMD", std::string("0")));
        // The remote command sends "0" and the schedule command sends "1", each on the CMD leaf,
        // in the order given.
        QCOMPARE(broker_.published[1], std::make_pair(kPrefix + "CMD", std::string("1")));
    }

    void closingWritesTheRelayFileAndStopsWaiting() {
        TypeInto(10, 5, "23:00");
        TypeInto(10, 6, "0");
        MenuBarCommand("Базовая станция", window_->readScheduleAction);
        // Escape closes the window while a schedule read is still pending.
        QTest::keyClick(&View(), Qt::Key_Escape);
        QVERIFY(!window_->isVisible());
        // Closing ends the pending subscription, and the window removes itself from the reply
        // slot.
        QCOMPARE(broker_.unsubscribed, std::vector<std::string>{kPrefix + "SHD"});
        QCOMPARE(sinks_.scheduleReply, nullptr);
        RelaySchedule saved{};
        QVERIFY(LoadRelaySchedule(RelayFile(), saved));
        // Row 10, column 5 is the third time of day 9, stored in seconds: 23 * 3600 = 82800.
        QCOMPARE(saved[9].points[2].time, 23 * 3600);
        // Row 11 was not touched and is saved as the default day.
        QCOMPARE(saved[10], DefaultRelayDay());
    }

    // A relay file that is there but cannot be read (a folder in its place, a damaged file)
    // is named in the window and the debug panel, never overwritten, and the default
    // schedule standing in for it goes to the station only when the operator says so.
    void anUnreadFileIsSaidKeptAndItsStandInSentOnlyWhenConfirmed_data() {
        // Runs the test below twice: once with a folder in place of the relay file and once with
        // bytes that cannot be read as a relay file.
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder in its place") << true;
        QTest::newRow("a damaged file") << false;
    }
    void anUnreadFileIsSaidKeptAndItsStandInSentOnlyWhenConfirmed() {
        QFETCH(bool, folder);
        // The window from init wrote a relay file because none existed, so it is removed before
        // the unreadable one is set up.
        window_.reset();  // the one over no file, which wrote one
        std::filesystem::remove(RelayFile());
        static constexpr char kDamaged[] = "\0\x01\x02 not a schedule \xff\r\nR0=08:00:00-1\r\n";
        // Built with an explicit length so the embedded zero bytes stay in the string. The
        // literal's closing NUL is left out.
        const std::string damaged(kDamaged, sizeof kDamaged - 1);
        if (folder) {
            std::filesystem::create_directories(RelayFile() / "inside");
        } else {
            nocturna::testing::WriteBytes(RelayFile(), damaged);
        }
        debug_.clear();
        OpenWindow();
        const QString path = QString::fromStdString(RelayFile().string());
        QVERIFY2(
            window_->StatusText().contains("не прочитано") && window_->StatusText().contains(path),
            qPrintable(window_->StatusText()));
        // Exactly one debug line, and it names the file.
        QCOMPARE(debug_.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(debug_[0]).contains(path));
        QCOMPARE(Text(1, 1), QString("08:00:00"));  // the default stands in
        // Not modified, so closing does not try to write over the unreadable file.
        QVERIFY(!window_->Modified());

        QString asked;
        WhenModal<app::TFOkDialog>([&asked](app::TFOkDialog& box) {
            asked = box.findChild<QLabel*>()->text();
            box.NoButton()->click();
        });
        MenuBarCommand("Базовая станция", window_->writeAction);
        // Writing first asks kSendUnreadQuestion. After a No nothing is published; after a Yes the
        // schedule is published once.
        QCOMPARE(asked, QString(TFormSchedLbs::kSendUnreadQuestion));
        QVERIFY(broker_.published.empty());
        WhenModal<app::TFOkDialog>([](app::TFOkDialog& box) { box.YesButton()->click(); });
        MenuBarCommand("Базовая станция", window_->writeAction);
        QCOMPARE(broker_.published.size(), std::size_t{1});

        // An edit is not written over the file; closing says so.
        TypeInto(10, 5, "23:00");
        TypeInto(10, 6, "0");
        QString said;
        WhenModal<MessageDialog>([&said](MessageDialog& box) {
            said = box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        QTest::keyClick(&View(), Qt::Key_Escape);
        QVERIFY(!window_->isVisible());
        // After the edit, closing reports with the file's path that the changes were not saved.
        QVERIFY2(said.contains("не сохранены") && said.contains(path), qPrintable(said));
        // The file is left exactly as it was: still a folder, or the same bytes.
        if (folder) {
            QVERIFY(std::filesystem::is_directory(RelayFile()));
        } else {
            QCOMPARE(FileBytes(RelayFile()), damaged);
        }
    }

    // Once the station's own schedule came, sending it asks nothing.
    void theStationsAnswerStandsForAnUnreadFile() {
        window_.reset();
        std::filesystem::remove(RelayFile());
        // An unreadable relay file: a folder where the file should be.
        std::filesystem::create_directories(RelayFile());
        OpenWindow();
        MenuBarCommand("Базовая станция", window_->readScheduleAction);
        Route("SHD", "28800,72001");
        MenuBarCommand("Базовая станция", window_->writeAction);
        // The "?" request and then the schedule. No question was asked before sending, because
        // none was queued and a queued answer would have been required.
        QCOMPARE(broker_.published.size(), std::size_t{2});
        QCOMPARE(broker_.published.back(),
                 std::make_pair(kPrefix + "CHD", std::string("28800,72001")));
    }

    void csvImportAndExportAndTheCTable() {
        {
            std::ofstream out(Dir() / "in.csv", std::ios::binary);
            // Row 3 gets a time and a value. The line for row 4 ends after its time. The line
            // numbered 0 fills no row. Row 5 gets two full points.
            out << "3;07:30:00;0\r\n4;07:30:00\r\n0;01:00:00;1;\r\n5;06:00:00;1;19:00:00;0;\r\n";
        }
        const QString in = QString::fromStdString((Dir() / "in.csv").string());
        WhenModal<QFileDialog>([in](QFileDialog& dialog) { testing::ChooseFile(dialog, in); });
        MenuBarCommand("Файл", window_->fileMenu.openCsv);
        // The grid is cleared before import, so rows the file does not fill are empty.
        QCOMPARE(Text(1, 1), QString(""));
        QCOMPARE(Text(3, 1), QString("07:30:00"));
        QCOMPARE(Text(3, 2), QString("0"));
        QCOMPARE(Text(3, 3), QString(""));
        // Row 4 stays empty even though its line has a time.
        QCOMPARE(Text(4, 1), QString(""));
        QCOMPARE(Text(5, 3), QString("19:00:00"));
        // After import the status line still shows the relay file, not the imported CSV.
        QCOMPARE(window_->StatusText(), QString::fromStdString(RelayFile().string()));

        const QString out = QString::fromStdString((Dir() / "out.csv").string());
        WhenModal<QFileDialog>([out](QFileDialog& dialog) { testing::ChooseFile(dialog, out); });
        MenuBarCommand("Файл", window_->fileMenu.saveCsv);
        const std::string saved = FileBytes(Dir() / "out.csv");
        // Each line has twelve fields: the row number, ten time and value fields and an empty date
        // field. Empty rows keep all their separators.
        QVERIFY(saved.starts_with("1;;;;;;;;;;;\r\n2;;;;;;;;;;;\r\n3;07:30:00;0;;;;;;;;;\r\n"));

        const QString c = QString::fromStdString((Dir() / "relay.c").string());
        WhenModal<QFileDialog>([c](QFileDialog& dialog) { testing::ChooseFile(dialog, c); });
        MenuBarCommand("Файл", window_->fileMenu.exportC);
        const std::string table = FileBytes(Dir() / "relay.c");
        QVERIFY(
            table.starts_with("#define NO_TIME  (-1)\r\n#define NO_DIM   (0)\r\n"
                              "DAY_RECORD_LBS DayRecordLbsDef[]=\r\n{\r\n"));
        QVERIFY2(
            table.find("    { 27000,0,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,"
                       "NO_DIM }, //  2 > 07:30:00 - 0,  - , - , - , - \r\n") != std::string::npos,
            table.substr(table.find("//  2") - 90, 160).c_str());
    }

    void aFileDayOutOfOrderIsRedAndTheCalendarHasNoReadButton() {
        window_.reset();
        RelaySchedule stored = DefaultRelaySchedule();
        // Day 6 (row 7) gets a first point at 21:00, later than the points after it, so the day is
        // out of order.
        stored[6].points[0] = {21 * 3600, 1};
        QVERIFY(SaveRelaySchedule(RelayFile(), stored));
        OpenWindow();
        // A schedule loaded from the file counts as unmodified.
        QVERIFY(!window_->Modified());
        // Clicking row 1 takes the selection away from the rows whose colours are checked.
        ClickCell(View(), 0, 1);
        QCOMPARE(PaintedColour(View(), 6, 1), QColor(255, 0, 0));
        // Unlike the unit editor, both the time cells and the number cell of the bad day are red.
        QCOMPARE(PaintedColour(View(), 6, 0), QColor(255, 0, 0));
        QCOMPARE(PaintedColour(View(), 5, 1), QColor(Qt::white));
        QCOMPARE(PaintedColour(View(), 5, 0), QColor(239, 239, 239));

        const int year = QDate::currentDate().year();
        WhenModal<DayCalendarDialog>([year](DayCalendarDialog& dialog) {
            // This calendar has no Read button. OK on 7 January only moves the current row to row
            // 7.
            QVERIFY(!dialog.ReadButton()->isVisible());
            dialog.Calendar()->setSelectedDate(QDate(year, 1, 7));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        RightClickCell(View(), 0, 1);
        ClickMenuItem(*window_->GridMenu(), window_->calendarAction);
        QCOMPARE(View().CurrentGridRow(), std::optional<int>(7));
    }
};

QTEST_MAIN(FormSchedLbsTest)
#include "FormSchedLbsTest.moc"
