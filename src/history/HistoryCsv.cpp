/*
 * Turns history rows into CSV text. A visitor picks a cell builder for each kind of row,
 * HistoryCsvLine joins the cells and quotes them where needed, and ExportHistoryCsv writes the
 * byte-order mark and the header, then streams the store's rows through a callback. The export
 * ends early when the stop flag is set or the stream fails. The cell lists must stay in the same
 * order as the header lists of HistoryCsvHeader.
 */
#include "history/HistoryCsv.h"

#include <cmath>
#include <string>
#include <variant>

#include "history/HistoryTime.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

constexpr char kSeparator = ';';
constexpr std::string_view kLineEnd = "\r\n";
// Digits as the values are kept: tenths of watts, volts and decibels, hundredths of degrees.
constexpr std::string_view kTenths = "0.0";
constexpr std::string_view kHundredths = "0.00";
// Meter values as received, without trailing zeros.
constexpr std::string_view kMeterDigits = "0.#########";

// A missing value and a non-finite one (NaN, infinity) both become an empty cell instead of
// formatted text.
std::string Number(const std::optional<double>& value, std::string_view pattern, char separator) {
    return value && std::isfinite(*value) ? FormatDecimal(*value, pattern, separator) : "";
}

// An absent integer becomes an empty cell; a present one becomes plain decimal text with no
// separator applied.
template <typename T>
std::string Whole(const std::optional<T>& value) {
    return value ? std::to_string(*value) : "";
}

std::string CommandEventText(CommandEvent event) {
    switch (event) {
        case CommandEvent::Sent:
            return "Отправлена";
        case CommandEvent::Acknowledged:
            return "Подтверждена";
        case CommandEvent::NotAcknowledged:
            return "Не подтверждена";
        case CommandEvent::SendFailed:
            return "Ошибка отправки";
        case CommandEvent::JobDone:
            return "Задание выполнено";
        case CommandEvent::JobFailed:
            return "Задание не выполнено";
        case CommandEvent::JobCancelled:
            return "Задание отменено";
    }
    // Reached only for a value outside the named events, which is then shown as its number.
    return std::to_string(static_cast<int>(event));
}

std::vector<std::string> UplinkCells(const UplinkRow& row, char separator) {
    // The order here must match the Uplink header column for column. The lamp cell has three
    // states: "1", "0", or empty when the lamp state was not reported.
    return {IsoUtcText(row.time),
            HistoryIdText(row.devEui, false),
            std::to_string(row.serial),
            row.lampOn ? (*row.lampOn ? "1" : "0") : "",
            Whole(row.dimming),
            Number(row.power, kTenths, separator),
            Number(row.voltage, kTenths, separator),
            Number(row.temperature, kHundredths, separator),
            Whole(row.mode),
            Whole(row.clockError),
            row.bestStation ? HistoryIdText(*row.bestStation, true) : "",
            Whole(row.rssi),
            Number(row.snr, kTenths, separator),
            std::to_string(row.stations)};
}

// Carries the decimal separator into std::visit; each overload gives one row kind's cells in the
// order of that kind's header.
struct CellsOf {
    char separator;

    std::vector<std::string> operator()(const UplinkRow& row) const {
        return UplinkCells(row, separator);
    }
    std::vector<std::string> operator()(const JoinRow& row) const {
        return {IsoUtcText(row.time), HistoryIdText(row.devEui, false), std::to_string(row.serial)};
    }
    std::vector<std::string> operator()(const CommandRow& row) const {
        return {IsoUtcText(row.time), HistoryIdText(row.devEui, false), std::to_string(row.serial),
                CommandEventText(row.event), row.text};
    }
    std::vector<std::string> operator()(const MeterRow& row) const {
        return {IsoUtcText(row.time), HistoryIdText(row.station, true), row.meter, row.code,
                Number(row.value, kMeterDigits, separator)};
    }
    std::vector<std::string> operator()(const SwitchRow& row) const {
        // The index is kept from zero and shown from one, so index 0 becomes "1".
        return {IsoUtcText(row.time), HistoryIdText(row.station, true),
                row.kind == SwitchKind::Relay ? "Реле" : "Вход", std::to_string(row.index + 1),
                std::to_string(row.state)};
    }
    std::vector<std::string> operator()(const StationStateRow& row) const {
        return {IsoUtcText(row.time), HistoryIdText(row.station, true),
                row.onLine ? "На связи" : "Нет связи"};
    }
};

// A cell is quoted when it holds the separator, a quote, CR or LF; these are the characters that
// would otherwise split the cell or the line.
bool NeedsQuotes(std::string_view cell) {
    return cell.find_first_of(";\"\r\n") != std::string_view::npos;
}

}  // namespace

std::vector<std::string> HistoryCsvHeader(HistoryKind kind) {
    switch (kind) {
        case HistoryKind::Uplink:
            return {
                "Время (UTC)",  "DevEUI",        "Серийный",        "Лампа",   "Диммирование, %",
                "Мощность, Вт", "Напряжение, В", "Температура, °C", "Режим",   "Ошибка часов, с",
                "БС",           "RSSI, дБм",     "SNR, дБ",         "Число БС"};
        case HistoryKind::Join:
            return {"Время (UTC)", "DevEUI", "Серийный"};
        case HistoryKind::Command:
            return {"Время (UTC)", "DevEUI", "Серийный", "Событие", "Команда"};
        case HistoryKind::Meter:
            return {"Время (UTC)", "БС", "Счётчик", "Величина", "Значение"};
        case HistoryKind::Switch:
            return {"Время (UTC)", "БС", "Выход/вход", "Номер", "Состояние"};
        // Breaks out so that the return after the switch serves StationState and also any value
        // not named here.
        case HistoryKind::StationState:
            break;
    }
    return {"Время (UTC)", "БС", "Связь"};
}

std::vector<std::string> HistoryCsvCells(const HistoryRecord& record, char decimalSeparator) {
    return std::visit(CellsOf{decimalSeparator}, record);
}

std::string HistoryCsvLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += kSeparator;
        }
        // A cell with nothing to quote is copied as is; otherwise a"b;c is written as "a""b;c".
        if (!NeedsQuotes(cells[i])) {
            line += cells[i];
            continue;
        }
        line += '"';
        for (const char c : cells[i]) {
            if (c == '"') {
                line += '"';
            }
            line += c;
        }
        line += '"';
    }
    line += kLineEnd;
    return line;
}

bool ExportHistoryCsv(HistoryStore& store, const HistoryFilter& filter, char decimalSeparator,
                      std::ostream& out, std::string& error, const std::atomic<bool>* stop) {
    // The mark and the header go out before any row is read, so even a failed or stopped export
    // leaves them in the output.
    out << kUtf8Bom << HistoryCsvLine(HistoryCsvHeader(filter.kind));
    bool stopped = false;
    const bool read = store.ReadRows(
        filter,
        [&](const HistoryRecord& record) {
            // The flag is checked before each row is written. Returning false makes ReadRows stop,
            // and `stopped` records that the stop was asked for.
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return false;
            }
            out << HistoryCsvLine(HistoryCsvCells(record, decimalSeparator));
            // Returning the stream's state stops the read after the first failed write.
            return static_cast<bool>(out);
        },
        error);
    // A stop or a write failure replaces the result only when the read itself reported success.
    // When ReadRows returns false, that result is passed on and error is not touched here.
    if (read && stopped) {
        error = "Выгрузка истории прервана.";
        return false;
    }
    if (read && !out) {
        error = "Не удалось записать выгрузку истории.";
        return false;
    }
    return read;
}

}  // namespace nocturna
