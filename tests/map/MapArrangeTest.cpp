/*
 * Checks where a new unit icon is placed and how selected icons are spread out or lined up.
 * FirstFreePlace tries cells an icon apart, starting at (8, 8) and going row by row, and returns
 * the first whose icon would touch no unit; when the area has no free cell it returns (8, 8).
 * DistributedPositions and AlignedPositions return one new point per input point, in input order,
 * or nothing when there is nothing to move.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MapFixture.h"
#include "map/MapArrange.h"

namespace nocturna::testing {
namespace {

// Icons are 16 by 16 pixels, so cells lie at 8, 24, 40 and so on along each axis.
constexpr MapSize kIcon{16, 16};

class MapArrangeTest : public MapFixture {
  protected:
    void UnitAt(std::string_view eui, MapPoint at) {
        Objects().MoveUnit(Objects().GetOrAddUnit(DevEuiFromText(eui)), at);
    }
};

TEST_F(MapArrangeTest, EmptyMapGivesTheFirstCell) {
    EXPECT_EQ(FirstFreePlace(Objects().Units(), kIcon, {400, 300}), (MapPoint{8, 8}));
}

// The icon at (8, 8) reaches to 24; the next cell's left corners lie on its border.
TEST_F(MapArrangeTest, CornerOnABorderCountsAsTaken) {
    UnitAt("0102030400000001", {8, 8});
    EXPECT_EQ(FirstFreePlace(Objects().Units(), kIcon, {400, 300}), (MapPoint{8 + 2 * 16, 8}));
}

// The units at 8 and 40 take the first row, since cell 24 touches the icon at 8; the next row's
// cell at y = 24 touches them too, so y = 40 is returned.
TEST_F(MapArrangeTest, FullRowGoesToTheNextRow) {
    // Cells at x = 8, 24, 40 fit a 60-pixel area (x + w < 60 for 8 and 24 only).
    UnitAt("0102030400000001", {8, 8});
    UnitAt("0102030400000002", {40, 8});
    EXPECT_EQ(FirstFreePlace(Objects().Units(), kIcon, {60, 300}), (MapPoint{8, 8 + 2 * 16}));
}

// Only the cell at (8, 8) fits a 30 by 30 area, and although it is taken it is returned.
TEST_F(MapArrangeTest, FullAreaGivesTheFirstCell) {
    UnitAt("0102030400000001", {8, 8});
    EXPECT_EQ(FirstFreePlace(Objects().Units(), kIcon, {30, 30}), (MapPoint{8, 8}));
}

// Ranked by top, the points are 10, 20 and 50; the ends stay, the middle one moves halfway to 30,
// and each keeps its other coordinate and its place in the list.
TEST(MapArrange, DistributeSpacesByTopInTheOrderOfTheTops) {
    const std::vector<MapPoint> tops = {{5, 10}, {6, 50}, {7, 20}};
    const std::vector<MapPoint> expected = {{5, 10}, {6, 50}, {7, 30}};
    EXPECT_EQ(DistributedPositions(tops, ArrangeAxis::Vertical), expected);
}

TEST(MapArrange, DistributeRoundsToTheNearestPixel) {
    const std::vector<MapPoint> lefts = {{0, 1}, {10, 2}, {3, 3}, {4, 4}};
    // 10 / 3 = 3.33: 0, 3, 7, 10 in the order of the lefts 0, 3, 4, 10.
    const std::vector<MapPoint> expected = {{0, 1}, {10, 2}, {3, 3}, {7, 4}};
    EXPECT_EQ(DistributedPositions(lefts, ArrangeAxis::Horizontal), expected);
}

// One point, or points whose tops already coincide, give nothing to distribute; one point gives
// nothing to align.
TEST(MapArrange, NothingToArrangeGivesNoPositions) {
    EXPECT_TRUE(DistributedPositions({{1, 1}}, ArrangeAxis::Vertical).empty());
    EXPECT_TRUE(DistributedPositions({{1, 9}, {2, 9}}, ArrangeAxis::Vertical).empty());
    EXPECT_TRUE(AlignedPositions({{1, 9}}, ArrangeAxis::Vertical).empty());
}

// Vertical alignment copies the first point's x to every point, and horizontal alignment copies
// its y.
TEST(MapArrange, AlignTakesTheFirstUnitsCoordinate) {
    const std::vector<MapPoint> points = {{30, 40}, {10, 90}, {50, 5}};
    EXPECT_EQ(AlignedPositions(points, ArrangeAxis::Vertical),
              (std::vector<MapPoint>{{30, 40}, {30, 90}, {30, 5}}));
    EXPECT_EQ(AlignedPositions(points, ArrangeAxis::Horizontal),
              (std::vector<MapPoint>{{30, 40}, {10, 40}, {50, 40}}));
}

}  // namespace
}  // namespace nocturna::testing
