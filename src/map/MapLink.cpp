/*
 * Keeps a link's geometry between two pictures and turns it into paint data for its view. Set,
 * SetStart, SetEnd and SetFromTo clamp the end points and call UpdateBounds. By link type,
 * UpdateBounds builds a plain line box, a box widened to fit the label, or, through FillAB, the
 * wedge's corners. Each of these paths ends in Changed, which tells the attached view, if any, to
 * redraw. Paint only reads the stored bounds, corners and colour, so it shows the state left by
 * the latest update.
 */
#include "map/MapLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nocturna {
namespace {

// The wedge's half-width runs from 1 pixel at -100 to 13 pixels at -40.
constexpr double kWedgeLowest = -100.0;
constexpr double kWedgeHighest = -40.0;
constexpr double kWedgeStep = 0.2;
// An empty label is measured as the widest value it could show.
constexpr std::string_view kWidestLabel = "-99,9";
// A marker link without a parent cannot measure its label yet.
constexpr MapSize kUnmeasuredLabel{32, 16};
// The label box is drawn only where the link leaves room around the text.
constexpr int kLabelRoomWidth = 24;
constexpr int kLabelRoomHeight = 16;
constexpr int kLabelPaddingX = 8;
constexpr int kLabelPaddingY = 2;

// Half-widths follow the value: -100 or below gives 1, -70 gives 7, and -40 or above gives 13
// pixels.
int WedgeHalfWidth(float value) {
    double v = value;
    if (!(v >= kWedgeLowest)) {  // not a number counts as the weakest value
        v = kWedgeLowest;
    }
    v = std::min(v, kWedgeHighest);
    return static_cast<int>((v - kWedgeLowest) * kWedgeStep + 1.0);
}

MapPoint Local(MapPoint point, const MapRect& bounds) {
    return {point.x - bounds.left, point.y - bounds.top};
}

bool LabelTextIsWhite(Colour colour) {
    return colour == kLinkGreen || colour == kLinkRed || colour == kBlack;
}

}  // namespace

TMapLink::TMapLink(const MapLinkStyle& style) : style_(style) {}

TMapLink::~TMapLink() = default;

void TMapLink::AttachView(std::unique_ptr<MapLinkView> view) {
    view_ = std::move(view);
    Changed();
}

void TMapLink::SetPenWidth(int width) {
    // Negative widths become 0; the bounds are rebuilt because the pen widens the box on every
    // side.
    penWidth_ = std::clamp(width, 0, kMaxPenWidth);
    UpdateBounds();
}

void TMapLink::SetTextColor(Colour colour) {
    // An unchanged colour returns early, so the view is not asked to redraw.
    if (colour == textColour_) {
        return;
    }
    textColour_ = colour;
    Changed();
}

void TMapLink::Set(MapPoint start, MapPoint end) {
    start_ = ClampPoint(start);
    end_ = ClampPoint(end);
    UpdateBounds();
}

void TMapLink::SetStart(MapPoint start) {
    start_ = ClampPoint(start);
    UpdateBounds();
}

void TMapLink::SetEnd(MapPoint end) {
    end_ = ClampPoint(end);
    UpdateBounds();
}

MapSize TMapLink::Measure(std::string_view text) const {
    return style_.measure != nullptr ? style_.measure->TextSize(text) : MapSize{};
}

void TMapLink::UpdateBounds() {
    switch (style_.type) {
        case LinkType::Coloured:
            SetWidthHeight(0, 0);
            return;
        case LinkType::Wedge:
            FillAB();
            return;
        case LinkType::Marker:
            break;
    }
    MapSize minimum = kUnmeasuredLabel;
    // Without a parent the label keeps the fixed 32×16; with one, the minimum is the measured text
    // plus 2 in each direction.
    if (HasParent()) {
        const MapSize text = Measure(text_.empty() ? kWidestLabel : std::string_view(text_));
        minimum = {text.width + 2, text.height + 2};
    }
    SetWidthHeight(minimum.width, minimum.height);
}

void TMapLink::SetWidthHeight(int minWidth, int minHeight) {
    const int p = penWidth_;
    // Works on one axis: the distance between the ends plus the pen on both sides, grown to the
    // minimum when short. Ends 10 and 20 with pen 1 and minimum 32 give g = 12, so extent 32 and
    // origin 10 - 1 - 10 = -1.
    const auto span = [p](int a, int b, int minimum, std::int32_t& origin, std::int32_t& extent) {
        const int low = std::min(a, b);
        const int g = std::max(a, b) - low + 2 * p;
        if (g < minimum) {
            // Widened equally on both sides of the line.
            extent = minimum;
            origin = low - p - (minimum - g) / 2;
        } else {
            extent = g;
            origin = low - p;
        }
    };
    span(start_.x, end_.x, minWidth, bounds_.left, bounds_.width);
    span(start_.y, end_.y, minHeight, bounds_.top, bounds_.height);
    Changed();
}

void TMapLink::FillAB() {
    const int c = WedgeHalfWidth(value_);
    const MapPoint a = start_;
    const MapPoint b = end_;
    // A vertical line has no finite slope, so its corners are placed c pixels left and right of
    // the end.
    if (a.x == b.x) {
        corner1_ = {b.x - c, b.y};
        corner2_ = {b.x + c, b.y};
        bounds_ = {corner1_.x, std::min(a.y, b.y), 2 * c + 1, std::abs(a.y - b.y) + 1};
        Changed();
        return;
    }
    // s is the slope; the vector (s·l, -l) has length c and is perpendicular to the line, so the
    // two corners sit c pixels either side of the end point b.
    const double s = static_cast<double>(a.y - b.y) / static_cast<double>(a.x - b.x);
    const double l = c / std::sqrt(s * s + 1.0);
    // Each coordinate truncated toward zero.
    corner1_ = {static_cast<std::int32_t>(b.x + s * l), static_cast<std::int32_t>(b.y - l)};
    corner2_ = {static_cast<std::int32_t>(b.x - s * l), static_cast<std::int32_t>(b.y + l)};
    const std::array<MapPoint, 4> points = {a, b, corner1_, corner2_};
    const auto [minX, maxX] = std::minmax({points[0].x, points[1].x, points[2].x, points[3].x});
    const auto [minY, maxY] = std::minmax({points[0].y, points[1].y, points[2].y, points[3].y});
    // The box covers both ends and both corners inclusively, hence the +1.
    bounds_ = {minX, minY, maxX - minX + 1, maxY - minY + 1};
    Changed();
}

void TMapLink::SetFromTo(MapPicture* from, MapPicture* to, std::string text, float value) {
    from_ = from;
    to_ = to;
    text_ = std::move(text);
    value_ = value;
    const MapPoint a = from_ != nullptr ? PictureCentre(*from_) : MapPoint{};
    const MapPoint b = to_ != nullptr ? PictureCentre(*to_) : MapPoint{};
    Set(a, b);
    // Both pictures lie above the link.
    if (from_ != nullptr) {
        from_->BringToFront();
    }
    if (to_ != nullptr) {
        to_->BringToFront();
    }
}

void TMapLink::UpdateFromTo() {
    const MapPoint a = from_ != nullptr ? PictureCentre(*from_) : start_;
    const MapPoint b = to_ != nullptr ? PictureCentre(*to_) : end_;
    // Calls Set only when a clamped centre moved, so a picture that stayed put causes no bounds
    // update or redraw.
    if (!(ClampPoint(a) == start_) || !(ClampPoint(b) == end_)) {
        Set(a, b);
    }
    // Raises the link, then both pictures, so the pictures end up above it.
    if (view_ != nullptr) {
        view_->BringToFront();
    }
    if (from_ != nullptr) {
        from_->BringToFront();
    }
    if (to_ != nullptr) {
        to_->BringToFront();
    }
}

LinkPaint TMapLink::Paint() const {
    LinkPaint paint;
    const int p = penWidth_;
    if (style_.type == LinkType::Wedge) {
        paint.wedge = true;
        // The triangle's apex is the start; its base is the two corners beside the end.
        paint.triangle = {Local(corner1_, bounds_), Local(corner2_, bounds_),
                          Local(start_, bounds_)};
        paint.fill = textColour_;
        return paint;
    }
    paint.line = true;
    paint.lineColour = style_.type == LinkType::Coloured ? textColour_ : kBlack;
    paint.lineWidth = p;
    // The pen width is added at the start and taken off the end before both move into the box's
    // local coordinates.
    paint.lineFrom = Local({start_.x + p, start_.y + p}, bounds_);
    paint.lineTo = Local({end_.x - p, end_.y - p}, bounds_);
    if (style_.type != LinkType::Marker || text_.empty()) {
        return paint;
    }
    const MapSize text = Measure(text_);
    // The label is skipped only when both width and height lack room: a 20×12 text needs a box at
    // least 44 wide or 28 high.
    if (bounds_.width < text.width + kLabelRoomWidth &&
        bounds_.height < text.height + kLabelRoomHeight) {
        return paint;
    }
    // x and y centre a box two pixels larger than the text; the text then sits 4 and 1 pixels
    // inside a box 8 and 2 larger, so it is centred in that box.
    const int x = (bounds_.width - text.width - 2) / 2;
    const int y = (bounds_.height - text.height - 2) / 2;
    paint.label = true;
    paint.labelBox = {x, y, text.width + kLabelPaddingX, text.height + kLabelPaddingY};
    paint.textAt = {x + 4, y + 1};
    paint.boxColour = textColour_;
    // White text goes on green, red or black boxes, and black text on any other colour.
    paint.textColour = LabelTextIsWhite(textColour_) ? kWhite : kBlack;
    paint.text = text_;
    return paint;
}

void TMapLink::Changed() {
    if (view_ != nullptr) {
        view_->Changed();
    }
}

}  // namespace nocturna
