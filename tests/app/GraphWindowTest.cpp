// The signal graph in the main window: the "Graph" section read at start (with the window's
// own range, kind, labels and background) and written at close, the samples the device link
// and the 100 ms timer feed, and the operator's mouse: time and distance readouts in status
// panel 2, and the popup menu.

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "AppTestSupport.h"
#include "ModalAnswers.h"
#include "app/ConsoleCore.h"
#include "app/MainMenus.h"
#include "app/MainStatusBar.h"
#include "app/MainWindow.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "views/FrameGraph.h"
#include "views/GraphMenu.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::DevEuiOf;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::TempDir;
using views::TFrameGraph;

namespace {

constexpr Colour kNoOwnColour = 0x55555555;

// The keys of section "Graph" and what a first start writes, colours as 0x00BBGGRR. The
// window sets the kind to vertical lines and the background to its style's window colour.
struct Key {
    const char* name;
    std::int32_t firstStart;
};
const Key kGraphKeys[] = {
    {"GradientColor", 0xFFFFFF},
    {"UseGradient", 1},
    {"Kind", 2},
    {"FillColor", 0xFFFFFF},
    {"QHorLines", 4},
    {"QVerLines", 1},
    {"QHorTextes", 5},
    {"PenWidth", 1},
    {"GraphColor", 0},
    {"TextBackgroundColor", 0x00FFFF},
    {"TextColor", 0},
    {"AxiesColor", 0},
    {"TextFrameColor", 0},
    {"CurLineColor", 0xFF00FF},
};

Colour WindowColour() {
    const QColor colour = QApplication::palette().color(QPalette::Window);
    return static_cast<Colour>(colour.red()) | static_cast<Colour>(colour.green()) << 8 |
           static_cast<Colour>(colour.blue()) << 16;
}

QAction* ItemOf(QMenu* menu, const QString& text) {
    for (QAction* item : menu->actions()) {
        if (item->text() == text) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace

class GraphWindowTest : public QObject {
    Q_OBJECT

  private:
    std::filesystem::path SettingsFile() const { return dir_->Path() / "Kandela.ini"; }

    void Preset(const std::function<void(TFastIniFile&)>& fill) const {
        TFastIniFile store(SettingsFile());
        fill(store);
        QVERIFY(store.Save());
    }

    TFormMainMQTT& Open() {
        TFormMainMQTT::Options options;
        options.dataDir = dir_->Path();
        options.profileFile = dir_->Path() / "lim.ini";
        options.keyFile = dir_->Path() / "secret.key";
        options.clock = &clock_;
        window_ = std::make_unique<TFormMainMQTT>(std::move(options));
        return *window_;
    }

    // Shown, for the mouse; its connection goes to a closed port, so nothing arrives but
    // the test's own messages.
    TFormMainMQTT& OpenShown() {
        Preset([](TFastIniFile& store) {
            store.WriteString("SETUP", "Server", "127.0.0.1");
            store.WriteString("SETUP", "Port", "1");
        });
        Open();
        window_->resize(1101, 624);
        window_->show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(window_.get())); }();
        testing::Settle();
        return *window_;
    }

    void Close() {
        QVERIFY(window_->close());
        QVERIFY(window_->Core() == nullptr);
    }

    TFrameGraph& Graph() { return *window_->Graph(); }
    views::GraphSample Newest() { return Graph().Samples().At(Graph().Samples().Newest()); }
    QString Readout() { return window_->Status()->Text(2); }

    void Uplink(std::uint32_t serial) {
        const std::string devEui = DevEuiOf(serial);
        window_->Core()->router.RouteMessage(RxTopic(devEui), RxJson(devEui, {0x02, 0x10}));
    }

    // A right click on the graph as the platform delivers it; `pick` runs while the menu is
    // open.
    void RightClickGraph(QPoint at, const std::function<void(QMenu*)>& pick) {
        QMenu* menu = Graph().Menu();
        QObject::connect(
            menu, &QMenu::aboutToShow, menu,
            [menu, pick] { QTimer::singleShot(0, menu, [menu, pick] { pick(menu); }); },
            Qt::SingleShotConnection);
        QTest::mousePress(&Graph(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, Graph().mapToGlobal(at));
        QCoreApplication::sendEvent(&Graph(), &request);
        QTest::mouseRelease(&Graph(), Qt::RightButton, {}, at);
        QCoreApplication::processEvents();
    }

    static void ClickItem(QMenu* menu, const QString& text) {
        QAction* item = ItemOf(menu, text);
        if (item == nullptr) {
            menu->close();
            return;
        }
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    std::unique_ptr<TempDir> dir_;
    ManualClock clock_;
    std::unique_ptr<TFormMainMQTT> window_;

  private slots:
    void init() {
        dir_ = std::make_unique<TempDir>();
        clock_.SetUtcSeconds(1700000000);
        clock_.SetLocal({2024, 5, 3, 14, 7, 9, 31});
    }

    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        window_.reset();
        dir_.reset();
    }

    void aFirstStartWritesTheWholeGraphSection() {
        Open();
        Close();
        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadInteger("Graph", "BackgroundColor", -1),
                 static_cast<std::int32_t>(WindowColour()));
        for (const Key& key : kGraphKeys) {
            QVERIFY2(saved.KeyExists("Graph", key.name), key.name);
            QCOMPARE(saved.ReadInteger("Graph", key.name, -1), key.firstStart);
        }
    }

    // The stored look is used, except the range (128), the kind (vertical lines) and the
    // background (the style's window colour), which the window sets; what is used is saved.
    void theStoredLookIsUsedWithTheWindowsOwnSettings() {
        Preset([](TFastIniFile& store) {
            store.WriteInteger("Graph", "Kind", 0);
            store.WriteInteger("Graph", "QHorLines", 7);
            store.WriteInteger("Graph", "UseGradient", 0);
            store.WriteInteger("Graph", "GraphColor", 255);
            store.WriteInteger("Graph", "BackgroundColor", 0x123456);
        });
        Open();
        QCOMPARE(Graph().Range(), 128);
        QCOMPARE(Graph().Look().kind, 2);
        QCOMPARE(Graph().Look().horizontalLines, 7);
        QVERIFY(!Graph().Look().useGradient);
        QCOMPARE(Graph().Look().graph, Colour{255});
        QCOMPARE(Graph().Look().background, WindowColour());
        // Labels in dBm: 0 at the bottom is -128 dBm, the full height 0 dBm.
        QCOMPARE(Graph().LabelFor(0), QString("-128 дБм"));
        QCOMPARE(Graph().LabelFor(32), QString("-96 дБм"));
        QCOMPARE(Graph().LabelFor(128), QString("0 дБм"));
        Close();
        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadInteger("Graph", "Kind", -1), 2);
        QCOMPARE(saved.ReadInteger("Graph", "QHorLines", -1), 7);
        QCOMPARE(saved.ReadInteger("Graph", "UseGradient", -1), 0);
        QCOMPARE(saved.ReadInteger("Graph", "GraphColor", -1), 255);
        QCOMPARE(saved.ReadInteger("Graph", "BackgroundColor", -1),
                 static_cast<std::int32_t>(WindowColour()));
    }

    // An uplink is its best reception + 128 in black, a join 128 in green, a downlink 0, 128
    // in red, 0.
    void theDeviceLinkFeedsTheGraph() {
        Open();
        Uplink(9);  // one gateway at -60 dBm
        QCOMPARE(Newest().value, 68);
        QCOMPARE(Newest().colour, Colour{0});
        const int afterUplink = Graph().Samples().Newest();

        window_->Core()->router.RouteMessage("application/1/device/" + DevEuiOf(9) + "/join",
                                             R"({"devEUI":")" + DevEuiOf(9) + R"("})");
        QCOMPARE(Graph().Samples().Newest(), afterUplink + 1);
        QCOMPARE(Newest().value, 128);
        QCOMPARE(Newest().colour, Colour{0x00C600});

        window_->AddSignalSample(0, std::nullopt);
        window_->AddSignalSample(128, kDownlinkMark);
        QCOMPARE(Newest().value, 128);
        QCOMPARE(Newest().colour, Colour{0x0000FF});
        QCOMPARE(Graph().Samples().At(Graph().Samples().Newest() - 1).colour, kNoOwnColour);
    }

    // Every 100 ms tick without a packet adds an empty sample; a tick after a packet adds
    // none.
    void theTimerMovesTheStripWhenNothingArrives() {
        Open();
        const int start = Graph().Samples().Newest();
        for (int i = 0; i < 3; ++i) {
            window_->FastTick();
        }
        QCOMPARE(Graph().Samples().Newest(), start + 3);
        QCOMPARE(Newest(), (views::GraphSample{0, Newest().time, kNoOwnColour}));
        QVERIFY(Newest().time != 0);
        Uplink(9);
        window_->FastTick();
        QCOMPARE(Graph().Samples().Newest(), start + 4);
        window_->FastTick();
        QCOMPARE(Graph().Samples().Newest(), start + 5);
        QCOMPARE(Newest().value, 0);
    }

    // The operator moves the mouse over a bar and reads its time, clicks it and another
    // bar and reads the seconds between them; a right click measures nothing.
    void theMouseReadsTimesAndDistances() {
        OpenShown();
        QVERIFY(Graph().isVisible());
        QVERIFY(Graph().width() > 100);
        clock_.SetLocal({2024, 5, 3, 10, 15, 20, 300});
        Uplink(9);
        const int first = Graph().Samples().Newest();
        clock_.SetLocal({2024, 5, 3, 10, 16, 2, 100});
        Uplink(10);
        const int second = Graph().Samples().Newest();
        QVERIFY(second > first);

        QTest::mouseMove(&Graph(), QPoint(first, 30));
        QCOMPARE(Readout(), QString("Время: 10 час 15 мин 20 cек"));
        // A column without a sample has no time.
        QTest::mouseMove(&Graph(), QPoint(second + 50, 30));
        QCOMPARE(Graph().Samples().At(second + 50).time, views::GraphStamp{0});
        QCOMPARE(Readout(), QString("Время: "));

        QTest::mouseClick(&Graph(), Qt::LeftButton, {}, QPoint(first, 30));
        QCOMPARE(Readout(), QString("Расстояние: "));
        RightClickGraph(QPoint(second, 30), [](QMenu* menu) { menu->close(); });
        QCOMPARE(Readout(), QString("Расстояние: "));
        QTest::mouseClick(&Graph(), Qt::LeftButton, {}, QPoint(second, 30));
        QCOMPARE(Readout(), QString("Расстояние: 41 cек"));

        // The readout goes 5 s (fifty ticks) after the last one.
        for (int i = 0; i < 50; ++i) {
            window_->FastTick();
        }
        QCOMPARE(Readout(), QString());
    }

    // A change from the popup menu shows at once and is saved at close; the next start
    // draws vertical lines again.
    void thePopupMenuChangesAreSavedAtClose() {
        OpenShown();
        RightClickGraph(QPoint(50, 30), [](QMenu* menu) {
            QMenu* kinds = ItemOf(menu, "Вид графика")->menu();
            QObject::connect(
                kinds, &QMenu::aboutToShow, kinds,
                [kinds] { QTimer::singleShot(0, kinds, [kinds] { ClickItem(kinds, "Линия"); }); },
                Qt::SingleShotConnection);
            ClickItem(menu, "Вид графика");
        });
        QCOMPARE(Graph().Look().kind, 0);
        testing::WhenModal<QColorDialog>([](QColorDialog& chooser) {
            chooser.setCurrentColor(QColor(10, 20, 30));
            chooser.accept();
        });
        RightClickGraph(QPoint(50, 30), [](QMenu* menu) { ClickItem(menu, "Цвет осей графика"); });
        QCOMPARE(Graph().Look().axes, Colour{0x1E140A});
        // The frame on the right edge is drawn in the new axis colour.
        QCOMPARE(Graph().grab().toImage().pixel(Graph().width() - 1, 50), qRgb(10, 20, 30));
        Close();

        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadInteger("Graph", "Kind", -1), 0);
        QCOMPARE(saved.ReadInteger("Graph", "AxiesColor", -1), 0x1E140A);
        window_.reset();
        Open();
        QCOMPARE(Graph().Look().kind, 2);
        QCOMPARE(Graph().Look().axes, Colour{0x1E140A});
    }

    // Another style under "Оформление" gives the graph that style's window colour.
    void aNewThemeRecoloursTheBackground() {
        const QString before = QApplication::style()->name();
        Open();
        auto* themes = [this]() -> QToolButton* {
            for (auto* button : window_->Menus()->ToolBar()->findChildren<QToolButton*>()) {
                if (button->text() == "Оформление") {
                    return button;
                }
            }
            return nullptr;
        }();
        QVERIFY(themes != nullptr);
        QAction* other = nullptr;
        for (QAction* item : themes->menu()->actions()) {
            if (item->text().compare(before, Qt::CaseInsensitive) != 0) {
                other = item;
            }
        }
        QVERIFY(other != nullptr);
        // The styles here share one window colour; a colour set in between shows the change.
        Graph().SetBackgroundColour(0x123456);
        other->trigger();
        QCOMPARE(Graph().Look().background, WindowColour());
        QApplication::setStyle(before);
    }
};

QTEST_MAIN(GraphWindowTest)
#include "GraphWindowTest.moc"
