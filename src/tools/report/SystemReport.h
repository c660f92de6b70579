#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/BusLora.h"
#include "device/DevEui.h"

namespace nocturna {

class BUS_LORA_LIST;
class MapObjects;

// What the system-quality report shows: the base stations and the units placed on the map,
// the cells of its two tables and its variables. Computed from the map's objects and the
// unit registry, without any window.

// One station object of the map, in the map's order.
struct ReportStation {
    std::string id;
    std::string location;
    // Known as working: heard by the program (the object's available flag).
    bool available = false;
};

// One unit object of the map, in the map's order.
struct ReportUnit {
    DevEui devEui{};
    std::string location;
    // The object's state: 0 unavailable, 1 on, 2 off.
    int state = 0;
};

struct SystemReportInput {
    // The map's name; empty when it has none.
    std::string mapName;
    std::vector<ReportStation> stations;
    std::vector<ReportUnit> units;
};

// Rows of cells, row 0 being the column titles.
using ReportTable = std::vector<std::vector<std::string>>;

// The report's variables by name.
inline constexpr std::string_view kStationShareVariable = "BS_INFO";
inline constexpr std::string_view kUnitShareVariable = "BUS_INFO";
inline constexpr std::string_view kObjectNameVariable = "OBJ_NAME";
// The tables by name.
inline constexpr std::string_view kStationTableName = "CrossBS";
inline constexpr std::string_view kUnitTableName = "CrossBus";

struct SystemReport {
    ReportTable stations;      // "CrossBS"
    ReportTable units;         // "CrossBus"
    std::string stationShare;  // "BS_INFO"
    std::string unitShare;     // "BUS_INFO"
    std::string objectName;    // "OBJ_NAME"
};

// "75%  (3 из 4)": the share in whole per cent (rounded down), two blanks, the counts.
// Empty when total is 0.
std::string ShareText(std::size_t working, std::size_t total);

// The tables and variables. A unit the registry does not have (not heard since start) has
// only its number, DevEUI, serial and location; now is PC local seconds for the clock error.
SystemReport BuildSystemReport(const SystemReportInput& input, BUS_LORA_LIST& registry,
                               LocalSeconds now, char decimalSeparator = '.');

// The map's objects as the report reads them.
SystemReportInput ReportInputFromMap(const MapObjects& objects, std::string_view mapName);

}  // namespace nocturna
