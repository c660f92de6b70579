/*
 * Formats a version as dotted decimal and parses one from the start of a text. Parsing reads four
 * parts through ReadPart, each a run of digits within 16 bits, with exactly one dot between parts;
 * whatever follows the fourth part goes back to the caller through rest.
 */
#include "tools/update/ProgramVersion.h"

#include <array>
#include <limits>

namespace nocturna {
namespace {

constexpr std::size_t kParts = 4;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one number at `at`; false without a digit or beyond 16 bits.
bool ReadPart(std::string_view text, std::size_t& at, std::uint16_t& part) {
    if (at >= text.size() || !IsDigit(text[at])) {
        return false;
    }
    // Kept in 32 bits and checked after every digit, so "65536" fails on its last digit before it
    // could wrap; leading zeros as in "007" pass.
    std::uint32_t value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10U + static_cast<std::uint32_t>(text[at] - '0');
        if (value > std::numeric_limits<std::uint16_t>::max()) {
            return false;
        }
    }
    part = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace

std::string VersionText(const ProgramVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.release) + "." + std::to_string(version.build);
}

std::optional<ProgramVersion> ParseVersionPrefix(std::string_view text, std::string_view* rest) {
    std::array<std::uint16_t, kParts> parts{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < kParts; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
        if (!ReadPart(text, at, parts[i])) {
            return std::nullopt;
        }
    }
    if (rest) {
        *rest = text.substr(at);
    }
    return ProgramVersion{parts[0], parts[1], parts[2], parts[3]};
}

}  // namespace nocturna
