/*
 * Reads a window's stored placement and moves it back on screen; saving writes the placement as
 * given. Loading checks after reading, so a position saved on a monitor that is no longer attached
 * does not leave the window out of reach.
 */
#include "storage/WindowPlacement.h"

namespace nocturna {

void KeepOnScreen(WindowGeometry& geometry, const ScreenArea& screens) {
    if (geometry.left >= screens.right || geometry.left < screens.left) {
        geometry.left = 0;
    }
    if (geometry.top >= screens.bottom || geometry.top < screens.top) {
        geometry.top = 0;
    }
}

void LoadFormPlacement(const TFastIniFile& store, std::string_view objectName,
                       WindowGeometry& geometry, const ScreenArea& screens) {
    store.ReadFormPlacement(objectName, geometry);
    KeepOnScreen(geometry, screens);
}

void SaveFormPlacement(TFastIniFile& store, std::string_view objectName,
                       const WindowGeometry& geometry) {
    store.WriteFormPlacement(objectName, geometry);
}

}  // namespace nocturna
