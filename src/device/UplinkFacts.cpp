/*
 * Rebuilds the legacy rx JSON text from uplink facts that were already checked, appending members
 * in a fixed order to a caller's string that is cleared first. String values go in without
 * escaping, since the facts hold only hex digits and Base64. Optional members are written only
 * when present, and txInfo appears only when the frequency or the data rate is known. The result
 * is single-line JSON with no spaces between tokens.
 */
#include "device/UplinkFacts.h"

#include <charconv>
#include <string_view>

namespace nocturna {
namespace {

void AppendNumber(std::string& out, std::int64_t value) {
    // 24 characters cover any 64-bit integer: at most 19 digits plus a minus sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendDecimal(std::string& out, double value) {
    // std::to_chars with no format gives the shortest text that reads back to the same double,
    // well within 32 characters.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void AppendMember(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace

void WriteLegacyUplinkJson(const UplinkFacts& facts, std::string& out) {
    out.clear();
    out += "{\"devEUI\":\"";
    out += facts.devEui;
    out += "\",\"rxInfo\":[";
    for (std::size_t i = 0; i < facts.receptions.size(); ++i) {
        const UplinkReception& reception = facts.receptions[i];
        // Only the first object comes without a leading comma, so an empty list gives "rxInfo":[].
        out += i == 0 ? "{" : ",{";
        AppendMember(out, "gatewayID");
        out += '"';
        out += reception.gateway;
        out += "\",";
        AppendMember(out, "rssi");
        AppendNumber(out, reception.rssi);
        out += ',';
        AppendMember(out, "loRaSNR");
        AppendDecimal(out, reception.snr);
        out += '}';
    }
    out += ']';
    // The comma inside txInfo is written only when both members are present; a frequency alone
    // gives "txInfo":{"frequency":N}.
    if (facts.frequency || facts.dataRate) {
        out += ",\"txInfo\":{";
        if (facts.frequency) {
            AppendMember(out, "frequency");
            AppendNumber(out, static_cast<std::int64_t>(*facts.frequency));
        }
        if (facts.dataRate) {
            if (facts.frequency) {
                out += ',';
            }
            AppendMember(out, "dr");
            AppendNumber(out, *facts.dataRate);
        }
        out += '}';
    }
    // A reported false is still written, because only an empty optional leaves adr out.
    if (facts.adr) {
        out += *facts.adr ? ",\"adr\":true" : ",\"adr\":false";
    }
    if (facts.fCnt) {
        out += ',';
        AppendMember(out, "fCnt");
        AppendNumber(out, *facts.fCnt);
    }
    if (facts.fPort) {
        out += ',';
        AppendMember(out, "fPort");
        AppendNumber(out, *facts.fPort);
    }
    // An empty string means the uplink had no payload, so the data member is left out entirely.
    if (!facts.data.empty()) {
        out += ",\"data\":\"";
        out += facts.data;
        out += '"';
    }
    out += '}';
}

}  // namespace nocturna
