/*
 * Runs MapObjects on the real Qt scene. Pictures become MapPictureItem items and links become
 * MapLinkItem items in a QGraphicsScene. Built-in pictures come from BuiltinPictures, and image
 * sets are read from a temporary folder through IMAGE_LISTS. The tests find objects from the item
 * under a point through MapScene::PictureOf and LinkOf, and check tooltips, z order, item geometry
 * and pixels of the rendered scene. The fixture members depend on those declared before them: the
 * scene on builtins, the image sets on dir, and objects on registry, clock, scene and imageSets.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QGraphicsItem>
#include <QImage>
#include <QPainter>

#include "PictureFiles.h"
#include "device/BusLoraList.h"
#include "map/MapObjects.h"
#include "map/images/ImageLists.h"
#include "map/scene/MapLinkItem.h"
#include "map/scene/MapPictureItem.h"
#include "map/scene/MapScene.h"
#include "storage/ManualClock.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

constexpr std::string_view kEui = "0102030400003039";
constexpr std::string_view kStation = "00000000000000AA";
constexpr std::int64_t kUtcNow = 1700000000;

// The map as the window will hold it: pictures, a scene on them, the objects on the scene.
class MapSceneTest : public ::testing::Test {
  protected:
    // Heard stamps lastPacketTime with the same kUtcNow, so every unit it adds is heard at age 0.
    MapSceneTest() { clock.SetUtcSeconds(kUtcNow); }

    BUS_LORA& Heard(std::string_view eui) {
        BUS_LORA& unit = registry.Add(DevEuiFromText(eui));
        unit.lastPacketTime = kUtcNow;
        unit.dimming.Set(255);
        // The count is incremented after it is used as the index, so each call fills the next free
        // reception.
        Reception& reception = unit.receptions[static_cast<std::size_t>(unit.receptionCount++)];
        reception.rssi = -97;
        reception.snr = 7.5;
        reception.gateway = GatewayFromText(kStation);
        return unit;
    }

    // The downcast is unchecked and is used only on pictures of objects on this fixture's scene.
    static MapPictureItem& Item(const std::unique_ptr<MapPicture>& icon) {
        return static_cast<MapPictureItem&>(*icon);
    }

    // The scene drawn on white, one scene pixel per image pixel.
    QImage Render(int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // Source and target rectangles both start at the scene origin, so anything at negative
        // scene coordinates is not drawn.
        scene.Scene().render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
        return image;
    }

    testing::TempDir dir;
    ManualClock clock;
    BUS_LORA_LIST registry;
    BuiltinPictures builtins;
    IMAGE_LISTS imageSets{dir.Path()};
    MapScene scene{builtins};
    MapObjects objects{MapContext{registry, nullptr, clock, scene, &imageSets, '.'}};
};

// The unit picture is 16 pixels wide from (100, 50), so (108, 58) is inside it. The 20-pixel
// station picture from (300, 200) covers (319, 219) but not (320, 220). Each item's tooltip is its
// object's hint.
TEST_F(MapSceneTest, ObjectsArePicturesInTheSceneFoundByTheItemUnderTheMouse) {
    Heard(kEui);
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    objects.MoveUnit(unit, {100, 50});
    objects.RefreshUnit(unit);
    BS_OBJECT& station = objects.GetOrAddStation("00000000000000aa");
    objects.MoveStation(station, {300, 200});
    objects.RefreshStation(station);

    QGraphicsItem* under = scene.Scene().itemAt(QPointF(108, 58), QTransform());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(objects.FindUnitByPicture(MapScene::PictureOf(under)), &unit);
    under = scene.Scene().itemAt(QPointF(319, 219), QTransform());
    EXPECT_EQ(objects.FindStationByPicture(MapScene::PictureOf(under)), &station);
    EXPECT_EQ(scene.Scene().itemAt(QPointF(320, 220), QTransform()), nullptr);
    EXPECT_EQ(unit.icon->Size(), (MapSize{16, 16}));
    EXPECT_EQ(station.icon->Size(), (MapSize{20, 20}));
    EXPECT_EQ(Item(unit.icon).toolTip(),
              QStringLiteral("S/N: 12345\nDevEUI: 0102030400003039\nВключён 255\n\n"
                             "БС 00000000000000AA: -97 (+7.5) dB"));
    EXPECT_EQ(Item(station.icon).toolTip(),
              QStringLiteral("Базовая станция: 00000000000000AA\nНедоступна"));
    // The lamp's opaque middle, as the built-in "on" picture has it.
    EXPECT_EQ(Item(unit.icon).pixmap().toImage().pixelColor(8, 8),
              builtins.Picture(BuiltinPicture::BusOn).pixelColor(8, 8));
    EXPECT_NE(Item(unit.icon).pixmap().toImage().pixelColor(8, 8),
              builtins.Picture(BuiltinPicture::BusUnknown).pixelColor(8, 8));
}

TEST_F(MapSceneTest, LinksLieBelowTheirPicturesAndDrawTheirLabel) {
    Heard(kEui);
    BS_OBJECT& station = objects.GetOrAddStation(kStation);
    objects.MoveStation(station, {300, 200});
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    objects.ShowAllLinks(true);
    ASSERT_EQ(unit.links.Count(), 1u);
    const TMapLink& link = *unit.links.Item(0);

    MapLinkItem* item = nullptr;
    // The link's item is found by scanning every item for the one LinkOf maps to this link.
    for (QGraphicsItem* candidate : scene.Scene().items()) {
        if (MapScene::LinkOf(candidate) == &link) {
            item = static_cast<MapLinkItem*>(candidate);
        }
    }
    ASSERT_NE(item, nullptr);
    const MapRect bounds = link.Bounds();
    // The item stands at the bounds origin with a bounding rect the size of the bounds, so Paint's
    // relative coordinates become scene coordinates by adding that origin.
    EXPECT_EQ(item->pos(), QPointF(bounds.left, bounds.top));
    EXPECT_EQ(item->boundingRect(), QRectF(0, 0, bounds.width, bounds.height));
    EXPECT_LT(item->zValue(), Item(unit.icon).zValue());
    EXPECT_LT(item->zValue(), Item(station.icon).zValue());

    const LinkPaint plan = link.Paint();
    ASSERT_TRUE(plan.label);
    const QImage image = Render(400, 300);
    const QPoint box(bounds.left + plan.labelBox.left, bounds.top + plan.labelBox.top);
    // The frame is black, the box yellow around the label.
    EXPECT_EQ(image.pixelColor(box + QPoint(plan.labelBox.width / 2, 0)), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(box + QPoint(1, plan.labelBox.height / 2)), QColor(Qt::yellow));
    // Part of the black line, between the unit and the label.
    const QPoint a(link.Start().x, link.Start().y);
    EXPECT_EQ(image.pixelColor(a + QPoint(30, 20)), QColor(Qt::black));
}

TEST_F(MapSceneTest, WedgeIsFilledInTheTextColour) {
    Heard(kEui);
    BS_OBJECT& station = objects.GetOrAddStation(kStation);
    // Centres (16, 16) and (16, 210): a vertical wedge.
    objects.MoveStation(station, {6, 200});
    // On the same straight line as the link tests, -89.5 gives 1 + 12 × 10.5 / 60 = 3.1, kept as
    // 3.
    objects.SetLinkType(LinkType::Wedge);
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    objects.ShowLinks(unit, true);
    ASSERT_EQ(unit.links.Count(), 1u);
    // -89.5 gives a half-width of 3 at the station's centre.
    EXPECT_EQ(unit.links.Item(0)->WedgeCorner1(), (MapPoint{13, 210}));
    EXPECT_EQ(unit.links.Item(0)->WedgeCorner2(), (MapPoint{19, 210}));
    const QImage image = Render(100, 250);
    // At y 150 the wedge is at most 3 pixels either side of x 16, so x 25 stays white.
    EXPECT_EQ(image.pixelColor(16, 150), QColor(Qt::yellow));
    EXPECT_EQ(image.pixelColor(25, 150), QColor(Qt::white));
}

TEST_F(MapSceneTest, PicturesFollowStateSetsAndReplacedBuiltIns) {
    const auto folder = dir / "Images" / "Lamps";
    testing::SavePicture(testing::Picture(32, 32, Qt::cyan, Qt::cyan, Qt::cyan), folder / "a.png",
                         "PNG");
    // The set is declared 32 × 32 with images 0 to 2, all the same cyan file.
    testing::WriteBytes(folder / "images.ini",
                        "[info]\r\nwidth=32\r\nheight=32\r\n[0]\r\nfile=a.png\r\n"
                        "[1]\r\nfile=a.png\r\n[2]\r\nfile=a.png\r\n");
    MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromText(kEui));
    unit.imageSetName = "Lamps";
    ASSERT_TRUE(objects.AttachImageSet(unit));
    EXPECT_EQ(unit.icon->Size(), (MapSize{32, 32}));
    EXPECT_EQ(Item(unit.icon).pixmap().toImage().pixelColor(16, 16), QColor(Qt::cyan));
    // The set has no image 3: the selected unit shows the placeholder.
    objects.SetSelected(unit, true);
    EXPECT_EQ(Item(unit.icon).pixmap().toImage().pixelColor(0, 0), QColor(Qt::black));
    objects.SetSelected(unit, false);

    MAP_OBJECT& plain = objects.GetOrAddUnit(DevEuiFromText("0102030400000001"));
    const auto replacement = dir / "big.png";
    testing::SavePicture(testing::Picture(24, 24, Qt::magenta, Qt::magenta, Qt::magenta),
                         replacement, "PNG");
    BuiltinPictures::Paths paths;
    // Only the unknown built-in is replaced, here by a 24 × 24 picture.
    paths[static_cast<std::size_t>(BuiltinPicture::BusUnknown)] = replacement.string();
    MapReadReport report;
    builtins.Apply(paths, report);
    // Units showing the replaced built-in take its size. The unit with an image set keeps its 32 ×
    // 32 set picture.
    objects.ApplyPictures();
    EXPECT_EQ(plain.icon->Size(), (MapSize{24, 24}));
    EXPECT_EQ(unit.icon->Size(), (MapSize{32, 32}));
}

TEST_F(MapSceneTest, TenThousandUnitsAreItemsFoundWhereTheyStand) {
    for (std::uint32_t serial = 0; serial < 10000; ++serial) {
        MAP_OBJECT& unit = objects.GetOrAddUnit(DevEuiFromParts({1, 2, 3, 4}, serial));
        // Units stand on a grid of 100 per row, 20 pixels apart, so the point 3 pixels into cell
        // (57, 42) belongs to serial 42 × 100 + 57 = 4257.
        objects.MoveUnit(unit, {static_cast<std::int32_t>(serial % 100) * 20,
                                static_cast<std::int32_t>(serial / 100) * 20});
    }
    objects.RefreshAllUnits();
    EXPECT_EQ(scene.Scene().items().size(), 10000);
    QGraphicsItem* under = scene.Scene().itemAt(QPointF(57 * 20 + 3, 42 * 20 + 3), QTransform());
    const MAP_OBJECT* unit = objects.FindUnitByPicture(MapScene::PictureOf(under));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(SerialNumber(unit->devEui), 4257u);
    // Clear removes every object's item from the scene.
    objects.Clear();
    EXPECT_TRUE(scene.Scene().items().isEmpty());
}

}  // namespace
}  // namespace nocturna
