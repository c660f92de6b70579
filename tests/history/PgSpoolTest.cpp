#include "history/postgres/PgSpool.h"

#include <gtest/gtest.h>

#include "history/HistoryTestSupport.h"
#include "history/postgres/PgConnInfo.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::kDay0;
using testing::TempDir;
using testing::Uplink;

std::vector<HistoryRecord> Rows(int count, int first = 0) {
    std::vector<HistoryRecord> rows;
    for (int i = first; i < first + count; ++i) {
        UplinkRow row = Uplink(static_cast<std::uint32_t>(i), kDay0 + i);
        row.frameCounter = static_cast<std::uint32_t>(i);
        rows.push_back(row);
        rows.push_back(CommandRow{kDay0 + i, row.devEui, row.serial, CommandEvent::Sent, "Вкл"});
    }
    return rows;
}

std::vector<HistoryRecord> ReadAllPending(PgSpool& spool) {
    std::vector<HistoryRecord> rows;
    std::uint64_t end = 0;
    std::string error;
    EXPECT_TRUE(spool.Read(1'000'000, rows, end, error)) << error;
    return rows;
}

TEST(PgSpoolTest, RowsComeBackInOrderAndSentOnesAreNotReadAgainAfterReopening) {
    TempDir dir;
    std::string error;
    const auto rows = Rows(10);
    {
        PgSpool spool(dir / "spool");
        ASSERT_TRUE(spool.Open(error)) << error;
        ASSERT_EQ(spool.Append(rows, error), PgSpool::AppendResult::Written);
        std::vector<HistoryRecord> first;
        std::uint64_t end = 0;
        ASSERT_TRUE(spool.Read(4, first, end, error));
        EXPECT_EQ(first, std::vector<HistoryRecord>(rows.begin(), rows.begin() + 4));
        ASSERT_TRUE(spool.Sent(end, first.size(), error));
        EXPECT_EQ(spool.Pending(), 16u);
        EXPECT_EQ(spool.Oldest(), kDay0 + 2);
    }
    PgSpool spool(dir / "spool");
    ASSERT_TRUE(spool.Open(error)) << error;
    EXPECT_EQ(spool.Pending(), 16u);
    EXPECT_EQ(ReadAllPending(spool), std::vector<HistoryRecord>(rows.begin() + 4, rows.end()));
}

TEST(PgSpoolTest, ATornOrDamagedLastRecordIsCutAndTheGoodOnesAreKept) {
    struct Case {
        const char* name;
        void (*damage)(std::string& bytes);
    };
    const Case cases[] = {
        {"cut short by a crash", [](std::string& bytes) { bytes.resize(bytes.size() - 3); }},
        {"a byte of its row changed", [](std::string& bytes) { bytes[bytes.size() - 2] ^= 0x40; }},
        {"only half its length written", [](std::string& bytes) { bytes += "\x20\x00"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string error;
        const auto good = Rows(5);
        const auto last = Rows(1, 5);
        {
            PgSpool spool(dir / "spool");
            ASSERT_TRUE(spool.Open(error)) << error;
            ASSERT_EQ(spool.Append(good, error), PgSpool::AppendResult::Written);
            ASSERT_EQ(spool.Append(std::vector<HistoryRecord>{last.back()}, error),
                      PgSpool::AppendResult::Written);
        }
        std::string bytes = testing::ReadBytes(dir / "spool");
        c.damage(bytes);
        testing::WriteBytes(dir / "spool", bytes);
        PgSpool spool(dir / "spool");
        ASSERT_TRUE(spool.Open(error)) << error;
        const bool extra = bytes.size() > testing::ReadBytes(dir / "spool").size() &&
                           std::string_view(c.name).starts_with("only");
        std::vector<HistoryRecord> expected = good;
        if (extra) {
            expected.push_back(last.back());  // the whole record before the half one stays
        }
        EXPECT_EQ(spool.Pending(), expected.size());
        EXPECT_EQ(ReadAllPending(spool), expected);
        // What comes next follows the good records, not the damage.
        const auto next = Rows(1, 9);
        ASSERT_EQ(spool.Append(next, error), PgSpool::AppendResult::Written);
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(ReadAllPending(spool), expected);
    }
}

TEST(PgSpoolTest, AFullSpoolRefusesRowsWithoutDamagingWhatWaits) {
    TempDir dir;
    std::string error;
    PgSpool spool(dir / "spool", 2000);
    ASSERT_TRUE(spool.Open(error)) << error;
    const auto rows = Rows(5);
    ASSERT_EQ(spool.Append(rows, error), PgSpool::AppendResult::Written);
    EXPECT_EQ(spool.Append(Rows(50), error), PgSpool::AppendResult::Full);
    EXPECT_EQ(ReadAllPending(spool), rows);
}

TEST(PgConnInfoTest, PasswordsAreMaskedAndTheRestPassesUnchanged) {
    struct Case {
        std::string conninfo;
        std::string secret;
        std::string kept;
    };
    const Case cases[] = {
        {"host=db.city user=ops password=S3cr3t sslmode=verify-full", "S3cr3t",
         "sslmode='verify-full'"},
        {"host=db password='a b\\'c'", "a b", "host='db'"},
        {"postgresql://ops:S3cr3t@db.city:5433/history?sslmode=verify-full", "S3cr3t",
         "port='5433'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conninfo);
        const std::string masked = MaskConnInfo(c.conninfo);
        EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
        EXPECT_NE(masked.find("password=*****"), std::string::npos) << masked;
        EXPECT_NE(masked.find(c.kept), std::string::npos) << masked;
    }
    EXPECT_EQ(MaskConnInfo("host='unclosed password=S3cr3t").find("S3cr3t"), std::string::npos);
    PgConnParams params;
    std::string error;
    ASSERT_TRUE(
        ParseConnInfo("host=db sslmode=verify-full sslrootcert=/etc/ca.pem", params, error));
    const auto value = [&](const std::string& keyword) {
        for (std::size_t i = 0; i < params.keywords.size(); ++i) {
            if (params.keywords[i] == keyword) {
                return params.values[i];
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(value("sslmode"), "verify-full");
    EXPECT_EQ(value("sslrootcert"), "/etc/ca.pem");
    EXPECT_EQ(value("connect_timeout"), std::to_string(kDefaultConnectTimeoutS));
}

}  // namespace
}  // namespace nocturna
