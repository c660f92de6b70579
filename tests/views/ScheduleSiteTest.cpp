// The schedule windows of the console against the virtual site on a private Mosquitto, on
// the real clock: days 1 to 3 of a unit's schedule written from the editor reach the
// simulated unit, which keeps them, and come back when read after the console's copy went
// back to the default; a relay schedule written from the relay window reaches the simulated
// station, which answers the read with it on "SHD".

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "ScheduleWindowSupport.h"
#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DetailPanel.h"
#include "app/DevicePanel.h"
#include "app/MainWindow.h"
#include "app/MainWindowOptions.h"
#include "app/ModalAnswers.h"
#include "e2e/SimProcess.h"
#include "lbs/LbsSchedule.h"
#include "storage/IniFile.h"
#include "support/MosquittoBroker.h"
#include "support/SiteFixture.h"
#include "transport/MqttWorker.h"
#include "ui/ConfirmDialog.h"
#include "ui/TextDialog.h"
#include "views/FormCalendar.h"
#include "views/FormCalendarList.h"
#include "views/FormSchedLbs.h"
#include "views/ScheduleGridEditing.h"
#include "views/ScheduleGridView.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::ClickCell;
using nocturna::testing::ClickMenuItem;
using nocturna::testing::DoubleClickCell;
using nocturna::testing::MainWindowOptions;
using nocturna::testing::MosquittoBroker;
using nocturna::testing::RightClickCell;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::SimProcess;
using nocturna::testing::SiteFixture;
using nocturna::testing::TypeAndConfirm;
using nocturna::testing::WhenModal;

namespace {

// How long the test waits for anything before it gives up; not a measure of speed.
constexpr auto kPatience = std::chrono::seconds(90);
constexpr std::uint32_t kFirstSerial = 3001;

std::string FileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class ScheduleSiteTest : public QObject {
    Q_OBJECT

  private:
    bool Until(const std::function<bool()>& condition) {
        return RunEventsUntil(condition, kPatience);
    }

    ConsoleCore& Core() { return *window_->Core(); }

    // Types into a grid cell through its "Изменить" dialog.
    static void TypeInto(QTableView& view, int row, int column, const QString& text) {
        WhenModal<TextDialog>([text](TextDialog& dialog) { TypeAndConfirm(dialog, text); });
        DoubleClickCell(view, row - 1, column);
    }
    static QString Cell(QTableView& view, int row, int column) {
        return view.model()->index(row - 1, column).data().toString();
    }

    void MenuBarCommand(QMenuBar& bar, const QString& title, QAction* item) {
        for (QAction* menu : bar.actions()) {
            if (menu->text() == title) {
                QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(menu).center());
                ClickMenuItem(*menu->menu(), item);
                return;
            }
        }
        QFAIL(qPrintable("no menu " + title));
    }

    std::unique_ptr<SiteFixture> fixture_;
    std::unique_ptr<TFormMainMQTT> window_;

  private slots:
    void cleanup() { nocturna::testing::ExpectModalsAnswered(); }

    void schedulesGoToTheSiteAndComeBack() {
        if (!MosquittoBroker::Available()) {
            QSKIP("mosquitto is not installed");
        }
        fixture_ = std::make_unique<SiteFixture>();
        QVERIFY(fixture_->Start());
        QVERIFY(fixture_->WriteSettings(
            [](TFastIniFile& store) { store.WriteBool("SETUP", "LbsSubscribe", true); }));
        SimProcess site(fixture_->Root());
        QVERIFY(site.Start({"--broker", fixture_->BrokerAddress(), "--units", "2", "--first-serial",
                            std::to_string(kFirstSerial), "--stations", "1", "--period", "2"}));

        window_ = std::make_unique<TFormMainMQTT>(MainWindowOptions(fixture_->Data()));
        window_->show();  // connects to the broker
        QVERIFY2(Until([this] {
                     return Core().registry.FindBySerial(kFirstSerial) != nullptr &&
                            Core().stations.Count() == 1 && Core().connection.Worker() != nullptr &&
                            Core().connection.Worker()->IsLoggedIn();
                 }),
                 site.Output().c_str());

        // The unit's editor from the detail panel; days 1 to 3 typed and written.
        window_->Devices()->SelectUnitBySerial(kFirstSerial);
        QTest::mouseClick(window_->Devices()->Details()->ScheduleButton(), Qt::LeftButton);
        BUS_LORA& unit = *Core().registry.FindBySerial(kFirstSerial);
        TFormCalendar* editor = window_->ScheduleEditors()->FindEditor(unit);
        QVERIFY(editor != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        ScheduleGridView& grid = *editor->View();
        // The editor's short cut keys work in the active window, where the operator works
        // (the offscreen platform leaves no window active after a dialog).
        const auto press = [editor, &grid](Qt::Key key) {
            QApplication::setActiveWindow(editor);
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QTest::keyClick(&grid, key);
        };
        const QStringList typed[3] = {
            {"05:10:00", "0", "18:20:00", "250", "23:40:00", "60"},
            {"05:12:00", "0", "18:18:00", "240"},
            {"00:00:00", "30", "05:14:00", "0", "18:16:00", "230", "22:00:00", "120", "23:58:00",
             "0"},
        };
        for (int row = 1; row <= 3; ++row) {
            const QStringList& cells = typed[row - 1];
            for (int column = 1; column <= 10; ++column) {
                const QString text = column <= cells.size() ? cells[column - 1] : QString();
                if (Cell(grid, row, column) != text) {
                    TypeInto(grid, row, column, text);
                }
            }
        }
        ClickCell(grid, 0, 1);
        ClickCell(grid, 2, 1, Qt::ShiftModifier);
        press(Qt::Key_F6);
        const auto allRead = [&unit] {
            for (int day = 0; day < 3; ++day) {
                if (unit.Schedule().State(static_cast<std::size_t>(day)) !=
                    DayState::ReadFromUnit) {
                    return false;
                }
            }
            return true;
        };
        QVERIFY2(Until(allRead), site.Output().c_str());  // each day confirmed by the unit

        // The console's copy goes back to the default; the rows come back from the unit.
        WhenModal<TFOkDialog>(
            [](TFOkDialog& box) { QTest::mouseClick(box.YesButton(), Qt::LeftButton); });
        editor->fileMenu.loadDefault->trigger();
        QVERIFY(Cell(grid, 1, 1) != typed[0][0]);
        QCOMPARE(unit.Schedule().State(0), DayState::Default);
        ClickCell(grid, 0, 1);
        ClickCell(grid, 2, 1, Qt::ShiftModifier);
        press(Qt::Key_F3);
        QCOMPARE(unit.Schedule().State(1), DayState::ReadRequested);
        QVERIFY2(Until(allRead), site.Output().c_str());
        for (int row = 1; row <= 3; ++row) {
            const QStringList& cells = typed[row - 1];
            for (int column = 1; column <= 10; ++column) {
                QCOMPARE(Cell(grid, row, column),
                         column <= cells.size() ? cells[column - 1] : QString());
            }
        }
        editor->close();

        // Relay 2 of the station: a schedule edited, shifted and written, then read back.
        LORA_BASE_STATION& station = *Core().stations.Item(0);
        std::unique_ptr<TFormSchedLbs> relay = window_->MakeRelayScheduleWindow(station, 2);
        relay->show();
        QVERIFY(QTest::qWaitForWindowExposed(relay.get()));
        ScheduleGridView& cells = *relay->View();
        TypeInto(cells, 1, 1, "06:30:00");
        TypeInto(cells, 1, 2, "1");
        TypeInto(cells, 2, 5, "23:00");
        TypeInto(cells, 2, 6, "1");
        // Every evening point one minute later, through the grid's popup.
        WhenModal<TextDialog>([](TextDialog& dialog) { TypeAndConfirm(dialog, "60"); });
        RightClickCell(cells, 0, 3);
        QMenu* column =
            ClickMenuItem(*relay->GridMenu(), relay->GridEditing().columnMenu->menuAction());
        QVERIFY(column != nullptr);
        ClickMenuItem(*column, relay->GridEditing().timeUpAction);
        QCOMPARE(Cell(cells, 300, 3), QString("20:01"));

        MenuBarCommand(*relay->MenuBar(), "Базовая станция", relay->writeAction);
        const RelaySchedule sent = relay->Session().Schedule();
        QCOMPARE(sent[0].points[0].time, 6 * 3600 + 1800);
        QCOMPARE(sent[1].points[2].time, 23 * 3600);
        QCOMPARE(sent[200].points[1].time, 20 * 3600 + 60);

        // The grid goes back to the default, then the station's stored schedule comes in.
        WhenModal<TFOkDialog>(
            [](TFOkDialog& box) { QTest::mouseClick(box.YesButton(), Qt::LeftButton); });
        MenuBarCommand(*relay->MenuBar(), "Файл", relay->fileMenu.loadDefault);
        QCOMPARE(Cell(cells, 1, 1), QString("08:00:00"));
        MenuBarCommand(*relay->MenuBar(), "Базовая станция", relay->readScheduleAction);
        QVERIFY2(Until([&relay] { return relay->Session().ExpectedTopic().empty(); }),
                 site.Output().c_str());
        QVERIFY(relay->Session().Schedule() == sent);
        QCOMPARE(Cell(cells, 1, 1), QString("06:30:00"));
        QCOMPARE(Cell(cells, 1, 2), QString("1"));
        QCOMPARE(Cell(cells, 2, 5), QString("23:00:00"));
        QCOMPARE(Cell(cells, 300, 3), QString("20:01:00"));
        QCOMPARE(FileBytes(fixture_->Data() / "insched.txt"),
                 FileBytes(fixture_->Data() / "sched.txt"));
        relay->close();
        relay.reset();

        window_->close();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(site.Stop(), std::optional<int>(0));
    }
};

QTEST_MAIN(ScheduleSiteTest)
#include "ScheduleSiteTest.moc"
