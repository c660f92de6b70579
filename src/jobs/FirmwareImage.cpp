/*
 * Builds the byte image sent to a unit and the checksums the unit's answers are compared with. An
 * image is the file's bytes padded with erased bytes to a multiple of 48, made either from bytes
 * already in memory or read straight from an open file. Block lookups and range checksums take
 * whatever block unit the caller's protocol uses. WordSum gives the 32-bit sum behind both the
 * whole-image checksum and the range checksums.
 */
#include "jobs/FirmwareImage.h"

#include <algorithm>
#include <new>

#include "storage/File.h"

namespace nocturna {

namespace {

constexpr std::size_t kWordSize = 4;

}  // namespace

// Words are taken from each group of four bytes, lowest byte first: bytes 01 02 03 04 05 give
// 0x04030201 plus 0x05, so 0x04030206. The sum wraps modulo 2^32.
std::uint32_t WordSum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kWordSize) {
        std::uint32_t word = 0;
        const std::size_t count = std::min(kWordSize, bytes.size() - at);
        for (std::size_t i = 0; i < count; ++i) {
            word |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        }
        sum += word;
    }
    return sum;
}

bool IsValidFirmwareLength(std::int64_t length) {
    return length >= kFirmwareMinLength && length <= kFirmwareMaxLength;
}

// The vector is sized to the padded length and filled with erased bytes first, so copying the file
// over its start leaves the padding in place.
FirmwareImage::FirmwareImage(std::span<const std::uint8_t> fileBytes)
    : bytes_(PaddedSize(fileBytes.size()), kErasedByte) {
    std::copy(fileBytes.begin(), fileBytes.end(), bytes_.begin());
}

// Rounds up to the next multiple of 48, for example 32768 to 32784 (683 blocks); a length that is
// already a multiple stays the same.
std::uint32_t FirmwareImage::PaddedSize(std::uint64_t length) {
    return static_cast<std::uint32_t>((length + kImageGranule - 1) / kImageGranule * kImageGranule);
}

FirmwareImage::ReadError FirmwareImage::Read(TFile& file, std::uint64_t length,
                                             FirmwareImage& image) {
    std::vector<std::uint8_t> bytes;
    // Allocation comes before reading, so a failed allocation is reported as NoMemory instead of
    // escaping as an exception.
    try {
        bytes.assign(PaddedSize(length), kErasedByte);
    } catch (const std::bad_alloc&) {
        return ReadError::NoMemory;
    }
    // Only `length` bytes are read, so the tail of the vector keeps its erased bytes; `image` is
    // replaced only after a successful read and is untouched on either error.
    if (!file.Read(bytes.data(), static_cast<std::size_t>(length))) {
        return ReadError::ReadFailed;
    }
    image.bytes_ = std::move(bytes);
    return ReadError::None;
}

std::optional<std::span<const std::uint8_t>> FirmwareImage::Block(std::uint32_t offset,
                                                                  std::uint32_t length) const {
    // The sum is taken in 64 bits so that an offset near 2^32 cannot wrap round and pass the
    // check.
    if (std::uint64_t{offset} + length > Size()) {
        return std::nullopt;
    }
    return std::span(bytes_).subspan(offset, length);
}

std::uint32_t FirmwareImage::BlockChecksum(std::uint32_t first, std::uint32_t last,
                                           std::uint32_t blockUnit) const {
    // Both ends are clipped to the image: with 48-byte blocks and a 32784-byte image, blocks
    // 680..700 cover bytes 32640..32784, and a range starting at or past the end gives 0.
    const std::uint64_t begin = std::min<std::uint64_t>(std::uint64_t{first} * blockUnit, Size());
    const std::uint64_t end =
        std::min<std::uint64_t>((std::uint64_t{last} + 1) * blockUnit, Size());
    if (end <= begin) {
        return 0;
    }
    return WordSum(std::span(bytes_).subspan(begin, end - begin));
}

}  // namespace nocturna
