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

// Grows the window to what its contents need, wrapped texts included; never shrinks it.
void FitToContents(QWidget& window);
// When the window is shown: the stored placement, kept on the screens. Does nothing
// without a settings store or a stored "Left". The stored size is taken only where it
// leaves room for the contents: several boxes share one section ("MessageForm"), and a
// longer text must not be clipped to a shorter one's size.
void LoadFormPlacement(QWidget& window);
// When the window closes.
void SaveFormPlacement(const QWidget& window);

}  // namespace nocturna::app
