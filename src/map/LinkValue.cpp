/*
 * Gives the link setup dialog its captions, checks stored numbers against the two link enums, and
 * computes a link's value and label. The chosen reception quantity is narrowed to float with
 * saturation, then truncated toward zero into a whole-number string.
 */
#include "map/LinkValue.h"

#include <array>
#include <cmath>
#include <limits>

namespace nocturna {
namespace {

constexpr std::array<std::string_view, kLinkTypeCount> kTypeCaptions = {
    "Чёрного цвета с маркером уровня сигнала", "Разного цвета без маркера уровня сигнала",
    // Two blanks before the last word, as the dialog has always shown it.
    "В виде цветного треугольника без маркера уровня  сигнала"};
constexpr std::array<std::string_view, kLinkValueChoiceCount> kValueCaptions = {"RSSI+SNR", "RSSI",
                                                                                "SNR"};

}  // namespace

// Indexes the table unchecked, so the type must already pass IsLinkType.
std::string_view LinkTypeCaption(LinkType type) {
    return kTypeCaptions[static_cast<std::size_t>(type)];
}

std::string_view LinkValueCaption(LinkValueChoice choice) {
    return kValueCaptions[static_cast<std::size_t>(choice)];
}

bool IsLinkType(std::int32_t value) {
    return value >= 0 && value < kLinkTypeCount;
}

bool IsLinkValueChoice(std::int32_t value) {
    return value >= 0 && value < kLinkValueChoiceCount;
}

float ToLinkFloat(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::isnan(value)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // A value past float's largest finite value saturates, e.g. 1e39 gives +infinity, because
    // converting it directly would be undefined.
    if (value > kLargest) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -kLargest) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

float LinkValue(const Reception& reception, LinkValueChoice choice) {
    switch (choice) {
        case LinkValueChoice::Rssi:
            return ToLinkFloat(reception.rssi);
        case LinkValueChoice::Snr:
            return ToLinkFloat(reception.snr);
        case LinkValueChoice::RssiSnr:
            break;
    }
    // RssiSnr leaves the switch and lands here; the sum is narrowed once, so a sum beyond float
    // range saturates instead of overflowing.
    return ToLinkFloat(reception.rssi + reception.snr);
}

std::string LinkLabel(float value) {
    if (!std::isfinite(value)) {
        return {};
    }
    // 2^63 as a double; whole numbers below it in magnitude fit 64 bits.
    constexpr double kLimit = 9223372036854775808.0;
    const double whole = std::trunc(static_cast<double>(value));
    // Converting a double outside int64's range is undefined, so 2^63 itself is refused while
    // -2^63, exactly representable, is kept.
    if (whole >= kLimit || whole < -kLimit) {
        return {};
    }
    return std::to_string(static_cast<std::int64_t>(whole));
}

}  // namespace nocturna
