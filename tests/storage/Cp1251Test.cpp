/*
 * Tests the two-way conversion between code page 1251 bytes and UTF-8 with Cp1251ToUtf8 and
 * Utf8ToCp1251. The tests cover fixed byte and character pairs, mixed text, and ASCII that must
 * pass through unchanged, including NUL and DEL. They also check that all 256 byte values
 * round-trip to distinct characters, and compare the result with the C library's iconv converter
 * for every assigned byte from 0x80 up. The last test shows how unmappable characters and
 * malformed UTF-8 turn into '?'. The iconv comparison skips itself when the platform has no CP1251
 * converter.
 */
#include "storage/Cp1251.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <set>
#include <string>

namespace nocturna {
namespace {

// The code under test maps this byte to U+0098 and back, so every byte round-trips; the iconv
// comparison must skip it because iconv rejects it.
constexpr unsigned char kUnassigned = 0x98;

// The cast keeps values 0x80 to 0xFF as the same bit pattern even where char is signed.
std::string Byte(int value) {
    return std::string(1, static_cast<char>(value));
}

TEST(Cp1251, MapsKnownCharactersBothWays) {
    struct Case {
        int byte;
        std::string utf8;
    };
    const Case cases[] = {
        {0x41, "A"},
        {0xC0, "\u0410"},  // А
        {0xDF, "\u042F"},  // Я
        {0xE0, "\u0430"},  // а
        {0xFF, "\u044F"},  // я
        {0xA8, "\u0401"},  // Ё
        {0xB8, "\u0451"},  // ё
        {0xB9, "\u2116"},  // №
        {0x88, "\u20AC"},  // €
        {0x80, "\u0402"},  // Ђ
        {0x85, "\u2026"},  // …
        {0x96, "\u2013"},  // –
        {0x99, "\u2122"},  // ™
        {0xA0, "\u00A0"},  // no-break space
        {0xA5, "\u0490"},  // Ґ
        {0xB4, "\u0491"},  // ґ
        {0xBF, "\u0457"},  // ї
        {kUnassigned, "\u0098"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1251ToUtf8(Byte(c.byte)), c.utf8) << "byte " << c.byte;
        EXPECT_EQ(Utf8ToCp1251(c.utf8), Byte(c.byte)) << "byte " << c.byte;
    }
}

TEST(Cp1251, ConvertsMixedText) {
    const std::string cp1251 =
        "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 \xB9"
        "5";
    const std::string utf8 = "Привет, мир №5";
    EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
    EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
}

TEST(Cp1251, LeavesAsciiIncludingControlCharactersUnchanged) {
    // The explicit length makes the embedded NUL and the bytes after it part of the string,
    // instead of the literal ending there.
    const std::string ascii("line\r\n\tkey=value\0end\x7F", 22);
    EXPECT_EQ(Cp1251ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp1251(ascii), ascii);
}

TEST(Cp1251, RoundTripsEveryByteToDistinctCharacters) {
    std::string all;
    std::set<std::string> characters;
    // Distinct outputs for all 256 inputs make the decoding one-to-one, so the full round trip can
    // succeed only if encoding is its exact inverse.
    for (int value = 0; value < 256; ++value) {
        all += Byte(value);
        characters.insert(Cp1251ToUtf8(Byte(value)));
    }
    EXPECT_EQ(characters.size(), 256u);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

// The C library's converter as an independent reference; it leaves 0x98 unassigned.
std::optional<std::string> ReferenceToUtf8(char byte) {
    // A failure to open yields nullopt; the test then reads a failure on 'A' as the converter
    // being absent, not as a mismatch.
    const iconv_t converter = iconv_open("UTF-8", "CP1251");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    char in[1] = {byte};
    // Eight bytes leave room for any single character's UTF-8 form, which is at most four bytes.
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    // iconv advances outPtr past what it wrote, so outPtr - out is the length of the produced
    // UTF-8; a (size_t)-1 result means the byte had no mapping.
    const std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    return std::string(out, static_cast<std::size_t>(outPtr - out));
}

TEST(Cp1251, AgreesWithTheSystemConverterOnAssignedBytes) {
    if (!ReferenceToUtf8('A')) {
        GTEST_SKIP() << "the C library has no CP1251 converter";
    }
    // Only bytes from 0x80 up are compared, because the ASCII half is covered by the pass-through
    // tests.
    for (int value = 0x80; value < 256; ++value) {
        if (value == kUnassigned) {
            continue;
        }
        const std::optional<std::string> expected = ReferenceToUtf8(static_cast<char>(value));
        // ASSERT ends the loop at the first byte iconv rejects, because every byte but kUnassigned
        // is expected to be assigned.
        ASSERT_TRUE(expected) << "byte " << value;
        EXPECT_EQ(Cp1251ToUtf8(Byte(value)), *expected) << "byte " << value;
    }
}

TEST(Utf8ToCp1251, ReplacesUnmappableCharactersAndMalformedSequences) {
    struct Case {
        std::string name;
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"CJK ideograph", "a\u6F22b", "a?b"},
        {"Latin letter outside the code page", "\u0410\u00E9", "\xC0?"},
        {"four-byte character", "x\U0001F600y", "x?y"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"invalid lead bytes", "\xC0\xC1\xF5\xFF", "????"},
        {"overlong two-byte slash", "\xC0\xAF", "??"},
        {"overlong three-byte", "\xE0\x80\x80", "???"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"truncated at end", "\xD0", "?"},
        {"truncated three-byte at end", "\xE2\x82", "?"},
        {"truncated before ASCII",
         "\xE2\x82"
         "A\xD0",
         "?A?"},
        {"truncated four-byte before letter", "\xF0\x9F\x98\xD0\x90", "?\xC0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace nocturna
