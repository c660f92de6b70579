/*
 * Links Qt windows to the stored placement. The window's geometry is read into a WindowGeometry
 * and passed, under the window's object name and with the union of all screens, to the
 * storage-level load or save. A loaded result is applied back, and the window is then grown to fit
 * its contents.
 */
#include "ui/FormPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "storage/Settings.h"
#include "ui/QtText.h"

namespace nocturna::app {

ScreenArea ScreensUnion() {
    QRect all;
    for (const QScreen* screen : QGuiApplication::screens()) {
        all = all.united(screen->geometry());
    }
    if (all.isEmpty()) {
        return {};
    }
    // QRect's right and bottom are inclusive; the area's are not.
    return ScreenArea{all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
}

WindowGeometry GeometryOf(const QWidget& window) {
    return WindowGeometry{window.x(), window.y(), window.width(), window.height()};
}

void ApplyGeometry(QWidget& window, const WindowGeometry& geometry) {
    window.move(geometry.left, geometry.top);
    // A stored size of zero or less only moves the window.
    if (geometry.width > 0 && geometry.height > 0) {
        window.resize(geometry.width, geometry.height);
    }
}

void FitToContents(QWidget& window) {
    // The layout's minimum leaves out texts that wrap; their height at the width given is
    // what they need.
    const QSize least = window.minimumSizeHint();
    const int width = std::max(window.width(), least.width());
    const int needed = window.hasHeightForWidth() ? window.heightForWidth(width) : least.height();
    const int height = std::max(window.height(), needed);
    // A 300×100 window whose hint is 400 wide becomes 400 wide and at least as tall as
    // heightForWidth(400).
    if (width != window.width() || height != window.height()) {
        window.resize(width, height);
    }
}

void LoadFormPlacement(QWidget& window) {
    const TFastIniFile* store = Settings();
    const std::string section = S(window.objectName());
    if (store == nullptr || !store->KeyExists(section, "Left")) {
        return;
    }
    WindowGeometry geometry = GeometryOf(window);
    nocturna::LoadFormPlacement(*store, section, geometry, ScreensUnion());
    ApplyGeometry(window, geometry);
    FitToContents(window);
}

void SaveFormPlacement(const QWidget& window) {
    if (TFastIniFile* store = Settings()) {
        nocturna::SaveFormPlacement(*store, S(window.objectName()), GeometryOf(window));
    }
}

}  // namespace nocturna::app
