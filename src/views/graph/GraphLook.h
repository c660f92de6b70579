#pragma once

#include <cstdint>
#include <string_view>

#include "storage/Colour.h"
#include "storage/IniFile.h"

namespace nocturna::views {

// How the columns are drawn.
enum class GraphKind : std::int32_t {
    Line = 0,           // "Линия"
    FillBelow = 1,      // "Заливка снизу"
    VerticalLines = 2,  // "Вертикальные линии"
};

// The strip chart's appearance, as the operator sets it from the chart's popup menu and as
// it is kept in the owner's settings section. Counts and the pen width are kept as typed.
struct GraphLook {
    Colour background = 0;
    Colour gradient = 0;
    bool useGradient = false;
    std::int32_t kind = 0;  // a GraphKind; another number draws no samples
    Colour fill = 0;
    std::int32_t horizontalLines = 0;
    std::int32_t verticalLines = 0;
    std::int32_t labels = 0;
    std::int32_t penWidth = 0;
    Colour graph = 0;  // samples without a colour of their own
    Colour textBackground = 0;
    Colour text = 0;
    Colour textFrame = 0;
    Colour axes = 0;  // frame and grid lines
    Colour currentLine = 0;

    friend bool operator==(const GraphLook&, const GraphLook&) = default;
};

// Every setting at the value a section without keys gives.
GraphLook DefaultGraphLook();
// All fifteen keys of `section`; a missing key gives its default.
GraphLook LoadGraphLook(const TFastIniFile& store, std::string_view section);
// Writes all fifteen keys into `section`.
void SaveGraphLook(TFastIniFile& store, std::string_view section, const GraphLook& look);

}  // namespace nocturna::views
