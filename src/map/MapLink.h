#pragma once

#include <array>
#include <memory>
#include <string>

#include "map/LinkValue.h"
#include "map/MapGeometry.h"
#include "map/MapItems.h"
#include "storage/Colour.h"

namespace nocturna {

// Colours as the settings keep them, 0x00BBGGRR.
inline constexpr Colour kLinkYellow = 0x00FFFF;
inline constexpr Colour kLinkGreen = 0x008000;
inline constexpr Colour kLinkRed = 0x0000FF;

// What every link of one map shares: how links are drawn and how their labels measure.
struct MapLinkStyle {
    LinkType type = LinkType::Marker;
    const LinkTextMeasure* measure = nullptr;
};

// One link drawn as the map's link type says, in the link's own coordinates (its left and
// top subtracted).
struct LinkPaint {
    // Link type 2: the triangle C1, C2, A filled with `fill`, no outline.
    bool wedge = false;
    std::array<MapPoint, 3> triangle{};
    Colour fill = 0;
    // Types 0 and 1: a solid line.
    bool line = false;
    MapPoint lineFrom;
    MapPoint lineTo;
    Colour lineColour = 0;
    int lineWidth = 1;
    // Type 0 with a label that fits: the box [left, left + width) x [top, top + height)
    // filled with `boxColour` and framed in black, the text with its top-left corner at
    // `textAt`.
    bool label = false;
    MapRect labelBox;
    MapPoint textAt;
    Colour boxColour = 0;
    Colour textColour = 0;
    std::string text;
};

// A line (or a wedge) from a unit's picture to the picture of a base station that heard it,
// with the reception value written on it. The link keeps its geometry; its view on the map
// draws what Paint describes and is told when the bounds change.
class TMapLink {
  public:
    explicit TMapLink(const MapLinkStyle& style);
    ~TMapLink();

    TMapLink(const TMapLink&) = delete;
    TMapLink& operator=(const TMapLink&) = delete;

    // Puts the link on the map area: its view is made by the map's item factory.
    void AttachView(std::unique_ptr<MapLinkView> view);
    bool HasParent() const { return view_ != nullptr; }

    MapPoint Start() const { return start_; }
    MapPoint End() const { return end_; }
    Colour TextColour() const { return textColour_; }
    MapPoint WedgeCorner1() const { return corner1_; }
    MapPoint WedgeCorner2() const { return corner2_; }
    MapPicture* From() const { return from_; }
    MapPicture* To() const { return to_; }
    const std::string& Text() const { return text_; }
    float Value() const { return value_; }
    // The control's box on the map.
    MapRect Bounds() const { return bounds_; }
    LinkType Type() const { return style_.type; }

    Colour GetPenColor() const { return penColour_; }
    void SetPenColor(Colour colour) { penColour_ = colour; }
    int GetPenWidth() const { return penWidth_; }
    // Recomputes the bounds. Kept within 0..kMaxPenWidth.
    void SetPenWidth(int width);
    // Repaints only when the colour differs.
    void SetTextColor(Colour colour);

    // A and B together, then the bounds.
    void Set(MapPoint start, MapPoint end);
    void SetStart(MapPoint start);
    void SetEnd(MapPoint end);
    // The bounds for the link type (see the .cpp).
    void UpdateBounds();
    // Link type 2: the wedge corners and the box holding the wedge.
    void FillAB();
    // The box around A and B widened to at least mw x mh, centred on the line.
    void SetWidthHeight(int minWidth, int minHeight);

    // Links the two pictures: A and B become their centres, and both pictures are brought
    // in front of the link.
    void SetFromTo(MapPicture* from, MapPicture* to, std::string text, float value);
    // After a picture moved: the centres again (the bounds only when one changed), then the
    // link, its from and its to are brought to the front, in that order.
    void UpdateFromTo();

    LinkPaint Paint() const;

    static constexpr int kMaxPenWidth = 64;

  private:
    void Changed();
    MapSize Measure(std::string_view text) const;

    const MapLinkStyle& style_;
    MapPoint start_;
    MapPoint end_;
    Colour textColour_ = kLinkYellow;
    MapPoint corner1_;
    MapPoint corner2_;
    MapPicture* from_ = nullptr;
    MapPicture* to_ = nullptr;
    std::string text_;
    float value_ = 0.0f;
    Colour penColour_ = kBlack;
    int penWidth_ = 1;
    MapRect bounds_;
    std::unique_ptr<MapLinkView> view_;
};

}  // namespace nocturna
