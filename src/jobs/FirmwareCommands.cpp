/*
 * Builds the firmware-update downlinks: each one starts with the firmware command code, and every
 * number after it is written little-endian by AppendLittleEndian.
 */
#include "jobs/FirmwareCommands.h"

namespace nocturna::commands {

namespace {

// Appends the low `bytes` bytes of value, least significant first: 0x1234 with 2 bytes appends 34
// then 12, and higher bytes of value are dropped.
void AppendLittleEndian(Payload& payload, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        payload.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

Payload FirmwareBlock(std::uint16_t blockNumber, std::span<const std::uint8_t> bytes) {
    Payload payload{kFirmwareCode};
    AppendLittleEndian(payload, blockNumber, 2);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return payload;
}

// The result is 11 bytes: the code, the two-byte end marker, the four-byte image size and the
// four-byte checksum.
Payload FirmwareEnd(std::uint32_t imageSize, std::uint32_t checksum) {
    Payload payload{kFirmwareCode};
    AppendLittleEndian(payload, kUpdateEndBlock, 2);
    AppendLittleEndian(payload, imageSize, 4);
    AppendLittleEndian(payload, checksum, 4);
    return payload;
}

Payload FirmwareSync() {
    Payload payload{kFirmwareCode};
    AppendLittleEndian(payload, kUpdateSyncBlock, 2);
    return payload;
}

Payload FirmwareSyncOld() {
    return ChecksumQuery(0, 0);
}

}  // namespace nocturna::commands
