#pragma once

#include <string_view>

namespace nocturna::views {

// One column of a log grid (packet views, join messages).
struct GridColumn {
    std::string_view header;
    int designWidth = 0;  // pixels
    // Wide text columns start their text at the cell's left edge; the others centre it.
    bool leftAligned = false;
};

}  // namespace nocturna::views
