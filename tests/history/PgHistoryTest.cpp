#include "history/postgres/PgHistory.h"

#include <gtest/gtest.h>

#include <thread>

#include "history/HistoryStoreCases.h"
#include "history/HistoryTestSupport.h"
#include "history/PgTestSupport.h"
#include "history/postgres/HistoryStoreFactory.h"
#include "history/postgres/PgConnInfo.h"
#include "history/postgres/PgConnection.h"
#include "history/postgres/PgRowIdent.h"
#include "history/postgres/PgRowWriter.h"
#include "history/postgres/PgSchema.h"
#include "history/sqlite/SqliteRowWriter.h"
#include "storage/Cp1251.h"
#include "storage/IniFile.h"
#include "storage/ManualClock.h"
#include "storage/SecretProtector.h"
#include "storage/SettingsCatalogue.h"
#include "support/TempDir.h"

namespace nocturna {
namespace {

using testing::HistoryStoreRowsTest;
using testing::kDay0;
using testing::kMsPerDay;
using testing::Period;
using testing::PgServerOfTests;
using testing::RawQuery;
using testing::ReadAll;
using testing::StationGateway;
using testing::TempDir;
using testing::UnitId;
using testing::Uplink;

PgHistoryOptions OptionsFor(const std::string& conninfo, const TempDir& dir,
                            const std::string& spool = "HistorySpool.bin") {
    PgHistoryOptions options;
    options.conninfo = conninfo;
    options.spoolFile = dir / spool;
    options.retryEvery = std::chrono::milliseconds(100);
    return options;
}

// The row checks every store passes, on the server.
INSTANTIATE_TEST_SUITE_P(Postgres, HistoryStoreRowsTest,
                         ::testing::Values(testing::StoreKind{
                             "Postgres",
                             [](const TempDir&) { return PgServerOfTests::Get().NewDatabase(); },
                             [](const std::string& place, const TempDir& dir, Clock& clock,
                                HistoryWriterOptions options) -> std::unique_ptr<HistoryStore> {
                                 return std::make_unique<PgHistory>(OptionsFor(place, dir), clock,
                                                                    options);
                             }}),
                         testing::StoreKindName);

class PgHistoryTest : public ::testing::Test {
  protected:
    PgHistoryTest() { clock_.SetUtcSeconds(kDay0 / 1000); }
    void SetUp() override {
        conninfo_ = PgServerOfTests::Get().NewDatabase();
        if (conninfo_.empty()) {
            GTEST_SKIP() << "PostgreSQL is not available here";
        }
    }
    std::unique_ptr<PgHistory> OpenStore(const std::string& spool = "HistorySpool.bin",
                                         HistoryWriterOptions writer = {}) {
        auto store =
            std::make_unique<PgHistory>(OptionsFor(conninfo_, dir_, spool), clock_, writer);
        EXPECT_EQ(testing::WaitOpened(*store), HistoryState::Ready);
        return store;
    }
    std::string Raw(const std::string& sql) const { return RawQuery(conninfo_, sql); }
    // Waits (bounded) until no row waits for the server.
    static bool Caught(const HistoryStore& store) {
        for (int i = 0; i < 3000 && store.Backlog().rows > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return store.Backlog().rows == 0;
    }

    TempDir dir_;
    ManualClock clock_;
    std::string conninfo_;
};

TEST_F(PgHistoryTest, SchemaIsMadeVersionedAndMigratedFromAnOlderVersion) {
    {
        auto store = OpenStore();
        store->Add(Uplink(7, kDay0 + 5));
        store->Flush();
        EXPECT_FALSE(store->TakeFault());
    }
    EXPECT_EQ(Raw("SELECT max(version) FROM history_schema"), std::to_string(kPgSchemaVersion));
    // Rows of December 2026 went into that month's partition.
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink_p202612"), "1");

    // An older layout: the next version's step runs once, under the lock, and keeps rows.
    std::vector<std::string_view> steps(PgMigrations().begin(), PgMigrations().end());
    steps.push_back("ALTER TABLE uplink ADD COLUMN gateway_count smallint");
    PgConnection db;
    ASSERT_TRUE(db.Open(conninfo_)) << db.LastError();
    int found = -1;
    EXPECT_EQ(MigratePgSchema(db, steps, found), PgSchemaOutcome::Current);
    EXPECT_EQ(found, kPgSchemaVersion);
    EXPECT_EQ(Raw("SELECT max(version) FROM history_schema"), std::to_string(kPgSchemaVersion + 1));
    EXPECT_EQ(Raw("SELECT count(gateway_count IS NULL) FROM uplink"), "1");
    EXPECT_EQ(MigratePgSchema(db, steps, found), PgSchemaOutcome::Current);
    EXPECT_EQ(found, kPgSchemaVersion + 1);

    // That later layout is left alone by this console, which keeps no history on it.
    auto store = std::make_unique<PgHistory>(OptionsFor(conninfo_, dir_), clock_);
    EXPECT_EQ(testing::WaitOpened(*store), HistoryState::Unavailable);
    const auto fault = store->TakeFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, HistoryFaultCode::NewerSchema);
    EXPECT_EQ(Raw("SELECT max(version) FROM history_schema"), std::to_string(kPgSchemaVersion + 1));
}

TEST_F(PgHistoryTest, TwoConsolesWritingTheSameUplinksKeepOneRowEach) {
    auto day = OpenStore("day.spool");
    auto night = OpenStore("night.spool");
    constexpr int kUnits = 20;
    constexpr int kUplinks = 50;
    // Each console stamps the message when it comes in and measures the unit's clock
    // against its own: the same message, a few milliseconds and a second apart.
    std::thread second([&] {
        for (int n = 0; n < kUplinks; ++n) {
            for (std::uint32_t unit = 1; unit <= kUnits; ++unit) {
                UplinkRow row = Uplink(unit, kDay0 + n * 600'000 + 7, 50.0 + n);
                row.frameCounter = static_cast<std::uint32_t>(n);
                row.clockError = 2;
                night->Add(row);
            }
        }
    });
    for (int n = 0; n < kUplinks; ++n) {
        for (std::uint32_t unit = 1; unit <= kUnits; ++unit) {
            UplinkRow row = Uplink(unit, kDay0 + n * 600'000, 50.0 + n);
            row.frameCounter = static_cast<std::uint32_t>(n);
            row.clockError = 1;
            day->Add(row);
        }
    }
    // Station messages both consoles saw, and one only the day console saw.
    for (HistoryStore* store :
         {static_cast<HistoryStore*>(day.get()), static_cast<HistoryStore*>(night.get())}) {
        store->Add(MeterRow{kDay0 + 3, StationGateway(1), "M1", "PS", 12.5});
        store->Add(StationStateRow{kDay0 + 4, StationGateway(1), false});
    }
    day->Add(MeterRow{kDay0 + 60'000, StationGateway(1), "M1", "PS", 12.5});
    second.join();
    day->Flush();
    night->Flush();
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink"), std::to_string(kUnits * kUplinks));
    EXPECT_EQ(Raw("SELECT count(DISTINCT (deveui, fcnt)) FROM uplink"),
              std::to_string(kUnits * kUplinks));
    EXPECT_EQ(Raw("SELECT count(*) FROM meter_value"), "2");
    EXPECT_EQ(Raw("SELECT count(*) FROM station_state"), "1");
    // Another uplink of the same unit and counter long after (the unit joined again) is new.
    UplinkRow again = Uplink(1, kDay0 + kMsPerDay, 50.0);
    again.frameCounter = 0;
    night->Add(again);
    night->Flush();
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink"), std::to_string(kUnits * kUplinks + 1));
}

// One console's batch: what is a copy of an uplink and what is another uplink.
TEST_F(PgHistoryTest, CopiesWithinOneBatchAreKeptOnceAndOtherUplinksCloseInTimeAreKept) {
    struct Case {
        const char* name;
        std::uint32_t secondCounter;  // the second uplink's frame counter (the first has 5)
        double secondPower;
        HistoryTimeMs apart;
        int rows;
    };
    const Case cases[] = {
        {"the same message taken twice 3 s apart", 5, 40.0, 3'000, 1},
        {"the same message twice in the same millisecond", 5, 40.0, 0, 1},
        {"the next frame 1 s later", 6, 40.0, 1'000, 2},
        {"the same counter with other values", 5, 41.0, 1'000, 2},
        {"the same message again after the window", 5, 40.0, kPgDedupWindowMs + 1'000, 2},
    };
    auto store = OpenStore();
    std::uint32_t unit = 0;
    for (const Case& c : cases) {
        ++unit;
        UplinkRow first = Uplink(unit, kDay0 + 60'000, 40.0);
        first.frameCounter = 5;
        UplinkRow second = Uplink(unit, first.time + c.apart, c.secondPower);
        second.frameCounter = c.secondCounter;
        second.clockError = first.clockError.value_or(0) + 1;  // this console's own reading
        store->Add(first);
        store->Add(second);
    }
    store->Flush();
    EXPECT_FALSE(store->TakeFault());
    unit = 0;
    for (const Case& c : cases) {
        ++unit;
        HistoryFilter filter = Period(HistoryKind::Uplink, kDay0, kDay0 + kMsPerDay);
        filter.units = {UnitId(unit)};
        const auto rows = ReadAll(*store, filter);
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows) << c.name;
        // The copy left out is the later one: the first keeps its time and reading.
        ASSERT_FALSE(rows.empty()) << c.name;
        EXPECT_EQ(std::get<UplinkRow>(rows.front()).time, kDay0 + 60'000) << c.name;
        EXPECT_EQ(std::get<UplinkRow>(rows.front()).clockError, -3) << c.name;
    }
}

// The second console's batch holds nothing but copies stamped up to 9 s away from what
// the first stored: the stored rows lie outside the batch's own period.
TEST_F(PgHistoryTest, TwoConsolesStampingCopiesSecondsApartAcrossBatchesKeepOneRowEach) {
    auto day = OpenStore("day.spool");
    auto night = OpenStore("night.spool");
    const HistoryTimeMs offsets[] = {-9'000, -1, 1, 9'000};
    constexpr int kCopies = 4;
    // Far apart in time, so the day's batch holds many stretches of times.
    constexpr int kUplinks = 40;
    for (int n = 0; n < kUplinks; ++n) {
        UplinkRow row = Uplink(1, kDay0 + n * 7'200'000LL, 60.0 + n);
        row.frameCounter = static_cast<std::uint32_t>(n);
        day->Add(row);
    }
    day->Flush();
    for (int n = 0; n < kUplinks; ++n) {
        UplinkRow copy = Uplink(1, kDay0 + n * 7'200'000LL + offsets[n % kCopies], 60.0 + n);
        copy.frameCounter = static_cast<std::uint32_t>(n);
        copy.clockError = 4;
        night->Add(copy);
        night->Flush();  // one batch each
    }
    // And one genuinely new uplink 2 s after a stored one, in the same kind of batch.
    UplinkRow next = Uplink(1, kDay0 + 2'000, 60.0);
    next.frameCounter = 1'000;
    night->Add(next);
    night->Flush();
    EXPECT_FALSE(day->TakeFault());
    EXPECT_FALSE(night->TakeFault());
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink"), std::to_string(kUplinks + 1));
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink WHERE clock_error = 4"), "0");
}

// A writer that does not take the consoles' lock stores the same row at the same moment:
// the unique key refuses the console's copy and the batch is sent again without it.
TEST_F(PgHistoryTest, RowStoredMeanwhileByAnotherWriterIsLeftOutNotFailed) {
    auto store = OpenStore();
    store->Add(Uplink(2, kDay0));  // the month's partitions are made
    store->Flush();
    UplinkRow row = Uplink(1, kDay0 + 1'000);
    row.frameCounter = 9;
    UplinkRow other = Uplink(3, kDay0 + 1'000);
    PGconn* raw = PQconnectdb(conninfo_.c_str());
    ASSERT_EQ(PQstatus(raw), CONNECTION_OK);
    const std::string insert = "BEGIN; INSERT INTO uplink(t, deveui, ident, stations) VALUES (" +
                               std::to_string(row.time) + ", " +
                               std::to_string(IdValue(row.devEui)) + ", " +
                               std::to_string(RowIdent(row)) + ", 2)";
    PQclear(PQexec(raw, insert.c_str()));
    // The console's insert waits for that transaction, which then commits.
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        PQclear(PQexec(raw, "COMMIT"));
    });
    store->Add(row);
    store->Add(other);
    store->Flush();
    commit.join();
    PQfinish(raw);
    EXPECT_FALSE(store->TakeFault());
    EXPECT_EQ(store->Counters().dropped, 0u);
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink WHERE t = " + std::to_string(row.time)), "2");
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink WHERE stations = 2 AND fcnt IS NULL AND deveui = " +
                  std::to_string(IdValue(row.devEui))),
              "1");
}

// A batch's times cut where they pause longer than the run gap, at most kPgMaxRuns runs.
TEST(PgTimeRunsTest, CutsAtLongPausesAndBoundsTheCount) {
    constexpr HistoryTimeMs kHour = 3'600'000;
    struct Case {
        const char* name;
        std::vector<HistoryTimeMs> times;
        std::vector<PgTimeRun> runs;
    };
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one moment", {5, 5}, {{5, 5}}},
        {"a second of rows, unsorted", {900, 100, 500}, {{100, 900}}},
        {"an hour's pause is not long", {0, kHour}, {{0, kHour}}},
        {"a longer pause cuts", {kHour + 6, 0, 5}, {{0, 5}, {kHour + 6, kHour + 6}}},
        {"a clock jump of a year",
         {10, 20, 365 * 24 * kHour},
         {{10, 20}, {365 * 24 * kHour, 365 * 24 * kHour}}},
    };
    for (const Case& c : cases) {
        const auto runs = PgTimeRuns(c.times);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].from, c.runs[i].from) << c.name;
            EXPECT_EQ(runs[i].to, c.runs[i].to) << c.name;
        }
    }
    // 40 times with pauses of 2 h, except 15 pauses of 3 h: those are where the runs end.
    std::vector<HistoryTimeMs> scattered;
    HistoryTimeMs time = 0;
    std::vector<HistoryTimeMs> longAfter;
    for (int i = 0; i < 40; ++i) {
        scattered.push_back(time);
        const bool longer = i % 2 == 1 && i < 31;
        if (longer) {
            longAfter.push_back(time);
        }
        time += longer ? 3 * kHour : 2 * kHour;
    }
    const auto runs = PgTimeRuns(scattered);
    ASSERT_EQ(runs.size(), kPgMaxRuns);
    EXPECT_EQ(runs.front().from, 0);
    EXPECT_EQ(runs.back().to, scattered.back());
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        EXPECT_EQ(runs[i].to, longAfter[i]);
        EXPECT_EQ(runs[i + 1].from, longAfter[i] + 3 * kHour);
    }
}

TEST_F(PgHistoryTest, ServerStoppedMidBurstAndRestartedGetsEveryRowOnceInOrder) {
    HistoryWriterOptions writer;
    writer.batchRows = 100;
    writer.batchInterval = std::chrono::milliseconds(50);
    auto store = OpenStore("HistorySpool.bin", writer);
    constexpr int kRows = 3000;
    testing::PostgresServer* server = PgServerOfTests::Get().Server();
    HistoryTimeMs firstSpooled = 0;
    for (int i = 0; i < kRows; ++i) {
        UplinkRow row = Uplink(1, kDay0 + i * 1000, i % 100);
        row.frameCounter = static_cast<std::uint32_t>(i);
        store->Add(row);
        if (i == kRows / 3) {
            store->Flush();
            server->Stop();
            firstSpooled = kDay0 + (i + 1) * 1000;
        }
    }
    store->Flush();
    const HistoryBacklog behind = store->Backlog();
    EXPECT_FALSE(behind.serverReachable);
    EXPECT_EQ(behind.rows, static_cast<std::uint64_t>(kRows - kRows / 3 - 1));
    EXPECT_EQ(behind.oldest, firstSpooled);
    const auto fault = store->TakeFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, HistoryFaultCode::ServerUnreachable);
    EXPECT_EQ(fault->text.find(testing::PostgresServer::kPassword), std::string::npos);
    std::string error;
    EXPECT_FALSE(store->ListUnits(*std::make_unique<std::vector<HistoryUnit>>(), error));
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(Caught(*store));
    EXPECT_TRUE(store->Backlog().serverReachable);
    const auto rows = ReadAll(*store, Period(HistoryKind::Uplink, 0, kDay0 * 2));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    for (int i = 0; i < kRows; ++i) {
        ASSERT_EQ(std::get<UplinkRow>(rows[static_cast<std::size_t>(i)]).frameCounter,
                  static_cast<std::uint32_t>(i));
    }
    // Sent in the order they came: the server numbered them so.
    EXPECT_EQ(Raw("SELECT count(*) FROM (SELECT fcnt, lag(fcnt) OVER (ORDER BY seq) AS before "
                  "FROM uplink) o WHERE before >= fcnt"),
              "0");
    EXPECT_EQ(store->Counters().dropped, 0u);
}

TEST_F(PgHistoryTest, WrongPasswordIsToldClearlyAndRowsWait) {
    const std::string wrong =
        testing::PgServerOfTests::Get().Server()->ConnInfo("postgres", "not-the-password");
    PgHistory store(OptionsFor(wrong, dir_), clock_);
    EXPECT_EQ(testing::WaitOpened(store), HistoryState::Ready);
    const auto fault = store.TakeFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->code, HistoryFaultCode::LoginRefused);
    EXPECT_NE(fault->text.find("отказал во входе"), std::string::npos) << fault->text;
    EXPECT_NE(fault->text.find("password authentication failed"), std::string::npos) << fault->text;
    EXPECT_EQ(fault->text.find("not-the-password"), std::string::npos) << fault->text;
    store.Add(Uplink(1, kDay0));
    store.Flush();
    EXPECT_EQ(store.Backlog().rows, 1u);
    EXPECT_FALSE(store.Backlog().serverReachable);
    EXPECT_FALSE(store.TakeFault());  // told once
}

TEST_F(PgHistoryTest, RetentionDropsWholeMonthsOlderThanTheLimit) {
    auto store = OpenStore();
    const HistoryTimeMs oct15 = kDay0 - 63 * kMsPerDay;  // 2026-10-15
    const HistoryTimeMs nov01 = kDay0 - 46 * kMsPerDay;  // 2026-11-01
    for (const HistoryTimeMs time : {oct15, nov01, nov01 + 20 * kMsPerDay, kDay0}) {
        store->Add(Uplink(1, time));
        store->Add(StationStateRow{time, StationGateway(1), true});
    }
    store->Flush();
    // 40 days back is 2026-11-07: October ends before it and goes; November holds rows on
    // both sides of it and stays whole.
    store->SetRetentionDays(40);
    store->Flush();
    const auto rows = ReadAll(*store, Period(HistoryKind::Uplink, 0, kDay0 * 2));
    std::vector<HistoryTimeMs> times;
    for (const auto& row : rows) {
        times.push_back(std::get<UplinkRow>(row).time);
    }
    EXPECT_EQ(times, (std::vector<HistoryTimeMs>{nov01, nov01 + 20 * kMsPerDay, kDay0}));
    EXPECT_EQ(Raw("SELECT count(*) FROM station_state"), "3");
    EXPECT_EQ(Raw("SELECT to_regclass('uplink_p202610') IS NULL"), "t");
    EXPECT_EQ(Raw("SELECT to_regclass('uplink_p202611') IS NULL"), "f");
}

TEST_F(PgHistoryTest, FactoryKeepsTheFileWithoutAServerAndUsesTheServerWhenNamed) {
    auto file = MakeHistoryStore(HistoryServerLogin{}, dir_.Path(), clock_);
    EXPECT_EQ(testing::WaitOpened(*file), HistoryState::Ready);
    file->Add(Uplink(1, kDay0));
    file->Flush();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "History.sqlite"));
    auto server = MakeHistoryStore(HistoryServerLogin{.conninfo = conninfo_}, dir_.Path(), clock_);
    EXPECT_EQ(testing::WaitOpened(*server), HistoryState::Ready);
    server->Add(Uplink(2, kDay0));
    server->Flush();
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink"), "1");
}

// The operator writes the server's string with its password; the console keeps the password
// sealed apart, as it keeps the broker's, and still logs in with it.
TEST_F(PgHistoryTest, SetupPasswordIsSealedApartFromTheStringAndStillLogsIn) {
    const std::string password = testing::PostgresServer::kPassword;
    ASSERT_NE(conninfo_.find("password="), std::string::npos) << "the fixture logs in by password";
    TFastIniFile settings(dir_ / "Kandela.ini");
    const SecretProtector secrets(dir_ / "config" / "nocturna" / "secret.key");
    Write(settings, settings::kHistoryServer, conninfo_);

    // A command-line run beside the console reads it and leaves the file to the console.
    const HistoryServerLogin peeked = PeekHistoryServer(settings, secrets);
    EXPECT_TRUE(peeked.passwordInClear);
    EXPECT_EQ(peeked.password, password);
    EXPECT_EQ(Read(settings, settings::kHistoryServer), conninfo_);

    const HistoryServerLogin first = ReadHistoryServer(settings, secrets);
    EXPECT_EQ(first.error, "");
    EXPECT_EQ(first.password, password);
    EXPECT_EQ(first.conninfo.find("password"), std::string::npos) << first.conninfo;
    EXPECT_EQ(Read(settings, settings::kHistoryServer), first.conninfo);
    const std::string sealed = Read(settings, settings::kHistoryPassword);
    EXPECT_TRUE(SecretProtector::IsProtected(sealed)) << "never in clear";
    ASSERT_TRUE(settings.Save());
    const std::string onDisk = testing::ReadBytes(dir_ / "Kandela.ini");
    EXPECT_EQ(onDisk.find("Ночь-42"), std::string::npos);
    EXPECT_EQ(onDisk.find(Utf8ToCp1251("Ночь-42")), std::string::npos);

    // The next start reads the sealed password and leaves both values as they are.
    const HistoryServerLogin again = ReadHistoryServer(settings, secrets);
    EXPECT_EQ(again.password, password);
    EXPECT_EQ(again.conninfo, first.conninfo);
    EXPECT_EQ(Read(settings, settings::kHistoryPassword), sealed);

    auto store = MakeHistoryStore(again, dir_.Path(), clock_);
    EXPECT_EQ(testing::WaitOpened(*store), HistoryState::Ready);
    store->Add(Uplink(3, kDay0));
    store->Flush();
    EXPECT_EQ(Raw("SELECT count(*) FROM uplink"), "1");

    // A wrong sealed password is refused by the server, and the message does not show it.
    const SecretProtector::Protected wrong = secrets.Protect("not-the-password");
    ASSERT_TRUE(wrong.ok);
    Write(settings, settings::kHistoryPassword, wrong.text);
    auto refused = MakeHistoryStore(ReadHistoryServer(settings, secrets), dir_.Path(), clock_);
    EXPECT_EQ(testing::WaitOpened(*refused), HistoryState::Ready);  // rows wait in the spool
    const auto fault = refused->TakeFault();
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->code, HistoryFaultCode::LoginRefused);
    EXPECT_NE(fault->text.find("password authentication failed"), std::string::npos) << fault->text;
    EXPECT_EQ(fault->text.find("not-the-password"), std::string::npos) << fault->text;
}

}  // namespace
}  // namespace nocturna
