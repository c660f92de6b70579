#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nocturna {

// The MD5 message digest of RFC 1321. Device keys are derived from it; it is not used for
// anything that needs collision resistance.

using Md5Digest = std::array<std::uint8_t, 16>;

// For data that arrives in pieces. Final() returns the digest of everything given since
// construction or the previous Final(), and leaves the hasher ready for a new message.
class Md5Hasher {
  public:
    Md5Hasher();

    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::string_view text);
    Md5Digest Final();

  private:
    static constexpr std::size_t kBlockSize = 64;

    void Reset();
    void ProcessBlock(const std::uint8_t* block);

    std::array<std::uint32_t, 4> state_{};
    std::array<std::uint8_t, kBlockSize> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t messageBytes_ = 0;
};

Md5Digest Md5(std::span<const std::uint8_t> bytes);
Md5Digest Md5(std::string_view text);

}  // namespace nocturna
