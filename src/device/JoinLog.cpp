/*
 * Writes join records as semicolon-separated text lines and reads the whole log back into a
 * JoinHistory. JoinLine formats one record, and both AppendJoin overloads append it with CR LF;
 * the path overload goes through a temporary HeldAppendFile. ReadJoinLog reads the file in 64 KiB
 * blocks and cuts the buffered text into chunks of at most kJoinLineLimit bytes with
 * LineChunkLength. Each chunk goes to ParseJoinLine, which walks the separators in order with
 * JoinFieldReader and range-checks every field.
 */
#include "device/JoinLog.h"

#include <cstdint>
#include <cstdio>

#include "storage/File.h"
#include "storage/LineChunker.h"
#include "storage/NumberText.h"

namespace nocturna {

std::string JoinLine(const JoinRecord& record) {
    char buffer[64];
    const LocalDateTime& t = record.time;
    // The serial is cast to a signed 32-bit number, so serial 0xFFFFFFFF is written as -1;
    // ParseJoinLine casts the parsed value back to unsigned, which restores 0xFFFFFFFF.
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d;%02d.%02d.%02d.%04d;%d;", t.day, t.month,
                  t.year, t.hour, t.minute, t.second, t.millisecond,
                  static_cast<std::int32_t>(record.serial));
    return buffer;
}

bool AppendJoin(const std::filesystem::path& fileName, const JoinRecord& record) {
    HeldAppendFile file(fileName);
    return AppendJoin(file, record);
}

bool AppendJoin(HeldAppendFile& file, const JoinRecord& record) {
    return file.Append(JoinLine(record) + "\r\n");
}

namespace {

constexpr int kFirstYear = 2020;
constexpr int kLastYear = 2120;
constexpr std::size_t kReadBlock = 64 * 1024;

// Reads the numbers of a line one after another: each behind the next separator.
class JoinFieldReader {
  public:
    explicit JoinFieldReader(std::string_view line) : line_(line) {}

    // The cursor stays at 0, so the first After('.') finds the '.' right after the day.
    int First() const { return ParseLeadingInt(line_); }

    // The number behind the next `separator` from where the previous number began; none
    // when the line has no such separator.
    std::optional<int> After(char separator) {
        const std::size_t found = line_.find(separator, position_);
        if (found == std::string_view::npos) {
            return std::nullopt;
        }
        position_ = found + 1;
        return ParseLeadingInt(line_.substr(position_));
    }

  private:
    std::string_view line_;
    std::size_t position_ = 0;
};

bool InRange(std::optional<int> value, int low, int high) {
    return value && *value >= low && *value <= high;
}

// Gregorian rule: 2100 is not a leap year, and 2000 would be one.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string_view WithoutLineBreak(std::string_view chunk) {
    while (!chunk.empty() && (chunk.back() == '\r' || chunk.back() == '\n')) {
        chunk.remove_suffix(1);
    }
    return chunk;
}

}  // namespace

std::optional<JoinRecord> ParseJoinLine(std::string_view line) {
    JoinFieldReader fields(line);
    const std::optional<int> day = fields.First();
    const std::optional<int> month = fields.After('.');
    const std::optional<int> year = fields.After('.');
    const std::optional<int> hour = fields.After(';');
    const std::optional<int> minute = fields.After('.');
    const std::optional<int> second = fields.After('.');
    const std::optional<int> millisecond = fields.After('.');
    const std::optional<int> serial = fields.After(';');
    // The calendar check comes last, so the || short-circuit hands DaysInMonth only a month
    // already known to be 1..12. For example, 29.02.2021 is refused and 29.02.2024 is accepted.
    if (!InRange(day, 1, 31) || !InRange(month, 1, 12) || !InRange(year, kFirstYear, kLastYear) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59) || !InRange(second, 0, 59) ||
        !InRange(millisecond, 0, 999) || !serial || *day > DaysInMonth(*year, *month)) {
        return std::nullopt;
    }
    JoinRecord record;
    record.serial = static_cast<std::uint32_t>(*serial);
    record.time = LocalDateTime{*year, *month, *day, *hour, *minute, *second, *millisecond};
    return record;
}

JoinHistory ReadJoinLog(const std::filesystem::path& fileName) {
    JoinHistory history;
    TFile file;
    if (!file.Open(fileName, FileAccess::Read)) {
        return history;
    }
    std::string data;
    std::size_t lineNumber = 0;
    bool atEnd = false;
    // Every chunk counts as a line, so the continuation chunk of an over-long line takes its own
    // number. The post-increment records firstSkippedLine only for the first failure.
    const auto take = [&](std::string_view chunk) {
        ++lineNumber;
        if (std::optional<JoinRecord> record = ParseJoinLine(WithoutLineBreak(chunk))) {
            history.records.push_back(*record);
        } else if (history.skippedLines++ == 0) {
            history.firstSkippedLine = lineNumber;
        }
    };
    while (!atEnd) {
        const std::size_t kept = data.size();
        data.resize(kept + kReadBlock);
        const std::size_t read = file.ReadUpTo(data.data() + kept, kReadBlock);
        data.resize(kept + read);
        atEnd = read == 0;
        std::string_view rest(data);
        // A chunk is final once a whole chunk's worth of bytes follows, or the file ended.
        while (!rest.empty() && (atEnd || rest.size() >= kJoinLineLimit)) {
            const std::size_t length = LineChunkLength(rest, kJoinLineLimit);
            take(rest.substr(0, length));
            rest.remove_prefix(length);
        }
        // Drops the bytes already taken and keeps the unfinished tail in front of the next block.
        data.erase(0, data.size() - rest.size());
    }
    return history;
}

}  // namespace nocturna
