#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nocturna {

// What one uplink tells, read from any network server's message: what the decoder and the
// router take from the legacy rx JSON, already checked. A message of another format is read
// into these once and handed on as they are, never written out and parsed again.
struct UplinkReception {
    std::string gateway;  // 16 lower-case hex digits ("0000000000000000" when unnamed)
    std::int32_t rssi = 0;
    double snr = 0.0;
};

struct UplinkFacts {
    std::string devEui;  // 16 lower-case hex digits
    std::vector<UplinkReception> receptions;
    std::optional<std::uint64_t> frequency;
    std::optional<std::uint32_t> dataRate;
    std::optional<bool> adr;
    std::optional<std::uint32_t> fCnt;
    std::optional<std::uint32_t> fPort;
    std::string data;  // Base64 as sent (checked); empty: no payload
};

// The uplink as the legacy server writes its rx JSON, for whatever shows the message as the
// router takes it (the debug panel's topic log, a unit's MQTT log). `out` is replaced.
void WriteLegacyUplinkJson(const UplinkFacts& facts, std::string& out);

}  // namespace nocturna
