/*
 * Pins down the small extractors that read network-server messages without a full JSON parser.
 * GetJsonString and GetJsonValue find the first occurrence of the quoted key anywhere in the text.
 * They read a value only when a colon follows at once, and for strings an opening quote as well.
 * GetJsonValues repeats the search to collect up to kMaxJsonValues values per key, and JsonInteger
 * and JsonDecimal turn the pieces into numbers. The cases record exact behaviour on malformed or
 * cut input, including reads that stop one character before the end, so any change to the scanning
 * must keep every case.
 */
#include "device/JsonExtract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nocturna {
namespace {

// An rx message as the network server publishes it, with three receiving gateways.
constexpr std::string_view kRxWithThreeGateways =
    R"({"applicationID":"1","applicationName":"lights","deviceName":"bus-12345",)"
    R"("devEUI":"0102030400003039","rxInfo":[)"
    R"({"gatewayID":"00800000a0001234","name":"gw1","rssi":-57,"loRaSNR":7.5,)"
    R"("location":{"latitude":55.75,"longitude":37.61,"altitude":0}},)"
    R"({"gatewayID":"00800000A0005678","name":"gw2","rssi":-101,"loRaSNR":-3.25,)"
    R"("location":{"latitude":55.76,"longitude":37.62,"altitude":0}},)"
    R"({"gatewayID":"0080000000009abc","name":"gw3","rssi":-120,"loRaSNR":-12,)"
    R"("location":{"latitude":55.77,"longitude":37.63,"altitude":0}}],)"
    R"("txInfo":{"frequency":868100000,"dr":5},"adr":true,"fCnt":17,"fPort":2,"data":"AQID"})";

// One extraction case: the message, the key looked up and the expected text, plus a name that
// tells failures apart.
struct ExtractCase {
    const char* name;
    std::string_view json;
    std::string_view key;
    std::string expected;
};

TEST(GetJsonString, FollowsTheNetworkServerContract) {
    // An empty result stands for every failure: a missing key, a blank on either side of the
    // colon, a non-string value, or nothing left after the opening quote.
    const ExtractCase cases[] = {
        {"plain member", kRxWithThreeGateways, "devEUI", "0102030400003039"},
        {"last member", kRxWithThreeGateways, "data", "AQID"},
        {"first of a repeated key", kRxWithThreeGateways, "gatewayID", "00800000a0001234"},
        {"empty string", R"({"data":""})", "data", ""},
        {"blank after the colon", R"({"devEUI": "0102030400003039"})", "devEUI", ""},
        {"blank before the colon", R"({"devEUI" :"0102030400003039"})", "devEUI", ""},
        {"number member", R"({"fCnt":17})", "fCnt", ""},
        {"missing key", R"({"deveui":"0102030400003039"})", "devEUI", ""},
        {"longer key is not the key", R"({"devEUIx":"aa","devEUI":"bb"})", "devEUI", "bb"},
        // The first occurrence counts even inside another value; here no colon follows it.
        {"key inside a value", R"({"reference":"devEUI","devEUI":"bb"})", "devEUI", ""},
        // ... and here one does, so the value is read out of the other member.
        {"member inside a value", R"({"error":"x "devEUI":"aa"","devEUI":"bb"})", "devEUI", "aa"},
        {"no escapes", R"({"error":"say \"hi\""})", "error", R"(say \)"},
        {"unclosed: to the end less one", R"({"devEUI":"0102})", "devEUI", "0102"},
        {"unclosed and unbraced", R"({"devEUI":"0102)", "devEUI", "010"},
        {"unclosed, one character left", R"({"devEUI":"x)", "devEUI", ""},
        {"unclosed, nothing left", R"({"devEUI":")", "devEUI", ""},
        {"pattern at the very end", R"({"devEUI")", "devEUI", ""},
        {"colon at the very end", R"({"devEUI":)", "devEUI", ""},
        {"empty text", "", "devEUI", ""},
    };
    // Without a closing quote the value runs to the end of the text less its last character. After
    // "devEUI":" comes 0102}, five characters, so four are returned; with 0102 alone, three are.
    for (const ExtractCase& c : cases) {
        EXPECT_EQ(GetJsonString(c.json, c.key), c.expected) << c.name;
    }
}

TEST(GetJsonValue, TakesTheTextUpToCommaQuoteOrBrace) {
    // A value ends at the first comma, quote or closing brace and keeps its blanks, so " 2 " comes
    // back whole. A value that starts with a quote ends at once and gives empty text. With no stop
    // at all the last character is dropped, so 1234 gives 123.
    const ExtractCase cases[] = {
        {"integer", kRxWithThreeGateways, "fCnt", "17"},
        {"inside an object", kRxWithThreeGateways, "frequency", "868100000"},
        {"before a brace", kRxWithThreeGateways, "dr", "5"},
        {"boolean", kRxWithThreeGateways, "adr", "true"},
        {"first of a repeated key", kRxWithThreeGateways, "rssi", "-57"},
        {"blanks stay", R"({"fPort": 2 ,"x":1})", "fPort", " 2 "},
        {"string member", kRxWithThreeGateways, "data", ""},
        {"missing colon", R"({"fCnt" 17})", "fCnt", ""},
        {"missing key", R"({"fcnt":17})", "fCnt", ""},
        {"unended: to the end less one", R"({"fCnt":1234)", "fCnt", "123"},
        {"unended, one character left", R"({"fCnt":1)", "fCnt", ""},
        {"colon at the very end", R"({"fCnt":)", "fCnt", ""},
    };
    for (const ExtractCase& c : cases) {
        EXPECT_EQ(GetJsonValue(c.json, c.key), c.expected) << c.name;
    }
}

TEST(GetJsonValues, CollectsEveryReceptionInTextOrder) {
    struct Case {
        std::string_view key;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"rssi", {"-57", "-101", "-120"}},
        {"loRaSNR", {"7.5", "-3.25", "-12"}},
        // A quoted value loses its opening quote and stops at its closing one.
        {"gatewayID", {"00800000a0001234", "00800000A0005678", "0080000000009abc"}},
        {"altitude", {"0", "0", "0"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        // The vector is seeded with a stale entry to show that GetJsonValues clears it first. The
        // returned count equals the new size.
        std::vector<std::string> values{"left over"};
        EXPECT_EQ(GetJsonValues(kRxWithThreeGateways, c.key, values), c.expected.size()) << c.key;
        EXPECT_EQ(values, c.expected) << c.key;
    }
}

TEST(GetJsonValues, KeepsTheFirstTwenty) {
    // Twenty-five objects with rssi from -1 to -25. Only -1 through -20 are kept, in text order.
    std::string json = "{\"rxInfo\":[";
    for (int i = 1; i <= 25; ++i) {
        json += "{\"rssi\":-" + std::to_string(i) + "},";
    }
    json += "]}";
    std::vector<std::string> values;
    ASSERT_EQ(GetJsonValues(json, "rssi", values), kMaxJsonValues);
    EXPECT_EQ(values.front(), "-1");
    EXPECT_EQ(values.back(), "-20");
}

TEST(GetJsonValues, StopsAtTheFirstOccurrenceWithoutAColon) {
    struct Case {
        const char* name;
        std::string_view json;
        std::vector<std::string> expected;
    };
    // The search resumes after each value and ends at the first occurrence not directly followed
    // by a colon, even if later ones would match. In the first case the blank before the second
    // colon ends the walk after -1. Empty values still count, and an unended last value loses its
    // final character, so -23 becomes -2.
    const Case cases[] = {
        {"blank before a colon", R"({"rssi":-1,"rssi" :-2,"rssi":-3})", {"-1"}},
        {"key inside an earlier value", R"({"name":"rssi","rssi":-5})", {}},
        {"empty values count", R"({"rssi":,"rssi":"","rssi":})", {"", "", ""}},
        {"unended last value", R"({"rssi":-1,"rssi":-23)", {"-1", "-2"}},
        {"colon at the very end", R"({"rssi":)", {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> values;
        EXPECT_EQ(GetJsonValues(c.json, "rssi", values), c.expected.size()) << c.name;
        EXPECT_EQ(values, c.expected) << c.name;
    }
}

// Cutting a message anywhere must never make an extractor read past the text: every value
// it returns is a piece of the text. (Run under the sanitizer build this also catches a read
// one past the end.)
TEST(JsonExtractors, GiveOnlyPiecesOfTheTextForEveryTruncation) {
    // The empty key is included so that every cut is also searched for a pattern with no name.
    const std::string_view keys[] = {"devEUI", "rssi", "gatewayID", "fCnt", "data", ""};
    std::vector<std::string> values;
    // Every prefix from empty to the whole message is tried, so the cut lands inside each key,
    // colon, quote and value in turn.
    for (std::size_t length = 0; length <= kRxWithThreeGateways.size(); ++length) {
        const std::string_view json = kRxWithThreeGateways.substr(0, length);
        for (const std::string_view key : keys) {
            // find succeeds only when the returned text is a substring of json; an empty result
            // always passes.
            EXPECT_NE(json.find(GetJsonString(json, key)), std::string_view::npos);
            EXPECT_NE(json.find(GetJsonValue(json, key)), std::string_view::npos);
            GetJsonValues(json, key, values);
            for (const std::string& value : values) {
                EXPECT_NE(json.find(value), std::string_view::npos);
            }
        }
    }
}

TEST(JsonInteger, ReadsBlanksSignAndLeadingDigits) {
    struct Case {
        std::string_view text;
        std::int32_t expected;
    };
    // Read as atoi does: leading blanks, an optional sign, then digits up to the first non-digit.
    // With no digits the result is 0, so "12abc" gives 12 and "-" gives 0.
    const Case cases[] = {
        {"-57", -57},  {" 17", 17}, {"+3", 3}, {"868100000", 868100000},
        {"12abc", 12}, {"true", 0}, {"", 0},   {"-", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JsonInteger(c.text), c.expected) << c.text;
    }
}

TEST(JsonDecimal, AcceptsPointOrComma) {
    struct Case {
        std::string_view text;
        double expected;
    };
    // Either '.' or ',' marks the fraction, so "-3,25" reads as -3.25. Text that does not start
    // with a number gives 0.0.
    const Case cases[] = {
        {"7.5", 7.5}, {"-3,25", -3.25}, {" 10", 10.0}, {"-12", -12.0}, {"", 0.0}, {"x", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(JsonDecimal(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace nocturna
