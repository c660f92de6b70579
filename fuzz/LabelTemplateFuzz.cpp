// Feeds arbitrary bytes to the label template reader. A text it accepts must write back to a
// text that reads as the same template and writes the same bytes again; every bar-code
// object's text then goes through zint's Code 39 encoder as the label window would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/labels/Code39Pattern.h"
#include "tools/labels/LabelTemplateText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nocturna;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LabelTemplate label;
    LabelParseError error;
    if (!ParseLabelTemplate(text, label, error)) {
        if (error.message.empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string written = WriteLabelTemplate(label);
    LabelTemplate again;
    if (!ParseLabelTemplate(written, again, error) || !(again == label) ||
        WriteLabelTemplate(again) != written) {
        std::abort();
    }
    for (const LabelObject& object : label.objects) {
        if (object.kind == LabelObjectKind::Barcode) {
            Code39Pattern pattern;
            std::string reason;
            const bool encoded = MakeCode39(object.text, object.barcode.ratio,
                                            object.barcode.checkDigit, pattern, reason);
            if (encoded != reason.empty() || encoded != (pattern.width > 0.0)) {
                std::abort();
            }
        }
    }
    return 0;
}
