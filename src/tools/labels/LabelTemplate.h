#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// A label as the label window prints it: one page with its margins, and the objects placed
// on the printable area. Lengths are millimetres; positions are measured from the top-left
// corner of the printable area (inside the margins).

enum class LabelObjectKind { Rectangle, Text, Barcode };
enum class LabelAlign { Left, Center, Right };

struct LabelFont {
    std::string family = "Arial";
    double size = 10.0;  // points
    bool bold = false;
    bool italic = false;

    friend bool operator==(const LabelFont&, const LabelFont&) = default;
};

// The bar code of a bar-code object: Code 39 of the object's text.
struct LabelBarcode {
    // Width of a wide element over a narrow one.
    double ratio = 2.0;
    // A narrow element is zoom × kNarrowModuleMm wide, unless the object is too narrow
    // for it; then the code is shrunk to the object's width.
    double zoom = 1.0;
    // The text under the bars.
    bool showText = true;
    // The modulo-43 check character.
    bool checkDigit = false;

    friend bool operator==(const LabelBarcode&, const LabelBarcode&) = default;
};

// The narrow element of a bar code at zoom 1: one pixel of a 96 dpi screen.
inline constexpr double kNarrowModuleMm = 25.4 / 96.0;

struct LabelObject {
    LabelObjectKind kind = LabelObjectKind::Text;
    std::string name;
    double x = 0.0;
    double y = 0.0;
    double width = 10.0;
    double height = 5.0;
    // Text objects and bar codes: what they show.
    std::string text;
    LabelFont font;
    LabelAlign align = LabelAlign::Left;
    // Rectangles: fill and frame as "#rrggbb"; empty = none.
    std::string fill;
    std::string frame;
    LabelBarcode barcode;

    friend bool operator==(const LabelObject&, const LabelObject&) = default;
};

struct LabelPage {
    double width = 89.0;
    double height = 36.0;
    double marginLeft = 5.0;
    double marginTop = 5.0;
    double marginRight = 5.0;
    double marginBottom = 5.0;
    bool landscape = true;

    double PrintableWidth() const { return width - marginLeft - marginRight; }
    double PrintableHeight() const { return height - marginTop - marginBottom; }

    friend bool operator==(const LabelPage&, const LabelPage&) = default;
};

struct LabelTemplate {
    LabelPage page;
    // The printer chosen when the label is printed, if the system has one of this name.
    std::string printer;
    std::vector<LabelObject> objects;

    friend bool operator==(const LabelTemplate&, const LabelTemplate&) = default;
};

// The object names the label window fills: the type line and the serial number.
inline constexpr std::string_view kLabelTypeObject = "MemoName";
inline constexpr std::string_view kLabelSerialObject = "BarCode";

// The label used while no "Barcode.fr3" exists: 89 × 36 mm landscape with 5 mm margins, a
// white rectangle, "MemoName" (Arial 16, centred, "Название") and "BarCode" (Code 39,
// centred, wide bars twice the narrow ones, zoom 1.4, "0000000000001"), preset for a DYMO
// LabelWriter 400.
LabelTemplate BuiltinLabelTemplate();

// The first object of that name, or null.
LabelObject* FindLabelObject(LabelTemplate& label, std::string_view name);
const LabelObject* FindLabelObject(const LabelTemplate& label, std::string_view name);

// Sets the text of the named object; false (and nothing changed) when there is none.
bool SetLabelObjectText(LabelTemplate& label, std::string_view name, std::string_view text);

}  // namespace nocturna
