/*
 * Checks Md5 and the incremental Md5Hasher against fixed digests: the RFC 1321 suite, lengths
 * around the 64-byte block and padding boundaries, all 256 byte values and a message of a million
 * bytes. Md5Hasher must give the same digest however the input is split across Update calls, and
 * Final must leave it ready for a new message.
 */
#include "storage/Md5.h"

#include "storage/TextCodecs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nocturna {
namespace {

// Returns upper-case hex, the same form as the expected texts in the cases below.
std::string HexDigest(const Md5Digest& digest) {
    return BytesToHex(digest);
}

struct DigestCase {
    std::string message;
    std::string expected;  // upper-case hex
};

// The test suite of RFC 1321, appendix A.5, and lengths on both sides of the padding
// boundaries (55/56 bytes fit one or need two blocks; 64, 119/120 and 128 fill blocks),
// checked against coreutils md5sum.
std::vector<DigestCase> DigestCases() {
    return {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
        {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
        {std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
        {std::string(119, 'a'), "8A7BD0732ED6A28CE75F6DABC90E1613"},
        {std::string(120, 'a'), "5F61C0CCAD4CAC44C75FF505E1F1E537"},
        {std::string(128, 'a'), "E510683B3F5FFE4093D021808BC6FF70"},
    };
}

TEST(Md5, MatchesKnownDigests) {
    for (const DigestCase& c : DigestCases()) {
        EXPECT_EQ(HexDigest(Md5(c.message)), c.expected) << c.message.size() << " bytes";
    }
}

TEST(Md5, HashesBinaryBytesAndLongMessages) {
    std::vector<std::uint8_t> everyByte;
    for (int value = 0; value < 256; ++value) {
        everyByte.push_back(static_cast<std::uint8_t>(value));
    }
    EXPECT_EQ(HexDigest(Md5(everyByte)), "E2C865DB4162BED963BFAA9EF6AC18F0");
    EXPECT_EQ(HexDigest(Md5(std::string(1'000'000, 'a'))), "7707D6AE4E027C70EEA2A935C2296F21");
}

TEST(Md5Hasher, GivesTheSameDigestForAnySplitOfTheMessage) {
    // Case 6 is the 80-digit message; 70 more bytes make 150, so the input spans three blocks.
    const std::string message = DigestCases()[6].message + std::string(70, 'x');
    const Md5Digest whole = Md5(message);
    // Each first cut is combined with a second cut 0, 1, 63, 64 or 65 bytes later, clamped to the
    // end, and the message is fed as three pieces, some of them empty. This covers partial-block
    // buffering at every offset.
    for (std::size_t first = 0; first <= message.size(); ++first) {
        for (std::size_t second :
             {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}}) {
            const std::size_t cut = std::min(message.size(), first + second);
            Md5Hasher hasher;
            hasher.Update(std::string_view(message).substr(0, first));
            hasher.Update(std::string_view(message).substr(first, cut - first));
            hasher.Update(std::string_view(message).substr(cut));
            // ASSERT stops at the first mismatch, so one bug does not flood the output with
            // hundreds of failures.
            ASSERT_EQ(hasher.Final(), whole) << "split at " << first << " and " << cut;
        }
    }
}

TEST(Md5Hasher, StartsOverAfterFinal) {
    Md5Hasher hasher;
    hasher.Update(std::string_view("message digest"));
    EXPECT_EQ(HexDigest(hasher.Final()), "F96B697D7CB7938D525A2F31AAF161D0");
    // After Final the hasher starts over: "abc" alone gives its own digest, and a Final with no
    // input gives the digest of the empty message.
    hasher.Update(std::string_view("abc"));
    EXPECT_EQ(HexDigest(hasher.Final()), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(HexDigest(hasher.Final()), "D41D8CD98F00B204E9800998ECF8427E");
}

}  // namespace
}  // namespace nocturna
