/*
 * Checks ParseTxRequest, the reader of JSON downlink requests written by the console, and
 * IsStrictBase64. One test builds a request with the console's own helpers and checks that it
 * reads back field for field. Parameterized suites then list accepted shapes (member order,
 * whitespace, escapes, unknown members of any JSON type, a repeated member) and refusals. Each
 * refusal must leave request empty and carry a given phrase in error. A prefix sweep checks that
 * truncation at any length is refused with a message, and a table pins which Base64 texts count as
 * strict.
 */
#include "sim/TxRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Commands.h"
#include "device/Topics.h"
#include "storage/Cp1251.h"
#include "storage/TextCodecs.h"

namespace nocturna::sim {
namespace {

TEST(TxRequestTest, ReadsWhatTheConsoleWrites) {
    // The console's own text: blanks after some colons, the reference in code page 1251.
    const commands::Payload payload = commands::ScheduleRead(17);
    // The reference is converted to code page 1251 before it is embedded, so the parser must hand
    // its bytes back unchanged for the byte-for-byte comparison below.
    const std::string reference = Utf8ToCp1251(commands::kScheduleReadReference);
    const std::string json = BuildTxJson(commands::kCommandPort, reference, Base64Encode(payload));
    const TxParse parsed = ParseTxRequest(json);
    ASSERT_TRUE(parsed.request.has_value()) << parsed.error;
    // BuildTxJson's output reads as an unconfirmed request on port 1, the value of kCommandPort.
    EXPECT_FALSE(parsed.request->confirmed);
    EXPECT_EQ(parsed.request->fPort, 1u);
    EXPECT_EQ(parsed.request->payload, payload);
    EXPECT_EQ(parsed.request->reference, reference);
}

// One accepted request: its JSON text, then the port, decoded payload bytes, reference after
// escape processing and confirmed flag it must yield.
struct ValidCase {
    const char* name;
    const char* json;
    std::uint32_t port;
    std::vector<std::uint8_t> payload;
    const char* reference;
    bool confirmed;
};

class ValidTxTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidTxTest, RequestIsRead) {
    const ValidCase& row = GetParam();
    const TxParse parsed = ParseTxRequest(row.json);
    ASSERT_TRUE(parsed.request.has_value()) << parsed.error;
    EXPECT_EQ(parsed.request->fPort, row.port);
    EXPECT_EQ(parsed.request->payload, row.payload);
    EXPECT_EQ(parsed.request->reference, row.reference);
    EXPECT_EQ(parsed.request->confirmed, row.confirmed);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ValidTxTest,
    ::testing::Values(
        ValidCase{"no_reference",
                  R"({"confirmed": false,"fPort": 1,"data": "RQ=="})",
                  1,
                  {0x45},
                  "",
                  false},
        ValidCase{"members_in_another_order_and_blanks_everywhere",
                  " {\n \"data\" : \"RUY=\" ,\t\"reference\" : \"q\" , \"fPort\" : 2 ,"
                  " \"confirmed\" : true } \r\n",
                  2,
                  {0x45, 0x46},
                  "q",
                  true},
        ValidCase{"escapes_in_the_reference",
                  R"({"fPort":1,"data":"","reference":"a\"b\\c\/d\n\u0041\u00e9"})",
                  1,
                  {},
                  "a\"b\\c/d\nA\xC3\xA9",
                  false},
        ValidCase{"unknown_members_of_every_kind_are_skipped",
                  R"({"object":{"a":[1,2.5e3,{"b":null}],"c":"}"},"devEUI":"0102030400003039",)"
                  R"("fPort":223,"n":-0.5,"t":true,"data":"AAEC"})",
                  223,
                  {0x00, 0x01, 0x02},
                  "",
                  false},
        ValidCase{"later_member_wins",
                  R"({"fPort":1,"data":"RQ==","data":"Rg=="})",
                  1,
                  {0x46},
                  "",
                  false}),
    [](const auto& row) { return std::string(row.param.name); });

// json is a std::string so that cases can be built at run time (the control byte, the 40
// brackets). errorPart is only a fragment to look for in the message.
struct MalformedCase {
    const char* name;
    std::string json;
    const char* errorPart;
};

class MalformedTxTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedTxTest, RequestIsRefusedWithItsReason) {
    const TxParse parsed = ParseTxRequest(GetParam().json);
    EXPECT_FALSE(parsed.request.has_value());
    // Matching a fragment rather than the whole message lets the wording around it change.
    EXPECT_NE(parsed.error.find(GetParam().errorPart), std::string::npos) << parsed.error;
}

// The port cases bound application ports to 1 through 223: 0 and 224 are refused, and so is the
// fraction 1.5. A quoted "1" is a bad number rather than a port. Forty nested arrays inside one
// object pass the parser's depth limit.
INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedTxTest,
    ::testing::Values(
        MalformedCase{"empty", "", "expected a JSON object"},
        MalformedCase{"array", "[1]", "expected a JSON object"},
        MalformedCase{"truncated_inside_a_string", R"({"fPort":1,"data":"RQ)",
                      "unterminated string"},
        MalformedCase{"truncated_after_a_member", R"({"fPort":1,"data":"RQ==")", "',' or '}'"},
        MalformedCase{"missing_colon", R"({"fPort" 1,"data":"RQ=="})", "':'"},
        MalformedCase{"unquoted_key", R"({fPort:1})", "a string"},
        MalformedCase{"trailing_comma", R"({"fPort":1,"data":"RQ==",})", "a string"},
        MalformedCase{"text_after_the_object", R"({"fPort":1,"data":"RQ=="} x)",
                      "text after the JSON object"},
        MalformedCase{"control_character", std::string("{\"fPort\":1,\"data\":\"R\x01Q==\"}"),
                      "control character"},
        MalformedCase{"bad_escape", R"({"fPort":1,"reference":"\q","data":"RQ=="})", "bad escape"},
        MalformedCase{"short_unicode_escape", R"({"fPort":1,"reference":"\u12","data":"RQ=="})",
                      "bad \\u escape"},
        MalformedCase{"bad_literal", R"({"fPort":1,"confirmed":yes,"data":"RQ=="})",
                      "expected true or false"},
        MalformedCase{"bad_number", R"({"fPort":-,"data":"RQ=="})", "bad number"},
        MalformedCase{"no_port", R"({"data":"RQ=="})", "no fPort"},
        MalformedCase{"port_zero", R"({"fPort":0,"data":"RQ=="})", "not an application port"},
        MalformedCase{"port_224", R"({"fPort":224,"data":"RQ=="})", "not an application port"},
        MalformedCase{"port_with_fraction", R"({"fPort":1.5,"data":"RQ=="})",
                      "not an application port"},
        MalformedCase{"port_as_string", R"({"fPort":"1","data":"RQ=="})", "bad number"},
        MalformedCase{"no_data", R"({"fPort":1})", "no data"},
        MalformedCase{"data_as_number", R"({"fPort":1,"data":5})", "a string"},
        MalformedCase{"data_length_not_a_multiple_of_four", R"({"fPort":1,"data":"RQ="})",
                      "not Base64"},
        MalformedCase{"data_outside_the_alphabet", R"({"fPort":1,"data":"R-Q="})", "not Base64"},
        MalformedCase{"padding_inside", R"({"fPort":1,"data":"R=Q="})", "not Base64"},
        MalformedCase{"nested_too_deeply",
                      R"({"x":)" + std::string(40, '[') + std::string(40, ']') + "}",
                      "nested too deeply"}),
    [](const auto& row) { return std::string(row.param.name); });

// Truncation at every length from 0 up to one short of the full text must be refused with a
// non-empty error, including cuts inside strings, numbers, literals and the nested array.
TEST(TxRequestTest, EveryPrefixOfAValidRequestIsRefusedWithoutHarm) {
    const std::string json =
        R"({"confirmed": false,"fPort": 1,"reference":"ref","data": "SQAAAQID","x":[{"y":null}]})";
    // The full text is first shown valid, so every refusal below comes from the truncation alone.
    ASSERT_TRUE(ParseTxRequest(json).request.has_value());
    for (std::size_t length = 0; length < json.size(); ++length) {
        const TxParse parsed = ParseTxRequest(json.substr(0, length));
        EXPECT_FALSE(parsed.request.has_value()) << length;
        EXPECT_FALSE(parsed.error.empty()) << length;
    }
}

TEST(TxRequestTest, StrictBase64) {
    struct Row {
        const char* text;
        bool valid;
    };
    // Strict means length a multiple of four, padding only at the end and at most two '=' signs.
    // It also means the standard alphabet with '+' and '/', not '-' and '_', and no blanks. Empty
    // text is valid. "RQ=A" fails because a character follows the padding.
    const Row rows[] = {{"", true},      {"RQ==", true},  {"RUY=", true}, {"RUZH", true},
                        {"R===", false}, {"====", false}, {"RQ", false},  {"R Q=", false},
                        {"RQ=A", false}, {"+/+/", true},  {"-_-_", false}};
    for (const Row& row : rows) {
        EXPECT_EQ(IsStrictBase64(row.text), row.valid) << row.text;
    }
}

}  // namespace
}  // namespace nocturna::sim
