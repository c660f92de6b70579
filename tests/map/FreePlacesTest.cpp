// The free places of "Добавить на карту" from one occupancy grid, against the rule worked
// out the slow way: each unit in the first cell, row by row from (8, 8), none of whose four
// corners lies inside or on the border of an icon, with the icons placed before it counted.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "map/FreePlaces.h"
#include "map/MapItems.h"
#include "map/MapObjectList.h"

namespace nocturna {
namespace {

class SizedPicture final : public MapPicture {
  public:
    MapPoint Position() const override { return position; }
    void SetPosition(MapPoint at) override { position = at; }
    MapSize Size() const override { return size; }
    void Show(const PictureChoice&) override {}
    void SetHint(std::string_view) override {}
    void BringToFront() override {}

    MapPoint position;
    MapSize size{16, 16};
};

class SizedPictures final : public MapItemFactory {
  public:
    std::unique_ptr<MapPicture> CreatePicture(const PictureChoice&) override {
        return std::make_unique<SizedPicture>();
    }
    std::unique_ptr<MapLinkView> CreateLinkView(const TMapLink&) override { return nullptr; }
    MapSize TextSize(std::string_view) const override { return {}; }
};

struct Box {
    MapPoint at;
    MapSize size;
};

// The rule as written, one cell and one icon at a time.
MapPoint SlowFreePlace(const std::vector<Box>& icons, MapSize icon, MapSize area) {
    const auto inside = [](MapPoint p, const Box& box) {
        return p.x >= box.at.x && p.x <= box.at.x + box.size.width && p.y >= box.at.y &&
               p.y <= box.at.y + box.size.height;
    };
    const MapSize step{std::max(icon.width, 1), std::max(icon.height, 1)};
    MapPoint at{8, 8};
    for (;;) {
        const std::array<MapPoint, 4> corners = {at, MapPoint{at.x + icon.width, at.y},
                                                 MapPoint{at.x, at.y + icon.height},
                                                 MapPoint{at.x + icon.width, at.y + icon.height}};
        bool taken = false;
        for (const Box& box : icons) {
            for (const MapPoint& corner : corners) {
                taken = taken || inside(corner, box);
            }
        }
        if (!taken) {
            return at;
        }
        at.x += step.width;
        if (at.x + step.width >= area.width) {
            at.y += step.height;
            at.x = 8;
            if (at.y >= area.height) {
                return {8, 8};
            }
        }
    }
}

class FreePlacesTest : public ::testing::Test {
  protected:
    void Icon(MapPoint at, MapSize size) {
        MAP_OBJECT& unit = units.GetOrAdd(DevEuiFromParts({1, 2, 3, 4}, next++));
        auto& picture = static_cast<SizedPicture&>(*unit.icon);
        picture.position = at;
        picture.size = size;
        boxes.push_back({at, size});
    }

    SizedPictures pictures;
    MAP_OBJECT_LIST units{pictures};
    std::vector<Box> boxes;
    std::uint32_t next = 1;
};

// Random maps: icons of mixed sizes anywhere (some beyond the area, some on the grid), new
// icons of another size than the cells, areas down to less than one cell. Every unit placed
// in turn lands where the rule puts it.
TEST_F(FreePlacesTest, OnePassPlacesEveryUnitWhereTheRuleDoes) {
    std::mt19937 random(2812);
    for (int map = 0; map < 60; ++map) {
        units.Clear();
        boxes.clear();
        const MapSize area{std::uniform_int_distribution<int>(0, 400)(random),
                           std::uniform_int_distribution<int>(0, 300)(random)};
        const MapSize cell{std::uniform_int_distribution<int>(0, 24)(random),
                           std::uniform_int_distribution<int>(0, 24)(random)};
        const int existing = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < existing; ++i) {
            const bool onGrid = i % 3 == 0;
            const MapPoint at =
                onGrid ? MapPoint{8 + std::max(cell.width, 1) * (i % 7),
                                  8 + std::max(cell.height, 1) * (i % 5)}
                       : MapPoint{std::uniform_int_distribution<int>(-40, 440)(random),
                                  std::uniform_int_distribution<int>(-40, 340)(random)};
            Icon(at, {std::uniform_int_distribution<int>(0, 40)(random),
                      std::uniform_int_distribution<int>(0, 40)(random)});
        }
        FreePlaces places(units, cell, area, FreePlaces::WhenFull::FirstCell);
        for (int added = 0; added < 30; ++added) {
            const MapPoint expected = SlowFreePlace(boxes, cell, area);
            ASSERT_EQ(places.Next(), expected) << "map " << map << ", unit " << added;
            // The unit's picture may differ from the cell (its state's picture).
            const MapSize shown{cell.width + added % 3, cell.height};
            places.Take(expected, shown);
            boxes.push_back({expected, shown});
        }
    }
}

TEST_F(FreePlacesTest, AFullPlanGivesTheFirstCell) {
    FreePlaces places(units, {16, 16}, {60, 40}, FreePlaces::WhenFull::FirstCell);
    std::vector<MapPoint> placed;
    for (int i = 0; i < 5; ++i) {
        placed.push_back(places.Next());
        places.Take(placed.back(), {16, 16});
    }
    // Cells at x = 8, 24, 40 and y = 8, 24; an icon takes its neighbours' corners too.
    EXPECT_EQ(placed, (std::vector<MapPoint>{{8, 8}, {40, 8}, {8, 8}, {8, 8}, {8, 8}}));
}

// Without a plan, more units than places: every cell is used before any holds two, and no
// place ends up with more than its share.
TEST_F(FreePlacesTest, SpreadingUsesEveryCellBeforeDoublingUp) {
    const MapSize area{800, 560};
    // 49 columns (x + 16 < 800) by 35 rows (y < 560).
    constexpr int kCells = 49 * 35;
    FreePlaces places(units, {16, 16}, area, FreePlaces::WhenFull::Spread);
    std::map<std::pair<int, int>, int> stacked;
    for (int i = 0; i < 3 * kCells; ++i) {
        const MapPoint at = places.Next();
        ASSERT_GE(at.x, 8);
        ASSERT_LT(at.x + 16, area.width);
        ASSERT_GE(at.y, 8);
        ASSERT_LT(at.y, area.height);
        const int count = ++stacked[{at.x, at.y}];
        if (i < kCells) {
            ASSERT_EQ(count, 1) << "unit " << i << " at " << at.x << "," << at.y;
        }
        places.Take(at, {16, 16});
    }
    EXPECT_EQ(stacked.size(), std::size_t{kCells});
    int most = 0;
    for (const auto& [place, count] : stacked) {
        most = std::max(most, count);
    }
    EXPECT_LE(most, 4);
}

// Spreading takes the same places as the rule while there are free ones.
TEST_F(FreePlacesTest, SpreadingFollowsTheRuleWhileCellsAreFree) {
    Icon({8, 8}, {16, 16});
    Icon({100, 40}, {30, 30});
    FreePlaces spread(units, {16, 16}, {300, 200}, FreePlaces::WhenFull::Spread);
    for (int i = 0; i < 40; ++i) {
        const MapPoint expected = SlowFreePlace(boxes, {16, 16}, {300, 200});
        ASSERT_NE(expected, (MapPoint{8, 8}));
        ASSERT_EQ(spread.Next(), expected) << "unit " << i;
        spread.Take(expected, {16, 16});
        boxes.push_back({expected, {16, 16}});
    }
}

}  // namespace
}  // namespace nocturna
