#pragma once

#include <string_view>

#include "storage/IniFile.h"
#include "storage/WindowGeometry.h"

namespace nocturna {

// The bounding box of all monitors together; right and bottom are exclusive.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A window whose left (top) edge lies outside the horizontal (vertical) span of the screens
// comes back to 0 on that axis.
void KeepOnScreen(WindowGeometry& geometry, const ScreenArea& screens);

// Every window keeps its placement in the section named after its object name.
void LoadFormPlacement(const TFastIniFile& store, std::string_view objectName,
                       WindowGeometry& geometry, const ScreenArea& screens);
void SaveFormPlacement(TFastIniFile& store, std::string_view objectName,
                       const WindowGeometry& geometry);

}  // namespace nocturna
