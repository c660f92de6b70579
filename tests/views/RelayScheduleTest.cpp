// The relay schedule window without its window: the grid and the relay's schedule, the
// CSV and C texts, and the session with its file, the station's topics and the replies.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lbs/LbsTopics.h"
#include "lbs/RelayScheduleFile.h"
#include "lbs/ScheduleList.h"
#include "support/TempDir.h"
#include "views/schedule/RelayScheduleSession.h"
#include "views/schedule/RelayScheduleText.h"
#include "views/schedule/ScheduleCsv.h"

namespace nocturna::views {
namespace {

using nocturna::testing::TempDir;

// The station's id in text form; the same text comes back in the topic names and in the relay file
// names below.
constexpr const char* kStation = "00800000a00003e9";

// Reads the whole file in binary so that "\r\n" line ends stay as written; a file that cannot be
// opened gives an empty string.
std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Grid row 0 is the header and row 1 is day 0, so the first CSV line starts with day number 1
// followed by the default two points, 08:00 off and 20:00 on.
TEST(RelayScheduleTextTest, DefaultDayOneIsTheSpecimenCsvLine) {
    ScheduleGrid grid(kStateHeader, 2024);
    FillRelayGrid(grid, DefaultRelaySchedule());
    const std::string text = ScheduleCsvText(grid);
    EXPECT_TRUE(text.starts_with("1;08:00:00;0;20:00:00;1;;;;;;;\r\n2;08:00:00;0;"));
    EXPECT_EQ(grid.Cell(0, 2), "Вкл 1");
}

// Day 1 (grid row 2) gets a valid first point and an unparseable second one, to show how each
// reaches the C array and its trailing comment.
TEST(RelayScheduleTextTest, CExportLayout) {
    ScheduleGrid grid(kStateHeader, 2024);
    FillRelayGrid(grid, DefaultRelaySchedule());
    grid.SetCell(2, 1, "00:00:05");
    grid.SetCell(2, 2, "1");
    grid.SetCell(2, 3, "not a time");
    grid.SetCell(2, 4, "1");
    grid.SetCell(2, 5, "");
    grid.SetCell(2, 6, "");
    // In the C text each time becomes seconds, so 08:00:00 is 28800 and 20:00:00 is 72000; an
    // empty or unreadable time becomes NO_TIME with NO_DIM, while the line's comment still echoes
    // the cell text.
    const std::string text = RelayCText(grid);
    const std::string head =
        "#define NO_TIME  (-1)\r\n"
        "#define NO_DIM   (0)\r\n"
        "DAY_RECORD_LBS DayRecordLbsDef[]=\r\n"
        "{\r\n"
        "    { 28800,0,72000,1,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM }, "
        "//  0 > 08:00:00 - 0, 20:00:00 - 1, - , - , - \r\n"
        "    {  5,1,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM }, "
        "//  1 > 00:00:05 - 1, not a time - 1, - , - , - \r\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(
        text.ends_with("    { 28800,0,72000,1,NO_TIME,NO_DIM,NO_TIME,NO_DIM,NO_TIME,NO_DIM }  "
                       "//365 > 08:00:00 - 0, 20:00:00 - 1, - , - , - \r\n};\r\n"));
    // Four lines before the days (two defines, the array line and its brace), one line for each of
    // the 366 days of 2024 (0 to 365), then the closing "};".
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 366 + 1);
}

// Grid row r holds schedule day r - 1, so the edits to rows 2, 3, 5 and 6 land on days 1, 2, 4 and
// 5.
TEST(RelayScheduleTextTest, TakingStopsAtTheFirstRowOutOfOrder) {
    ScheduleGrid grid(kStateHeader, 2024);
    RelaySchedule schedule = DefaultRelaySchedule();
    FillRelayGrid(grid, schedule);
    // Taking a grid that was just filled from the same schedule reports no change.
    EXPECT_FALSE(TakeRelayGrid(grid, schedule).changed);

    grid.SetCell(2, 1, "07:30:00");  // day 1: 07:30 off
    grid.SetCell(3, 5, "21:00:00");  // day 2: a third point, on
    grid.SetCell(3, 6, "1");
    grid.SetCell(5, 1, "20:00:00");  // day 4: 20:00 before 08:00
    grid.SetCell(5, 3, "08:00:00");
    grid.SetCell(6, 1, "09:00:00");  // day 5: after the error, never taken
    // Rows before the bad one are taken; row 5 is rejected because its second time comes before
    // its first, and nothing after it is read, so days 4 and 5 keep the default.
    const TakeResult taken = TakeRelayGrid(grid, schedule);
    EXPECT_TRUE(taken.changed);
    ASSERT_TRUE(taken.errorRow.has_value());
    EXPECT_EQ(*taken.errorRow, 5);
    EXPECT_EQ(schedule[1].points[0].time, 7 * 3600 + 1800);
    EXPECT_EQ(schedule[2].points[2].time, 21 * 3600);
    EXPECT_EQ(schedule[2].points[2].state, 1);
    EXPECT_EQ(schedule[4], DefaultRelayDay());
    EXPECT_EQ(schedule[5], DefaultRelayDay());
    // The error text is built from the grid row number, the same number as errorRow.
    EXPECT_EQ(TakeErrorText(5), "Строка номер 5 содержит ошибочные данные !");
}

// The grid is not filled here, so every row except row 1 is empty.
TEST(RelayScheduleTextTest, EmptyPointsMayStandBetweenPoints) {
    ScheduleGrid grid(kStateHeader, 2024);
    grid.SetCell(1, 1, "08:00");
    grid.SetCell(1, 2, "1");
    grid.SetCell(1, 5, "20:00");
    grid.SetCell(1, 6, "0");
    RelaySchedule schedule = DefaultRelaySchedule();
    const TakeResult taken = TakeRelayGrid(grid, schedule);
    EXPECT_FALSE(taken.errorRow.has_value());
    // An empty middle point is kept as invalid instead of ending the day.
    EXPECT_FALSE(schedule[0].points[1].IsValid());
    EXPECT_EQ(schedule[0].points[2].time, 20 * 3600);
    EXPECT_FALSE(schedule[1].points[0].IsValid()) << "an empty row is an empty day";
}

// Mode reply "1" gives the schedule mode text and the "0@..." reply the remote-control one, each
// with the relay number in it.
TEST(RelayScheduleTextTest, CaptionAndModeTexts) {
    LORA_BASE_STATION station;
    station.id = StationIdFromText(kStation);
    EXPECT_EQ(RelayWindowCaption(station, 2), "Базовая станция 00800000a00003e9 Реле 2");
    EXPECT_EQ(RelayModeText(1, "1"), "Текущий режим реле1:\nРАСПИСАНИЕ");
    EXPECT_EQ(RelayModeText(3, "0@1700000000000"), "Текущий режим реле3:\nТЕЛЕУПРАВЛЕНИЕ");
}

// The broker as the window sees it.
class RecordingBroker final : public StationPublisher, public StationSubscriber {
  public:
    // Records every call in the order made and sends nothing, so a test can compare topics and
    // texts directly.
    void Publish(std::string_view topic, std::string_view text) override {
        published.emplace_back(topic, text);
    }
    void Subscribe(std::string_view topic) override { subscribed.emplace_back(topic); }
    void Unsubscribe(std::string_view topic) override { unsubscribed.emplace_back(topic); }

    std::vector<std::pair<std::string, std::string>> published;
    std::vector<std::string> subscribed;
    std::vector<std::string> unsubscribed;
};

class RelaySessionTest : public ::testing::Test {
  protected:
    RelaySessionTest() { station.id = StationIdFromText(kStation); }

    // The same recorder serves as both publisher and subscriber; 2024 is the year passed to the
    // session's grid.
    RelayScheduleSession::Context Context(int relay) {
        return {station, relay, dir.Path(), broker, broker, 2024};
    }

    // The path the session is expected to use: "<station>_<relay>.ini" under DataLbs in the data
    // directory.
    std::filesystem::path RelayFile(int relay) {
        return dir.Path() / "DataLbs" /
               (std::string(kStation) + "_" + std::to_string(relay) + ".ini");
    }

    TempDir dir;
    LORA_BASE_STATION station;
    RecordingBroker broker;
};

// Open creates the DataLbs directory and fills the grid with the default schedule, but writes no
// file; the missing file counts as modified, and only Close writes it.
TEST_F(RelaySessionTest, AMissingFileIsWrittenWhenTheWindowCloses) {
    RelayScheduleSession session(Context(2));
    session.Open();
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "DataLbs"));
    EXPECT_EQ(session.FilePath(), RelayFile(2));
    EXPECT_TRUE(session.Modified());
    EXPECT_EQ(session.Grid().Cell(1, 1), "08:00:00");
    EXPECT_FALSE(std::filesystem::exists(RelayFile(2)));
    const auto closed = session.Close();
    EXPECT_FALSE(closed.errorRow.has_value());
    EXPECT_FALSE(closed.saveFailed);
    RelaySchedule loaded{};
    ASSERT_TRUE(LoadRelaySchedule(RelayFile(2), loaded));
    EXPECT_EQ(loaded, DefaultRelaySchedule());
}

// Day 100 gets a third point at 23:00, which shows up in grid row 101, column 5.
TEST_F(RelaySessionTest, AnUnchangedFileIsNotRewrittenAndAnEditIs) {
    RelaySchedule stored = DefaultRelaySchedule();
    stored[100].points[2] = {23 * 3600, 0};
    ASSERT_TRUE(SaveRelaySchedule(RelayFile(1), stored));
    // The write time before the first session is kept so the test can prove that closing an
    // unedited session leaves the file alone.
    const auto written = std::filesystem::last_write_time(RelayFile(1));
    {
        RelayScheduleSession session(Context(1));
        session.Open();
        EXPECT_FALSE(session.Modified());
        EXPECT_EQ(session.Grid().Cell(101, 5), "23:00:00");
        session.Close();
        EXPECT_FALSE(session.Modified());
    }
    EXPECT_EQ(std::filesystem::last_write_time(RelayFile(1)), written);

    RelayScheduleSession session(Context(1));
    session.Open();
    // "22:30" without seconds is accepted and stored as 22 * 3600 + 1800 = 81000.
    session.Grid().SetCell(101, 5, "22:30");
    session.Close();
    EXPECT_TRUE(session.Modified());
    RelaySchedule loaded{};
    ASSERT_TRUE(LoadRelaySchedule(RelayFile(1), loaded));
    EXPECT_EQ(loaded[100].points[2].time, 22 * 3600 + 1800);
}

// With only day 0 left, the list is "28800,72001": 08:00 in seconds with state 0, then 20:00's
// 72000 plus state 1.
TEST_F(RelaySessionTest, WritingSendsTheListAndKeepsItInSchedTxt) {
    RelayScheduleSession session(Context(3));
    session.Open();
    session.Grid().ClearEntries();
    session.Grid().SetCell(1, 1, "08:00:00");
    session.Grid().SetCell(1, 2, "0");
    session.Grid().SetCell(1, 3, "20:00:00");
    session.Grid().SetCell(1, 4, "1");
    const auto result = session.WriteToStation();
    EXPECT_TRUE(result.sent);
    EXPECT_FALSE(result.errorRow.has_value());
    ASSERT_EQ(broker.published.size(), 1u);
    EXPECT_EQ(broker.published[0].first, "lbs/00800000a00003e9/do/3/CHD");
    // The same text goes to sched.txt in the data directory as the one published to the relay's
    // CHD topic.
    EXPECT_EQ(broker.published[0].second, "28800,72001");
    EXPECT_EQ(FileText(dir.Path() / "sched.txt"), "28800,72001");
}

// Day 0 is taken (08:00:01 state 1 gives 28801, 09:00 state 0 gives 32400); day 1 fails at grid
// row 2, so the stored default day 1 follows: 86400 + 28800 = 115200 and 86400 + 72000 + 1 =
// 158401.
TEST_F(RelaySessionTest, AnInvalidRowStillSendsWhatWasTaken) {
    RelayScheduleSession session(Context(1));
    session.Open();
    session.Grid().ClearEntries();
    session.Grid().SetCell(1, 1, "08:00:01");
    session.Grid().SetCell(1, 2, "1");
    session.Grid().SetCell(1, 3, "09:00");
    session.Grid().SetCell(1, 4, "0");
    session.Grid().SetCell(2, 1, "20:00:00");
    session.Grid().SetCell(2, 3, "08:00:00");
    const auto result = session.WriteToStation();
    ASSERT_TRUE(result.errorRow.has_value());
    EXPECT_EQ(*result.errorRow, 2);
    ASSERT_EQ(broker.published.size(), 1u);
    // Day 0 as taken; days 1 to 365 as they were stored (the default schedule).
    EXPECT_TRUE(broker.published[0].second.starts_with("28801,32400,115200,158401,"));
}

// Writing sched.txt comes before publishing, and a failed write stops the publish.
TEST_F(RelaySessionTest, NothingIsSentWhenSchedTxtCannotBeWritten) {
    std::filesystem::create_directory(dir.Path() / "sched.txt");  // a folder in its place
    RelayScheduleSession session(Context(1));
    session.Open();
    EXPECT_FALSE(session.WriteToStation().sent);
    EXPECT_TRUE(broker.published.empty());
}

// Before any request, a reply is ignored and yields nothing.
TEST_F(RelaySessionTest, ReadingTheScheduleAwaitsShdAndTakesTheList) {
    RelayScheduleSession session(Context(2));
    session.Open();
    EXPECT_FALSE(session.HandleReply("1").has_value()) << "nothing awaited yet";
    // The request subscribes to the SHD topic and publishes "?" on CHD; the reply is awaited on
    // SHD.
    session.ReadSchedule();
    EXPECT_EQ(session.ExpectedTopic(), "lbs/00800000a00003e9/do/2/SHD");
    EXPECT_EQ(broker.subscribed, std::vector<std::string>{"lbs/00800000a00003e9/do/2/SHD"});
    ASSERT_EQ(broker.published.size(), 1u);
    EXPECT_EQ(broker.published[0],
              std::make_pair(std::string("lbs/00800000a00003e9/do/2/CHD"), std::string("?")));
    const bool modified = session.Modified();

    // The reply ends the wait and unsubscribes from SHD; the raw text is kept in insched.txt and
    // then shown in the grid.
    const auto reply = session.HandleReply("28800,72001,86400,158401");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->kind, RelayScheduleSession::Reply::Kind::Schedule);
    EXPECT_EQ(session.ExpectedTopic(), "");
    EXPECT_EQ(broker.unsubscribed, std::vector<std::string>{"lbs/00800000a00003e9/do/2/SHD"});
    EXPECT_EQ(FileText(dir.Path() / "insched.txt"), "28800,72001,86400,158401");
    const ScheduleGrid& grid = session.Grid();
    EXPECT_EQ(grid.Row(1)[0].time, "08:00:00");
    EXPECT_EQ(grid.Row(1)[0].level, "0");
    EXPECT_EQ(grid.Row(1)[1].time, "20:00:00");
    EXPECT_EQ(grid.Row(1)[1].level, "1");
    // 86400 is the start of the second day, so it appears as 00:00:00 in grid row 2, and 158401 as
    // that day's 20:00:00 with state 1.
    EXPECT_EQ(grid.Row(2)[0].time, "00:00:00");
    EXPECT_EQ(grid.Row(2)[1].time, "20:00:00");
    EXPECT_EQ(grid.Row(3)[0].time, "") << "days the list leaves out are empty";
    // Filling the grid from a reply does not change whether the session counts as modified.
    EXPECT_EQ(session.Modified(), modified);
}

// Reading the mode only sets the awaited MOD topic; nothing is published and the grid keeps its
// content.
TEST_F(RelaySessionTest, ReadingTheModeAwaitsModWithoutPublishing) {
    RelayScheduleSession session(Context(1));
    session.Open();
    session.ReadMode();
    EXPECT_EQ(session.ExpectedTopic(), "lbs/00800000a00003e9/do/1/MOD");
    EXPECT_TRUE(broker.published.empty());
    const auto reply = session.HandleReply("1");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->kind, RelayScheduleSession::Reply::Kind::Mode);
    EXPECT_EQ(reply->modeText, "Текущий режим реле1:\nРАСПИСАНИЕ");
    EXPECT_EQ(session.Grid().Cell(1, 1), "08:00:00") << "the grid stays";

    // SetMode publishes "0" for false and "1" for true on the relay's CMD topic, one message per
    // call.
    session.SetMode(false);
    session.SetMode(true);
    ASSERT_EQ(broker.published.size(), 2u);
    EXPECT_EQ(broker.published[0],
              std::make_pair(std::string("lbs/00800000a00003e9/do/1/CMD"), std::string("0")));
    EXPECT_EQ(broker.published[1].second, "1");
}

TEST_F(RelaySessionTest, ClosingStopsWaiting) {
    RelayScheduleSession session(Context(1));
    session.Open();
    session.ReadMode();
    session.ReadSchedule();  // replaces the awaited topic; the first subscription stays
    session.Close();
    EXPECT_EQ(broker.unsubscribed, std::vector<std::string>{"lbs/00800000a00003e9/do/1/SHD"});
    EXPECT_EQ(session.ExpectedTopic(), "");
}

}  // namespace
}  // namespace nocturna::views
