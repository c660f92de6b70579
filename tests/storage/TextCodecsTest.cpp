/*
 * Exercises the text encoders and decoders the storage code relies on: Base64, hex byte strings,
 * 32-bit hex values, decimal numbers with either separator, and pattern-driven decimal formatting.
 * Each test feeds a table of inputs through one function and compares the result, printing the
 * input on failure so the failing row can be found. Several cases pin lenient behaviour rather
 * than errors: bad characters count as zero, odd lengths are padded or dropped, and text is cut
 * off at fixed limits. The locale tests change LC_ALL through a scoped guard so later tests see
 * the environment as it was.
 */
#include "storage/TextCodecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace nocturna {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters as unsigned bytes, so ASCII fixtures can be compared with the byte vectors
// the codecs return.
Bytes BytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Output always has a length that is a multiple of four. For example, one input byte "a" fills two
// characters and is padded with "==", and two bytes take one "=".
TEST(Base64Encode, PadsToWholeQuantaWithTheStandardAlphabet) {
    struct Case {
        Bytes bytes;
        std::string expected;
    };
    const Case cases[] = {
        {BytesOf(""), ""},
        {BytesOf("a"), "YQ=="},
        {BytesOf("ab"), "YWI="},
        {BytesOf("abc"), "YWJj"},
        {BytesOf("foob"), "Zm9vYg=="},
        {BytesOf("foobar"), "Zm9vYmFy"},
        // The last two characters of the alphabet and the high bit of every byte.
        {{0xFB, 0xFF, 0xBF}, "+/+/"},
        {{0xFF, 0xFF, 0xFE}, "///+"},
        {{0x00, 0x00, 0x00, 0x80}, "AAAAgA=="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.bytes), c.expected) << c.expected;
    }
}

// Four characters decode to three bytes, and each "=" in the last two positions drops one of them.
// So "YQ==" gives one byte and "YWI=" gives two.
TEST(Base64Decode, ReadsWholeQuantaAndDropsOneByteForEachPad) {
    struct Case {
        std::string text;
        Bytes expected;
    };
    const Case cases[] = {
        {"YWI=", BytesOf("ab")},
        {"YQ==", BytesOf("a")},
        {"YWJj", BytesOf("abc")},
        {"Zm9vYmFy", BytesOf("foobar")},
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        {"", {}},
        // Lengths that are not a multiple of 4 give nothing at all.
        {"YWJjZ", {}},
        {"YWI", {}},
        {"Y", {}},
        // "=" counts as 0 wherever it stands; only the last two positions shorten the result.
        {"YW=j", {0x61, 0x60}},
        {"=WJj", {0x01, 0x62, 0x63}},
        // Characters outside the alphabet, including bytes with the high bit set, count as 0.
        {"!!!!", {0x00, 0x00, 0x00}},
        {"\xFF\x80YQ", {0x00, 0x06, 0x10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Four identical characters always form a whole quantum, so the length is three unless both
// trailing characters are "=". Then "====" loses two bytes and leaves one.
TEST(Base64Decode, AcceptsEveryByteValueAsInput) {
    // Run under the sanitizers this also proves that no byte indexes outside the table.
    for (int value = 0; value < 256; ++value) {
        const std::string group(4, static_cast<char>(value));
        const std::size_t expected = value == '=' ? 1 : 3;
        EXPECT_EQ(Base64Decode(group).size(), expected) << "byte " << value;
    }
}

// Lengths from 0 to 64 pass through each remainder modulo three many times. The appended byte
// values vary so that the round trip is not helped by repeated patterns.
TEST(Base64, RoundTripsEveryLengthAcrossQuantumBoundaries) {
    Bytes bytes;
    for (int length = 0; length <= 64; ++length) {
        const std::string text = Base64Encode(bytes);
        // Padded length: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        EXPECT_EQ(Base64Decode(text), bytes) << "length " << length;
        bytes.push_back(static_cast<std::uint8_t>(length * 37 + 11));
    }
}

// The buffer holds 8 bytes, but the function may only fill `capacity` of them. Every byte after
// the returned count must keep the 0xEE fill, which proves nothing is written beyond the pairs it
// reports.
TEST(HexToBytes, PairsCharactersUntilTextOrCapacityEnds) {
    constexpr std::uint8_t kUntouched = 0xEE;
    struct Case {
        std::string text;
        std::size_t capacity;
        Bytes expected;
    };
    const Case cases[] = {
        {"0A1b", 8, {0x0A, 0x1B}},
        {"ABC", 8, {0xAB, 0xC0}},
        {"fF00", 8, {0xFF, 0x00}},
        {"0A1B2C", 2, {0x0A, 0x1B}},
        {"ABC", 1, {0xAB}},
        {"0A", 0, {}},
        {"", 8, {}},
        // Characters that are not hex digits count as 0 and still take their place.
        {"zz", 8, {0x00}},
        {"g1-F", 8, {0x01, 0x0F}},
        {"0A 1B", 8, {0x0A, 0x01, 0xB0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> buffer(8, kUntouched);
        const std::size_t count = HexToBytes(c.text, buffer.data(), c.capacity);
        ASSERT_EQ(count, c.expected.size()) << '"' << c.text << "\" capacity " << c.capacity;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count)),
                  c.expected)
            << '"' << c.text << '"';
        for (std::size_t i = count; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], kUntouched) << '"' << c.text << "\" wrote past its bytes";
        }
    }
}

// This form has no capacity limit, so its length is the character count divided by two, rounded
// up.
TEST(HexToBytes, VectorFormReturnsEveryPairIncludingAnOddLastCharacter) {
    EXPECT_EQ(HexToBytes("ABC"), (Bytes{0xAB, 0xC0}));
    EXPECT_EQ(HexToBytes("00ff10"), (Bytes{0x00, 0xFF, 0x10}));
    EXPECT_TRUE(HexToBytes("").empty());
}

TEST(BytesToHex, WritesTwoUpperCaseDigitsPerByte) {
    EXPECT_EQ(BytesToHex(Bytes{0x0A, 0xFF}), "0AFF");
    EXPECT_EQ(BytesToHex(Bytes{0x00, 0x10, 0xAB, 0xCD, 0xEF}), "0010ABCDEF");
    EXPECT_EQ(BytesToHex(Bytes{}), "");
}

// Covers all 256 byte values, which gives 512 digits. Mixed-case parsing in HexToBytes must read
// back the upper-case output exactly.
TEST(BytesToHex, RoundTripsEveryByteThroughHexToBytes) {
    Bytes all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<std::uint8_t>(value));
    }
    const std::string hex = BytesToHex(all);
    EXPECT_EQ(hex.size(), 512u);
    EXPECT_EQ(HexToBytes(hex), all);
}

// The neighbours of each digit range ('/', ':', '@', 'G', 'g') catch off-by-one range checks.
TEST(HexDigitValue, EitherCaseAndMinusOneForAnythingElse) {
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                          {'f', 15}, {'g', -1}, {'G', -1}, {' ', -1},
                                          {'/', -1}, {':', -1}, {'@', -1}, {'\0', -1}};
    for (const auto& [c, value] : cases) {
        EXPECT_EQ(HexDigitValue(c), value) << int(c);
    }
}

// Digits are read until the first non-hex character, with no skipping of spaces and no "0x"
// prefix. Each new digit shifts the value left by four bits within 32 bits, so "123456789" keeps
// only its last eight digits, giving 0x23456789.
TEST(HexValue, ReadsLeadingDigitsAndKeepsTheLow32Bits) {
    struct Case {
        std::string text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"1A", 0x1A},
        {"ff", 0xFF},
        {"aBcD", 0xABCD},
        {"FFFFFFFF", 0xFFFFFFFF},
        {"12G4", 0x12},
        {"7:", 0x7},
        {"", 0},
        {"xyz", 0},
        {" 1", 0},
        {"0x1F", 0},
        {"123456789", 0x23456789},
        {"FFFFFFFF0", 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexValue(c.text), c.expected) << '"' << c.text << '"';
    }
}

// The first comma or dot acts as the separator, and a second separator of either kind ends the
// number: "1,5.2" and "1,5,7" both read as 1.5. Leading spaces and an exponent are accepted, and
// text with no number reads as 0.
TEST(ParseDecimal, AcceptsCommaOrDotAsSeparator) {
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"3,25", 3.25},  {"3.25", 3.25}, {"1.5,2", 1.5}, {"1,5.2", 1.5},
        {"-0,5", -0.5},  {"  2,5", 2.5}, {",75", 0.75},  {"1,5,7", 1.5},
        {"2,5e2", 250.}, {"12abc", 12.}, {"abc", 0.},    {"", 0.},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Only the first 127 characters are considered. With 125 zeros before "5,5" the copy ends after
// the comma, so the last 5 is lost and the result is 5.0.
TEST(ParseDecimal, ReadsOnlyTheFirst127Characters) {
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        // 127 characters: the comma is inside and becomes the separator.
        {std::string(124, '0') + "5,5", 5.5},
        // 128 characters: the last digit falls off, the comma ends the copy.
        {std::string(125, '0') + "5,5", 5.0},
        // A comma beyond the limit is not seen at all.
        {std::string(126, '0') + "5,5", 5.0},
        // Digits beyond the limit do not count.
        {"1" + std::string(130, '0'), 1e126},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.expected) << c.text.size() << " characters";
    }
}

// Halves round away from zero in decimal terms: 2.675 gives 2.68 even though its nearest double is
// slightly below 2.675. '0' marks a digit that is always shown and '#' one that is dropped when
// zero. So "0.0##" gives 1.235 for 1.2345 and 1.0 for 1.0, and "#.##" prints 0.5 as ".5".
TEST(FormatDecimal, FollowsDigitPatternsAndRoundsHalfAwayFromZero) {
    struct Case {
        double value;
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {3.14159, "0.00", "3.14"},
        {2.675, "0.00", "2.68"},
        {1.005, "0.00", "1.01"},
        {0.125, "0.00", "0.13"},
        {-0.125, "0.00", "-0.13"},
        {0.005, "0.00", "0.01"},
        {0.0049, "0.00", "0.00"},
        {0.0005, "0.00", "0.00"},
        {9.995, "0.00", "10.00"},
        {99.999, "0.00", "100.00"},
        {1234.5, "0.00", "1234.50"},
        {-1.5, "0.00", "-1.50"},
        {0.0, "0.00", "0.00"},
        {1e-300, "0.00", "0.00"},
        {0.05, "0.0", "0.1"},
        {0.04, "0.0", "0.0"},
        {-0.05, "0.0", "-0.1"},
        {12.25, "0.0", "12.3"},
        {220.0, "0.0", "220.0"},
        {1e20, "0.0", "100000000000000000000.0"},
        {1.0, "0.0##", "1.0"},
        {1.5, "0.0##", "1.5"},
        {1.25, "0.0##", "1.25"},
        {1.2345, "0.0##", "1.235"},
        {1.23449, "0.0##", "1.234"},
        {0.0001, "0.0##", "0.0"},
        {0.0005, "0.0##", "0.001"},
        {10.1, "0.0##", "10.1"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.4, "0", "0"},
        {1e6, "0", "1000000"},
        {0.5, "#.##", ".5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDecimal(c.value, c.pattern, '.'), c.expected)
            << c.value << " with " << c.pattern;
    }
}

// A minus sign is kept only when the rounded digits are non-zero. -0.0005 with three optional
// decimals rounds to -0.001 and keeps its sign, while -0.00049 becomes "0.0".
TEST(FormatDecimal, DropsTheSignOfValuesThatRoundToZero) {
    struct Case {
        double value;
        std::string pattern;
        std::string expected;
    };
    const Case cases[] = {
        {-0.0, "0.00", "0.00"},     {-0.004, "0.00", "0.00"}, {-0.04, "0.0", "0.0"},
        {-0.00049, "0.0##", "0.0"}, {-0.4, "0", "0"},         {-0.0005, "0.0##", "-0.001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDecimal(c.value, c.pattern, '.'), c.expected)
            << c.value << " with " << c.pattern;
    }
}

// When no fraction digits remain, the separator is left out as well: 3.0 with "0.##" prints just
// "3".
TEST(FormatDecimal, UsesTheGivenSeparatorAndOmitsItWithoutFraction) {
    EXPECT_EQ(FormatDecimal(3.25, "0.00", ','), "3,25");
    EXPECT_EQ(FormatDecimal(-7.5, "0.0##", ','), "-7,5");
    EXPECT_EQ(FormatDecimal(3.0, "0.##", ','), "3");
}

// Non-finite values ignore the pattern and separator.
TEST(FormatDecimal, NamesNonFiniteValues) {
    EXPECT_EQ(FormatDecimal(std::numeric_limits<double>::quiet_NaN(), "0.00", '.'), "NAN");
    EXPECT_EQ(FormatDecimal(std::numeric_limits<double>::infinity(), "0.00", '.'), "INF");
    EXPECT_EQ(FormatDecimal(-std::numeric_limits<double>::infinity(), "0.00", '.'), "-INF");
}

// Sets LC_ALL for the lifetime of the object and restores the previous value.
class ScopedLcAll {
  public:
    // The previous value is copied into a std::string because setenv may invalidate the pointer
    // that getenv returned.
    explicit ScopedLcAll(const char* value) {
        if (const char* old = std::getenv(kName)) {
            previous_ = old;
        }
        setenv(kName, value, 1);
    }
    // An unset variable is removed again rather than restored as an empty string, since an empty
    // LC_ALL is not the same as no LC_ALL.
    ~ScopedLcAll() {
        if (previous_) {
            setenv(kName, previous_->c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }
    // Copying is deleted so the saved value can be restored only once.
    ScopedLcAll(const ScopedLcAll&) = delete;
    ScopedLcAll& operator=(const ScopedLcAll&) = delete;

  private:
    static constexpr const char* kName = "LC_ALL";
    std::optional<std::string> previous_;
};

// An unknown locale name must fall back to '.' rather than fail.
TEST(SystemDecimalSeparator, FallsBackToDotForCOrUnknownLocales) {
    {
        const ScopedLcAll locale("C");
        EXPECT_EQ(SystemDecimalSeparator(), '.');
    }
    {
        const ScopedLcAll locale("xx_NO_SUCH_LOCALE.UTF-8");
        EXPECT_EQ(SystemDecimalSeparator(), '.');
    }
}

TEST(SystemDecimalSeparator, ReadsACommaFromTheUserLocale) {
    const char* kCommaLocales[] = {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"};
    for (const char* name : kCommaLocales) {
        // Constructing std::locale throws std::runtime_error when the named locale is not
        // installed, so the loop moves on to the next candidate.
        try {
            std::locale probe(name);
        } catch (const std::runtime_error&) {
            continue;
        }
        const ScopedLcAll locale(name);
        EXPECT_EQ(SystemDecimalSeparator(), ',') << name;
        // One installed comma locale is enough, so the test stops at the first one found.
        return;
    }
    // The test is skipped only when none of the candidates is installed.
    GTEST_SKIP() << "no locale with a decimal comma is installed (scripts/test.sh generates "
                    "ru_RU.UTF-8)";
}

}  // namespace
}  // namespace nocturna
