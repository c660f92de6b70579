/*
 * Converts the alarm book to the semicolon-separated file and back, and builds the comma-separated
 * list for scripts. Saving builds the whole text with AlarmFileText and hands it to
 * ReplaceFileContent. Loading reads the whole file and splits it with CsvRecords; AlarmFromFields
 * then checks each record and drops any that fails. AlarmListCsv keeps the active alarms and the
 * recently cleared ones, orders them with SortAlarmsForShow and prints times with AlarmTimeText.
 * Quoted takes the separator as a parameter, so both formats share it.
 */
#include "alarms/AlarmFile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "storage/FileReplace.h"

namespace nocturna {
namespace {

// The parser has no special case for this line: it has nine fields, but "id" is not a number, so
// AlarmFromFields drops it like any other bad record.
constexpr std::string_view kFileHeader =
    "id;kind;object;part;text;began;cleared;acknowledgedBy;acknowledgedAt";
constexpr std::string_view kListHeader = "kind,object,text,began,cleared,acknowledged";
// A record with any other field count is dropped. A field added to AlarmFileText must also be
// added here and in AlarmFromFields, or every line is skipped.
constexpr std::size_t kFileFields = 9;
constexpr std::int64_t kSecondsPerDay = 86400;

// A field as CSV writes it: quoted, with quotes doubled, when it holds the separator, a
// quote or a line end.
std::string Quoted(std::string_view field, char separator) {
    // The separator is part of the set, so this works for both the ';' file and the ',' list. For
    // example, with ';' the field a;b becomes "a;b", and say "hi" becomes "say ""hi""".
    if (field.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos) {
        return std::string(field);
    }
    std::string text = "\"";
    for (const char c : field) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

// Splits a CSV text into records of fields; quoted fields may hold separators and line ends.
std::vector<std::vector<std::string>> CsvRecords(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // `any` marks that the record has begun even when its last field is empty. So "a;" gives the
    // fields "a" and "", while an empty line gives no record.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote and does not end the field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting anywhere in a field, not only at its start. Text after the closing
        // quote is added to the same field.
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == separator) {
            fields.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // Blank lines, and the '\n' of a CRLF pair that follows '\r', yield no record, because
            // nothing has begun since the last line end.
            if (any || !field.empty()) {
                fields.push_back(std::move(field));
                records.push_back(std::move(fields));
            }
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Keeps a last record that has no line end after it.
    if (any || !field.empty()) {
        fields.push_back(std::move(field));
        records.push_back(std::move(fields));
    }
    return records;
}

template <typename T>
std::optional<T> Whole(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Alarm> AlarmFromFields(const std::vector<std::string>& fields) {
    if (fields.size() != kFileFields) {
        return std::nullopt;
    }
    const auto id = Whole<std::uint64_t>(fields[0]);
    const auto kindNumber = Whole<int>(fields[1]);
    const auto began = Whole<AlarmSeconds>(fields[5]);
    const auto cleared = Whole<AlarmSeconds>(fields[6]);
    const auto acknowledgedAt = Whole<AlarmSeconds>(fields[8]);
    const auto kind = kindNumber ? AlarmKindFromNumber(*kindNumber) : std::nullopt;
    // Id 0 is rejected, and a kind number outside the enumeration fails AlarmKindFromNumber. A
    // time of 0 is accepted, since it parses as a number.
    if (!id || *id == 0 || !kind || !began || !cleared || !acknowledgedAt) {
        return std::nullopt;
    }
    Alarm alarm;
    alarm.id = *id;
    alarm.kind = *kind;
    alarm.object = fields[2];
    alarm.part = fields[3];
    alarm.text = fields[4];
    alarm.began = *began;
    alarm.cleared = *cleared;
    alarm.acknowledgedBy = fields[7];
    alarm.acknowledgedAt = *acknowledgedAt;
    return alarm;
}

}  // namespace

std::string AlarmFileText(const std::vector<Alarm>& alarms) {
    std::string text(kFileHeader);
    text += "\r\n";
    for (const Alarm& a : alarms) {
        // The kind is written as its enum number, so the file depends on the enumeration's
        // numbering. Times are written as raw seconds.
        text += std::to_string(a.id) + ';' + std::to_string(static_cast<int>(a.kind)) + ';' +
                Quoted(a.object, ';') + ';' + Quoted(a.part, ';') + ';' + Quoted(a.text, ';') +
                ';' + std::to_string(a.began) + ';' + std::to_string(a.cleared) + ';' +
                Quoted(a.acknowledgedBy, ';') + ';' + std::to_string(a.acknowledgedAt) + "\r\n";
    }
    return text;
}

std::vector<Alarm> ParseAlarmFile(std::string_view text) {
    std::vector<Alarm> alarms;
    for (const auto& fields : CsvRecords(text, ';')) {
        if (auto alarm = AlarmFromFields(fields)) {
            alarms.push_back(std::move(*alarm));
        }
    }
    return alarms;
}

bool SaveAlarmFile(const std::filesystem::path& file, const std::vector<Alarm>& alarms,
                   int* errorCode) {
    // Builds the full text first, so a failure replaces nothing with half a list.
    return ReplaceFileContent(file, AlarmFileText(alarms), std::nullopt, errorCode);
}

std::optional<std::vector<Alarm>> LoadAlarmFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    // The type is checked before `error`, so an absent file yields an empty list whatever status
    // reports as its error.
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::vector<Alarm>{};
    }
    // A failing status, a directory or any other non-regular path gives no list. This is different
    // from an empty list, which the caller is free to overwrite.
    if (error || status.type() != std::filesystem::file_type::regular) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() counts as failure: eof and fail are expected once reading reaches the end.
    if (in.bad()) {
        return std::nullopt;
    }
    return ParseAlarmFile(text);
}

std::string AlarmTimeText(AlarmSeconds when) {
    // 0 marks a time that was never set, for example an alarm not yet cleared, so its cell stays
    // empty.
    if (when == 0) {
        return {};
    }
    using namespace std::chrono;
    const std::int64_t days =
        when >= 0 ? when / kSecondsPerDay : (when - kSecondsPerDay + 1) / kSecondsPerDay;
    const year_month_day date{sys_days{std::chrono::days{days}}};
    const std::int64_t second = when - days * kSecondsPerDay;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                  static_cast<int>(second % 60));
    return text;
}

void SortAlarmsForShow(std::vector<Alarm>& alarms) {
    // The order is: active alarms first, then the later `began`, then the higher id. Because the
    // sort is stable, alarms equal on all three keep their input order.
    std::stable_sort(alarms.begin(), alarms.end(), [](const Alarm& a, const Alarm& b) {
        if (a.IsActive() != b.IsActive()) {
            return a.IsActive();
        }
        if (a.began != b.began) {
            return a.began > b.began;
        }
        return a.id > b.id;
    });
}

std::string AlarmListCsv(const std::vector<Alarm>& alarms, AlarmSeconds now) {
    std::vector<Alarm> shown;
    std::copy_if(alarms.begin(), alarms.end(), std::back_inserter(shown), [now](const Alarm& a) {
        // The bound is inclusive. For example, with now = 100000, an alarm cleared at 13600 is
        // kept, and one cleared at 13599 is not.
        return a.IsActive() || a.cleared >= now - kClearedKeptSeconds;
    });
    SortAlarmsForShow(shown);
    std::string text(kListHeader);
    text += "\r\n";
    for (const Alarm& a : shown) {
        std::string acknowledged;
        if (a.IsAcknowledged()) {
            // The cell holds the time and who acknowledged, separated by a space. It is empty when
            // the alarm is not acknowledged.
            acknowledged = AlarmTimeText(a.acknowledgedAt) + " " + a.acknowledgedBy;
        }
        // Times are not quoted, because AlarmTimeText output never contains a comma. The list has
        // no id and no part.
        text += Quoted(AlarmKindTitle(a.kind), ',') + ',' + Quoted(a.object, ',') + ',' +
                Quoted(a.text, ',') + ',' + AlarmTimeText(a.began) + ',' +
                AlarmTimeText(a.cleared) + ',' + Quoted(acknowledged, ',') + "\r\n";
    }
    return text;
}

}  // namespace nocturna
