/*
 * Tests the lenient number parsers. Each one skips leading whitespace, takes an optional sign and
 * the digits that follow, and ignores the rest. They differ on overflow: the signed parsers clamp,
 * while ParseLeadingUInt32 wraps modulo 2^32. Only ParseLeadingInt64 reports text without digits,
 * as nullopt; the others return 0. LowByte keeps the low eight bits, and ParseCDouble reads
 * C-locale floating text.
 */
#include "storage/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace nocturna {
namespace {

TEST(ParseLeadingInt, ReadsLeadingDigitsLeniently) {
    struct Case {
        std::string text;
        std::int32_t expected;
    };
    // "0x1F" reads the leading 0 and stops at x, so there is no hex parsing. The 32-bit results
    // clamp to INT32_MAX or INT32_MIN when the text overflows, and "1 2" stops at the space.
    const Case cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {" 7", 7},
        {"\t-15x", -15},
        {"+8", 8},
        {"", 0},
        {"-", 0},
        {"0x1F", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999999", std::numeric_limits<std::int32_t>::min()},
        {"99999999999999999999999999999", 2147483647},
        {"1 2", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLeadingInt(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseLeadingInt64, ReadsSixtyFourBitsAndSaysWhenThereAreNoDigits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string text;
        std::optional<std::int64_t> expected;
    };
    // The 64-bit positive overflow clamps to kMax, and the negative one to -kMax, which is one
    // above INT64_MIN. A sign followed by a space counts as no digits.
    const Case cases[] = {
        {"1700000000123@x", 1700000000123},
        {"4294967295", 4294967295},
        {"-4294967295", -4294967295},
        {"3000000000x", 3000000000},
        {" \r\n-42", -42},
        {"+0", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"-99999999999999999999999", -kMax},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"- 5", std::nullopt},
        {"x1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLeadingInt64(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(ParseLeadingUInt32, WrapsLikeAThirtyTwoBitCounter) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // Wraps as 32-bit unsigned arithmetic would: 4294967296 becomes 0, and "-1" becomes
    // 4294967295.
    const Case cases[] = {
        {"12ab", 12},
        {"  7", 7},
        {"", 0},
        {"ab", 0},
        {"3000000000", 3000000000U},
        {"4294967295", 4294967295U},
        {"4294967296", 0},
        {"-1", 4294967295U},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseLeadingUInt32(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(LowByte, KeepsTheLowEightBits) {
    // 300 is 256 + 44, so it gives 44; -1 has all bits set, so it gives 255; 0x12345678 keeps
    // 0x78.
    const std::pair<std::int32_t, std::uint8_t> cases[] = {
        {0, 0}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {0x12345678, 0x78}};
    for (const auto& [value, byte] : cases) {
        EXPECT_EQ(LowByte(value), byte) << value;
    }
}

TEST(ParseCDouble, ParsesCNumbersWithDotOnly) {
    struct Case {
        std::string text;
        double expected;
    };
    // Only a dot separates decimals, so "3,25" stops at the comma and gives 3. ".5" and "7." are
    // accepted, and "1e-999" underflows to 0.
    const Case cases[] = {
        {"1.5", 1.5},    {"  -2.25xyz", -2.25}, {"+3", 3.0}, {"1e3", 1000.0}, {"2.5E-1", 0.25},
        {"3,25", 3.0},   {"abc", 0.0},          {"", 0.0},   {".5", 0.5},     {"-", 0.0},
        {"1e-999", 0.0}, {"7.", 7.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseCDouble(c.text), c.expected) << '"' << c.text << '"';
    }
    // Overflow gives an infinity of the matching sign rather than a clamped value.
    EXPECT_TRUE(std::isinf(ParseCDouble("1e999")));
    EXPECT_LT(ParseCDouble("-1e999"), 0.0);
}

}  // namespace
}  // namespace nocturna
