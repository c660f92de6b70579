/*
 * Checks TMapLink, the connection drawn from a unit's picture to a base station's picture, in its
 * three LinkType shapes, along with the free helpers that turn a reception into a value, a label
 * and captions. LinkBench joins one link to a RecordingItems, which measures label text, and by
 * default to a RecordedLinkView, whose change count and z order the tests read. The ends come from
 * SetFromTo or Set, and Bounds gives the link's rectangle on the map. Paint gives what to draw in
 * coordinates relative to that rectangle. MAP_LINK_LIST is checked for finding and updating the
 * links that touch a picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "MapFixture.h"
#include "map/MapLink.h"

namespace nocturna {
namespace {

using testing::RecordedLinkView;
using testing::RecordingItems;

// One link of the given type on a map area that measures labels as RecordingItems does.
class LinkBench {
  public:
    // Members are built in declaration order: items_ comes before style_, which points at it, and
    // style_ before link_, which is built from it.
    explicit LinkBench(LinkType type, bool onTheMap = true) : style_{type, &items_}, link_(style_) {
        // When onTheMap is false no view is attached and view_ stays null, so View() must not be
        // called on such a bench.
        if (onTheMap) {
            auto view = std::make_unique<RecordedLinkView>(items_.z);
            // The raw pointer is taken before the unique_ptr is moved into the link.
            view_ = view.get();
            link_.AttachView(std::move(view));
        }
    }

    TMapLink& Link() { return link_; }
    RecordedLinkView& View() { return *view_; }

    // A and B with a value and its label, as a link built from a reception gets them.
    TMapLink& Between(MapPoint a, MapPoint b, float value) {
        // With no pictures, SetFromTo only records the label and the value; Set gives the two end
        // points.
        link_.SetFromTo(nullptr, nullptr, LinkLabel(value), value);
        link_.Set(a, b);
        return link_;
    }

  private:
    RecordingItems items_;
    MapLinkStyle style_;
    TMapLink link_;
    RecordedLinkView* view_ = nullptr;
};

// RssiSnr is the sum of the two: -97 + 7.5 = -89.5. The label is the value truncated to an
// integer. It is empty for NaN, for infinities and for values as far out as -1e30. A double past
// float range, 1e300, becomes infinity.
TEST(LinkValueTest, ValueAndLabelOfEachChoice) {
    const Reception reception{-97, 7.5, {}};
    EXPECT_FLOAT_EQ(LinkValue(reception, LinkValueChoice::RssiSnr), -89.5f);
    EXPECT_FLOAT_EQ(LinkValue(reception, LinkValueChoice::Rssi), -97.0f);
    EXPECT_FLOAT_EQ(LinkValue(reception, LinkValueChoice::Snr), 7.5f);
    // Truncated toward zero.
    EXPECT_EQ(LinkLabel(-89.5f), "-89");
    // -0.5 truncates to 0 and is written with no minus sign.
    EXPECT_EQ(LinkLabel(-0.5f), "0");
    EXPECT_EQ(LinkLabel(89.9f), "89");
    EXPECT_EQ(LinkLabel(-120.0f), "-120");
    EXPECT_EQ(LinkLabel(std::numeric_limits<float>::quiet_NaN()), "");
    EXPECT_EQ(LinkLabel(-std::numeric_limits<float>::infinity()), "");
    EXPECT_EQ(LinkLabel(-1e30f), "");
    EXPECT_TRUE(std::isinf(ToLinkFloat(1e300)));
    EXPECT_EQ(LinkTypeCaption(LinkType::Wedge),
              "В виде цветного треугольника без маркера уровня  сигнала");
    EXPECT_EQ(LinkValueCaption(LinkValueChoice::RssiSnr), "RSSI+SNR");
}

TEST(MapLinkTest, MarkerLinkBetweenCloseCentresIsWidenedToItsLabelAndCentred) {
    LinkBench bench(LinkType::Marker);
    // Label "-89": 18 x 13, so at least 20 x 15.
    const TMapLink& link = bench.Between({100, 100}, {105, 100}, -89.5f);
    EXPECT_EQ(link.Text(), "-89");
    // x: span 5 + 2 pen = 7, widened by 13: 6 on the left. y: span 0 + 2, widened by 13.
    EXPECT_EQ(link.Bounds(), (MapRect{93, 93, 20, 15}));
    const LinkPaint paint = link.Paint();
    EXPECT_TRUE(paint.line);
    EXPECT_EQ(paint.lineColour, kBlack);
    EXPECT_EQ(paint.lineFrom, (MapPoint{8, 8}));
    EXPECT_EQ(paint.lineTo, (MapPoint{11, 6}));
    // No room for the box: 20 < 18 + 24 and 15 < 13 + 16.
    EXPECT_FALSE(paint.label);
}

// A 200 × 100 span widened by one pixel of pen on each side gives -1, -1, 202, 102. The text sits
// 4 right of and 1 below the box corner: 91 + 4 = 95, 43 + 1 = 44.
TEST(MapLinkTest, MarkerLabelBoxIsCentredInTheLink) {
    LinkBench bench(LinkType::Marker);
    const TMapLink& link = bench.Between({0, 0}, {200, 100}, -89.5f);
    EXPECT_EQ(link.Bounds(), (MapRect{-1, -1, 202, 102}));
    LinkPaint paint = link.Paint();
    ASSERT_TRUE(paint.label);
    // x = (202 - 18 - 2) / 2, y = (102 - 13 - 2) / 2; the box is text + 8 by text + 2.
    EXPECT_EQ(paint.labelBox, (MapRect{91, 43, 26, 15}));
    EXPECT_EQ(paint.textAt, (MapPoint{95, 44}));
    EXPECT_EQ(paint.text, "-89");
    EXPECT_EQ(paint.boxColour, kLinkYellow);
    EXPECT_EQ(paint.textColour, kBlack);
    // The text is white on green, red and black boxes and black on yellow and on the other colour
    // tried. The line stays black whatever the text colour.
    const std::pair<Colour, Colour> colours[] = {
        {kLinkGreen, kWhite}, {kLinkRed, kWhite}, {kBlack, kWhite}, {0xFF00FF, kBlack}};
    for (const auto& [box, text] : colours) {
        bench.Link().SetTextColor(box);
        paint = link.Paint();
        EXPECT_EQ(paint.boxColour, box);
        EXPECT_EQ(paint.textColour, text);
        EXPECT_EQ(paint.lineColour, kBlack);
    }
}

// On the map, a link given only end points sizes its label as "-99,9".
TEST(MapLinkTest, MarkerSizesOfAnEmptyLabelAndOfALinkNotOnTheMap) {
    LinkBench onMap(LinkType::Marker);
    onMap.Link().Set({10, 10}, {12, 10});
    // "-99,9" stands in for the empty label: 30 x 13, so 32 x 15.
    EXPECT_EQ(onMap.Link().Bounds(), (MapRect{-5, 3, 32, 15}));
    // Off the map the label "-89" gets the same width, 32, that the on-map empty label gets, and a
    // height of 16 rather than 15.
    LinkBench offMap(LinkType::Marker, false);
    offMap.Between({10, 10}, {12, 10}, -89.5f);
    EXPECT_EQ(offMap.Link().Bounds(), (MapRect{-5, 2, 32, 16}));
}

// The margin on each side equals the pen width. With the default of 1, x 10..50 gives left 9 and
// width 42, and y 5..20 gives top 4 and height 17. With width 3, the values are 7, 46, 2 and 21.
TEST(MapLinkTest, ColouredLinkIsALineInTheTextColourWithoutLabel) {
    LinkBench bench(LinkType::Coloured);
    const TMapLink& link = bench.Between({10, 20}, {50, 5}, -89.5f);
    EXPECT_EQ(link.Bounds(), (MapRect{9, 4, 42, 17}));
    LinkPaint paint = link.Paint();
    EXPECT_TRUE(paint.line);
    EXPECT_FALSE(paint.label);
    EXPECT_EQ(paint.lineColour, kLinkYellow);
    EXPECT_EQ(paint.lineFrom, (MapPoint{2, 17}));
    EXPECT_EQ(paint.lineTo, (MapPoint{40, 0}));
    bench.Link().SetPenWidth(3);
    EXPECT_EQ(link.Bounds(), (MapRect{7, 2, 46, 21}));
    paint = link.Paint();
    EXPECT_EQ(paint.lineWidth, 3);
    EXPECT_EQ(paint.lineFrom, (MapPoint{6, 21}));
    EXPECT_EQ(paint.lineTo, (MapPoint{40, 0}));
}

// The tested points lie on one straight line: -100 gives 1, -70 gives 7 and -40 gives 13. Values
// below -100 are clamped to 1, values above -40 to 13, and NaN takes 1. The height 81 is 90 - 10 +
// 1.
TEST(MapLinkTest, WedgeHalfWidthRunsFromOneToThirteenPixels) {
    struct Case {
        float value;
        int halfWidth;
    };
    const Case cases[] = {{-120.0f, 1}, {-100.0f, 1}, {-70.0f, 7},
                          {-40.0f, 13}, {-30.0f, 13}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const Case& c : cases) {
        LinkBench bench(LinkType::Wedge);
        // Vertical: the base is horizontal at B and the width is 2c + 1.
        const TMapLink& link = bench.Between({50, 10}, {50, 90}, c.value);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(link.WedgeCorner1(), (MapPoint{50 - c.halfWidth, 90}));
        EXPECT_EQ(link.WedgeCorner2(), (MapPoint{50 + c.halfWidth, 90}));
        EXPECT_EQ(link.Bounds(), (MapRect{50 - c.halfWidth, 10, 2 * c.halfWidth + 1, 81}));
    }
}

// The triangle is the two corners and A, less the bounds origin (10, 10): (50, 42) gives (40, 32),
// (29, 57) gives (19, 47) and A gives (0, 0). A wedge draws neither a line nor a label, and is
// filled in the text colour.
TEST(MapLinkTest, SlantedWedgeBaseIsPerpendicularAtTheStation) {
    LinkBench bench(LinkType::Wedge);
    // s = (10 - 50) / (10 - 40) = 4/3, c = 13, l = 13 / (5/3) = 7.8, s * l = 10.4.
    const TMapLink& link = bench.Between({10, 10}, {40, 50}, -40.0f);
    EXPECT_EQ(link.WedgeCorner1(), (MapPoint{50, 42}));
    EXPECT_EQ(link.WedgeCorner2(), (MapPoint{29, 57}));
    EXPECT_EQ(link.Bounds(), (MapRect{10, 10, 41, 48}));
    const LinkPaint paint = link.Paint();
    ASSERT_TRUE(paint.wedge);
    EXPECT_FALSE(paint.line);
    EXPECT_FALSE(paint.label);
    EXPECT_EQ(paint.triangle[0], (MapPoint{40, 32}));
    EXPECT_EQ(paint.triangle[1], (MapPoint{19, 47}));
    EXPECT_EQ(paint.triangle[2], (MapPoint{0, 0}));
    EXPECT_EQ(paint.fill, kLinkYellow);
}

// The colour set first equals the one the Coloured link already draws with, as the earlier line
// colour shows, so the view gets no change.
TEST(MapLinkTest, TextColourRepaintsOnlyWhenItChanges) {
    LinkBench bench(LinkType::Coloured);
    const int before = bench.View().changes;
    bench.Link().SetTextColor(kLinkYellow);
    EXPECT_EQ(bench.View().changes, before);
    bench.Link().SetTextColor(kLinkRed);
    EXPECT_EQ(bench.View().changes, before + 1);
    EXPECT_EQ(bench.Link().TextColour(), kLinkRed);
}

// Both pictures draw their z from the shared counter. Each end is a picture's centre: unit (0, 0)
// plus half of 16 gives (8, 8), and the station with its BsOk picture gives 100 + 10 and 50 + 10.
TEST(MapLinkTest, UpdateFromToFollowsThePicturesAndLayersThemAboveTheLink) {
    std::int64_t z = 0;
    testing::RecordedPicture unit(z);
    testing::RecordedPicture station(z);
    station.Show({nullptr, 0, BuiltinPicture::BsOk});
    unit.SetPosition({0, 0});
    station.SetPosition({100, 50});
    LinkBench bench(LinkType::Coloured);
    TMapLink& link = bench.Link();
    link.SetFromTo(&unit, &station, "-89", -89.5f);
    EXPECT_EQ(link.Start(), (MapPoint{8, 8}));
    EXPECT_EQ(link.End(), (MapPoint{110, 60}));
    // Moving a picture does not move the link until UpdateFromTo. The new bounds are then x
    // 28..110, giving 27 and 84, and y 38..60, giving 37 and 24.
    unit.SetPosition({20, 30});
    link.UpdateFromTo();
    EXPECT_EQ(link.Start(), (MapPoint{28, 38}));
    EXPECT_EQ(link.Bounds(), (MapRect{27, 37, 84, 24}));
    EXPECT_LT(bench.View().z, unit.z);
    EXPECT_LT(unit.z, station.z);
}

// A link touches a picture when either end is that picture, and the first such index is returned.
// The unit touches both links, so it finds 0, and a picture with no link finds -1.
TEST(MapLinkListTest, FindsUpdatesAndDeletesTheLinksTouchingAPicture) {
    std::int64_t z = 0;
    testing::RecordedPicture unit(z);
    testing::RecordedPicture a(z);
    testing::RecordedPicture b(z);
    RecordingItems items;
    const MapLinkStyle style{LinkType::Coloured, &items};
    MAP_LINK_LIST links;
    links.Add(style, items).SetFromTo(&unit, &a, "", -90.0f);
    links.Add(style, items).SetFromTo(&unit, &b, "", -95.0f);
    EXPECT_EQ(links.Count(), 2u);
    EXPECT_EQ(links.IndexOfTouching(&b), 1);
    EXPECT_EQ(links.IndexOfTouching(&unit), 0);
    EXPECT_EQ(links.FindTouching(&b), links.Item(1));
    b.SetPosition({200, 0});
    // Only the links touching b are recomputed: b at (200, 0) gives an end at (208, 8).
    links.UpdateTouching(&b);
    EXPECT_EQ(links.Item(1)->End(), (MapPoint{208, 8}));
    links.Delete(0);
    EXPECT_EQ(links.IndexOfTouching(&a), -1);
    // An index past the end deletes nothing, and Item past the end returns null.
    links.Delete(5);
    EXPECT_EQ(links.Count(), 1u);
    EXPECT_EQ(links.Item(1), nullptr);
    links.Clear();
    EXPECT_EQ(links.Count(), 0u);
}

}  // namespace
}  // namespace nocturna
