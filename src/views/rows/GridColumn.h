#pragma once

#include <string_view>

namespace nocturna::views {

// One column of a log grid (packet views, join messages).
struct GridColumn {
    std::string_view header;
    int designWidth = 0;  // pixels
    // Wide text columns start their text at the cell's left edge; the others centre it.
    bool leftAligned = false;
    // A text of the widest form the column shows; the first width leaves room for it in
    // the window's font when the design width does not. Empty: the design width.
    std::string_view widthSample;
};

}  // namespace nocturna::views
