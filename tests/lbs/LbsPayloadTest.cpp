/*
 * Checks the readers of station message payloads and the text form of a message time. A payload
 * holds a status integer or a measured number, optionally followed by the sender's time in
 * milliseconds after an '@'.
 */
#include "lbs/LbsPayload.h"

#include <gtest/gtest.h>

#include <limits>

namespace nocturna {
namespace {

TEST(LbsPayloadTest, StatusValueIsTheLeadingInteger) {
    struct Case {
        const char* payload;
        std::int32_t value;
    };
    // Leading blanks and a sign are read, and everything from the first other character on is
    // ignored. A payload without a leading number gives 0. Overflow clamps to the int32 maximum,
    // so 4294967296 (2^32) does not wrap to 0.
    for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"0@1700000000000", 0},
                          Case{"  -12abc", -12}, Case{"+7", 7}, Case{"x1", 0}, Case{"", 0},
                          Case{"99999999999", std::numeric_limits<std::int32_t>::max()},
                          Case{"4294967296", std::numeric_limits<std::int32_t>::max()}}) {
        EXPECT_EQ(StatusValue(c.payload), c.value) << c.payload;
    }
}

TEST(LbsPayloadTest, MeasuredValueTakesEitherSeparator) {
    struct Case {
        const char* payload;
        double value;
    };
    // Comma and period both work as the decimal separator, and the first one found is taken as it.
    // A second separator or an '@' ends the number.
    for (const Case& c :
         {Case{"230,5", 230.5}, Case{"230.5", 230.5}, Case{"1.234,5", 1.234},
          Case{"1,234.5", 1.234}, Case{"0,98@1700000000123", 0.98}, Case{"  -3.5", -3.5},
          Case{"abc", 0.0}, Case{"", 0.0}, Case{"12@3,5", 12.0}}) {
        EXPECT_DOUBLE_EQ(MeasuredValue(c.payload), c.value) << c.payload;
    }
}

TEST(LbsPayloadTest, MessageTimeShiftsTheSendersUtcToLocalStandardTime) {
    struct Case {
        const char* payload;
        int bias;
        std::int32_t time;
    };
    // The milliseconds after the first '@' are cut down to whole seconds, then the bias in minutes
    // is subtracted: a bias of -180 adds 10800. A missing or unreadable time, or one pushed
    // outside the int32 range by the shift, gives 0.
    for (const Case& c : {
             Case{"1@1700000000123", 0, 1700000000},
             Case{"1@1700000000999", -180, 1700000000 + 10800},  // three hours ahead
             Case{"1@1700000000000", 60, 1700000000 - 3600},     // one hour behind
             Case{"5,5@ +1700000000000x", 0, 1700000000},
             Case{"1@-5000", 0, -5},
             Case{"1", -180, 0},
             Case{"1@", -180, 0},
             Case{"1@abc", -180, 0},
             Case{"1@@1700000000000", 0, 0},
             Case{"a@1000@2000", 0, 1},
             Case{"1@99999999999999999999999", 0, 0},  // would wrap in 32 bits
             Case{"1@2147483647999", 0, 2147483647},
             Case{"1@2147483647999", -1, 0},
         }) {
        EXPECT_EQ(MessageTime(c.payload, c.bias), c.time) << c.payload << " bias " << c.bias;
    }
}

TEST(LbsPayloadTest, MessageTimeTextReadsTheTimeAsUtc) {
    // The output is "HH:MM:SS  DD/MM/YYYY" with two blanks between the parts, read as UTC. Times
    // before 1970 are formatted the same way.
    EXPECT_EQ(MessageTimeText(0), "00:00:00  01/01/1970");
    EXPECT_EQ(MessageTimeText(1700000000 + 10800), "01:13:20  15/11/2023");
    EXPECT_EQ(MessageTimeText(951782400), "00:00:00  29/02/2000");
    EXPECT_EQ(MessageTimeText(-1), "23:59:59  31/12/1969");
}

}  // namespace
}  // namespace nocturna
