// The history window as an operator uses it, offscreen, over a real SQLite file in a
// temporary folder: pick a unit or a meter, a period and a value, read the plot and the
// table, zoom, and export the period to a CSV file that is read back.

#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/AppTestSupport.h"
#include "app/ModalAnswers.h"
#include "history/sqlite/SqliteHistory.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "ui/MessageDialog.h"
#include "ui/QtText.h"
#include "views/history/HistoryChartView.h"
#include "views/history/HistorySources.h"
#include "views/history/HistoryTableModel.h"
#include "views/history/HistoryWindow.h"

using namespace nocturna;
using nocturna::testing::RunEventsUntil;
using nocturna::testing::TempDir;
using nocturna::views::HistoryPeriodKind;
using nocturna::views::HistoryWindow;

namespace {

// 2026-12-17 12:00:00 UTC: the window's "now".
constexpr HistoryTimeMs kNow = 1'797'508'800'000;
constexpr HistoryTimeMs kMinute = 60'000;
// A day is 1,440 minutes, 86,400,000 ms; the month period is checked below as exactly 30 of these.
constexpr HistoryTimeMs kDay = 1'440 * kMinute;
constexpr HistoryTimeMs kEvery = 10 * kMinute;  // the units report every ten minutes
// Fill writes units A, B and the meter only for this many days back from kNow, so a week's view
// still holds just 3 × 144 = 432 points per line.
constexpr int kDaysKept = 3;
constexpr std::uint32_t kUnitA = 1001;
constexpr std::uint32_t kUnitB = 1002;
constexpr std::uint32_t kBusyUnit = 1003;  // a row every minute for 40 days
// The busy loop writes 40 × 1,440 = 57,600 rows, more than the 30-day month period covers, so the
// month view is full from its first pixel column.
constexpr int kBusyDays = 40;
const HistoryId kStation{0x00, 0x80, 0x00, 0x00, 0xA0, 0x00, 0x12, 0x34};
constexpr const char* kMeter = "12345678";
// Upper bound for every RunEventsUntil wait here: the store turning ready, the readout text and
// the re-read after zooming.
constexpr auto kPatience = std::chrono::seconds(20);

// The last four bytes are the serial, most significant first: 1001 = 0x000003E9 ends in 0x00,
// 0x00, 0x03, 0xE9. The tests expect the sources list to show each unit by this serial, as "1001".
HistoryId UnitId(std::uint32_t serial) {
    return {0x70,
            0xB3,
            0xD5,
            0x7E,
            static_cast<std::uint8_t>(serial >> 24),
            static_cast<std::uint8_t>(serial >> 16),
            static_cast<std::uint8_t>(serial >> 8),
            static_cast<std::uint8_t>(serial)};
}

// Unit A's power at the n-th report: 20.0 W to 26.0 W in steps of 1.5 W.
double PowerA(HistoryTimeMs time) {
    // The step counts ten-minute slots since the epoch, not since the start of Fill, so the value
    // depends on absolute time: slot % 5 gives 20, 21.5, 23, 24.5, 26 W. For example, slot
    // 2,995,776 gives 1, so 21.5 W.
    return 20.0 + 1.5 * static_cast<double>((time / kEvery) % 5);
}

std::string ReadText(const std::filesystem::path& file) {
    // Binary mode keeps the export's CRLF line ends and its three leading BOM bytes exactly as
    // written.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList Lines(const std::string& text) {
    // Splits on CRLF and drops empty parts, so the final line end adds no empty element; the
    // export's line count relies on this.
    return QString::fromStdString(text).split("\r\n", Qt::SkipEmptyParts);
}

QLineSeries* OnlyLine(QChart* chart) {
    // Null when the chart has no series, several, or one that is not a QLineSeries, so a caller's
    // non-null check asserts exactly one line.
    return chart->series().size() == 1 ? qobject_cast<QLineSeries*>(chart->series().first())
                                       : nullptr;
}

void ClickItem(QListWidget* list, const QString& text) {
    const auto items = list->findItems(text, Qt::MatchExactly);
    // Exactly one exact match is required; a failing QVERIFY returns from this helper only, but
    // the test is still marked failed.
    QVERIFY2(items.size() == 1, qPrintable(text));
    const QRect at = list->visualItemRect(items.first());
    // Clicks the item's centre on the viewport, as a mouse does, so the window's own selection
    // handling runs.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
}

}  // namespace

// init gives each test a new folder, store and rows; cleanup closes the window and lets it be
// deleted before the store it reads is destroyed, then removes the folder.
class HistoryWindowTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<TempDir> dir_;
    // Drives only the store; the window gets its time from Host::now, which is fixed at kNow.
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<SqliteHistory> store_;
    // A QPointer becomes null once the window is deleted, so cleanup closes only a window that
    // still exists.
    QPointer<HistoryWindow> window_;

    // Per ten-minute slot of the kept days: unit A, unit B and one meter row. Then the busy unit
    // gets one row a minute. The final Flush makes every row readable before a window opens.
    void Fill() {
        for (HistoryTimeMs t = kNow - kDaysKept * kDay; t < kNow; t += kEvery) {
            UplinkRow a;
            a.time = t;
            a.devEui = UnitId(kUnitA);
            a.power = PowerA(t);
            a.voltage = 230.0;
            a.dimming = 100;
            store_->Add(a);
            // B copies A's time, voltage and dimming; only its id and a constant 50 W power
            // differ.
            UplinkRow b = a;
            b.devEui = UnitId(kUnitB);
            b.power = 50.0;
            store_->Add(b);
            store_->Add(
                MeterRow{t, kStation, kMeter, "ESAP",
                         1000.0 + static_cast<double>(t - (kNow - kDaysKept * kDay)) / kEvery});
        }
        for (HistoryTimeMs t = kNow - kBusyDays * kDay; t < kNow; t += kMinute) {
            UplinkRow busy;
            busy.time = t;
            busy.devEui = UnitId(kBusyUnit);
            // Minute count modulo 100 cycles through 0..99 W, so every value occurs many times in
            // any month.
            busy.power = static_cast<double>((t / kMinute) % 100);  // 0..99 W
            store_->Add(busy);
        }
        store_->Flush();
    }

    HistoryWindow* Open() {
        // The comma separator set here is what the export writes, which is why the CSV holds
        // "21,5" and "230,0".
        window_ = new HistoryWindow(HistoryWindow::Host{
            .store = *store_,
            .now = [] { return kNow; },
            .decimalSeparator = ',',
            .onClosed = {},
        });
        window_->show();
        // Returns null when the window never becomes exposed; every test checks the result before
        // using it.
        if (!QTest::qWaitForWindowExposed(window_)) {
            return nullptr;
        }
        testing::Settle();
        return window_;
    }

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        clock_ = std::make_unique<ManualClock>();
        store_ = std::make_unique<SqliteHistory>(dir_->Path() / "History.sqlite", *clock_);
        QVERIFY(
            RunEventsUntil([this] { return store_->State() == HistoryState::Ready; }, kPatience));
        Fill();
    }

    void cleanup() {
        testing::ExpectModalsAnswered();
        if (window_) {
            window_->close();
        }
        // Delivers the window's deferred deletion now, while the store it holds a reference to
        // still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Store before folder: the SQLite file must be closed before its folder is removed.
        store_.reset();
        dir_.reset();
    }

    void aPickedUnitIsPlottedOverTheChosenPeriod() {
        HistoryWindow* window = Open();
        QVERIFY(window != nullptr);
        QListWidget* list = window->Sources();
        QCOMPARE(list->count(), 4);  // three units, one meter
        QVERIFY(window->SizeLabel()->text().startsWith("Размер базы: "));

        ClickItem(list, "1001");
        QCOMPARE(window->FieldBox()->currentText(), QString("Мощность, Вт"));
        QLineSeries* line = OnlyLine(window->Chart());
        QVERIFY(line != nullptr);
        QCOMPARE(line->name(), QString("1001"));
        // A day of reports every ten minutes, each a point of its own at this width.
        QCOMPARE(line->count(), 144);
        double least = 1e9;
        double greatest = -1e9;
        for (const QPointF& point : line->points()) {
            QVERIFY(point.x() >= kNow - kDay && point.x() < kNow);
            // The x value is the report time in ms as a double; converting back is exact, so
            // PowerA reproduces the stored power.
            QCOMPARE(point.y(), PowerA(static_cast<HistoryTimeMs>(point.x())));
            least = std::min(least, point.y());
            greatest = std::max(greatest, point.y());
        }
        // 144 consecutive slots cover all five PowerA values, so the least is 20 W and the
        // greatest 26 W.
        QCOMPARE(least, 20.0);
        QCOMPARE(greatest, 26.0);

        // A week holds the three days kept.
        window->PeriodBox()->setCurrentIndex(static_cast<int>(HistoryPeriodKind::Week));
        line = OnlyLine(window->Chart());
        QVERIFY(line != nullptr);
        QCOMPARE(line->count(), kDaysKept * 144);

        // Two units: a line each.
        const auto second = list->findItems("1002", Qt::MatchExactly).first();
        // The Control modifier adds 1002 to the selection and keeps 1001, so two series are
        // plotted.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(second).center());
        QCOMPARE(window->Chart()->series().size(), 2);

        // The value under the mouse.
        auto* view = window->ChartView();
        // The plot area's centre goes from chart to scene to view coordinates, because the mouse
        // is sent to the view's viewport.
        const QPointF middle =
            view->mapFromScene(window->Chart()->mapToScene(window->Chart()->plotArea().center()));
        QTest::mouseMove(view->viewport(), middle.toPoint());
        // The readout is filled from the event loop after the move, hence the wait.
        QVERIFY(
            RunEventsUntil([window] { return !window->Readout()->text().isEmpty(); }, kPatience));
        QVERIFY2(window->Readout()->text().contains(" · "), qPrintable(window->Readout()->text()));
    }

    void aLongPeriodIsThinnedToThePlotsWidth() {
        HistoryWindow* window = Open();
        QVERIFY(window != nullptr);
        ClickItem(window->Sources(), "1003");
        window->PeriodBox()->setCurrentIndex(static_cast<int>(HistoryPeriodKind::Month));
        QLineSeries* line = OnlyLine(window->Chart());
        QVERIFY(line != nullptr);
        // 43,200 rows in the month; at most a least and a greatest value per pixel column.
        const int columns = static_cast<int>(window->Chart()->plotArea().width());
        // With, say, a 700-pixel plot the line may hold at most 1,400 of the month's 43,200 rows;
        // a narrow plot still allows 200.
        QVERIFY2(line->count() <= 2 * std::max(columns, 100),
                 qPrintable(QString::number(line->count())));
        double least = 1e9;
        double greatest = -1e9;
        for (const QPointF& point : line->points()) {
            least = std::min(least, point.y());
            greatest = std::max(greatest, point.y());
        }
        // Thinning keeps the extremes.
        QCOMPARE(least, 0.0);
        QCOMPARE(greatest, 99.0);

        // The wheel zooms in around the mouse, and the span is read again in detail.
        auto* view = window->ChartView();
        const QPoint centre =
            view->mapFromScene(window->Chart()->mapToScene(window->Chart()->plotArea().center()));
        // Each event is one standard notch (120) with a positive delta, which zooms in around the
        // centre.
        for (int notch = 0; notch < 20; ++notch) {
            QWheelEvent wheel(centre, view->mapToGlobal(centre), {}, {0, 120}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &wheel);
        }
        auto* axis = qobject_cast<QDateTimeAxis*>(window->Chart()->axes(Qt::Horizontal).first());
        // Passes once the new span's rows have been read in detail: an 8-hour span of 480 minutes
        // needs at least 478 points, two fewer to allow for the edges.
        QVERIFY(RunEventsUntil(
            [window] {
                QLineSeries* zoomed = OnlyLine(window->Chart());
                auto* a =
                    qobject_cast<QDateTimeAxis*>(window->Chart()->axes(Qt::Horizontal).first());
                const qint64 span = a->max().toMSecsSinceEpoch() - a->min().toMSecsSinceEpoch();
                // 20 notches: 1.25^-20 of 30 days is about 8 hours: every minute its own point.
                return zoomed != nullptr && span < kDay &&
                       zoomed->count() >= static_cast<int>(span / kMinute) - 2;
            },
            kPatience));
        Q_UNUSED(axis);
        // A double click shows the whole month again.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
        auto* whole = qobject_cast<QDateTimeAxis*>(window->Chart()->axes(Qt::Horizontal).first());
        // The month period spans exactly 30 days, whatever the zoom was.
        QCOMPARE(whole->max().toMSecsSinceEpoch() - whole->min().toMSecsSinceEpoch(), 30 * kDay);
    }

    void aMeterIsPlottedWithItsEnergy() {
        HistoryWindow* window = Open();
        QVERIFY(window != nullptr);
        // Chooses the meter by station id and meter number directly, without a click in the list.
        window->SelectMeter(kStation, kMeter);
        QCOMPARE(window->FieldBox()->currentText(), QString("Энергия счётчика (ESAP)"));
        QLineSeries* line = OnlyLine(window->Chart());
        QVERIFY(line != nullptr);
        QVERIFY2(line->name().endsWith(" · 12345678"), qPrintable(line->name()));
        // One point per slot of the default day; the last holds the final slot's value, 1000 +
        // 431.
        QCOMPARE(line->count(), 144);
        // The meter counts one unit every ten minutes from 1000 three days ago.
        QCOMPARE(line->points().last().y(), 1000.0 + kDaysKept * 144 - 1);
    }

    void theTableAndTheExportHoldThePeriodsRows() {
        HistoryWindow* window = Open();
        QVERIFY(window != nullptr);
        ClickItem(window->Sources(), "1001");
        // From 2026-12-17 00:00 to 06:00 (local times of the edits; the period is exact).
        window->SetCustomPeriod(kNow - 12 * 60 * kMinute, kNow - 6 * 60 * kMinute);
        // Tab 1 is the table; the next line checks its caption.
        window->Tabs()->setCurrentIndex(1);
        QCOMPARE(window->Tabs()->tabText(1), QString("Таблица"));
        QCOMPARE(window->KindBox()->currentText(), QString("Пакеты"));
        QCOMPARE(window->Table()->rowCount(), 36);  // six hours of ten-minute reports
        QCOMPARE(window->Table()->data(window->Table()->index(0, 0), Qt::DisplayRole).toString(),
                 QString("2026-12-17T00:00:00Z"));

        const auto file = dir_->Path() / "export.csv";
        // The answer is registered before the click; the modal dialog would otherwise block the
        // test.
        testing::WhenModal<QFileDialog>([&file](QFileDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Экспорт истории в CSV файл"));
            dialog.selectFile(app::Q(file.string()));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        QTest::mouseClick(window->ExportButton(), Qt::LeftButton);
        // Written on a thread of its own; the window says when the file is whole.
        QTRY_COMPARE(window->StatusLabel()->text(), "Записано: " + app::Q(file.string()));
        // The button is enabled again once the status says the file is written.
        QVERIFY(window->ExportButton()->isEnabled());
        const std::string text = ReadText(file);
        // UTF-8 BOM first; substr(3) strips it before splitting.
        QVERIFY(text.starts_with("\xEF\xBB\xBF"));
        const QStringList lines = Lines(text.substr(3));
        // One header line and one line per row of the period.
        QCOMPARE(lines.size(), 1 + 36);
        QVERIFY2(lines[0].startsWith("Время (UTC);"), qPrintable(lines[0]));
        // 00:00 UTC is the 2,995,776th ten minutes since 1970: 2,995,776 % 5 = 1, so 21.5 W.
        const QStringList first = lines[1].split(';');
        QCOMPARE(first[0], QString("2026-12-17T00:00:00Z"));
        QVERIFY2(first.contains("21,5"), qPrintable(lines[1]));
        QVERIFY2(first.contains("230,0"), qPrintable(lines[1]));
        QVERIFY(lines.last().startsWith("2026-12-17T05:50:00Z;"));
        // No ".part" file is left beside the export once it has been reported as written.
        QVERIFY(!std::filesystem::exists(dir_->Path() / "export.csv.part"));
    }

    void anExportThatCannotBeWrittenSaysWhyAndKeepsTheWindow() {
        HistoryWindow* window = Open();
        QVERIFY(window != nullptr);
        ClickItem(window->Sources(), "1001");
        // The folder is never created, so the file cannot be opened.
        const auto file = dir_->Path() / "missing-folder" / "export.csv";
        std::string error;
        // ExportCsv runs in the calling thread and reports the failure through its return value
        // and `error`.
        QVERIFY(!window->ExportCsv(file, error));
        QVERIFY2(error.find("missing-folder") != std::string::npos, error.c_str());
        // The path, then the system's reason.
        QVERIFY2(error.size() > file.string().size() + 2, error.c_str());
        QVERIFY(OnlyLine(window->Chart()) != nullptr);

        // From the button the same failure comes as an "Ошибка" box once the thread ends.
        QString boxText;
        // Registered before StartExport; the box appears only after the export thread ends.
        testing::WhenModal<app::MessageDialog>([&boxText](app::MessageDialog& box) {
            boxText = box.windowTitle() + ": " + box.findChild<QLabel*>()->text();
            box.Button()->click();
        });
        window->StartExport(file);
        // The button stays disabled while the export thread runs and is enabled again after the
        // box.
        QVERIFY(!window->ExportButton()->isEnabled());
        QTRY_VERIFY(!boxText.isEmpty());
        QVERIFY2(boxText.startsWith("Ошибка: ") && boxText.contains("missing-folder"),
                 qPrintable(boxText));
        QTRY_VERIFY(window->ExportButton()->isEnabled());
    }

    // What the size line adds for a server's history that cannot keep up.
    void aServersBacklogSaysHowFarBehindItIs() {
        // One case of HistoryBacklogText: rows waiting, the age of the oldest waiting row (none
        // when nothing waits), the server's reachability and the exact expected text.
        struct Case {
            const char* name;
            std::uint64_t rows;
            std::optional<HistoryTimeMs> oldestAgoMs;
            bool reachable;
            const char* text;
        };
        // Ages are cut down to whole units: 5 min 999 ms reads "5 мин" and 30 s "меньше минуты".
        // Days come with hours, and hours with minutes. An empty backlog with a reachable server
        // gives an empty text.
        const Case cases[] = {
            {"up to date", 0, std::nullopt, true, ""},
            {"server gone, nothing waits yet", 0, std::nullopt, false, "сервер истории недоступен"},
            {"seconds behind", 12, 30 * 1000, true,
             "Отстаёт на меньше минуты: строк ждут отправки на сервер: 12"},
            {"minutes behind, server gone", 120, 5 * 60 * 1000 + 999, false,
             "Отстаёт на 5 мин: строк ждут отправки на сервер: 120; сервер истории недоступен"},
            {"hours behind", 7, (2 * 60 + 5) * 60 * 1000, true,
             "Отстаёт на 2 ч 5 мин: строк ждут отправки на сервер: 7"},
            {"days behind", 900000, (3 * 24 + 4) * 3600 * 1000LL, false,
             "Отстаёт на 3 сут 4 ч: строк ждут отправки на сервер: 900000; сервер истории "
             "недоступен"},
        };
        for (const Case& c : cases) {
            HistoryBacklog backlog;
            backlog.rows = c.rows;
            if (c.oldestAgoMs) {
                // The age is turned into a timestamp against kNow, the same "now" passed to
                // HistoryBacklogText.
                backlog.oldest = kNow - *c.oldestAgoMs;
            }
            backlog.serverReachable = c.reachable;
            QVERIFY2(views::HistoryBacklogText(backlog, kNow) == c.text, c.name);
        }
    }

    void closingTheWindowDuringAnExportLeavesNoPartFile() {
        HistoryWindow* window = Open();
        QVERIFY(window != nullptr);
        ClickItem(window->Sources(), "1001");
        // Three whole days of rows, so the close may come while the export is still running.
        window->SetCustomPeriod(kNow - kDaysKept * 24 * 60 * kMinute, kNow);
        const auto file = dir_->Path() / "closed.csv";
        window->StartExport(file);
        window->close();
        // Closing stops the export at once: Exporting is false right after close returns.
        QVERIFY(!window->Exporting());
        QCoreApplication::processEvents();
        QVERIFY(!std::filesystem::exists(dir_->Path() / "closed.csv.part"));
        // Either stopped before the end (no file) or whole: never a cut file under its name.
        if (std::filesystem::exists(file)) {
            // A whole file ends with its last row's CRLF.
            QVERIFY(ReadText(file).ends_with("\r\n"));
        }
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
