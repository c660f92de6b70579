/*
 * Builds the cells of the report's two tables and its three text variables from a snapshot of the
 * map's stations and units, which ReportInputFromMap takes from MapObjects. BuildSystemReport puts
 * a title row first, then one numbered row per station and per unit. Each unit row takes its live
 * values from the registry by DevEUI. Working stations and units in state on or off are counted
 * for the share texts.
 */
#include "tools/report/SystemReport.h"

#include <algorithm>

#include "device/BusLoraList.h"
#include "map/MapObjects.h"
#include "map/PictureChoice.h"
#include "storage/TextCodecs.h"

namespace nocturna {
namespace {

// Power is scaled by this step for the P column, so a raw 125 is shown as 12.5.
constexpr double kPowerStep = 0.1;
constexpr std::size_t kPerCent = 100;

const std::vector<std::string>& StationTitles() {
    static const std::vector<std::string> titles{"№", "Идентификатор", "Расположение", "Состояние"};
    return titles;
}

const std::vector<std::string>& UnitTitles() {
    static const std::vector<std::string> titles{
        "№",     "Идентификатор",   "S/N", "Расположение", "Режим", "Димм.", "U, В", "I, мА",
        "P, вт", "Базовые станции", "ПО",  "Ошибка часов", "DR"};
    return titles;
}

template <typename T>
std::string ReportedText(const Reported<T>& value) {
    return value.received ? std::to_string(value.value) : std::string();
}

// One line per station that received the last uplink, each ended by a line break.
std::string ReceptionLines(const BUS_LORA& unit, char separator) {
    // receptionCount is clamped to 0..kMaxReceptions before indexing, so a negative or too large
    // count cannot read past receptions.
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(
        unit.receptionCount, 0, static_cast<std::int32_t>(kMaxReceptions)));
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const Reception& reception = unit.receptions[i];
        text += GatewayText(reception.gateway) + ": " + RssiText(reception.rssi) + " dB (" +
                SnrText(reception.snr, separator) + " dB)\n";
    }
    return text;
}

std::vector<std::string> UnitRow(std::size_t number, const ReportUnit& object,
                                 BUS_LORA_LIST& registry, LocalSeconds now, char separator) {
    std::vector<std::string> row{std::to_string(number), DevEuiText(object.devEui),
                                 std::to_string(SerialNumber(object.devEui)), object.location};
    const BUS_LORA* unit = registry.FindByDevEUI(object.devEui);
    // A unit missing from the registry keeps its first four cells and gets empty strings for the
    // rest, padded to the title count so every row has the same width.
    if (unit == nullptr) {
        row.resize(UnitTitles().size());
        return row;
    }
    row.push_back(unit->ModeText());
    row.push_back(ReportedText(unit->dimming));
    row.push_back(ReportedText(unit->voltage));
    row.push_back(ReportedText(unit->current));
    // Each reported value is shown empty when nothing was received, rather than as a zero.
    row.push_back(unit->power.received
                      ? FormatDecimal(unit->power.value * kPowerStep, "0.0", separator)
                      : std::string());
    row.push_back(ReceptionLines(*unit, separator));
    row.push_back(unit->VersionText());
    row.push_back(unit->ClockErrorText(now));
    row.push_back(std::to_string(unit->dataRate));
    return row;
}

}  // namespace

// Integer division rounds down: 2 working of 3 gives 200 / 3 = 66, so the text is 66%  (2 из 3),
// while 3 of 3 gives 100%.
std::string ShareText(std::size_t working, std::size_t total) {
    if (total == 0) {
        return {};
    }
    return std::to_string(working * kPerCent / total) + "%  (" + std::to_string(working) + " из " +
           std::to_string(total) + ")";
}

SystemReport BuildSystemReport(const SystemReportInput& input, BUS_LORA_LIST& registry,
                               LocalSeconds now, char decimalSeparator) {
    SystemReport report;
    report.stations.push_back(StationTitles());
    std::size_t working = 0;
    for (std::size_t i = 0; i < input.stations.size(); ++i) {
        const ReportStation& station = input.stations[i];
        report.stations.push_back({std::to_string(i + 1), station.id, station.location,
                                   station.available ? "Работает" : "Недоступна"});
        working += station.available ? 1 : 0;
    }
    report.stationShare = ShareText(working, input.stations.size());

    report.units.push_back(UnitTitles());
    std::size_t known = 0;
    for (std::size_t i = 0; i < input.units.size(); ++i) {
        const ReportUnit& unit = input.units[i];
        report.units.push_back(UnitRow(i + 1, unit, registry, now, decimalSeparator));
        // Only units whose state equals kUnitOn or kUnitOff count as known; any other state does
        // not.
        known += (unit.state == kUnitOn || unit.state == kUnitOff) ? 1 : 0;
    }
    report.unitShare = ShareText(known, input.units.size());

    // The map name is wrapped in double quotes; an empty name gives an empty variable, not a pair
    // of quotes.
    report.objectName = input.mapName.empty() ? std::string() : "\"" + input.mapName + "\"";
    return report;
}

// Copies each station and unit in the lists' order, so row numbers in the report follow the map.
SystemReportInput ReportInputFromMap(const MapObjects& objects, std::string_view mapName) {
    SystemReportInput input;
    input.mapName = std::string(mapName);
    const BS_OBJECT_LIST& stations = objects.Stations();
    for (std::size_t i = 0; i < stations.Count(); ++i) {
        const BS_OBJECT* station = stations.Item(i);
        input.stations.push_back({station->id, station->location, station->available});
    }
    const MAP_OBJECT_LIST& units = objects.Units();
    for (std::size_t i = 0; i < units.Count(); ++i) {
        const MAP_OBJECT* unit = units.Item(i);
        input.units.push_back({unit->devEui, unit->location, unit->state});
    }
    return input;
}

}  // namespace nocturna
