/*
 * Turns the "БУС №" filter text into the 32-bit serial that the filter compares against.
 */
#include "views/rows/SerialFilter.h"

#include "storage/NumberText.h"

namespace nocturna::views {

std::uint32_t FilterNumber(std::string_view text) {
    return static_cast<std::uint32_t>(ParseLeadingInt64(text).value_or(0));
}

}  // namespace nocturna::views
