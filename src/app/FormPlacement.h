#pragma once

#include "storage/WindowGeometry.h"
#include "storage/WindowPlacement.h"

class QWidget;

namespace nocturna::app {

// Window placement in the settings store, in the section named after the window's object
// name. Left and Top are the frame's position, Width and Height the window's own size.

// The bounding box of every screen; empty when the platform reports none.
ScreenArea ScreensUnion();

WindowGeometry GeometryOf(const QWidget& window);
void ApplyGeometry(QWidget& window, const WindowGeometry& geometry);

// When the window is shown: the stored placement, kept on the screens. Does nothing
// without a settings store or a stored "Left".
void LoadFormPlacement(QWidget& window);
// When the window closes.
void SaveFormPlacement(const QWidget& window);

}  // namespace nocturna::app
