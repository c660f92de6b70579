#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace nocturna {

class TFile;

// Lengths of a firmware file the units accept.
inline constexpr std::int64_t kFirmwareMinLength = 32768;
inline constexpr std::int64_t kFirmwareMaxLength = 59392;
// Images are padded with erased-flash bytes to a whole number of old-protocol blocks.
inline constexpr std::uint32_t kImageGranule = 48;
inline constexpr std::uint8_t kErasedByte = 0xFF;

// Units whose firmware major version is at least this speak the second update protocol.
inline constexpr std::uint8_t kNewProtocolMajorVersion = 2;

// Bytes per block number: units of the second firmware line count 8-byte steps, older
// units fixed 48-byte blocks.
inline constexpr std::uint32_t kNewProtocolBlockUnit = 8;
inline constexpr std::uint32_t kOldProtocolBlockUnit = 48;

// Sum modulo 2^32 of the little-endian 32-bit words of the bytes; a trailing part of a word
// counts as if padded with zeros.
std::uint32_t WordSum(std::span<const std::uint8_t> bytes);

bool IsValidFirmwareLength(std::int64_t length);

// A firmware image as it is sent: the file's bytes followed by erased bytes up to the next
// multiple of 48.
class FirmwareImage {
  public:
    FirmwareImage() = default;
    explicit FirmwareImage(std::span<const std::uint8_t> fileBytes);

    // The padded length of a file of `length` bytes.
    static std::uint32_t PaddedSize(std::uint64_t length);

    enum class ReadError { None, NoMemory, ReadFailed };
    // Reads `length` bytes from the file's current position into a padded image.
    static ReadError Read(TFile& file, std::uint64_t length, FirmwareImage& image);

    bool Empty() const { return bytes_.empty(); }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

    // The checksum the end command carries, over the whole padded image.
    std::uint32_t Checksum() const { return WordSum(bytes_); }
    std::uint32_t BlockCount(std::uint32_t blockUnit) const { return Size() / blockUnit; }
    // The `length` bytes from `offset`; none when they do not lie wholly inside the image.
    std::optional<std::span<const std::uint8_t>> Block(std::uint32_t offset,
                                                       std::uint32_t length) const;
    // The checksum of blocks first..last; the range is cut to the image.
    std::uint32_t BlockChecksum(std::uint32_t first, std::uint32_t last,
                                std::uint32_t blockUnit) const;

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace nocturna
