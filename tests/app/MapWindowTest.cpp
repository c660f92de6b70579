// The map window on a main window with a private data folder: opened from the menu with the
// last map, the operator's mouse on the map (popup menus, dragging, the rubber band), the
// commands that make jobs, the map file saved and read again, the close query, and the
// router's and decoder's reports reaching the icons.

#include <QAction>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "AppTestSupport.h"
#include "MapTestFixture.h"
#include "ModalAnswers.h"
#include "app/ConsoleCore.h"
#include "app/DetailPanel.h"
#include "app/DevicePanel.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "jobs/BusTask.h"
#include "map/scene/MapPictureItem.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "storage/Settings.h"
#include "support/TempDir.h"
#include "tools/ReportWindow.h"
#include "ui/ConfirmDialog.h"
#include "ui/MessageDialog.h"
#include "ui/NumberDialog.h"
#include "ui/TextDialog.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"
#include "views/map/UnsavedMapDialog.h"

using namespace nocturna;
using namespace nocturna::app;
using nocturna::testing::DevEuiOf;
using nocturna::testing::MapTestFixture;
using nocturna::testing::RxJson;
using nocturna::testing::RxTopic;
using nocturna::testing::TempDir;
using nocturna::testing::WhenModal;
using Bytes = std::vector<std::uint8_t>;

class MapWindowTest : public QObject, public MapTestFixture {
    Q_OBJECT

  private slots:
    // Qt Test runs this before every test function, so each one gets the fixture's fresh data
    // folder and clock from SetUp.
    void init() { SetUp(); }
    // Runs after every test function; TearDown answers the unsaved-map query with "Не сохранять"
    // and "Да" so a modified map cannot block the next test.
    void cleanup() { TearDown(); }

    // The map path is preset in the settings store before the main window exists, so the map
    // window reads it when it opens from the menu.
    void opensTheLastMapWithItsNameAndBackground() {
        const std::filesystem::path map = Dir() / "street.map";
        WriteMap(map, "Улица Ленина", Picture(300, 200).string());
        Preset([&](TFastIniFile& store) { store.WriteString("SETUP", "Map", map.string()); });
        TFormMap& window = OpenMapFromMenu();
        // The title is "Карта: " followed by the name from the map file's SETUP section.
        QCOMPARE(window.windowTitle(), QString("Карта: Улица Ленина"));
        QCOMPARE(window.Background()->pixmap().size(), QSize(300, 200));
        // WriteMap stores unit 7 at (40, 50) and the gateway station at (120, 60); both must come
        // back at exactly those picture-pixel positions.
        QCOMPARE(PositionOf(7), (MapPoint{40, 50}));
        const BS_OBJECT* station = window.Objects().FindStation(kGateway);
        QVERIFY(station != nullptr);
        QCOMPARE(station->icon->Position(), (MapPoint{120, 60}));
        // Loading a map must not count as a change, or the close query would appear with nothing
        // to save.
        QVERIFY(!window.Modified());
        QCOMPARE(window.MapPath(), map);
    }

    // Both fallbacks are checked on one map: a blank name and a picture path that does not exist.
    void emptyNameShowsTheFileNameAndAMissingPictureNoBackground() {
        const std::filesystem::path map = Dir() / "демо.map";
        WriteMap(map, "", (Dir() / "gone.png").string());
        Preset([&](TFastIniFile& store) { store.WriteString("SETUP", "Map", map.string()); });
        TFormMap& window = OpenMapFromMenu();
        // With no name, the title uses the map file's own name, including its non-ASCII
        // characters.
        QCOMPARE(window.windowTitle(), QString("Карта: демо.map"));
        QVERIFY(window.Background()->pixmap().isNull());
        // A picture that cannot be loaded is dropped from the setup, not just left undrawn.
        QVERIFY(window.Setup().picture.empty());
    }

    // A preset path that names no file gives a blank map: bare title, no units and no map path, so
    // a later save has to ask for a file.
    void missingMapOpensEmpty() {
        Preset([&](TFastIniFile& store) {
            store.WriteString("SETUP", "Map", (Dir() / "none.map").string());
        });
        TFormMap& window = OpenMapFromMenu();
        QCOMPARE(window.windowTitle(), QString("Карта"));
        QCOMPARE(window.Objects().Units().Count(), std::size_t{0});
        QVERIFY(window.MapPath().empty());
    }

    // The four OUI settings become the first four bytes of every EUI built from a serial number
    // typed on the map.
    void addUnitBySerialAtThePopupPointWithTheOuiPrefix() {
        Preset([](TFastIniFile& store) {
            store.WriteInteger("SETUP", "OUI1", 0x70);
            store.WriteInteger("SETUP", "OUI2", 0xB3);
            store.WriteInteger("SETUP", "OUI3", 0xD5);
            store.WriteInteger("SETUP", "OUI4", 0x7E);
        });
        TFormMap& window = OpenMapFromMenu();
        // The scene point is turned into a view point, so the click lands on map pixel (150, 90)
        // whatever the view's offset.
        const QPoint at = ViewPoint({150, 90});
        RightClick(at);
        // A modal dialog blocks until it is answered, so the answer is queued before the menu item
        // that opens it; queuing it afterwards would leave the test hanging inside exec.
        WhenModal<NumberDialog>([](NumberDialog& dialog) {
            dialog.Edit()->selectAll();
            QTest::keyClicks(dialog.Edit(), "12345");
            dialog.OkButton()->click();
        });
        // Pick clicks the item in the popup that RightClick opened, the same way the operator
        // would, and so fails if the popup is hidden or the item disabled.
        Pick(window.areaMenu, window.addUnitItem);
        // Worked value: 12345 is 0x3039, so the EUI is the OUI bytes 70 B3 D5 7E followed by
        // 00003039.
        const MAP_OBJECT* unit = window.Objects().FindUnit(DevEuiFromText("70b3d57e00003039"));
        QVERIFY(unit != nullptr);
        QCOMPARE(unit->icon->Position(), (MapPoint{150, 90}));
        QVERIFY(window.Modified());

        // The same serial again moves the object instead of adding a second one.
        RightClick(ViewPoint({30, 200}));
        // Same serial, different point: the expected outcome is one unit that has moved to (30,
        // 200), not a second unit.
        WhenModal<NumberDialog>([](NumberDialog& dialog) {
            dialog.Edit()->selectAll();
            QTest::keyClicks(dialog.Edit(), "12345");
            dialog.OkButton()->click();
        });
        Pick(window.areaMenu, window.addUnitItem);
        // The count stays at 1 and the pointer taken earlier is still valid and shows the new
        // position, so the existing object was moved rather than replaced.
        QCOMPARE(window.Objects().Units().Count(), std::size_t{1});
        QCOMPARE(unit->icon->Position(), (MapPoint{30, 200}));
    }

    // The station dialog starts with "1". An ID typed in lower case is stored in upper case, so it
    // matches kGateway.
    void addStationByIdUpperCased() {
        TFormMap& window = OpenMapFromMenu();
        RightClick(ViewPoint({60, 70}));
        WhenModal<TextDialog>([](TextDialog& dialog) {
            QCOMPARE(dialog.Edit()->text(), QString("1"));
            dialog.Edit()->selectAll();
            QTest::keyClicks(dialog.Edit(), "00800000a0000910");
            dialog.OkButton()->click();
        });
        Pick(window.areaMenu, window.addStationItem);
        const BS_OBJECT* station = window.Objects().FindStation(kGateway);
        QVERIFY(station != nullptr);
        // The stored id is compared as well as found, so the upper-casing happens on input and not
        // only in the lookup.
        QCOMPARE(station->id, std::string(kGateway));
        QCOMPARE(station->icon->Position(), (MapPoint{60, 70}));
        QVERIFY(window.Modified());

        // Blanks name no station.
        RightClick(ViewPoint({90, 70}));
        // Three spaces are entered and accepted; the station count must stay at one.
        WhenModal<TextDialog>([](TextDialog& dialog) {
            dialog.Edit()->selectAll();
            QTest::keyClicks(dialog.Edit(), "   ");
            dialog.OkButton()->click();
        });
        Pick(window.areaMenu, window.addStationItem);
        QCOMPARE(window.Objects().Stations().Count(), std::size_t{1});
    }

    // Each row names a control item by its visible text and the job fields it must produce.
    // Duration is checked as 0 for every row in the test body.
    void controlItemsCreateJobs_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("dimming");
        QTest::addColumn<int>("levelOn");
        QTest::addColumn<int>("levelOff");
        QTest::newRow("on") << "Включить" << 2 << 255 << 0 << 0;
        QTest::newRow("off") << "Выключить" << 2 << 0 << 0 << 0;
        QTest::newRow("schedule") << "По расписанию" << 0 << 0 << 0 << 0;
        QTest::newRow("photosensor") << "По фотодатчику" << 1 << 255 << 118 << 138;
    }

    void controlItemsCreateJobs() {
        QFETCH(QString, item);
        OpenMapFromMenu();
        // Place adds the unit through the main window's add path and then moves it, so the click
        // point can be chosen.
        MAP_OBJECT& unit = Place(21, {50, 50});
        RightClick(Inside(unit));
        // The right click must record the unit under the cursor; every unit-menu command acts on
        // this unit.
        QCOMPARE(Map().ClickedUnit(), &unit);
        QAction* chosen = nullptr;
        // The item is found by its text, so a renamed menu entry fails the row here and not later
        // at the job check.
        for (QAction* action : {Map().switchOnItem, Map().switchOffItem, Map().byScheduleItem,
                                Map().byPhotosensorItem}) {
            if (action->text() == item) {
                chosen = action;
            }
        }
        QVERIFY(chosen != nullptr);
        // The action is triggered directly rather than clicked, so the popup stays open and is
        // closed by hand before the next step.
        chosen->trigger();
        Map().unitMenu->close();

        // Exactly one job must be queued, with its fields taken from the current row.
        BUS_TASK_LIST& jobs = window_->Core()->jobs;
        QCOMPARE(jobs.Count(), std::size_t{1});
        const BUS_TASK& job = *jobs.Item(0);
        QCOMPARE(job.kind, JobKind::Control);
        QCOMPARE(job.devEui, DevEuiFromText(DevEuiOf(21)));
        QTEST(job.mode, "mode");
        QTEST(int(job.dimming), "dimming");
        QCOMPARE(int(job.duration), 0);
        QTEST(int(job.levelOn), "levelOn");
        QTEST(int(job.levelOff), "levelOff");
    }

    // Shift-clicks add units 1 and 2 to the selection and leave unit 3 out; the right click on a
    // selected unit then acts on the whole selection.
    void readOnASelectedUnitQueriesEverySelectedUnit() {
        OpenMapFromMenu();
        Place(1, {20, 20});
        MAP_OBJECT& second = Place(2, {60, 20});
        Place(3, {100, 20});
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*UnitOf(1)));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(second));
        RightClick(Inside(second));
        // With more than one unit selected, "open" is disabled because it can show only one unit.
        QVERIFY(!Map().openUnitItem->isEnabled());
        Pick(Map().unitMenu, Map().readItem);
        BUS_TASK_LIST& jobs = window_->Core()->jobs;
        // One Query job per selected unit, in the order 1 then 2; unit 3 gets no job.
        QCOMPARE(jobs.Count(), std::size_t{2});
        QCOMPARE(jobs.Item(0)->kind, JobKind::Query);
        QCOMPARE(jobs.Item(0)->devEui, DevEuiFromText(DevEuiOf(1)));
        QCOMPARE(jobs.Item(1)->devEui, DevEuiFromText(DevEuiOf(2)));
    }

    // Accepted values are 0 to 255. "256" is out of range and "x" is not a number; neither may
    // queue a job or be remembered.
    void dimmingTakesZeroTo255AndRemembersIt() {
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(4, {50, 50});
        // Each call opens the unit popup and answers the dimming dialog with the given text before
        // the item runs.
        const auto dim = [&](const QString& typed) {
            RightClick(Inside(unit));
            WhenModal<TextDialog>([typed](TextDialog& dialog) {
                dialog.Edit()->selectAll();
                QTest::keyClicks(dialog.Edit(), typed);
                dialog.OkButton()->click();
            });
            Map().dimmingItem->trigger();
            Map().unitMenu->close();
        };
        dim("256");
        dim("x");
        // After the two refused entries the job list must still be empty.
        QCOMPARE(window_->Core()->jobs.Count(), std::size_t{0});
        dim("77");
        QCOMPARE(window_->Core()->jobs.Count(), std::size_t{1});
        QCOMPARE(int(window_->Core()->jobs.Item(0)->dimming), 77);
        // A dimming job uses mode 2, the same mode as the on and off rows of
        // controlItemsCreateJobs.
        QCOMPARE(window_->Core()->jobs.Item(0)->mode, 2);
        // The last accepted value is written under FormMap/Dimm, presumably so the dialog can
        // offer it next time.
        QCOMPARE(Settings()->ReadString("FormMap", "Dimm", ""), std::string("77"));
    }

    // Unit 5 is placed on the map but has never been heard, so it is not in the registry and its
    // mode cannot be shown.
    void modeOfAUnitNotInTheRegistryIsRefused() {
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(5, {50, 50});
        RightClick(Inside(unit));
        QString shown;
        // Every label's text is collected, because the message may be split across more than one
        // label; the box is then rejected.
        WhenModal<MessageDialog>([&shown](MessageDialog& box) {
            for (QLabel* label : box.findChildren<QLabel*>()) {
                shown += label->text();
            }
            box.reject();
        });
        Map().modeItem->trigger();
        Map().unitMenu->close();
        // The message must name the unit by its full EUI text.
        QVERIFY2(
            shown.contains("БУС " + QString::fromStdString(DevEuiOf(5)) + " сейчас недоступен ..."),
            qPrintable(shown));
        QCOMPARE(window_->Core()->jobs.Count(), std::size_t{0});
    }

    // Shift-clicks select units 1 and 2; unit 3 stays unselected, so it can show that dragging
    // acts only on the selection.
    void draggingASelectedUnitMovesTheSelection() {
        OpenMapFromMenu();
        Place(1, {20, 20});
        Place(2, {60, 20});
        Place(3, {100, 20});
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*UnitOf(1)));
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*UnitOf(2)));
        QVERIFY(UnitOf(1)->selected && UnitOf(2)->selected && !UnitOf(3)->selected);
        // A selected unit shows the BusSelected picture instead of its state picture.
        QCOMPARE(Shown(*UnitOf(1)), BuiltinPicture::BusSelected);

        // Worked value: the offset (30, 40) reaches both selected units unchanged, (20,20) to
        // (50,60) and (60,20) to (90,60), while unit 3 stays at (100,20).
        Drag(Inside(*UnitOf(2)), Inside(*UnitOf(2)) + QPoint(30, 40));
        QCOMPARE(PositionOf(1), (MapPoint{50, 60}));
        QCOMPARE(PositionOf(2), (MapPoint{90, 60}));
        QCOMPARE(PositionOf(3), (MapPoint{100, 20}));

        // An unselected unit goes alone.
        Drag(Inside(*UnitOf(3)), Inside(*UnitOf(3)) + QPoint(-10, 100));
        // Worked value: unit 3 moves alone from (100,20) by (-10,100) to (90,120), and unit 1
        // keeps its earlier position.
        QCOMPARE(PositionOf(3), (MapPoint{90, 120}));
        QCOMPARE(PositionOf(1), (MapPoint{50, 60}));
        // The area grows to where the icons went, so the view scrolls to them.
        QVERIFY(Map().View()->sceneRect().contains(QRectF(90, 120, 16, 16)));
        // A move made with the mouse marks the map modified, so the close query will ask about it.
        QVERIFY(Map().Modified());
    }

    // The press is at (90,90) and the drag ends at (15,15). The band spans 15..90 both ways and
    // holds the top-left corners of unit 1 (20,20) and unit 2 (60,60) but not unit 3 (200,200).
    void rubberBandFromBottomRightSelectsByTopLeftCorners() {
        OpenMapFromMenu();
        Place(1, {20, 20});
        Place(2, {60, 60});
        Place(3, {200, 200});
        // The band (15..90, 15..90) holds the corners of units 1 and 2 and none of unit 3.
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, ViewPoint({90, 90}));
        // The intermediate move gives the view a real drag, so the band becomes visible before the
        // release.
        QTest::mouseMove(Viewport(), ViewPoint({40, 40}));
        QTest::mouseMove(Viewport(), ViewPoint({15, 15}));
        QVERIFY(Map().View()->RubberBandShown());
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, ViewPoint({15, 15}));
        // Releasing the button hides the band and leaves the selection it made.
        QVERIFY(!Map().View()->RubberBandShown());
        QVERIFY(UnitOf(1)->selected);
        QVERIFY(UnitOf(2)->selected);
        QVERIFY(!UnitOf(3)->selected);

        // A press on the background clears the selection.
        QTest::mouseClick(Viewport(), Qt::LeftButton, {}, ViewPoint({300, 30}));
        // A click at map point (300,30), where there is no icon, clears the selection.
        QVERIFY(!UnitOf(1)->selected && !UnitOf(2)->selected);
    }

    // Units start at (30,10), (80,50) and (55,20). The band from (5,5) to (120,120) selects all
    // three before the commands run.
    void alignAndDistributeTheSelection() {
        OpenMapFromMenu();
        Place(1, {30, 10});
        Place(2, {80, 50});
        Place(3, {55, 20});
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, ViewPoint({5, 5}));
        QTest::mouseMove(Viewport(), ViewPoint({120, 120}));
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, ViewPoint({120, 120}));

        RightClick(Inside(*UnitOf(2)));
        // Distributing vertically keeps the top (y 10) and bottom (y 50) and spaces the rest
        // evenly between them, so unit 3 moves from y 20 to 30 and every x stays.
        Map().distributeVerticalItem->trigger();
        Map().unitMenu->close();
        QCOMPARE(PositionOf(1), (MapPoint{30, 10}));
        QCOMPARE(PositionOf(2), (MapPoint{80, 50}));
        QCOMPARE(PositionOf(3), (MapPoint{55, 30}));

        RightClick(Inside(*UnitOf(2)));
        // Aligning vertically puts every selected unit at x 30 and keeps its y, so unit 2 goes to
        // (30,50) and unit 3 to (30,30).
        Map().alignVerticalItem->trigger();
        Map().unitMenu->close();
        QCOMPARE(PositionOf(2), (MapPoint{30, 50}));
        QCOMPARE(PositionOf(3), (MapPoint{30, 30}));
        QVERIFY(Map().Modified());
    }

    // The delete command asks first under the title "Внимание". Answering "No" keeps the unit and
    // answering "Yes" removes it.
    void deleteAsksFirst() {
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(9, {50, 50});
        RightClick(Inside(unit));
        QString asked;
        WhenModal<TFOkDialog>([&asked](TFOkDialog& dialog) {
            asked = dialog.windowTitle();
            dialog.NoButton()->click();
        });
        Pick(Map().unitMenu, Map().deleteUnitItem);
        QCOMPARE(asked, QString("Внимание"));
        QVERIFY(UnitOf(9) != nullptr);

        RightClick(Inside(unit));
        WhenModal<TFOkDialog>([](TFOkDialog& dialog) { dialog.YesButton()->click(); });
        Pick(Map().unitMenu, Map().deleteUnitItem);
        QVERIFY(UnitOf(9) == nullptr);
    }

    // The units are added with no position, so each goes to the first free place. A unit already
    // on the map is not added again, which leaves the count at 2.
    void firstFreePlaceFillsRows() {
        OpenMapFromMenu();
        window_->AddUnitToMap(DevEuiFromText(DevEuiOf(1)));
        window_->AddUnitToMap(DevEuiFromText(DevEuiOf(2)));
        window_->AddUnitToMap(DevEuiFromText(DevEuiOf(1)));  // on the map already
        QCOMPARE(Map().Objects().Units().Count(), std::size_t{2});
        QCOMPARE(PositionOf(1), (MapPoint{8, 8}));
        // The default unit picture is 16 x 16: the next cell clear of the first icon's border.
        QCOMPARE(PositionOf(2), (MapPoint{8 + 32, 8}));
    }

    // The unit positions are chosen so that (8,8) is still free; the station is then placed there
    // by the first-free-place rule.
    void saveReopenAndCompare() {
        OpenMapFromMenu();
        Place(1, {20, 30});
        Place(2, {70, 90});
        window_->AddStationToMap(kGateway);
        const std::filesystem::path path = Dir() / "saved.map";
        // The operator picks the file in the dialog and accepts it.
        WhenModal<QFileDialog>([&path](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path.string()));
            static_cast<QDialog&>(dialog).accept();
        });
        // After this save the map's path is the file that was chosen.
        Map().saveMapItem->trigger();
        QCOMPARE(Map().MapPath(), path);
        QVERIFY(std::filesystem::exists(path));
        // Saving leaves the map modified: only opening clears it.
        QVERIFY(Map().Modified());

        // Reading the same file back clears the modified flag and sets the title from the file's
        // name, since no map name was set.
        Map().OpenMap(path);
        QVERIFY(!Map().Modified());
        QCOMPARE(Map().windowTitle(), QString("Карта: saved.map"));
        QCOMPARE(Map().Objects().Units().Count(), std::size_t{2});
        QCOMPARE(PositionOf(1), (MapPoint{20, 30}));
        QCOMPARE(PositionOf(2), (MapPoint{70, 90}));
        QCOMPARE(Map().Objects().Stations().Count(), std::size_t{1});
        // The station comes back at (8,8), the place it got when it was added, so station
        // positions are written and read as well as unit positions.
        QCOMPARE(Map().Objects().FindStation(kGateway)->icon->Position(), (MapPoint{8, 8}));

        // "Сохранить карту ..." now writes the same file without asking.
        Map().Objects().MoveUnit(*UnitOf(1), {44, 55});
        // The map now has a path, so no dialog is queued. The unit moved to (44,55) is still OBJ0
        // and the file shows the new values.
        Map().saveMapItem->trigger();
        const TFastIniFile saved(path);
        QCOMPARE(saved.ReadInteger("OBJ0", "X", 0), 44);
        QCOMPARE(saved.ReadInteger("OBJ0", "Y", 0), 55);
    }

    // The map file holds unit 7 as OBJ0, so unit 3, placed after loading, should be written as
    // OBJ1 when the close query's save runs.
    void closeQueryOnAModifiedMap() {
        const std::filesystem::path map = Dir() / "street.map";
        WriteMap(map, "Улица", "");
        Preset([&](TFastIniFile& store) { store.WriteString("SETUP", "Map", map.string()); });
        OpenMapFromMenu();
        Place(3, {10, 10});

        WhenModal<UnsavedMapDialog>([](UnsavedMapDialog& dialog) {
            QCOMPARE(dialog.windowTitle(), QString("Предупреждение"));
            dialog.CancelButton()->click();
        });
        // Cancel in the unsaved-map dialog makes close() return false, and the main window still
        // holds its map window.
        QVERIFY(!Map().close());
        QVERIFY(window_->MapWindow() != nullptr);

        // "Не сохранять", then "Нет": still open.
        WhenModal<UnsavedMapDialog>([](UnsavedMapDialog& dialog) {
            WhenModal<TFOkDialog>([](TFOkDialog& sure) {
                QCOMPARE(sure.windowTitle(), QString("Подтверждение..."));
                sure.NoButton()->click();
            });
            dialog.DiscardButton()->click();
        });
        QVERIFY(!Map().close());

        // The main window cannot close while the map refuses.
        WhenModal<UnsavedMapDialog>(
            [](UnsavedMapDialog& dialog) { dialog.CancelButton()->click(); });
        // Closing the main window first asks the map window, so Cancel refuses the whole close and
        // the main window keeps its core.
        QVERIFY(!window_->close());
        QVERIFY(window_->Core() != nullptr);

        // The save button writes the map and closes; the map path is remembered.
        WhenModal<UnsavedMapDialog>([](UnsavedMapDialog& dialog) { dialog.SaveButton()->click(); });
        // Save writes to the file the map was loaded from, so no file dialog is queued.
        QVERIFY(Map().close());
        // The map window is gone from the main window only after the pending events are processed.
        QCoreApplication::processEvents();
        QVERIFY(window_->MapWindow() == nullptr);
        // The map path stays in SETUP/Map, so the next start opens the same map.
        QCOMPARE(Settings()->ReadString("SETUP", "Map", ""), map.string());
        const TFastIniFile saved(map);
        QCOMPARE(saved.ReadString("OBJ1", "EUI", ""), DevEuiOf(3));
        QCOMPARE(saved.ReadString("SETUP", "Name", ""), std::string("Улица"));
    }

    // Closing the main window with the map open writes MapVisible as "1". A new main window built
    // on the same settings then reopens the map.
    void mainWindowRemembersTheOpenMap() {
        OpenMapFromMenu();
        QVERIFY(window_->close());
        window_.reset();
        const TFastIniFile saved(SettingsFile());
        QCOMPARE(saved.ReadString("SETUP", "MapVisible", ""), std::string("1"));

        OpenMain();
        QCoreApplication::processEvents();  // the restoring message
        QVERIFY(window_->MapWindow() != nullptr);
    }

    // The station is first marked unavailable and redrawn, so the uplink has to bring it back. The
    // unit shows BusUnknown until it is heard.
    void uplinksTurnIconsOnAndOffAndTheStationAvailable() {
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(11, {40, 40});
        window_->AddStationToMap(kGateway);
        BS_OBJECT& station = *Map().Objects().FindStation(kGateway);
        station.available = false;
        Map().Objects().RefreshStation(station);
        QCOMPARE(Shown(unit), BuiltinPicture::BusUnknown);

        // The uplink goes through the router the same way a received message would, and
        // processEvents lets the reports reach the icons before they are checked.
        Uplink(11, {0x02, 0xC8});
        // After this uplink both the unit state and its picture read on, and the station that
        // carried the uplink becomes available.
        QCOMPARE(unit.state, kUnitOn);
        QCOMPARE(Shown(unit), BuiltinPicture::BusOn);
        QCOMPARE(station.state, kStationAvailable);
        Uplink(11, {0x02, 0x00});
        QCOMPARE(Shown(unit), BuiltinPicture::BusOff);

        // Thirty minutes of silence: the sweep shows it unavailable.
        clock_.SetUtcSeconds(kUtcNow + 30 * 60);
        Map().TimeoutSweep();
        QCOMPARE(Shown(unit), BuiltinPicture::BusUnknown);
    }

    // "Отчёт ...": the report reads the map's objects, its name and the registry.
    void reportListsTheObjectsOfTheMap() {
        // Unit 7 and kGateway come from the map file. Unit 8 is never heard and the second station
        // is marked unavailable, so one of two is working in each group.
        const std::filesystem::path map = Dir() / "street.map";
        WriteMap(map, "Улица Ленина", "");
        Preset([&](TFastIniFile& store) { store.WriteString("SETUP", "Map", map.string()); });
        OpenMapFromMenu();
        Uplink(7, {0x02, 0xC8});  // unit 7 (on the map) lamp on, heard through kGateway
        Place(8, {80, 80});       // on the map, never heard
        window_->AddStationToMap("00800000A0000999");
        BS_OBJECT& silent = *Map().Objects().FindStation("00800000A0000999");
        silent.available = false;
        Map().Objects().RefreshStation(silent);
        QVERIFY(Map().reportItem->isEnabled());
        QString text;
        QString title;
        // The report is a modal window, so its title and text are captured in the handler, which
        // then rejects it.
        WhenModal<tools::TFormReport>([&](tools::TFormReport& report) {
            title = report.windowTitle();
            text = report.Document().Document().toPlainText();
            report.reject();
        });
        Map().reportItem->trigger();
        QCOMPARE(title, QString("Отчёт о качестве работы системы"));
        QVERIFY2(text.contains("\"Улица Ленина\""), qPrintable(text));
        // Worked value: 1 of 2 stations working is 50%, and 1 of 2 units working is 50%.
        QVERIFY(text.contains("Базовых станций исправно: 50%  (1 из 2)"));
        QVERIFY(text.contains("Kandela исправно: 50%  (1 из 2)"));
        QVERIFY(text.contains(QString::fromStdString(std::string(kGateway))));
        QVERIFY(text.contains(QString::fromStdString(DevEuiOf(8))));
    }

    // Showing a unit on the map from the main window selects it, and the icon changes to the
    // selected picture.
    void showUnitOnMapSelectsIt() {
        OpenMapFromMenu();
        Place(12, {40, 40});
        window_->ShowUnitOnMap(DevEuiFromText(DevEuiOf(12)));
        QVERIFY(UnitOf(12)->selected);
        QCOMPARE(Shown(*UnitOf(12)), BuiltinPicture::BusSelected);
    }

    void f5RefreshesStationsFromTheRegistries() {
        OpenMapFromMenu();
        // Added from the detail panel: available until the registries are asked.
        window_->AddStationToMap("00800000A0000999");
        BS_OBJECT& silent = *Map().Objects().FindStation("00800000A0000999");
        QCOMPARE(silent.state, kStationAvailable);
        Uplink(13, {0x02, 0xC8});  // heard through kGateway
        window_->AddStationToMap(kGateway);
        BS_OBJECT& heard = *Map().Objects().FindStation(kGateway);

        // After F5 the station nothing was heard through becomes unavailable, and kGateway, which
        // carried unit 13's uplink, stays available.
        QTest::keyClick(Map().View(), Qt::Key_F5);
        QCOMPARE(silent.state, kStationUnavailable);
        QCOMPARE(heard.state, kStationAvailable);
    }

    // Units 31 and 32 are added to the registry only by their uplinks, and no map is opened first,
    // so the list-menu item has to open it.
    void deviceListMenuAddsEveryUnitOnce() {
        OpenMain();
        Uplink(31, {0x02, 0xC8});
        Uplink(32, {0x02, 0x00});
        QMenu* menu = window_->Devices()->ListMenu();
        QAction* addAll = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "Добавить все на карту") {
                addAll = action;
            }
        }
        QVERIFY(addAll != nullptr && addAll->isEnabled());
        addAll->trigger();
        QVERIFY(window_->MapWindow() != nullptr);
        QCOMPARE(Map().Objects().Units().Count(), std::size_t{2});
        // Each unit added this way shows its last reported state at once: 31 on, 32 off.
        QCOMPARE(Shown(*UnitOf(31)), BuiltinPicture::BusOn);
        QCOMPARE(Shown(*UnitOf(32)), BuiltinPicture::BusOff);
        // Running "add all" a second time adds nothing, because both units are already on the map.
        addAll->trigger();
        QCOMPARE(Map().Objects().Units().Count(), std::size_t{2});
    }

    // Without a background picture the shown part of the map is the area: more units than
    // its first free places go into the gaps between them, never onto one another while
    // there is room, and none is placed outside it.
    void addAllWithoutAPictureSpreadsOverTheShownArea() {
        OpenMain();
        // The 600 units go into the registry directly, without uplinks, so each one is placed only
        // by "add all".
        constexpr std::uint32_t kUnits = 600;
        for (std::uint32_t i = 0; i < kUnits; ++i) {
            window_->Core()->registry.Add(DevEuiFromText(DevEuiOf(1000 + i)));
        }
        TFormMap& map = OpenMapFromMenu();
        // The shown part of the map in scene pixels. Without a background picture this is the area
        // the units must stay inside.
        const QRectF shown = map.View()->mapToScene(map.View()->viewport()->rect()).boundingRect();
        // Room for all of them side by side, but not for all with a free border around each.
        QVERIFY2(shown.width() * shown.height() > 2.0 * kUnits * 16 * 16 &&
                     shown.width() * shown.height() < 4.0 * kUnits * 16 * 16,
                 qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
        window_->AddAllUnitsToMap();
        QCOMPARE(map.Objects().Units().Count(), std::size_t{kUnits});
        std::set<std::pair<int, int>> places;
        for (std::uint32_t i = 0; i < kUnits; ++i) {
            const MapPoint at = PositionOf(1000 + i);
            // Every icon's whole 16x16 square has to lie inside the shown area, not just its
            // corner.
            QVERIFY2(shown.contains(QRectF(at.x, at.y, 16, 16)),
                     qPrintable(QString("%1,%2").arg(at.x).arg(at.y)));
            places.insert({at.x, at.y});
        }
        // The set removes duplicates, so a size of 600 means no two units share a top-left corner.
        QCOMPARE(places.size(), std::size_t{kUnits});
        // The first ones as the first free place gives them.
        QCOMPARE(PositionOf(1000), (MapPoint{8, 8}));
        QCOMPARE(PositionOf(1001), (MapPoint{8 + 32, 8}));
        QVERIFY(map.Modified());
    }

    // Both units are heard first, so they exist in the main window's device list. "Open" on the
    // map then selects unit 42 there.
    void openSelectsTheUnitInTheMainWindow() {
        OpenMain();
        Uplink(41, {0x02, 0xC8});
        Uplink(42, {0x02, 0xC8});
        OpenMapFromMenu();
        MAP_OBJECT& unit = Place(42, {50, 50});
        RightClick(Inside(unit));
        Pick(Map().unitMenu, Map().openUnitItem);
        QVERIFY(window_->Devices()->SelectedUnit() != nullptr);
        QCOMPARE(window_->Devices()->SelectedUnit()->SerialNumber(), std::uint32_t{42});
    }

    // A right click at (300,300), away from any icon, opens the area menu. Each pick of the item
    // toggles the stay-on-top hint.
    void stayOnTopFollowsItsTick() {
        TFormMap& window = OpenMapFromMenu();
        RightClick(ViewPoint({300, 300}));
        Pick(window.areaMenu, window.stayOnTopItem);
        QVERIFY(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        RightClick(ViewPoint({300, 300}));
        Pick(window.areaMenu, window.stayOnTopItem);
        QVERIFY(!window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // Zero, a negative number and text all end up as a timeout of 1 minute. A plain number is used
    // as it is.
    void setupResultIsApplied_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("minutes");
        QTest::newRow("number") << "45" << 45;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("negative") << "-5" << 1;
        QTest::newRow("text") << "abc" << 1;
    }

    void setupResultIsApplied() {
        QFETCH(QString, typed);
        QFETCH(int, minutes);
        TFormMap& window = OpenMapFromMenu();
        MAP_OBJECT& unit = Place(51, {40, 40});
        // The unit first shows the default 16x16 unknown picture; a 24x24 file is then written to
        // take its place.
        QCOMPARE(unit.icon->Size(), (MapSize{16, 16}));
        const std::filesystem::path bigger = Dir() / "unknown24.png";
        QImage picture(24, 24, QImage::Format_ARGB32);
        picture.fill(Qt::magenta);
        QVERIFY(picture.save(QString::fromStdString(bigger.string())));

        // The values are read from the window, changed in a few fields and applied all at once,
        // the way a setup dialog would return them.
        MapSetupValues values = window.SetupValues();
        QCOMPARE(values.timeoutText, std::string("30"));
        values.timeoutText = typed.toStdString();
        values.linkType = LinkType::Wedge;
        values.name = "Парк";
        values.pictures[static_cast<std::size_t>(BuiltinPicture::BusUnknown)] = bigger.string();
        values.valueChoice = LinkValueChoice::Snr;
        values.linksOnStart = true;
        window.ApplySetup(values);

        // The timeout is applied to the map objects and also saved under Map/UnknownTimeout.
        QCOMPARE(window.Objects().UnknownTimeout(), minutes);
        QCOMPARE(Settings()->ReadInteger("Map", "UnknownTimeout", 0), minutes);
        QCOMPARE(window.Setup().linkType, LinkType::Wedge);
        QCOMPARE(window.Objects().GetLinkType(), LinkType::Wedge);
        QCOMPARE(window.windowTitle(), QString("Карта: Парк"));
        // The unit shows the new unknown-unit picture at once.
        QCOMPARE(unit.icon->Size(), (MapSize{24, 24}));
        // The stored Marker value is checked as 2 after the link type is set to Wedge.
        QCOMPARE(Settings()->ReadInteger("Map", "Marker", 0), 2);
        QCOMPARE(Settings()->ReadString("Map", "LinksOnStart", ""), std::string("1"));
        QVERIFY(window.Modified());
    }

    void middleButtonPansAndTheWheelScrolls() {
        const std::filesystem::path map = Dir() / "big.map";
        // The 3000x2000 picture is larger than the view, so both scroll bars have room to move.
        WriteMap(map, "", Picture(3000, 2000).string());
        Preset([&](TFastIniFile& store) { store.WriteString("SETUP", "Map", map.string()); });
        OpenMapFromMenu();
        QScrollBar* across = Map().View()->horizontalScrollBar();
        QScrollBar* down = Map().View()->verticalScrollBar();
        QCOMPARE(across->value(), 0);
        QCOMPARE(down->value(), 0);

        // The area follows the cursor: dragged up-left by (50, 80), it scrolls by that much.
        QTest::mousePress(Viewport(), Qt::MiddleButton, {}, QPoint(200, 200));
        QTest::mouseMove(Viewport(), QPoint(180, 150));
        QTest::mouseMove(Viewport(), QPoint(150, 120));
        QTest::mouseRelease(Viewport(), Qt::MiddleButton, {}, QPoint(150, 120));
        QCOMPARE(across->value(), 50);
        QCOMPARE(down->value(), 80);
        // Panning back beyond the corner stops at 0.
        QTest::mousePress(Viewport(), Qt::MiddleButton, {}, QPoint(100, 100));
        QTest::mouseMove(Viewport(), QPoint(300, 300));
        QTest::mouseRelease(Viewport(), Qt::MiddleButton, {}, QPoint(300, 300));
        QCOMPARE(across->value(), 0);
        QCOMPARE(down->value(), 0);

        // The wheel event is built and sent directly, so the angle delta and the modifiers are
        // exactly as given.
        const auto turn = [this](int delta, Qt::KeyboardModifiers modifiers) {
            const QPoint at(100, 100);
            QWheelEvent wheel(at, Viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(Viewport(), &wheel);
        };
        // Towards the operator (negative) scrolls down by half the delta, with Shift right.
        turn(-240, {});
        QCOMPARE(down->value(), 120);
        QCOMPARE(across->value(), 0);
        turn(-120, Qt::ShiftModifier);
        QCOMPARE(across->value(), 60);
        turn(120, {});
        QCOMPARE(down->value(), 60);
        // Positions stay in picture pixels whatever the view shows.
        QCOMPARE(PositionOf(7), (MapPoint{40, 50}));
    }

    // Unit 81 is heard through kGateway, so once both are on the map the link display has one link
    // to draw between them.
    void showLinksTicksAndTheLinksFilesFollow() {
        OpenMain();
        Uplink(81, {0x02, 0xC8});
        OpenMapFromMenu();
        Place(81, {40, 40});
        window_->AddStationToMap(kGateway);
        Map().Objects().MoveStation(*Map().Objects().FindStation(kGateway), {200, 100});
        // The link file items are disabled until links are shown.
        QVERIFY(!Map().openLinksItem->isEnabled());
        QCOMPARE(Map().Objects().LinkCount(), std::size_t{0});

        RightClick(ViewPoint({300, 300}));
        Pick(Map().areaMenu, Map().showLinksItem);
        QVERIFY(Map().showLinksItem->isChecked());
        QCOMPARE(Map().Objects().LinkCount(), std::size_t{1});
        QVERIFY(Map().openLinksItem->isEnabled() && Map().saveLinksItem->isEnabled());

        const std::filesystem::path links = Dir() / "street.links";
        // The links are saved to a file picked in the dialog; section "0" holds the first link's
        // From unit and To station.
        WhenModal<QFileDialog>([&links](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(links.string()));
            static_cast<QDialog&>(dialog).accept();
        });
        Map().saveLinksItem->trigger();
        const TFastIniFile saved(links);
        QCOMPARE(saved.ReadString("0", "From", ""), DevEuiOf(81));
        QCOMPARE(saved.ReadString("0", "To", ""), std::string(kGateway));

        RightClick(ViewPoint({300, 300}));
        // Unticking removes the drawn links and disables saving them.
        Pick(Map().areaMenu, Map().showLinksItem);
        QCOMPARE(Map().Objects().LinkCount(), std::size_t{0});
        QVERIFY(!Map().saveLinksItem->isEnabled());

        // Opening the file shows its links again.
        Map().showLinksItem->trigger();
        Map().Objects().ClearAllLinks();
        WhenModal<QFileDialog>([&links](QFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(links.string()));
            static_cast<QDialog&>(dialog).accept();
        });
        Map().openLinksItem->trigger();
        QCOMPARE(Map().Objects().LinkCount(), std::size_t{1});
    }

    void detailPanelAddsTheShownStation() {
        OpenMain();
        Uplink(91, {0x02, 0xC8});
        OpenMapFromMenu();
        // The detail panel is pointed at unit 91 and refreshed, so its add-station button refers
        // to kGateway, the station that carried the uplink.
        window_->Devices()->ShowUnitFromMap(DevEuiFromText(DevEuiOf(91)));
        window_->Devices()->RefreshDetails();
        QPushButton* add = window_->Devices()->Details()->AddStationButton();
        QVERIFY(add->isEnabled());
        add->click();
        const BS_OBJECT* station = Map().Objects().FindStation(kGateway);
        QVERIFY(station != nullptr);
        // The station goes to the first free place, (8,8), and starts available.
        QCOMPARE(station->icon->Position(), (MapPoint{8, 8}));
        QCOMPARE(station->state, kStationAvailable);
        QVERIFY(Map().Modified());
        // On the map now: nothing more to add.
        QVERIFY(!add->isEnabled());
    }

    // One Ctrl-wheel step of 120 sets the zoom to 1.25. Unit positions stay in picture pixels, and
    // Inside converts them through the zoomed view.
    void ctrlWheelZoomsAndKeepsPositions() {
        OpenMapFromMenu();
        Place(1, {100, 100});
        const QPoint at = ViewPoint({50, 50});
        QWheelEvent wheel(at, Viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Viewport(), &wheel);
        QCOMPARE(Map().View()->Zoom(), 1.25);
        QCOMPARE(PositionOf(1), (MapPoint{100, 100}));
        // A click still lands on the icon where it is drawn now.
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, Inside(*UnitOf(1)));
        QVERIFY(UnitOf(1)->selected);
    }
};

// QTEST_MAIN supplies the program's main function. The .moc include that follows is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(MapWindowTest)
#include "MapWindowTest.moc"
