/*
 * Builds the built-in label and finds or retitles objects by name. Objects keep the order they are
 * added in, and every lookup returns the first object whose name matches.
 */
#include "tools/labels/LabelTemplate.h"

#include <algorithm>

namespace nocturna {
namespace {

constexpr double kNameHeight = 8.0;
// This leaves 2 mm below the 8 mm name line. On the default page the bar code gets 26 − 10 = 16 mm
// of height.
constexpr double kBarcodeTop = 10.0;
constexpr double kNameFontSize = 16.0;
constexpr double kBuiltinZoom = 1.4;
constexpr double kBuiltinRatio = 2.0;
constexpr const char* kWhite = "#ffffff";

}  // namespace

LabelTemplate BuiltinLabelTemplate() {
    LabelTemplate label;
    label.printer = "DYMO LabelWriter 400";
    // On the default page this is 89 − 5 − 5 = 79 mm wide and 36 − 5 − 5 = 26 mm high.
    const double width = label.page.PrintableWidth();
    const double height = label.page.PrintableHeight();

    LabelObject frame;
    frame.kind = LabelObjectKind::Rectangle;
    frame.name = "Rect1";
    frame.width = width;
    frame.height = height;
    frame.fill = kWhite;
    label.objects.push_back(frame);

    LabelObject name;
    name.kind = LabelObjectKind::Text;
    name.name = std::string(kLabelTypeObject);
    name.width = width;
    name.height = kNameHeight;
    name.text = "Название";
    name.font.size = kNameFontSize;
    name.align = LabelAlign::Center;
    label.objects.push_back(name);

    LabelObject barcode;
    barcode.kind = LabelObjectKind::Barcode;
    barcode.name = std::string(kLabelSerialObject);
    barcode.y = kBarcodeTop;
    barcode.width = width;
    barcode.height = height - kBarcodeTop;
    barcode.text = "0000000000001";
    barcode.align = LabelAlign::Center;
    barcode.barcode.ratio = kBuiltinRatio;
    barcode.barcode.zoom = kBuiltinZoom;
    label.objects.push_back(barcode);
    return label;
}

LabelObject* FindLabelObject(LabelTemplate& label, std::string_view name) {
    auto it = std::find_if(label.objects.begin(), label.objects.end(),
                           [name](const LabelObject& object) { return object.name == name; });
    return it == label.objects.end() ? nullptr : &*it;
}

const LabelObject* FindLabelObject(const LabelTemplate& label, std::string_view name) {
    // Reuses the non-const search; the found object is handed back only as const.
    return FindLabelObject(const_cast<LabelTemplate&>(label), name);
}

bool SetLabelObjectText(LabelTemplate& label, std::string_view name, std::string_view text) {
    LabelObject* object = FindLabelObject(label, name);
    if (object == nullptr) {
        return false;
    }
    // Only the first object of that name changes; later objects with the same name keep their
    // text.
    object->text = std::string(text);
    return true;
}

}  // namespace nocturna
