// The live windows under traffic paint at the eye's pace, not the traffic's: a radio-packets
// window fed an uplink every 2 ms paints a few frames a second, each showing every row that
// came; the newest row is scrolled to once a frame; a minimised or hidden window paints
// nothing and is brought up to date when it is shown again. Fed through the console's own
// router, offscreen, with the windows really shown.

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

#include "app/AppTestSupport.h"
#include "app/ConsoleCore.h"
#include "app/MainWindow.h"
#include "app/MainWindowFixture.h"
#include "app/PacketWindows.h"
#include "views/PacketModels.h"
#include "views/RadioPacketsWindow.h"

using namespace nocturna;
using namespace nocturna::app;
using namespace nocturna::views;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MainWindowFixture;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;

namespace {

const LocalDateTime kNow{2024, 5, 3, 14, 7, 9, 31};
// What the eye follows: a window paints at most about 15 to 20 frames a second.
constexpr int kMostFramesPerSecond = 20;
constexpr int kFeedMs = 1000;
constexpr int kUplinkEveryMs = 2;

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

}  // namespace

class PaintPacingTest : public QObject, public MainWindowFixture {
    Q_OBJECT

  private:
    ConsoleCore& Core() { return *window_->Core(); }

    void Uplink(std::uint32_t serial) {
        Core().router.RouteMessage(RxTopic(DevEuiOf(serial)),
                                   RxJson(DevEuiOf(serial), {0x03, 220}, 2));
    }

    // One uplink every 2 ms for `milliseconds`, the event loop turning in between as it
    // does between two messages from the broker; the number routed.
    int Feed(int milliseconds) {
        QElapsedTimer feeding;
        feeding.start();
        int routed = 0;
        while (feeding.elapsed() < milliseconds) {
            Uplink(100 + static_cast<std::uint32_t>(routed % 50));
            ++routed;
            QCoreApplication::processEvents(QEventLoop::AllEvents, kUplinkEveryMs);
            QTest::qWait(0);
            while (feeding.elapsed() < static_cast<qint64>(routed) * kUplinkEveryMs) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        }
        return routed;
    }

    TFormRadioPackets& OpenShownRadioWindow() {
        StartFresh(0, kNow);
        OpenMain();
        QCoreApplication::processEvents();
        TFormRadioPackets* radio =
            window_->Packets()->OpenRadioPackets(TFormRadioPackets::kAllUnits, false);
        radio->show();
        if (!QTest::qWaitForWindowExposed(radio)) {
            qWarning("the radio-packets window was not exposed");
        }
        QTest::qWait(200);
        return *radio;
    }

    // The newest row lies within the grid's visible area.
    static bool NewestRowInSight(QTableView& view) {
        const QModelIndex newest = view.model()->index(view.model()->rowCount() - 1, 1);
        const QRect cell = view.visualRect(newest);
        return !cell.isEmpty() && view.viewport()->rect().contains(cell);
    }

  private slots:
    void cleanup() {
        if (window_) {
            CloseMain();
        }
    }

    void aBusyWindowPaintsAtTheEyesPaceAndScrollsOnceAFrame() {
        TFormRadioPackets& radio = OpenShownRadioWindow();
        QTableView& view = *radio.View();
        PaintCounter paints(*view.viewport());
        QSignalSpy scrolled(view.verticalScrollBar(), &QScrollBar::valueChanged);

        const int routed = Feed(kFeedMs);
        QTest::qWait(200);  // the last frame

        // Every row came and the newest is in sight, ...
        QCOMPARE(radio.Model()->Log().Counter(), static_cast<std::uint64_t>(routed));
        QCOMPARE(radio.Model()->rowCount(), std::min(routed, 1000));
        QCOMPARE(radio.View()->currentIndex().row(), radio.Model()->rowCount() - 1);
        QVERIFY(NewestRowInSight(view));
        // ... painted in a few frames, not once per uplink, ...
        const int mostFrames = kMostFramesPerSecond * (kFeedMs + 200) / 1000;
        QVERIFY2(routed > 4 * mostFrames, qPrintable(QString::number(routed)));
        QVERIFY2(paints.count >= 2 && paints.count <= mostFrames,
                 qPrintable(QString("%1 paints for %2 uplinks").arg(paints.count).arg(routed)));
        // ... and scrolled at most once a frame.
        QVERIFY2(
            scrolled.count() <= mostFrames,
            qPrintable(QString("%1 scrolls for %2 uplinks").arg(scrolled.count()).arg(routed)));
    }

    // A full log drops a row for every new one: its rows are painted again, its scroll bars
    // are not, and the scroll range still follows the rows and the window's size.
    void aFullLogRepaintsItsRowsButNotItsScrollBars() {
        TFormRadioPackets& radio = OpenShownRadioWindow();
        QTableView& view = *radio.View();
        const auto rowsInSight = [&view] {
            return view.viewport()->height() / view.verticalHeader()->defaultSectionSize();
        };
        const auto expectedMaximum = [&] { return view.model()->rowCount() - rowsInSight(); };
        for (int i = 0; i < 100; ++i) {
            Uplink(100 + static_cast<std::uint32_t>(i % 50));
        }
        QTest::qWait(300);
        QCOMPARE(view.verticalScrollBar()->maximum(), expectedMaximum());
        for (int i = 0; i < 1100; ++i) {
            Uplink(100 + static_cast<std::uint32_t>(i % 50));
        }
        QTest::qWait(300);
        QCOMPARE(view.model()->rowCount(), 1000);
        QCOMPARE(view.verticalScrollBar()->maximum(), expectedMaximum());

        PaintCounter rows(*view.viewport());
        PaintCounter vertical(*view.verticalScrollBar());
        PaintCounter horizontal(*view.horizontalScrollBar());
        Feed(kFeedMs);
        QTest::qWait(200);
        QVERIFY2(rows.count >= 2, qPrintable(QString::number(rows.count)));
        QCOMPARE(vertical.count, 0);
        if (view.horizontalScrollBar()->isVisible()) {
            QCOMPARE(horizontal.count, 0);
        }
        QCOMPARE(view.verticalScrollBar()->maximum(), expectedMaximum());

        radio.resize(radio.width(),
                     radio.height() + 5 * view.verticalHeader()->defaultSectionSize());
        QTest::qWait(300);
        QCOMPARE(view.verticalScrollBar()->maximum(), expectedMaximum());
        QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    }

    // A log that still fills changes its scroll range every frame, but its slider, at the
    // bottom of a long log, moves a pixel only now and then: the bar is repainted only when
    // it moves, and what is on the screen is what the bar looks like at the end.
    void aFillingLogRepaintsItsScrollBarOnlyWhenItsSliderMoves() {
        TFormRadioPackets& radio = OpenShownRadioWindow();
        QTableView& view = *radio.View();
        QScrollBar& bar = *view.verticalScrollBar();
        QVERIFY(!bar.isVisible());
        for (int i = 0; i < 400; ++i) {
            Uplink(100 + static_cast<std::uint32_t>(i % 50));
        }
        QTest::qWait(300);
        QVERIFY(bar.isVisible());

        PaintCounter paints(bar);
        PaintCounter frames(*view.viewport());
        const int routed = Feed(kFeedMs / 2);
        QTest::qWait(300);
        QVERIFY2(radio.Model()->rowCount() < 1000, "the log must still be filling");
        QCOMPARE(bar.value(), bar.maximum());
        // Each frame showed new rows and a new range; the slider moved in a few of them.
        QVERIFY2(frames.count >= 4 && paints.count <= frames.count / 2,
                 qPrintable(QString("%1 bar paints in %2 frames, %3 uplinks")
                                .arg(paints.count)
                                .arg(frames.count)
                                .arg(routed)));

        // The screen shows the bar as it is now, not as it was when it was last painted.
        const QPoint topLeft = bar.mapTo(&radio, QPoint(0, 0));
        const QImage onScreen =
            radio.screen()
                ->grabWindow(radio.winId(), topLeft.x(), topLeft.y(), bar.width(), bar.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage fresh = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(onScreen.size(), fresh.size());
        QVERIFY(onScreen == fresh);
    }

    void aMinimisedOrHiddenWindowPaintsNothingUntilShown_data() {
        QTest::addColumn<bool>("minimise");
        QTest::newRow("minimised") << true;
        QTest::newRow("hidden") << false;
    }

    void aMinimisedOrHiddenWindowPaintsNothingUntilShown() {
        QFETCH(bool, minimise);
        TFormRadioPackets& radio = OpenShownRadioWindow();
        QTableView& view = *radio.View();
        if (minimise) {
            radio.showMinimized();
        } else {
            radio.hide();
        }
        QTest::qWait(200);
        PaintCounter paints(*view.viewport());
        QSignalSpy scrolled(view.verticalScrollBar(), &QScrollBar::valueChanged);

        const int routed = Feed(300);
        QTest::qWait(200);
        QCOMPARE(paints.count, 0);
        QCOMPARE(scrolled.count(), 0);
        // The rows are counted all the same.
        QCOMPARE(radio.Model()->Log().Counter(), static_cast<std::uint64_t>(routed));

        radio.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&radio));
        QTRY_VERIFY(paints.count > 0);
        QTRY_VERIFY(NewestRowInSight(view));
        QCOMPARE(radio.Model()->rowCount(), std::min(routed, 1000));
    }
};

QTEST_MAIN(PaintPacingTest)
#include "PaintPacingTest.moc"
