#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nocturna {

// A release number major.minor.release.build, each part 16 bits. Releases are ordered by
// (major, minor) first and (release, build) second, which is the order of the four parts.
struct ProgramVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;

    auto operator<=>(const ProgramVersion&) const = default;
};

// "a.b.c.d" in decimal.
std::string VersionText(const ProgramVersion& version);

// Four decimal numbers separated by "." at the start of the text; none when the text does
// not start so or a number does not fit 16 bits. `rest` receives what follows the fourth.
std::optional<ProgramVersion> ParseVersionPrefix(std::string_view text,
                                                 std::string_view* rest = nullptr);

}  // namespace nocturna
