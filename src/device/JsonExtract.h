#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nocturna {

// The network server's JSON is never parsed as a tree: these extractors look for the first
// "key" in the text and copy what follows it. Their exact rules are part of the contract
// with the network server (a blank after the colon of a string member yields nothing).

inline constexpr std::size_t kMaxJsonValues = 20;

// The characters after "key":" up to the next double quote.
std::string GetJsonString(std::string_view json, std::string_view key);
// The characters after "key": up to the first ',', '"' or '}'.
std::string GetJsonValue(std::string_view json, std::string_view key);
// Every value of a repeated key, at most 20; returns their number.
std::size_t GetJsonValues(std::string_view json, std::string_view key,
                          std::vector<std::string>& values);

// The same, as views into the JSON text, for the uplink path that runs for every message.
std::string_view JsonStringView(std::string_view json, std::string_view key);
std::string_view JsonValueView(std::string_view json, std::string_view key);
std::size_t JsonValueViews(std::string_view json, std::string_view key,
                           std::vector<std::string_view>& values);

// Lenient conversions of extracted texts: leading blanks, sign, digits (0 when none);
// a decimal accepts ',' or '.'.
std::int32_t JsonInteger(std::string_view text);
double JsonDecimal(std::string_view text);

}  // namespace nocturna
