// The key generator's arithmetic: the DevEUI from the prefix fields and the serial field,
// and the AppKey as MD5 over the secret and the DevEUI.
//
// The expected AppKeys were computed outside the program, with Python's hashlib
// (hashlib.md5(secret + deveui).hexdigest()) and checked with
// `printf '<secret hex><deveui hex>' | xxd -r -p | openssl md5`.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/keys/DeviceKey.h"

using namespace nocturna;

namespace {

// 00 01 02 ... 0f
DeviceKeySecret CountingSecret() {
    // Fills byte i with i, so the secret is 00 01 … 0f, the secret the expected AppKeys in this
    // file were computed from.
    DeviceKeySecret secret{};
    for (std::size_t i = 0; i < secret.size(); ++i) {
        secret[i] = static_cast<std::uint8_t>(i);
    }
    return secret;
}

// Gathers the four DevEUI prefix fields and the serial text into a DeviceKeyInput, prefix fields
// in the order their bytes take in the DevEUI.
DeviceKeyInput Input(std::string a, std::string b, std::string c, std::string d,
                     std::string serial) {
    return DeviceKeyInput{{std::move(a), std::move(b), std::move(c), std::move(d)},
                          std::move(serial)};
}

// SpacedHex puts a space between bytes; dropping the spaces lets a key be compared with a plain
// 32-digit hex string.
std::string Hex(const AppKey& key) {
    std::string text = SpacedHex(key);
    std::erase(text, ' ');
    return text;
}

}  // namespace

TEST(DeviceKey, DevEuiFromThePrefixFieldsAndTheSerialMostSignificantFirst) {
    struct Case {
        const char* name;
        DeviceKeyInput input;
        const char* serialText;
        const char* devEui;
    };
    // Worked cases: serial "16909060" is 0x01020304, so the last four DevEUI bytes read 01 02 03
    // 04, and "12ab" keeps only its leading digits, 12, which is 0c. 4294967295 is the largest
    // value four bytes hold. A one-digit prefix field "7" becomes 70, and a non-hex character
    // counts as the digit 0, so "g1" gives 01 and "1g" gives 10.
    const Case cases[] = {
        {"standard prefix, serial 1", Input("01", "02", "03", "00", "1"), "1",
         "01 02 03 00 00 00 00 01"},
        {"serial bytes 01 02 03 04", Input("01", "02", "03", "00", "16909060"), "16909060",
         "01 02 03 00 01 02 03 04"},
        {"trailing letters dropped", Input("01", "02", "03", "00", "12ab"), "12",
         "01 02 03 00 00 00 00 0c"},
        {"no digits", Input("01", "02", "03", "00", "ab"), "0", "01 02 03 00 00 00 00 00"},
        {"largest serial", Input("01", "02", "03", "00", "4294967295"), "4294967295",
         "01 02 03 00 ff ff ff ff"},
        {"empty field is 0, either case", Input("", "aB", "Fe", "7", "2"), "2",
         "00 ab fe 70 00 00 00 02"},
        {"non-hex counts as 0", Input("zz", "g1", "1g", "ff", "3"), "3", "00 01 10 ff 00 00 00 03"},
    };
    const DeviceKeySecret secret = CountingSecret();
    for (const Case& c : cases) {
        // The secret takes no part in the DevEUI, so one secret serves every case.
        const DeviceKeyResult result = MakeDeviceKey(c.input, secret);
        EXPECT_EQ(result.serialText, c.serialText) << c.name;
        EXPECT_EQ(result.devEuiText, c.devEui) << c.name;
    }
}

TEST(DeviceKey, AppKeyIsMd5OverTheSecretAndTheDevEui) {
    const DeviceKeyResult result =
        MakeDeviceKey(Input("01", "02", "03", "00", "1"), CountingSecret());
    EXPECT_EQ(result.appKeyText, "8f 57 f5 40 5e 02 cd 68 d3 eb b4 b9 c6 91 76 dd");

    const DeviceKeyResult serial12 =
        MakeDeviceKey(Input("01", "02", "03", "00", "12ab"), CountingSecret());
    // Serial "12ab" gives DevEUI 01 02 03 00 00 00 00 0c, so this key also shows that the dropped
    // letters never reach the hash.
    EXPECT_EQ(Hex(serial12.appKey), "514287956bec66b045ab02e05216e85d");
}

TEST(DeviceKey, AppKeyChangesWithEveryDevEuiByte) {
    const DevEui base = {0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // The base DevEUI with the top bit of byte i flipped.
    const char* const expected[] = {
        "488ae714bdc6257a5604e46ef1c023f4", "fb1da90f9a8566cd57adbb498b149a1c",
        "5a837b0c337bc4d845af5b94304d45b7", "a57692730ded001e4554b6ba3c54f13d",
        "03acd0a03b036cde1ec99301561bf61b", "ed5343f6419b8b3304121fe1f6431e30",
        "f825e8a340cc5a82c92be6e34c5ef4fc", "847a04eada8bf537fffddca530c217e8",
    };
    // The set starts with the base key, so nine distinct keys are expected once the eight changed
    // DevEUIs are added.
    std::set<std::string> seen = {Hex(MakeAppKey(CountingSecret(), base))};
    for (std::size_t i = 0; i < base.size(); ++i) {
        DevEui changed = base;
        // XOR with 0x80 flips only the top bit of byte i and leaves the other seven bytes as in
        // base.
        changed[i] ^= 0x80;
        const std::string key = Hex(MakeAppKey(CountingSecret(), changed));
        EXPECT_EQ(key, expected[i]) << "byte " << i;
        seen.insert(key);
    }
    // Nine entries mean no two of the nine keys were equal.
    EXPECT_EQ(seen.size(), base.size() + 1);
}

TEST(DeviceKey, AppKeyChangesWithTheSecretAndIsTheSameForTheSameInputs) {
    const DevEui devEui = {0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    DeviceKeySecret allOnes{};
    allOnes.fill(0xFF);
    EXPECT_EQ(Hex(MakeAppKey(allOnes, devEui)), "a581457ca7c044b99c0357553e369dcf");

    DeviceKeySecret lastByte = CountingSecret();
    // Flips the lowest bit of the last secret byte, the smallest possible change to the secret.
    lastByte[15] ^= 0x01;
    EXPECT_NE(MakeAppKey(lastByte, devEui), MakeAppKey(CountingSecret(), devEui));
    // Equal inputs must give equal keys, so a device's key can be made again later from the same
    // secret and DevEUI.
    EXPECT_EQ(MakeAppKey(CountingSecret(), devEui), MakeAppKey(CountingSecret(), devEui));
}
