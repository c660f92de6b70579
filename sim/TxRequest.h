#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna::sim {

// A downlink request as the network server takes it from ".../tx": a JSON object with
// "fPort", "data" (standard Base64) and optionally "confirmed" and "reference". Unlike the
// console's extractors, the server reads real JSON: blanks anywhere between tokens, members
// in any order, escapes in strings, and members it does not know.
struct TxRequest {
    bool confirmed = false;
    std::uint32_t fPort = 0;
    std::string reference;  // the bytes as sent (code page 1251 from the console)
    std::vector<std::uint8_t> payload;
};

// A request, or why it was refused.
struct TxParse {
    std::optional<TxRequest> request;
    std::string error;
};

// LoRaWAN application ports.
inline constexpr std::uint32_t kMinApplicationPort = 1;
inline constexpr std::uint32_t kMaxApplicationPort = 223;

TxParse ParseTxRequest(std::string_view json);

// Standard alphabet, "=" padding only at the end, a length that is a multiple of 4.
bool IsStrictBase64(std::string_view text);

}  // namespace nocturna::sim
