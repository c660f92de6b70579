#pragma once

namespace nocturna {

// A window's placement as the settings keep it, free of any window toolkit.
struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

}  // namespace nocturna
