#include "storage/Colour.h"

namespace nocturna {
namespace {

constexpr double kLightThreshold = 0.75;

double Component(Colour colour, int shift) {
    return ((colour >> shift) & 0xFF) / 255.0;
}

}  // namespace

Colour ContrastColour(Colour background) {
    // Perceived brightness (ITU-R BT.601 weights) rather than the HSL lightness
    // (max + min) / 2: both agree on greys, but the HSL figure puts pure yellow at 0.5
    // and would write white on it, which cannot be read.
    const double red = Component(background, 0);
    const double green = Component(background, 8);
    const double blue = Component(background, 16);
    const double brightness = 0.299 * red + 0.587 * green + 0.114 * blue;
    return brightness < kLightThreshold ? kWhite : kBlack;
}

}  // namespace nocturna
