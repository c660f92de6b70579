// The radio-packets, sent-packets and join-messages windows as the main window opens them,
// on a private data folder, fed through the console's own router (uplinks, acks, errors,
// joins). No broker: the main window is never shown, so it never connects; the clock is a
// manual one, so times and the per-minute flow are exact.

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/DebugPanel.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "app/MainWindowFixture.h"
#include "app/ModalAnswers.h"
#include "app/PacketWindows.h"
#include "device/JoinLog.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/NumberDialog.h"
#include "views/GridPainting.h"
#include "views/JoinMessagesWindow.h"
#include "views/JoinModel.h"
#include "views/PacketModels.h"
#include "views/RadioPacketsWindow.h"
#include "views/SentPacketsWindow.h"
#include "views/rows/JoinRows.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MainWindowFixture;
using nocturna::testing::ReadBytes;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The manual clock's starting moment, handed to StartFresh in init; the clock moves only when a
// test advances it, so every expected timestamp is this value formatted: its last field shows as
// ".031" in the grids and status bar and as ".0031" in the join file.
const LocalDateTime kNow{2024, 5, 3, 14, 7, 9, 31};
// Background colours of acknowledged sends and of each day's first join.
const QColor kGreen(0, 255, 0);
// Background colours of negative acknowledgements and errors.
const QColor kRed(255, 0, 0);
// Text colour expected on a red background; on every other colour the models give the palette's
// text colour.
const QColor kWhiteText(255, 255, 255);

// Builds the topic of a device event other than an uplink ("ack", "error" or "join") by putting
// the serial's DevEUI between the application prefix and the kind; uplinks go through RxTopic
// instead.
std::string DeviceTopic(std::uint32_t serial, const char* kind) {
    return "application/1/device/" + DevEuiOf(serial) + "/" + kind;
}

}  // namespace

// Each private slot is one Qt Test case run between init and cleanup; the fixture base supplies
// the data folder, the manual clock, the window pointer and the helpers that start, close and
// preset the application.
class PacketViewsTest : public QObject, public MainWindowFixture {
    Q_OBJECT

  private:
    // The join history lives in the test's own data folder, so tests can write it before Open to
    // preset history and read it back to see what joins appended.
    std::filesystem::path JoinFile() const { return Dir() / "join.csv"; }

    // Processing events once after OpenMain lets the message posted at start run, which reopens
    // the windows a previous CloseMain recorded; the reopening tests read Packets() only after
    // this.
    TFormMainMQTT& Open() {
        OpenMain();
        // The restore-windows message of the start.
        QCoreApplication::processEvents();
        return *window_;
    }

    // Both accessors dereference window_ and are valid only between Open and CloseMain.
    ConsoleCore& Core() { return *window_->Core(); }
    PacketWindows& Packets() { return *window_->Packets(); }

    // Hands the message straight to the console's router, the same way a broker message arrives;
    // the tests let events run afterwards before reading a grid.
    void Route(const std::string& topic, const std::string& payload) {
        Core().router.RouteMessage(topic, payload);
    }
    // The default two-byte payload serves wherever the uplink's content does not matter; only the
    // serial decides which windows take the row.
    void Uplink(std::uint32_t serial, const Bytes& payload = {0x03, 220}) {
        Route(RxTopic(DevEuiOf(serial)), RxJson(DevEuiOf(serial), payload, 2));
    }
    // The flag is spliced in as a raw JSON member after "reference", so callers pass text such as
    // "acknowledged":true, or a malformed or unrelated member to check rejection.
    void Ack(std::uint32_t serial, const std::string& flag) {
        // The network server's JSON travels as code page 1251.
        Route(DeviceTopic(serial, "ack"),
              Utf8ToCp1251(R"({"devEUI":")" + DevEuiOf(serial) +
                           R"(","reference":"Установка времени",)" + flag + "}"));
    }
    // Carries only the DevEUI; events are processed here because the join tests read the grid
    // straight after, without doing so themselves.
    void Join(std::uint32_t serial) {
        Route(DeviceTopic(serial, "join"), R"({"devEUI":")" + DevEuiOf(serial) + R"("})");
        QCoreApplication::processEvents();
    }

    // Returns the last radio window, so it relies on the menu action appending the new window to
    // RadioWindows.
    TFormRadioPackets& OpenRadio() {
        window_->Menus()->radioPackets->trigger();
        return *Packets().RadioWindows().back();
    }
    TFormSendPackets& OpenSent() {
        window_->Menus()->sentPackets->trigger();
        return *Packets().SentPackets();
    }
    // Posted events run after the trigger so the window is fully set up before its model is read.
    TFormJoin& OpenJoin() {
        window_->Menus()->joinMessages->trigger();
        QCoreApplication::processEvents();
        return *Packets().JoinMessages();
    }

    static QString Cell(const QAbstractItemModel& model, int row, int column) {
        return model.index(row, column).data(Qt::DisplayRole).toString();
    }
    // Reads an absent role as a default, invalid QColor; tests that check a cell has no colour
    // look at the QVariant's validity instead.
    static QColor Background(const QAbstractItemModel& model, int row, int column) {
        return model.index(row, column).data(Qt::BackgroundRole).value<QColor>();
    }
    static QColor Foreground(const QAbstractItemModel& model, int row, int column) {
        return model.index(row, column).data(Qt::ForegroundRole).value<QColor>();
    }
    // What the view paints on the top line of a cell.
    static QColor PaintedTop(QTableView& view, int row, int column) {
        const QRect cell = view.visualRect(view.model()->index(row, column));
        const QImage image = view.viewport()->grab().toImage();
        return image.pixelColor(cell.center().x(), cell.top());
    }
    // Display texts of one column from top row to bottom, for whole-column comparisons.
    static QStringList Column(const QAbstractItemModel& model, int column) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << Cell(model, row, column);
        }
        return texts;
    }

  private slots:
    // Each test starts on an empty private folder with the clock at kNow.
    void init() { StartFresh(0, kNow); }

    // Fails when a handler registered with WhenModal never ran; the window is destroyed and its
    // deferred deletions flushed before the data folder is removed last.
    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dir_.reset();
    }

    void aTextWiderThanItsCellShowsItsBeginning() {
        // Three stations' levels do not fit the design width of the level column: the
        // cell shows the first station's level from a pixel off its left edge instead of
        // the middle of the text with both ends cut.
        const QString levels = "-81 dB  -104 dB  -110 dB";
        const QColor background(255, 242, 242);
        QStandardItemModel model(1, 1);
        auto* item = new QStandardItem(levels);
        item->setData(background, Qt::BackgroundRole);
        model.setItem(0, 0, item);
        QStyleOptionViewItem option;
        // A 74 by 18 cell, too narrow for three stations' levels.
        option.rect = QRect(0, 0, 74, 18);
        option.font = QFont();
        GridCellDelegate delegate;
        QImage painted(option.rect.size(), QImage::Format_RGB32);
        {
            QPainter painter(&painted);
            delegate.paint(&painter, option, model.index(0, 0));
        }
        // Built by hand: the same gradient, then black text left-aligned and vertically centred in
        // the rect moved one pixel right and down; an elided or centred text gives different
        // pixels and fails the comparison.
        QImage expected(option.rect.size(), QImage::Format_RGB32);
        {
            QPainter painter(&expected);
            PaintGradient(painter, option.rect, background);
            painter.setPen(Qt::black);
            painter.setFont(option.font);
            painter.drawText(option.rect.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             levels);
        }
        QCOMPARE(painted, expected);
    }

    void aCellIsFilledLineByLineDarkerByThree_data() {
        QTest::addColumn<QRect>("cell");
        QTest::addColumn<QColor>("top");
        // A cell narrower than its text would ever need, at the origin.
        QTest::newRow("narrow cell") << QRect(0, 0, 7, 18) << QColor(255, 242, 242);
        // Wider than any one picture the fill may be tiled from, and not at the origin.
        QTest::newRow("wide cell off the origin") << QRect(13, 5, 431, 21) << QColor(0, 128, 255);
        QTest::newRow("dark colour stops at black") << QRect(2, 1, 90, 24) << QColor(40, 9, 60);
    }

    void aCellIsFilledLineByLineDarkerByThree() {
        QFETCH(QRect, cell);
        QFETCH(QColor, top);
        // Two pixels larger than the cell's right and bottom and filled with magenta, so a pixel
        // painted outside the cell shows up; for the wide cell, right 443 and bottom 25 give a 446
        // by 28 image.
        QImage painted(cell.right() + 3, cell.bottom() + 3, QImage::Format_RGB32);
        painted.fill(Qt::magenta);
        {
            QPainter painter(&painted);
            PaintGradient(painter, cell, top);
        }
        const auto darker = [](int channel, int line) { return std::max(channel - 3 * line, 0); };
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                // Negative above the cell, but those pixels are expected to stay magenta.
                const int line = y - cell.top();
                const QColor expected =
                    cell.contains(x, y) ? QColor(darker(top.red(), line), darker(top.green(), line),
                                                 darker(top.blue(), line))
                                        : QColor(Qt::magenta);
                if (painted.pixelColor(x, y) != expected) {
                    QFAIL(qPrintable(QString("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(painted.pixelColor(x, y).name(), expected.name())));
                }
            }
        }
    }

    // The grid keeps at most 1000 rows while row numbers and the total keep counting: the 1001st
    // uplink pushes out row "1", leaves "2" at the top and "1001" at the bottom.
    void the1001stRowDropsTheFirst() {
        Open();
        TFormRadioPackets& radio = OpenRadio();
        QCOMPARE(radio.windowTitle(), QString("Радиопакеты"));
        QVERIFY(radio.isWindow());
        QVERIFY(radio.parentWidget() == nullptr);  // no owner: a task-bar button of its own
        RadioPacketsModel& model = *radio.Model();
        for (std::uint32_t i = 1; i <= 1000; ++i) {
            // Serials cycle through 100 to 106 so rows come from several units.
            Uplink(100 + i % 7);
        }
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(Cell(model, 0, kRadioNumberColumn), QString("1"));

        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        Uplink(4242);
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(Cell(model, 0, kRadioNumberColumn), QString("2"));
        QCOMPARE(Cell(model, 999, kRadioNumberColumn), QString("1001"));
        QCOMPARE(Cell(model, 999, kRadioSerialColumn), QString("4242"));
        // The view hears of the first row leaving and one row coming, never of a reset.
        QCOMPARE(removed.count(), 1);
        // rowsRemoved carries parent, first and last; first and last both 0 means exactly the top
        // row left.
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 0);
        QCOMPARE(inserted.count(), 1);
        // The new row arrives at index 999, the end, after the top row left.
        QCOMPARE(inserted.at(0).at(1).toInt(), 999);
        QCOMPARE(reset.count(), 0);
        // "Перемещать указатель на последний пакет " is on by default: the newest is current.
        QCOMPARE(radio.View()->currentIndex().row(), 999);
        // Counts every packet received (1001), not the 1000 rows kept; all times equal kNow since
        // the clock never moved.
        QCOMPARE(radio.StatusText(0), QString("Всего пакетов: 1001"));
        QCOMPARE(radio.StatusText(1), QString("Начало просмотра: 03.05.2024 14:07:09.031"));
        QCOMPARE(radio.StatusText(2), QString("Последний: 14:07:09.031"));
    }

    void radioRowsShowThePacketInColumnColours() {
        Open();
        TFormRadioPackets& radio = OpenRadio();
        // Two payload bytes are enough for the info column to have text.
        Uplink(42, {0x01, 0x02});  // mode: manual
        QCoreApplication::processEvents();
        RadioPacketsModel& model = *radio.Model();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(Cell(model, 0, kRadioTimeColumn), QString("03.05.2024 14:07:09.031"));
        QCOMPARE(Cell(model, 0, kRadioSerialColumn), QString("42"));
        // Two base stations heard it (the test site's -60 and -70 dBm, SNR 7.5 and 2.5).
        QVERIFY2(Cell(model, 0, kRadioRssiColumn).startsWith("-60 dB  -70 dB"),
                 qPrintable(Cell(model, 0, kRadioRssiColumn)));
        QVERIFY(Cell(model, 0, kRadioSnrColumn).startsWith("+7"));
        QVERIFY(!Cell(model, 0, kRadioInfoColumn).isEmpty());
        const QList<QColor> colours = {QColor(255, 255, 210), QColor(217, 255, 217),
                                       QColor(255, 242, 242), QColor(255, 225, 210)};
        // Colours are indexed by column - 1, starting from the time column; the number column
        // before it has none, as the next checks show.
        for (int column = kRadioTimeColumn; column <= kRadioSnrColumn; ++column) {
            QCOMPARE(Background(model, 0, column), colours.at(column - 1));
        }
        QCOMPARE(Background(model, 0, kRadioNoteColumn), QColor(198, 255, 255));
        QVERIFY(!model.index(0, kRadioNumberColumn).data(Qt::BackgroundRole).isValid());
        // Only the horizontal bits are compared, so any vertical alignment flag in the role does
        // not matter.
        QCOMPARE(model.index(0, kRadioInfoColumn).data(Qt::TextAlignmentRole).toInt() &
                     Qt::AlignHorizontal_Mask,
                 int(Qt::AlignLeft));
        // With to-last on, the new row is current and selected; clearing the selection lets the
        // sampled pixel show the cell's own colour, not the highlight.
        radio.View()->clearSelection();
        QCoreApplication::processEvents();
        QCOMPARE(PaintedTop(*radio.View(), 0, kRadioSerialColumn), QColor(217, 255, 217));
    }

    void windowsForAllAndForOneSerial() {
        Open();
        TFormRadioPackets& all = OpenRadio();
        // A second window limited to serial 42 alongside the one for every unit.
        Packets().OpenRadioPackets(42, true);
        TFormRadioPackets& only42 = *Packets().RadioWindows().back();
        QCOMPARE(only42.windowTitle(), QString("Радиопакеты от БУС №42"));
        QVERIFY(only42.objectName() != all.objectName());
        Uplink(42);
        Uplink(43);
        QCoreApplication::processEvents();
        QCOMPARE(Column(*all.Model(), kRadioSerialColumn), (QStringList{"42", "43"}));
        QCOMPARE(Column(*only42.Model(), kRadioSerialColumn), (QStringList{"42"}));

        // A closed window is no longer fed.
        only42.close();
        // Closing removes the window both from the window list and from the core's radio sinks, so
        // the next uplink reaches only the remaining window, which then has three rows.
        QCOMPARE(Packets().RadioWindows().size(), std::size_t{1});
        QCOMPARE(Core().sinks.radioPackets.size(), std::size_t{1});
        Uplink(42);
        QCoreApplication::processEvents();
        QCOMPARE(all.Model()->rowCount(), 3);
    }

    void askedSerialFiltersAndClears() {
        Open();
        TFormRadioPackets& radio = OpenRadio();
        Uplink(7);
        QCoreApplication::processEvents();
        // Registered before the trigger because the dialog runs modally inside it.
        testing::WhenModal<NumberDialog>([](NumberDialog& asked) {
            QCOMPARE(asked.windowTitle(), QString("Радиопакеты от БУС"));
            asked.Edit()->setText("42");
            asked.OkButton()->click();
        });
        radio.unitAction->trigger();
        QCOMPARE(radio.Serial(), std::int64_t{42});
        QCOMPARE(radio.windowTitle(), QString("Радиопакеты от БУС №42"));
        // Choosing a unit empties the grid and blanks every status field, flow included.
        QCOMPARE(radio.Model()->rowCount(), 0);
        QCOMPARE(radio.StatusText(0), QString("Всего пакетов: 0"));
        QCOMPARE(radio.StatusText(1), QString("Начало просмотра: "));
        QCOMPARE(radio.StatusText(2), QString("Последний: "));
        QCOMPARE(radio.StatusText(3), QString("Поток: "));
        Uplink(7);
        Uplink(42);
        QCoreApplication::processEvents();
        // Numbering restarts at 1 and only serial 42 passes; the uplink from 7 is dropped.
        QCOMPARE(Column(*radio.Model(), kRadioNumberColumn), (QStringList{"1"}));
        QCOMPARE(Column(*radio.Model(), kRadioSerialColumn), (QStringList{"42"}));

        // The device list's popup item opens a window for the selected unit.
        window_->Devices()->SelectUnitBySerial(7);
        // Emitting aboutToShow lets the popup update its item's text for the selected unit without
        // the menu being shown.
        emit window_->Devices()->ListMenu()->aboutToShow();
        QCOMPARE(window_->Devices()->PacketsOfUnitItem()->text(), QString("Радиопакеты от БУС №7"));
        window_->Devices()->PacketsOfUnitItem()->trigger();
        QCOMPARE(Packets().RadioWindows().size(), std::size_t{2});
        QCOMPARE(Packets().RadioWindows().back()->Serial(), std::int64_t{7});
        QCOMPARE(Packets().RadioWindows().back()->windowTitle(), QString("Радиопакеты от БУС №7"));
    }

    // Three uplinks at kNow; FlowTick is called by hand so the minute boundary is exact.
    void theFlowIsShownAfterAFullMinute() {
        Open();
        TFormRadioPackets& radio = OpenRadio();
        for (int i = 0; i < 3; ++i) {
            Uplink(5);
        }
        QCoreApplication::processEvents();
        // One millisecond short of a minute shows no flow yet; the next millisecond completes the
        // minute and shows 3.
        clock_.Advance(59999);
        radio.FlowTick();
        QCOMPARE(radio.StatusText(3), QString("Поток: "));
        clock_.Advance(1);
        radio.FlowTick();
        QCOMPARE(radio.StatusText(3), QString("Поток: 3 /мин"));
        // The next minute counts only the one uplink inside it, not the running total.
        Uplink(5);
        clock_.Advance(60000);
        radio.FlowTick();
        QCOMPARE(radio.StatusText(3), QString("Поток: 1 /мин"));
    }

    void toLastIsSavedAtOnceAndColumnWidthsAtClose() {
        Open();
        TFormRadioPackets& radio = OpenRadio();
        QVERIFY(radio.toLastAction->isChecked());
        QCOMPARE(radio.toLastAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
        QCOMPARE(radio.copyAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        // Read from the settings without closing, so the setting is written when toggled, while
        // column widths wait for the window's close.
        radio.toLastAction->trigger();
        QCOMPARE(Settings()->ReadBool("FormRadioPackets", "ToLast", true), false);
        Uplink(1);
        Uplink(2);
        QCoreApplication::processEvents();
        // With to-last off, the current row stays off the newest row.
        QVERIFY(radio.View()->currentIndex().row() != 1);
        radio.View()->horizontalHeader()->resizeSection(kRadioInfoColumn, 321);
        CloseMain();
        const TFastIniFile saved(SettingsFile());
        // Key "col6" holds the resized info column (321), key "col1" a width the test never
        // touched (60).
        QCOMPARE(saved.ReadInteger("RadioPacketsSG", "StringGrid1_col6", 0), 321);
        QCOMPARE(saved.ReadInteger("RadioPacketsSG", "StringGrid1_col1", 0), 60);
        QCOMPARE(saved.ReadBool("FormRadioPackets", "ToLast", true), false);

        Open();
        // The restore message at start rebuilt the window, so its width and to-last state come
        // from the saved file.
        TFormRadioPackets& again = *Packets().RadioWindows().front();
        QCOMPARE(again.View()->horizontalHeader()->sectionSize(kRadioInfoColumn), 321);
        QVERIFY(!again.toLastAction->isChecked());
    }

    void threeRadioWindowsAreWrittenAtCloseAndReopened() {
        Open();
        // The window for every unit is stored as -1 under key "0".
        Packets().OpenRadioPackets(TFormRadioPackets::kAllUnits, false);
        Packets().OpenRadioPackets(12, true);
        Packets().OpenRadioPackets(34, true);
        CloseMain();
        const TFastIniFile saved(SettingsFile());
        // One numbered key per open window from "0", in opening order, holding the window's
        // serial; no key past the last window.
        QCOMPARE(saved.ReadInteger("FormRadioPackets", "0", 0), -1);
        QCOMPARE(saved.ReadInteger("FormRadioPackets", "1", 0), 12);
        QCOMPARE(saved.ReadInteger("FormRadioPackets", "2", 0), 34);
        QVERIFY(!saved.KeyExists("FormRadioPackets", "3"));

        Open();
        const auto& reopened = Packets().RadioWindows();
        QCOMPARE(reopened.size(), std::size_t{3});
        QCOMPARE(reopened[0]->Serial(), std::int64_t{-1});
        QCOMPARE(reopened[0]->windowTitle(), QString("Радиопакеты"));
        QCOMPARE(reopened[1]->Serial(), std::int64_t{12});
        QCOMPARE(reopened[1]->windowTitle(), QString("Радиопакеты от БУС №12"));
        QCOMPARE(reopened[2]->Serial(), std::int64_t{34});
        QCOMPARE(reopened[2]->windowTitle(), QString("Радиопакеты от БУС №34"));
        // Reopened windows are shown and each is registered again as a radio sink.
        QVERIFY(reopened[2]->isVisible());
        QCOMPARE(Core().sinks.radioPackets.size(), std::size_t{3});
        // Serial 12 reaches the all-units window and the window for 12, not the one for 34.
        Uplink(12);
        QCoreApplication::processEvents();
        QCOMPARE(reopened[0]->Model()->rowCount(), 1);
        QCOMPARE(reopened[1]->Model()->rowCount(), 1);
        QCOMPARE(reopened[2]->Model()->rowCount(), 0);
        CloseMain();
        // Closed with none open: the section lists none.
        Open();
        // Iterates a copy because each close removes the window from RadioWindows.
        for (TFormRadioPackets* window : std::vector(Packets().RadioWindows())) {
            window->close();
        }
        CloseMain();
        // With every radio window closed before CloseMain, no numbered key is left, so the next
        // start opens none.
        QVERIFY(!TFastIniFile(SettingsFile()).KeyExists("FormRadioPackets", "0"));
    }

    void acknowledgementsAndErrorsInTheirColours_data() {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("text");
        // Dark text on green, as on every colour but red.
        QTest::newRow("ack true") << R"("acknowledged":true)"
                                  << "ACK: TRUE" << kGreen
                                  << QGuiApplication::palette().color(QPalette::Text);
        // A negative acknowledgement is red with white text.
        QTest::newRow("ack false") << R"("acknowledged":false)"
                                   << "ACK: FALSE" << kRed << kWhiteText;
        // An error carries no flag: it is routed on the error topic instead of the ack one.
        QTest::newRow("error") << QString() << "ERROR" << kRed << kWhiteText;
    }

    void acknowledgementsAndErrorsInTheirColours() {
        QFETCH(QString, flag);
        QFETCH(QString, kind);
        QFETCH(QColor, colour);
        QFETCH(QColor, text);
        Open();
        TFormSendPackets& sent = OpenSent();
        QCOMPARE(sent.windowTitle(), QString("Посылаемые пакеты"));
        if (kind == "ERROR") {
            // The error's own text is what the info column shows.
            Route(DeviceTopic(42, "error"),
                  R"({"devEUI":")" + DevEuiOf(42) + R"(","error":"downlink too long"})");
        } else {
            Ack(42, flag.toStdString());
        }
        QCoreApplication::processEvents();
        SentPacketsModel& model = *sent.Model();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(Cell(model, 0, kSentKindColumn), kind);
        QCOMPARE(Cell(model, 0, kSentSerialColumn), QString("42"));
        QCOMPARE(Cell(model, 0, kSentInfoColumn),
                 kind == "ERROR" ? QString("downlink too long") : QString("Установка времени"));
        // Every column from time to the last is coloured; the number column stays plain.
        for (int column = kSentTimeColumn; column < kSentColumnCount; ++column) {
            QCOMPARE(Background(model, 0, column), colour);
        }
        QVERIFY(!model.index(0, kSentNumberColumn).data(Qt::BackgroundRole).isValid());
        QCOMPARE(Foreground(model, 0, kSentKindColumn), text);
        // Ties white text to a red background for each row of the data table.
        QCOMPARE(text == kWhiteText, colour == kRed);
        sent.View()->clearSelection();
        QCoreApplication::processEvents();
        QCOMPARE(PaintedTop(*sent.View(), 0, kSentKindColumn), colour);
    }

    void anAckWithNeitherFlagAddsNoRow() {
        Open();
        TFormSendPackets& sent = OpenSent();
        // Even "acknowledged": true with a space after the colon adds no row, the same as a
        // payload with no acknowledged member at all.
        Ack(42, R"("acknowledged": true)");
        Ack(42, R"("other":1)");
        QCoreApplication::processEvents();
        QCOMPARE(sent.Model()->rowCount(), 0);
    }

    void theSentPacketsFilter() {
        Open();
        TFormSendPackets& sent = OpenSent();
        QVERIFY(sent.AnyUnit()->isChecked());
        // The click unticks "any unit", so only the typed serial passes.
        QTest::mouseClick(sent.AnyUnit(), Qt::LeftButton);
        QVERIFY(!sent.Filter().any);
        // Selecting all first makes the typed "42" replace the edit's text; the filter follows
        // each keystroke.
        sent.SerialEdit()->selectAll();
        QTest::keyClicks(sent.SerialEdit(), "42");
        QCOMPARE(sent.Filter().number, std::uint32_t{42});
        // What the downlink publisher hands over after each publish.
        sent.AddRow(SentPacketRow{kNow, 42, "SEND", "Установка времени", std::nullopt});
        sent.AddRow(SentPacketRow{kNow, 43, "SEND", "Установка времени", std::nullopt});
        Ack(43, R"("acknowledged":true)");
        Ack(42, R"("acknowledged":true)");
        QCoreApplication::processEvents();
        QCOMPARE(Column(*sent.Model(), kSentSerialColumn), (QStringList{"42", "42"}));
        QCOMPARE(Column(*sent.Model(), kSentKindColumn), (QStringList{"SEND", "ACK: TRUE"}));
        // A send row has no background; only acks and errors are coloured.
        QVERIFY(!sent.Model()->index(0, kSentKindColumn).data(Qt::BackgroundRole).isValid());
        // Counts rows that passed the filter (2 of 4), not everything added.
        QCOMPARE(sent.StatusText(0), QString("Всего пакетов: 2"));

        // A text that is no number filters for 0.
        sent.SerialEdit()->setText("БУС");
        QCOMPARE(sent.Filter().number, std::uint32_t{0});
        QTest::mouseClick(sent.AnyUnit(), Qt::LeftButton);

        // "Очистить": the next row is number 1, the total runs on.
        sent.clearAction->trigger();
        QCOMPARE(sent.Model()->rowCount(), 0);
        Ack(43, R"("acknowledged":false)");
        QCoreApplication::processEvents();
        QCOMPARE(Column(*sent.Model(), kSentNumberColumn), (QStringList{"1"}));
        QCOMPARE(sent.StatusText(0), QString("Всего пакетов: 3"));

        // 4000000000 exceeds a signed 32-bit int but fits the unsigned filter number, and is
        // stored and restored unchanged.
        sent.SerialEdit()->setText("4000000000");
        QTest::mouseClick(sent.AnyUnit(), Qt::LeftButton);
        CloseMain();
        const TFastIniFile saved(SettingsFile());
        // The SETUP flag records that the window was open at close; the "col5" width is saved
        // though the test never resized it.
        QCOMPARE(saved.ReadBool("SETUP", "FormSendPackets", false), true);
        QCOMPARE(saved.ReadBool("FormSendPackets", "Any", true), false);
        QCOMPARE(saved.ReadInteger("SendPacketsSG", "StringGrid1_col5", 0), 410);

        // Reopened at start with its filter.
        Open();
        TFormSendPackets* again = Packets().SentPackets();
        QVERIFY(again != nullptr);
        QVERIFY(again->isVisible());
        QCOMPARE(again->SerialEdit()->text(), QString("4000000000"));
        QVERIFY(!again->AnyUnit()->isChecked());
        QCOMPARE(again->Filter().number, 4000000000u);
        // The reopened window is the core's sent-packets sink; closing it clears the sink, and the
        // next close records the window as closed.
        QCOMPARE(Core().sinks.sentPackets, static_cast<SentPacketsSink*>(again));
        again->close();
        QVERIFY(Core().sinks.sentPackets == nullptr);
        CloseMain();
        QCOMPARE(TFastIniFile(SettingsFile()).ReadBool("SETUP", "FormSendPackets", true), false);
    }

    void joinHistoryReadBackInOrderWithADamagedLineSkippedAndReported() {
        // With the debug panel on, the unreadable history line is reported there.
        Preset([](TFastIniFile& store) { store.WriteBool("SETUP", "DebugPanel", true); });
        // Lines are date;time with dots;serial; the third line is cut short and is skipped.
        WriteBytes(JoinFile(),
                   "13.12.2026;08.00.00.0001;42;\r\n"
                   "13.12.2026;09.00.00.0002;42;\r\n"
                   "13.12.2026;09.3\r\n"
                   "13.12.2026;10.00.00.0003;42;\r\n"
                   "14.12.2026;07.00.00.0004;42;\r\n");
        Open();
        TFormJoin& join = OpenJoin();
        QCOMPARE(join.windowTitle(), QString("Сообщения о регистрации БУС"));
        JoinModel& model = *join.Model();
        // The time's dots become colons on display; lines keep their file order.
        QCOMPARE(Column(model, kJoinTimeColumn),
                 (QStringList{"08:00:00.0001", "09:00:00.0002", "10:00:00.0003", "07:00:00.0004"}));
        QCOMPARE(Column(model, kJoinDateColumn),
                 (QStringList{"13.12.2026", "13.12.2026", "13.12.2026", "14.12.2026"}));
        QCOMPARE(Column(model, kJoinNumberColumn), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(join.StatusText(), QString("Сообщений: 4"));
        // Rows 1 and 4 are each day's first join.
        QList<bool> green;
        for (int row = 0; row < 4; ++row) {
            green << (Background(model, row, kJoinSerialColumn) == kGreen);
        }
        QCOMPARE(green, (QList<bool>{true, false, false, true}));
        QVERIFY(Foreground(model, 0, kJoinSerialColumn) != kWhiteText);
        QVERIFY(!model.index(1, kJoinSerialColumn).data(Qt::BackgroundRole).isValid());
        QVERIFY(window_->Debug()->Lines().last().contains("join.csv"));
        QVERIFY(window_->Debug()->Lines().last().contains("строка 3"));
        QCOMPARE(join.View()->currentIndex().row(), 3);  // "Показывать последнюю запись"

        // One row copies as number;serial;date;time; with no line end; copying all ends each line
        // with CR LF.
        join.View()->setCurrentIndex(model.index(1, kJoinDateColumn));
        join.copyRowAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("2;42;13.12.2026;09:00:00.0002;"));
        join.copyAllAction->trigger();
        QVERIFY(
            QGuiApplication::clipboard()->text().endsWith("4;42;14.12.2026;07:00:00.0004;\r\n"));
    }

    void aJoinIsWrittenAndShownThroughTheFilter() {
        Open();
        TFormJoin& join = OpenJoin();
        QCOMPARE(join.Model()->rowCount(), 0);  // no file: an empty grid
        // Unticking "any unit" and typing 42 limits the grid to that serial.
        QTest::mouseClick(join.AnyUnit(), Qt::LeftButton);
        join.SerialEdit()->setText("42");
        Join(42);
        Join(43);
        QCOMPARE(Column(*join.Model(), kJoinSerialColumn), (QStringList{"42"}));
        // Both joins reach the file whatever the filter shows, in kNow's date and dotted time.
        QCOMPARE(ReadBytes(JoinFile()),
                 std::string("03.05.2024;14.07.09.0031;42;\r\n03.05.2024;14.07.09.0031;43;\r\n"));
        // Ticking "Все БУС" reads the file again.
        QTest::mouseClick(join.AnyUnit(), Qt::LeftButton);
        QCOMPARE(Column(*join.Model(), kJoinSerialColumn), (QStringList{"42", "43"}));

        // "Очистить" leaves the file; the next join is row 1, green.
        join.clearAction->trigger();
        QCOMPARE(join.Model()->rowCount(), 0);
        QCOMPARE(join.StatusText(), QString("Сообщений: 0"));
        Join(44);
        QCOMPARE(Column(*join.Model(), kJoinNumberColumn), (QStringList{"1"}));
        QCOMPARE(Background(*join.Model(), 0, kJoinSerialColumn), kGreen);
        QCOMPARE(join.StatusText(), QString("Сообщений: 1"));

        // "Удалить историю" after "Да".
        testing::WhenModal<TFOkDialog>([](TFOkDialog& box) {
            QCOMPARE(box.windowTitle(), QString("Внимание"));
            box.YesButton()->click();
        });
        join.deleteAction->trigger();
        // Confirming deletes the file and empties the grid.
        QVERIFY(!std::filesystem::exists(JoinFile()));
        QCOMPARE(join.Model()->rowCount(), 0);
        CloseMain();
        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadBool("SETUP", "FormJoin", false), true);
        // "Any" and the typed serial are saved separately, so SerNum keeps 42 even with "any unit"
        // ticked.
        QCOMPARE(saved.ReadBool("FormJoin", "Any", false), true);
        QCOMPARE(saved.ReadInteger("FormJoin", "SerNum", 0), 42);

        // Reopened at start; a closed window still lets joins reach the file.
        Open();
        QVERIFY(Packets().JoinMessages() != nullptr);
        QCOMPARE(Packets().JoinMessages()->SerialEdit()->text(), QString("42"));
        Packets().JoinMessages()->close();
        // Closing unregisters the window as the join sink, yet Join(45) still writes a new file
        // holding only its line, since the old one was deleted.
        QVERIFY(Core().sinks.join == nullptr);
        Join(45);
        QCOMPARE(ReadBytes(JoinFile()), std::string("03.05.2024;14.07.09.0031;45;\r\n"));
    }

    // The history is read once, when the window opens: the filter works on what was read
    // and on the joins since, whatever happens to the file meanwhile.
    void theFilterWorksOnTheHistoryReadAtTheOpening() {
        WriteBytes(JoinFile(),
                   "13.12.2026;08.00.00.0001;42;\r\n"
                   "13.12.2026;09.00.00.0002;43;\r\n"
                   "14.12.2026;07.00.00.0003;42;\r\n");
        Open();
        TFormJoin& join = OpenJoin();
        QCOMPARE(Column(*join.Model(), kJoinSerialColumn), (QStringList{"42", "43", "42"}));
        // Removing the file right after opening proves the later filters work from memory.
        std::filesystem::remove(JoinFile());

        QTest::mouseClick(join.AnyUnit(), Qt::LeftButton);
        join.SerialEdit()->setText("42");
        QCOMPARE(Column(*join.Model(), kJoinTimeColumn),
                 (QStringList{"08:00:00.0001", "07:00:00.0003"}));
        QCOMPARE(join.StatusText(), QString("Сообщений: 2"));
        // Stored in the window's history though filtered out now; it carries kNow's date.
        Join(43);  // not shown, but kept for the next filter
        join.SerialEdit()->setText("43");
        QCOMPARE(Column(*join.Model(), kJoinDateColumn), (QStringList{"13.12.2026", "03.05.2024"}));
        // The new join is green as the first join of its date among the rows shown.
        QCOMPARE(Background(*join.Model(), 1, kJoinSerialColumn), kGreen);
        QTest::mouseClick(join.AnyUnit(), Qt::LeftButton);
        // Ticking "any unit" shows the three history rows and the new join, in order.
        QCOMPARE(Column(*join.Model(), kJoinSerialColumn), (QStringList{"42", "43", "42", "43"}));
    }

    // "Удалить историю" that cannot delete the file says so and keeps the grid: the history
    // would be back at the next opening.
    void aHistoryThatCannotBeDeletedStaysShown() {
        WriteBytes(JoinFile(), "13.12.2026;08.00.00.0001;42;\r\n");
        Open();
        TFormJoin& join = OpenJoin();
        QCOMPARE(join.Model()->rowCount(), 1);
        // A folder with something in it stands where the file was (the window runs as root
        // in the tests, so a file without permissions would not do).
        std::filesystem::remove(JoinFile());
        // Deleting a folder that is not empty fails, which makes the removal fail.
        std::filesystem::create_directories(JoinFile() / "inside");
        QString said;
        // The error message opens only after Yes is clicked inside the confirmation, so its
        // handler is registered within the confirmation's handler before the click.
        testing::WhenModal<TFOkDialog>([&said](TFOkDialog& box) {
            testing::WhenModal<MessageDialog>([&said](MessageDialog& error) {
                said = error.windowTitle() + ": " + error.findChild<QLabel*>()->text();
                error.Button()->click();
            });
            box.YesButton()->click();
        });
        join.deleteAction->trigger();
        QVERIFY2(said.startsWith("Ошибка: Не удалось удалить историю"), qPrintable(said));
        // The folder stays, and the grid and its count are unchanged.
        QVERIFY(std::filesystem::exists(JoinFile()));
        QCOMPARE(Column(*join.Model(), kJoinSerialColumn), (QStringList{"42"}));
        QCOMPARE(join.StatusText(), QString("Сообщений: 1"));
    }
};

// Creates the application and runs each private slot as a test, feeding the _data rows to their
// tests.
QTEST_MAIN(PacketViewsTest)
#include "PacketViewsTest.moc"
