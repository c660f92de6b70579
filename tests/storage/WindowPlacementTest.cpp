/*
 * Checks that saved window geometry is pulled back onto the screen area when it lies outside it,
 * and that placement saved for one form loads back through an INI file while a form with nothing
 * saved keeps its current geometry.
 */
#include "storage/WindowPlacement.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace nocturna {
namespace {

TEST(WindowPlacement, KeepsWindowsOnTheScreens) {
    // Two monitors side by side: 0..1920 and 1920..3200, heights up to 1080.
    const ScreenArea screens{0, 0, 3200, 1080};
    struct Case {
        WindowGeometry saved;
        WindowGeometry shown;
    };
    // A left edge equal to the total width (3200) or a top equal to the height (1080) is off
    // screen and resets to 0. A window starting one pixel inside, at 3199,1079, is kept as saved.
    const Case cases[] = {
        {{100, 100, 640, 480}, {100, 100, 640, 480}},
        {{2500, 50, 640, 480}, {2500, 50, 640, 480}},
        {{3200, 50, 640, 480}, {0, 50, 640, 480}},
        {{-10, 1080, 640, 480}, {0, 0, 640, 480}},
        {{3199, 1079, 640, 480}, {3199, 1079, 640, 480}},
    };
    for (const Case& c : cases) {
        WindowGeometry geometry = c.saved;
        KeepOnScreen(geometry, screens);
        EXPECT_EQ(geometry, c.shown) << c.saved.left << "," << c.saved.top;
    }
}

TEST(WindowPlacement, LoadAndSaveUseTheWindowsSection) {
    testing::TempDir dir;
    TFastIniFile store(dir / "Kandela.ini");
    // A left edge of 5000 is outside the 1920-wide screen used for loading, so it comes back as 0
    // while the other values stay as saved.
    SaveFormPlacement(store, "FormLbs", WindowGeometry{5000, 20, 800, 600});
    WindowGeometry geometry{1, 1, 1, 1};
    LoadFormPlacement(store, "FormLbs", geometry, ScreenArea{0, 0, 1920, 1080});
    EXPECT_EQ(geometry, (WindowGeometry{0, 20, 800, 600}));
    WindowGeometry untouched{3, 4, 5, 6};
    // "FormMap" was never saved, so loading must leave the geometry unchanged.
    LoadFormPlacement(store, "FormMap", untouched, ScreenArea{0, 0, 1920, 1080});
    EXPECT_EQ(untouched, (WindowGeometry{3, 4, 5, 6}));
}

}  // namespace
}  // namespace nocturna
