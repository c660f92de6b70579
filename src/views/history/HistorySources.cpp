/*
 * Supplies the history window's lists and texts: the fixed field table, the sources read from the
 * store, the period that ends at a given time, and the status texts for the database size and the
 * server backlog.
 */
#include "views/history/HistorySources.h"

#include <algorithm>
#include <set>
#include <utility>

#include "lbs/LoraBaseStation.h"
#include "storage/TextCodecs.h"

namespace nocturna::views {
namespace {

constexpr HistoryTimeMs kDayMs = 24LL * 60 * 60 * 1000;
constexpr int kDaysPerWeek = 7;
constexpr int kDaysPerMonth = 30;
constexpr double kKilo = 1024.0;
}  // namespace

const std::vector<HistoryPlotField>& HistoryPlotFields() {
    // Unit fields carry their value field and no code. Meter fields carry the code; their
    // unitField goes unused, because ReadSource takes the meter path for them.
    static const std::vector<HistoryPlotField> kFields = {
        {"Мощность, Вт", false, UplinkField::Power, {}},
        {"Напряжение, В", false, UplinkField::Voltage, {}},
        {"Температура, °C", false, UplinkField::Temperature, {}},
        {"Диммирование", false, UplinkField::Dimming, {}},
        {"RSSI, дБм", false, UplinkField::Rssi, {}},
        {"SNR, дБ", false, UplinkField::Snr, {}},
        {"Энергия счётчика (ESAP)", true, UplinkField::Power, "ESAP"},
        {"Мощность счётчика (PS)", true, UplinkField::Power, "PS"},
    };
    return kFields;
}

std::string HistorySource::Label() const {
    if (meter) {
        return "БС " + std::to_string(StationNumber(meter->station)) + " · " + meter->meter;
    }
    return unit ? std::to_string(unit->serial) : std::string{};
}

std::vector<HistorySource> ListHistorySources(HistoryStore& store, std::string& error) {
    std::vector<HistorySource> sources;
    std::vector<HistoryUnit> units;
    if (!store.ListUnits(units, error)) {
        // When the unit list fails, the result is empty and the error is set.
        return sources;
    }
    // Units come first, ordered by serial. Meters follow, ordered by station and meter through the
    // set.
    std::sort(units.begin(), units.end(),
              [](const HistoryUnit& a, const HistoryUnit& b) { return a.serial < b.serial; });
    for (HistoryUnit& unit : units) {
        sources.push_back(HistorySource{std::move(unit), std::nullopt});
    }
    std::vector<HistoryMeterSeries> series;
    // When the meter list fails, the units are still returned with the error set.
    if (!store.ListMeterSeries(series, error)) {
        return sources;
    }
    // Several series of one station and meter, one per code, become a single source.
    std::set<std::pair<HistoryId, std::string>> meters;
    for (const HistoryMeterSeries& each : series) {
        meters.emplace(each.station, each.meter);
    }
    for (const auto& [station, meter] : meters) {
        sources.push_back(HistorySource{std::nullopt, HistoryMeterSeries{station, meter, {}}});
    }
    return sources;
}

HistoryPeriod PeriodEndingAt(HistoryPeriodKind kind, HistoryTimeMs now) {
    const int days = kind == HistoryPeriodKind::Week    ? kDaysPerWeek
                     : kind == HistoryPeriodKind::Month ? kDaysPerMonth
                                                        : 1;
    // The lengths are fixed: a month is 30 days back from now, and Custom falls back to one day.
    return HistoryPeriod{now - days * kDayMs, now};
}

namespace {

constexpr HistoryTimeMs kMinuteMs = 60 * 1000;
constexpr HistoryTimeMs kHourMs = 60 * kMinuteMs;

// Each unit is truncated. 59 seconds reads as under a minute, 90 minutes as 1 hour and 30 minutes,
// and 25 hours as 1 day and 1 hour.
std::string AgeText(HistoryTimeMs ms) {
    if (ms < kMinuteMs) {
        return "меньше минуты";
    }
    if (ms < kHourMs) {
        return std::to_string(ms / kMinuteMs) + " мин";
    }
    if (ms < kDayMs) {
        return std::to_string(ms / kHourMs) + " ч " + std::to_string(ms % kHourMs / kMinuteMs) +
               " мин";
    }
    return std::to_string(ms / kDayMs) + " сут " + std::to_string(ms % kDayMs / kHourMs) + " ч";
}

}  // namespace

std::string HistoryBacklogText(const HistoryBacklog& backlog, HistoryTimeMs now) {
    std::string text;
    if (backlog.rows > 0) {
        text = "Отстаёт";
        if (backlog.oldest) {
            // A clock behind the oldest row's time is clamped to 0, so the age reads as under a
            // minute rather than negative.
            text += " на " + AgeText(std::max<HistoryTimeMs>(now - *backlog.oldest, 0));
        }
        text += ": строк ждут отправки на сервер: " + std::to_string(backlog.rows);
    }
    if (!backlog.serverReachable) {
        text += (text.empty() ? "" : "; ") + std::string("сервер истории недоступен");
    }
    return text;
}

std::string HistorySizeText(std::int64_t bytes, char decimalSeparator) {
    // Negative sizes count as 0, and 1024 bytes make a kilobyte. 640 KB stays in kilobytes with no
    // decimals, 1536 KB gives 1.5 MB, and from 1024 MB on the size is in gigabytes with two
    // decimals.
    const double kb = static_cast<double>(std::max<std::int64_t>(bytes, 0)) / kKilo;
    if (kb < kKilo) {
        return FormatDecimal(kb, "0", decimalSeparator) + " КБ";
    }
    const double mb = kb / kKilo;
    if (mb < kKilo) {
        return FormatDecimal(mb, "0.0", decimalSeparator) + " МБ";
    }
    return FormatDecimal(mb / kKilo, "0.00", decimalSeparator) + " ГБ";
}

}  // namespace nocturna::views
