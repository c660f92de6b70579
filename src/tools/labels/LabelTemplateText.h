#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/labels/LabelTemplate.h"

namespace nocturna {

// The label template file ("Barcode.fr3") is our own line-oriented UTF-8 text; the format is
// described in docs/label-template.md. Writing and reading give back the same template.

inline constexpr std::string_view kLabelFormatHeader = "nocturna-label";
inline constexpr int kLabelFormatVersion = 1;
// Bounds of what a file may hold, so a damaged or hostile file cannot make the window
// allocate or paint without end.
inline constexpr std::size_t kMaxLabelFileBytes = 1 << 20;
inline constexpr std::size_t kMaxLabelObjects = 500;
inline constexpr std::size_t kMaxLabelTextBytes = 4096;

std::string WriteLabelTemplate(const LabelTemplate& label);

struct LabelParseError {
    // 1-based; 0 when the error concerns the whole file.
    std::size_t line = 0;
    std::string message;

    // "строка 3: ..." or the message alone; in the operator's language.
    std::string Text() const;
};

// False with the error set, and the template untouched, when the text is not a valid
// template; never throws.
bool ParseLabelTemplate(std::string_view text, LabelTemplate& label, LabelParseError& error);

}  // namespace nocturna
