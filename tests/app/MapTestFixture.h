#pragma once

// What the map window's tests share: the main window's fixture, the map opened from its menu,
// and the operator's mouse on the map.

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "ModalAnswers.h"
#include "app/ConsoleCore.h"
#include "app/MainMenus.h"
#include "app/MainWindow.h"
#include "map/scene/MapPictureItem.h"
#include "storage/IniFile.h"
#include "ui/ConfirmDialog.h"
#include "views/map/MapView.h"
#include "views/map/MapWindow.h"
#include "views/map/UnsavedMapDialog.h"

namespace nocturna::testing {

using app::MapView;
using app::TFOkDialog;
using app::TFormMainMQTT;
using app::TFormMap;
using app::UnsavedMapDialog;

class MapTestFixture : public MainWindowFixture {
  protected:
    // The station that RxJson's single reception names.
    static constexpr std::string_view kGateway = "00800000A0000910";

    // The main window's "Карта ..." as the operator picks it.
    TFormMap& OpenMapFromMenu() {
        if (!window_) {
            OpenMain();
        }
        window_->Menus()->map->trigger();
        TFormMap* map = window_->MapWindow();
        [map] {
            QVERIFY(map != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(map));
        }();
        return *map;
    }

    TFormMap& Map() { return *window_->MapWindow(); }
    QWidget* Viewport() { return Map().View()->viewport(); }
    QPoint ViewPoint(MapPoint at) { return Map().View()->mapFromScene(QPointF(at.x, at.y)); }
    // A point inside the unit's icon, a few pixels from its corner.
    QPoint Inside(const MAP_OBJECT& unit) {
        const MapPoint at = unit.icon->Position();
        return ViewPoint({at.x + 4, at.y + 4});
    }
    MAP_OBJECT* UnitOf(std::uint32_t serial) {
        return Map().Objects().FindUnit(DevEuiFromText(DevEuiOf(serial)));
    }
    MapPoint PositionOf(std::uint32_t serial) { return UnitOf(serial)->icon->Position(); }
    static BuiltinPicture Shown(const MAP_OBJECT& unit) {
        return static_cast<const MapPictureItem&>(*unit.icon).Shown().builtin;
    }

    // A unit placed by the main window's "Добавить на карту", then moved where the test wants.
    MAP_OBJECT& Place(std::uint32_t serial, MapPoint at) {
        window_->AddUnitToMap(DevEuiFromText(DevEuiOf(serial)));
        MAP_OBJECT& unit = *UnitOf(serial);
        Map().Objects().MoveUnit(unit, at);
        return unit;
    }

    // A right click as the platform delivers it: press, the context-menu request, release.
    void RightClick(QPoint at) {
        QTest::mousePress(Viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, Viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(Viewport(), &request);
        QTest::mouseRelease(Viewport(), Qt::RightButton, {}, at);
    }

    // Picks an item of an open popup menu with the mouse.
    static void Pick(QMenu* menu, QAction* item) {
        QVERIFY(menu->isVisible());
        QVERIFY(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(Viewport(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(Viewport(), (from + to) / 2);
        QTest::mouseMove(Viewport(), to);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, modifiers, to);
    }

    void Uplink(std::uint32_t serial, const std::vector<std::uint8_t>& payload) {
        const std::string eui = DevEuiOf(serial);
        window_->Core()->router.RouteMessage(RxTopic(eui), RxJson(eui, payload));
        QCoreApplication::processEvents();
    }

    void WriteMap(const std::filesystem::path& path, const std::string& name,
                  const std::string& picture) {
        TFastIniFile file(path);
        file.WriteString("SETUP", "Name", name);
        file.WriteString("SETUP", "Picture", picture);
        file.WriteString("OBJ0", "EUI", DevEuiOf(7));
        file.WriteInteger("OBJ0", "X", 40);
        file.WriteInteger("OBJ0", "Y", 50);
        file.WriteString("BS0", "ID", std::string(kGateway));
        file.WriteInteger("BS0", "X", 120);
        file.WriteInteger("BS0", "Y", 60);
        QVERIFY(file.Save());
    }

    std::filesystem::path Picture(int width, int height) {
        const std::filesystem::path path = Dir() / "plan.png";
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        [&] { QVERIFY(image.save(QString::fromStdString(path.string()))); }();
        return path;
    }

    // Each test function starts with a fresh data folder and clock.
    void SetUp() { StartFresh(-180, LocalDateTime{2023, 11, 15, 1, 13, 20, 0}); }

    void TearDown() {
        if (window_ && window_->MapWindow() != nullptr) {
            window_->MapWindow()->SetModified();
            // Leave without saving: "Не сохранять", then "Да".
            WhenModal<UnsavedMapDialog>([](UnsavedMapDialog& dialog) {
                WhenModal<TFOkDialog>([](TFOkDialog& sure) { sure.YesButton()->click(); });
                dialog.DiscardButton()->click();
            });
            window_->MapWindow()->close();
        }
        ExpectModalsAnswered();
        window_.reset();
        dir_.reset();
    }
};

}  // namespace nocturna::testing
