#pragma once

#include <cstdint>
#include <span>

#include "device/Commands.h"

namespace nocturna::commands {

// The update commands (I, and N for checksums). Block numbers 65534 and 65535 are not
// blocks: they name synchronisation and the end of the transfer, in commands and in the
// unit's acknowledgements (item 15) alike.
inline constexpr std::uint16_t kUpdateSyncBlock = 0xFFFE;
inline constexpr std::uint16_t kUpdateEndBlock = 0xFFFF;

// I, block number, the block's bytes.
Payload FirmwareBlock(std::uint16_t blockNumber, std::span<const std::uint8_t> bytes);
// I FF FF, image size, image checksum: the unit checks the image and restarts.
Payload FirmwareEnd(std::uint32_t imageSize, std::uint32_t checksum);
// I FE FF: a unit of the second firmware line answers with acknowledgement 65534.
Payload FirmwareSync();
// Older units synchronise through the checksum query of block 0 alone.
Payload FirmwareSyncOld();

}  // namespace nocturna::commands
