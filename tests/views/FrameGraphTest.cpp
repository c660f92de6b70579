// The strip chart on its own, offscreen: the pixels it paints for each kind, its background,
// grid, labels and current-line mark, one repaint per burst of samples, the popup menu as an
// operator uses it (right click, items, the colour chooser and the number queries), the
// mouse, resizing and its settings.

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QtTest>

#include <memory>

#include "app/AppTestSupport.h"
#include "app/ModalAnswers.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"
#include "views/FrameGraph.h"
#include "views/GraphMenu.h"

using namespace nocturna;
using namespace nocturna::views;
using nocturna::testing::TempDir;
using nocturna::testing::WhenModal;

namespace {

constexpr Colour kRed = 0x0000FF;
constexpr Colour kGreen = 0x00FF00;
const QRgb kRedPixel = qRgb(255, 0, 0);
const QRgb kGreenPixel = qRgb(0, 255, 0);
const QRgb kBlackPixel = qRgb(0, 0, 0);
const QRgb kMagentaPixel = qRgb(255, 0, 255);  // the current line by default
const QRgb kYellowPixel = qRgb(255, 255, 0);   // the label background by default

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

QAction* ItemOf(QMenu* menu, const QString& text) {
    for (QAction* item : menu->actions()) {
        if (item->text() == text) {
            return item;
        }
    }
    return nullptr;
}

void CloseAllPopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

// Once `menu` shows: `look` sees it open, then the operator clicks the first item of `path`;
// an item with a submenu opens it and the rest of the path is picked there.
void PickWhenShown(QMenu* menu, QStringList path, std::function<void(QMenu*)> look = {}) {
    QObject::connect(
        menu, &QMenu::aboutToShow, menu,
        [menu, path, look] {
            QTimer::singleShot(0, menu, [menu, path, look] {
                if (look) {
                    look(menu);
                }
                QAction* item = path.isEmpty() ? nullptr : ItemOf(menu, path.first());
                if (item == nullptr) {
                    CloseAllPopups();
                    return;
                }
                if (path.size() > 1 && item->menu() != nullptr) {
                    PickWhenShown(item->menu(), path.mid(1));
                }
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            });
        },
        Qt::SingleShotConnection);
}

}  // namespace

class FrameGraphTest : public QObject {
    Q_OBJECT

  private:
    ManualClock clock_;
    std::unique_ptr<TFrameGraph> frame_;

    TFrameGraph& Make(int width, int height) {
        frame_ = std::make_unique<TFrameGraph>(nullptr, clock_);
        frame_->resize(width, height);
        frame_->show();
        [this] { QVERIFY(QTest::qWaitForWindowExposed(frame_.get())); }();
        return *frame_;
    }

    void Edit(const std::function<void(GraphLook&)>& edit) {
        GraphLook look = frame_->Look();
        edit(look);
        frame_->SetLook(look);
    }

    QImage Picture() { return frame_->grab().toImage(); }

    static int CountInColumn(const QImage& image, int x, QRgb colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
        return count;
    }

    static int TopmostInColumn(const QImage& image, int x, QRgb colour) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == colour) {
                return y;
            }
        }
        return -1;
    }

    // Bands of rows that hold label background near the left edge, from the top.
    static QList<QPair<int, int>> LabelBands(const QImage& image) {
        QList<QPair<int, int>> bands;
        bool inBand = false;
        for (int y = 0; y < image.height(); ++y) {
            bool yellow = false;
            for (int x = 2; x < 40 && !yellow; ++x) {
                yellow = image.pixel(x, y) == kYellowPixel;
            }
            if (yellow && !inBand) {
                bands.append({y, y});
            } else if (yellow) {
                bands.last().second = y;
            }
            inBand = yellow;
        }
        return bands;
    }

    // A right click as the platform delivers it: the press, the context-menu request that
    // follows it, then the release.
    void RightClick(QPoint at = {30, 30}) {
        QTest::mousePress(frame_.get(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, frame_->mapToGlobal(at));
        QCoreApplication::sendEvent(frame_.get(), &request);
        QTest::mouseRelease(frame_.get(), Qt::RightButton, {}, at);
    }

    void Choose(const QStringList& path, std::function<void(QMenu*)> look = {}) {
        PickWhenShown(frame_->Menu(), path, std::move(look));
        RightClick();
        QCoreApplication::processEvents();
    }

    // Answers the number query the next menu item opens; returns what the query showed.
    QStringList AnswerNumberQuery(const QStringList& path, const QString& answer,
                                  bool accept = true) {
        QStringList shown;
        WhenModal<QInputDialog>([&](QInputDialog& query) {
            shown = {query.windowTitle(), query.labelText(), query.textValue()};
            query.setTextValue(answer);
            accept ? query.accept() : query.reject();
        });
        Choose(path);
        return shown;
    }

    QColor AnswerColourChooser(const QString& item, const QColor& answer, bool accept = true) {
        QColor shown;
        WhenModal<QColorDialog>([&](QColorDialog& chooser) {
            shown = chooser.currentColor();
            chooser.setCurrentColor(answer);
            accept ? chooser.accept() : chooser.reject();
        });
        Choose({item});
        return shown;
    }

  private slots:
    void init() { clock_.SetLocal({2024, 2, 29, 10, 0, 0, 0}); }
    void cleanup() {
        nocturna::testing::ExpectModalsAnswered();
        CloseAllPopups();
        frame_.reset();
    }

    // An uplink heard at -60 dBm (value 68 of 128) in a 141-row area is a bar of 74 pixels
    // standing on the bottom row, in the sample's colour, in column 1.
    void verticalLinesStandOnTheBottomRow() {
        TFrameGraph& frame = Make(60, 141);
        frame.SetRange(128);
        Edit([](GraphLook& look) {
            look.kind = static_cast<std::int32_t>(GraphKind::VerticalLines);
            look.horizontalLines = 0;
        });
        frame.AddSample(68, kRed);
        for (int i = 0; i < 3; ++i) {
            frame.AddSample(0);
        }
        const QImage image = Picture();
        QCOMPARE(CountInColumn(image, 1, kRedPixel), 74);
        QCOMPARE(TopmostInColumn(image, 1, kRedPixel), 67);
        QCOMPARE(image.pixel(1, 140), kRedPixel);
        QCOMPARE(CountInColumn(image, 0, kRedPixel), 0);
        QCOMPARE(CountInColumn(image, 2, kRedPixel), 0);
    }

    void aThickPenWidensTheBars() {
        TFrameGraph& frame = Make(60, 141);
        frame.SetRange(128);
        Edit([](GraphLook& look) {
            look.kind = static_cast<std::int32_t>(GraphKind::VerticalLines);
            look.horizontalLines = 0;
            look.labels = 0;
            look.penWidth = 3;
        });
        frame.AddSample(0);
        frame.AddSample(0);
        frame.AddSample(68, kRed);  // column 3
        for (int i = 0; i < 3; ++i) {
            frame.AddSample(0);
        }
        const QImage image = Picture();
        for (const int x : {2, 3, 4}) {
            QCOMPARE(CountInColumn(image, x, kRedPixel), 74);
        }
        QCOMPARE(CountInColumn(image, 1, kRedPixel), 0);
        QCOMPARE(CountInColumn(image, 5, kRedPixel), 0);
    }

    // A plateau of five samples at 68: the line runs along row 66; "Заливка снизу" fills the
    // 74 rows under it, "Линия" leaves them as background.
    void lineAndFillBelow_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("filledRows");
        QTest::newRow("Линия") << 0 << 0;
        QTest::newRow("Заливка снизу") << 1 << 74;
    }
    void lineAndFillBelow() {
        QFETCH(int, kind);
        QFETCH(int, filledRows);
        TFrameGraph& frame = Make(60, 141);
        frame.SetRange(128);
        Edit([kind](GraphLook& look) {
            look.kind = kind;
            look.horizontalLines = 0;
            look.labels = 0;
            look.useGradient = false;
            look.fill = kGreen;
        });
        for (int i = 0; i < 5; ++i) {
            frame.AddSample(68, kRed);  // columns 1 to 5
        }
        frame.AddSample(0);
        const QImage image = Picture();
        QCOMPARE(image.pixel(3, 66), kRedPixel);
        QCOMPARE(CountInColumn(image, 3, kRedPixel), 1);
        QCOMPARE(CountInColumn(image, 3, kGreenPixel), filledRows);
        QCOMPARE(image.pixel(3, 65), qRgb(0, 128, 255));  // the default background above
    }

    // The default background: (0, 128, 255) at the top into white at the bottom, inside a
    // black frame; without the gradient, plain.
    void backgroundGradientAndPlain() {
        TFrameGraph& frame = Make(200, 141);
        QImage image = Picture();
        QCOMPARE(image.pixel(150, 0), kBlackPixel);
        QCOMPARE(image.pixel(150, 140), kBlackPixel);
        QCOMPARE(image.pixel(199, 60), kBlackPixel);
        QCOMPARE(image.pixel(150, 1), qRgb(1, 128, 255));
        QCOMPARE(image.pixel(150, 69), qRgb(124, 190, 255));  // 69 * 255 / 141 = 124.8
        QCOMPARE(image.pixel(150, 139), qRgb(251, 253, 255));

        Edit([](GraphLook& look) { look.useGradient = false; });
        image = Picture();
        QCOMPARE(image.pixel(150, 1), qRgb(0, 128, 255));
        QCOMPARE(image.pixel(150, 139), qRgb(0, 128, 255));
        QCOMPARE(image.pixel(150, 0), kBlackPixel);
        frame.SetBackgroundColour(0x123456);
        QCOMPARE(Picture().pixel(150, 50), qRgb(0x56, 0x34, 0x12));
    }

    // While the strip fills, the mark leans from the next column at the bottom to the newest
    // at the top; once it scrolls, it stands in the last column.
    void theCurrentLineMarksTheNewestSample() {
        TFrameGraph& frame = Make(50, 141);
        for (int i = 0; i < 3; ++i) {
            frame.AddSample(0);
        }
        QImage image = Picture();
        QCOMPARE(image.pixel(4, 140), kMagentaPixel);
        QCOMPARE(image.pixel(3, 0), kMagentaPixel);
        for (int i = 0; i < 60; ++i) {
            frame.AddSample(0);
        }
        image = Picture();
        QCOMPARE(image.pixel(49, 70), kMagentaPixel);
        QCOMPARE(image.pixel(49, 0), kMagentaPixel);
        QCOMPARE(CountInColumn(image, 48, kMagentaPixel), 0);
    }

    void oneRepaintForABurstOfSamples() {
        TFrameGraph& frame = Make(300, 100);
        QCoreApplication::processEvents();
        PaintCounter counter;
        frame.installEventFilter(&counter);
        for (int i = 0; i < 1000; ++i) {
            frame.AddSample(i % 100);
        }
        QCOMPARE(counter.paints, 0);
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints, 1);
        QCOMPARE(frame.Samples().At(299).value, 99);
    }

    // The empty samples of a quiet console: once every column is empty the strip looks the
    // same however far it moves and is not painted; the sample that empties the last column
    // and any other sample are.
    void aQuietStripIsNotPaintedAgain() {
        TFrameGraph& frame = Make(50, 40);
        frame.AddSample(60);
        for (int i = 0; i < 49; ++i) {
            frame.AddSample(0);
        }
        QCoreApplication::processEvents();
        PaintCounter counter;
        frame.installEventFilter(&counter);
        const auto paintsAfter = [&](std::int32_t value) {
            counter.paints = 0;
            frame.AddSample(value);
            QCoreApplication::processEvents();
            return counter.paints;
        };
        QCOMPARE(paintsAfter(0), 1);  // the bar of 60 leaves column 0
        QCOMPARE(paintsAfter(0), 0);
        QCOMPARE(paintsAfter(0), 0);
        QCOMPARE(paintsAfter(30), 1);
        QCOMPARE(paintsAfter(0), 1);
    }

    void resizingKeepsTheOldestSamples() {
        TFrameGraph& frame = Make(10, 60);
        for (std::int32_t value = 1; value <= 12; ++value) {
            frame.AddSample(value);
        }
        QCOMPARE(frame.Samples().At(0).value, 3);
        frame.resize(6, 60);
        QCOMPARE(frame.Samples().Width(), 6);
        QCOMPARE(frame.Samples().At(5).value, 8);
        QVERIFY(frame.Samples().Full());
        frame.resize(20, 60);
        QCOMPARE(frame.Samples().Width(), 20);
        QCOMPARE(frame.Samples().At(0).value, 3);
        QCOMPARE(frame.Samples().At(6).value, 0);
        QCOMPARE(frame.Samples().Newest(), 5);
    }

    // The value labels: five boxes from the bottom to the top by default, the bottom one
    // alone when the operator asks for one label.
    void labelsFollowTheirCount() {
        TFrameGraph& frame = Make(200, 141);
        frame.SetRange(128);
        frame.SetLabelText([](std::int32_t value) { return QString("%1 дБм").arg(value - 128); });
        QCOMPARE(frame.LabelFor(0), QString("-128 дБм"));
        QList<QPair<int, int>> bands = LabelBands(Picture());
        QCOMPARE(bands.size(), 5);
        QCOMPARE(bands.first().first, 3);    // inside the box whose top is row 2
        QCOMPARE(bands.last().second, 137);  // inside the box whose bottom is row 139

        AnswerNumberQuery({"Количество подписей по горизонтали"}, "1");
        QCOMPARE(frame.Look().labels, 1);
        bands = LabelBands(Picture());
        QCOMPARE(bands.size(), 1);
        QCOMPARE(bands.first().second, 137);
    }

    // The number queries: their titles and prompts, the current count offered, the leading
    // number of the answer taken (0 when there is none), nothing changed on cancel.
    void numberQueriesFromThePopupMenu() {
        TFrameGraph& frame = Make(200, 141);
        auto hasDots = [this] {
            const QImage image = Picture();
            int black = 0;
            for (int x = 100; x < 120; ++x) {
                black += image.pixel(x, 35) == kBlackPixel ? 1 : 0;
            }
            return black > 0;
        };
        QVERIFY(hasDots());
        QCOMPARE(AnswerNumberQuery({"Количество горизонтальных линий"}, "0"),
                 (QStringList{"Линий по горизонтали", "Укажите количество линий", "4"}));
        QCOMPARE(frame.Look().horizontalLines, 0);
        QVERIFY(!hasDots());

        QCOMPARE(AnswerNumberQuery({"Количество вертикальных линий"}, "7 штук"),
                 (QStringList{"Линий по вертикали", "Укажите количество линий", "1"}));
        QCOMPARE(frame.Look().verticalLines, 7);
        QCOMPARE(AnswerNumberQuery({"Толщина пера графика"}, "много"),
                 (QStringList{"Введите число 1-3 (рекомендуется 1)", "Укажите толщину пера", "1"}));
        QCOMPARE(frame.Look().penWidth, 0);
        QCOMPARE(AnswerNumberQuery({"Количество подписей по горизонтали"}, "2"),
                 (QStringList{"Количество подписей по горизонтали", "Укажите количество подписей",
                              "5"}));
        QCOMPARE(frame.Look().labels, 2);
        AnswerNumberQuery({"Количество вертикальных линий"}, "3", false);
        QCOMPARE(frame.Look().verticalLines, 7);
    }

    // Each colour item opens the chooser on the current colour; a cancelled chooser changes
    // nothing.
    void colourChoosersFromThePopupMenu() {
        TFrameGraph& frame = Make(200, 141);
        const QColor chosen(10, 20, 30);
        const Colour chosenColour = 0x1E140A;
        struct Item {
            const char* text;
            Colour GraphLook::*field;
            QColor current;
        };
        const Item items[] = {
            {"Цвет фона", &GraphLook::background, QColor(0, 128, 255)},
            {"Цвет градиентной заливки", &GraphLook::gradient, QColor(255, 255, 255)},
            {"Цвет заливки снизу", &GraphLook::fill, QColor(255, 255, 255)},
            {"Цвет линии графика", &GraphLook::graph, QColor(0, 0, 0)},
            {"Цвет фона текста", &GraphLook::textBackground, QColor(255, 255, 0)},
            {"Цвет текста", &GraphLook::text, QColor(0, 0, 0)},
            {"Цвет рамки текста", &GraphLook::textFrame, QColor(0, 0, 0)},
            {"Цвет осей графика", &GraphLook::axes, QColor(0, 0, 0)},
        };
        for (const Item& item : items) {
            QCOMPARE(AnswerColourChooser(item.text, QColor(200, 1, 1), false), item.current);
            QCOMPARE(ToQColor(frame.Look().*item.field), item.current);
            QCOMPARE(AnswerColourChooser(item.text, chosen), item.current);
            QCOMPARE(frame.Look().*item.field, chosenColour);
        }
        // Shown at once: the plain background is now the chosen colour.
        Edit([](GraphLook& look) { look.useGradient = false; });
        QCOMPARE(Picture().pixel(150, 50), chosen.rgb());
    }

    // The kind items are radio items with the current kind marked as the menu opens; the
    // gradient item is a check item.
    void kindAndGradientFromThePopupMenu() {
        TFrameGraph& frame = Make(200, 141);
        QStringList marked;
        auto markedKinds = [&marked](QMenu* menu) {
            marked.clear();
            QMenu* kinds = ItemOf(menu, "Вид графика")->menu();
            for (QAction* item : kinds->actions()) {
                if (item->isChecked()) {
                    marked << item->text();
                }
            }
            marked << (ItemOf(menu, "Использовать градиентную заливку")->isChecked() ? "gradient"
                                                                                     : "plain");
        };
        Choose({"Вид графика", "Вертикальные линии"}, markedKinds);
        QCOMPARE(marked, (QStringList{"Заливка снизу", "gradient"}));
        QCOMPARE(frame.Look().kind, 2);
        Choose({"Вид графика", "Линия"}, markedKinds);
        QCOMPARE(marked, (QStringList{"Вертикальные линии", "gradient"}));
        QCOMPARE(frame.Look().kind, 0);
        Choose({"Использовать градиентную заливку"}, markedKinds);
        QCOMPARE(marked, (QStringList{"Линия", "gradient"}));
        QVERIFY(!frame.Look().useGradient);
        Choose({"Вид графика", "Заливка снизу"}, markedKinds);
        QCOMPARE(marked, (QStringList{"Линия", "plain"}));
        QCOMPARE(frame.Look().kind, 1);

        // A kind from the settings file that is none of the three marks none.
        Edit([](GraphLook& look) { look.kind = 7; });
        Choose({"Использовать градиентную заливку"}, markedKinds);
        QCOMPARE(marked, (QStringList{"plain"}));
        QVERIFY(frame.Look().useGradient);
    }

    void clearFromThePopupMenu() {
        TFrameGraph& frame = Make(20, 60);
        for (int i = 0; i < 30; ++i) {
            frame.AddSample(50, kRed);
        }
        Choose({"Очистить"});
        QCOMPARE(frame.Samples().Width(), 20);
        QCOMPARE(frame.Samples().Newest(), 0);
        for (int column = 0; column < 20; ++column) {
            QCOMPARE(frame.Samples().At(column).value, 0);
            QCOMPARE(frame.Samples().At(column).time, GraphStamp{0});
        }
        QCOMPARE(CountInColumn(Picture(), 10, kRedPixel), 0);
    }

    // The mouse: moves report the column under it, left clicks the column clicked; the right
    // button only opens the menu.
    void theMouseReportsColumns() {
        TFrameGraph& frame = Make(200, 141);
        QList<int> moved;
        QList<int> clicked;
        frame.SetMouseHandlers([&moved](int column) { moved << column; },
                               [&clicked](int column) { clicked << column; });
        QTest::mouseMove(&frame, QPoint(17, 50));
        QVERIFY(moved.contains(17));
        QTest::mouseClick(&frame, Qt::LeftButton, {}, QPoint(23, 50));
        QCOMPARE(clicked, QList<int>{23});
        Choose({"Вид графика", "Линия"});
        QCOMPARE(clicked, QList<int>{23});
    }

    void readoutsOfTheSamples() {
        TFrameGraph& frame = Make(100, 60);
        clock_.SetLocal({2024, 2, 29, 10, 15, 20, 300});
        frame.AddSample(60);
        clock_.SetLocal({2024, 2, 29, 10, 16, 5, 100});
        frame.AddSample(70);
        QCOMPARE(frame.TimeReadout(1), QString("10 час 15 мин 20 cек"));
        QCOMPARE(frame.TimeReadout(100), QString());
        QCOMPARE(frame.DistanceReadout(1), QString());
        QCOMPARE(frame.DistanceReadout(2), QString("44 cек"));
    }

    void settingsThroughTheOwnersSection() {
        TempDir dir;
        TFrameGraph& frame = Make(100, 60);
        Choose({"Вид графика", "Линия"});
        AnswerNumberQuery({"Количество горизонтальных линий"}, "2");
        {
            TFastIniFile store(dir.Path() / "Kandela.ini");
            frame.SaveSettings(store, "Strip");
            QVERIFY(store.Save());
        }
        TFastIniFile store(dir.Path() / "Kandela.ini");
        QCOMPARE(store.ReadInteger("Strip", "Kind", -1), 0);
        QCOMPARE(store.ReadInteger("Strip", "QHorLines", -1), 2);
        QCOMPARE(store.ReadInteger("Strip", "CurLineColor", -1), 0xFF00FF);

        TFrameGraph other(nullptr, clock_);
        other.LoadSettings(store, "Strip");
        QCOMPARE(other.Look(), frame.Look());
    }
};

QTEST_MAIN(FrameGraphTest)
#include "FrameGraphTest.moc"
