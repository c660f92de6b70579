#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/HistoryRows.h"

namespace nocturna {

// A row as the bytes of one spool record (little-endian, a kind byte first) and back.
// Decoding checks every length: bytes that are not a whole row give none.
void EncodeRecord(const HistoryRecord& record, std::string& out);
std::optional<HistoryRecord> DecodeRecord(std::string_view bytes);

// CRC-32 (IEEE 802.3, as zlib computes it).
std::uint32_t Crc32(std::string_view bytes);

}  // namespace nocturna
