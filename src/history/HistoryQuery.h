#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/HistoryRows.h"

namespace nocturna {

// The rows of one kind in the period [from, to), of the units or stations named (all when
// none is named), ordered by unit or station and then by time.
struct HistoryFilter {
    HistoryKind kind = HistoryKind::Uplink;
    HistoryTimeMs from = 0;
    HistoryTimeMs to = 0;
    std::vector<HistoryId> units;     // DevEUIs: uplinks, joins, commands
    std::vector<HistoryId> stations;  // gateways: meters, switches, station states
    std::size_t limit = 0;            // at most this many rows; 0: no limit
};

// Called for each row read; returning false stops the read.
using HistoryRowCallback = std::function<bool(const HistoryRecord&)>;

// A unit's value that can be plotted.
enum class UplinkField : int {
    LampOn,
    Dimming,
    Power,
    Voltage,
    Temperature,
    Mode,
    ClockError,
    Rssi,
    Snr,
    Stations,
};

// A plot's period and its width in pixel columns. The period [from, to) is cut into
// `columns` buckets: a row at time t falls into bucket (t - from) * columns / (to - from),
// in integer arithmetic.
struct SeriesPeriod {
    HistoryTimeMs from = 0;
    HistoryTimeMs to = 0;
    int columns = 1000;
};

// The rows of one bucket that hold the value: the times of the first and the last of them,
// the least and the greatest value and how many there are. Empty buckets are left out, so
// a short period gives each row as a bucket of its own (first == last, min == max).
struct SeriesBucket {
    int column = 0;
    HistoryTimeMs first = 0;
    HistoryTimeMs last = 0;
    double min = 0.0;
    double max = 0.0;
    std::int64_t count = 0;

    friend bool operator==(const SeriesBucket&, const SeriesBucket&) = default;
};

// A unit the history has rows of.
struct HistoryUnit {
    HistoryId devEui{};
    std::uint32_t serial = 0;

    friend bool operator==(const HistoryUnit&, const HistoryUnit&) = default;
};

// A meter value the history has rows of.
struct HistoryMeterSeries {
    HistoryId station{};
    std::string meter;
    std::string code;

    friend bool operator==(const HistoryMeterSeries&, const HistoryMeterSeries&) = default;
};

}  // namespace nocturna
