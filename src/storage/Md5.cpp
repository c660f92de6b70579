/*
 * Computes MD5 digests. Update splits input into 64-byte blocks, taken straight from the caller's
 * bytes or gathered in the pending buffer, and ProcessBlock folds each block into the four-word
 * state. Final appends padding and the length through Update, then reads the digest out of the
 * state. The one-shot Md5 functions wrap a fresh hasher.
 */
#include "storage/Md5.h"

#include <algorithm>
#include <bit>

namespace nocturna {
namespace {

constexpr std::array<std::uint32_t, 4> kInitialState = {0x67452301, 0xefcdab89, 0x98badcfe,
                                                        0x10325476};

// T[i] = floor(2^32 * |sin(i + 1)|), written out as RFC 1321 lists it.
constexpr std::array<std::uint32_t, 64> kSineTable = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts; each round uses its own four, repeated over its 16 steps.
constexpr std::array<int, 16> kShifts = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

constexpr std::size_t kStepsPerRound = 16;
constexpr std::size_t kWordsPerBlock = 16;
constexpr std::size_t kLengthFieldSize = 8;
constexpr std::uint8_t kPaddingMarker = 0x80;

// MD5 reads message words least significant byte first, so the result does not depend on the
// host's byte order.
std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// The round function and message word of step i (0..63).
struct StepMix {
    std::uint32_t value;
    std::size_t word;
};

// Round r = i / 16 picks the function and the word order; i = 17 is round 1 and uses word (5*17+1)
// % 16 = 6, and i = 50 is round 3 and uses word 350 % 16 = 14.
StepMix MixForStep(std::size_t i, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    switch (i / kStepsPerRound) {
        case 0:
            return {(b & c) | (~b & d), i};
        case 1:
            return {(d & b) | (~d & c), (5 * i + 1) % kWordsPerBlock};
        case 2:
            return {b ^ c ^ d, (3 * i + 5) % kWordsPerBlock};
        default:
            return {c ^ (b | ~d), (7 * i) % kWordsPerBlock};
    }
}

}  // namespace

Md5Hasher::Md5Hasher() {
    Reset();
}

void Md5Hasher::Reset() {
    state_ = kInitialState;
    pendingSize_ = 0;
    messageBytes_ = 0;
}

void Md5Hasher::ProcessBlock(const std::uint8_t* block) {
    std::array<std::uint32_t, kWordsPerBlock> words{};
    for (std::size_t i = 0; i < kWordsPerBlock; ++i) {
        words[i] = ReadLittleEndian32(block + 4 * i);
    }
    // Works on copies, so the block's result can be added onto the previous state at the end.
    auto [a, b, c, d] = state_;
    for (std::size_t i = 0; i < kSineTable.size(); ++i) {
        const StepMix mix = MixForStep(i, b, c, d);
        const std::uint32_t sum = a + mix.value + kSineTable[i] + words[mix.word];
        // Round r uses kShifts[4r..4r+3] in turn; for example, i = 17 gives index 4 + 1 = 5.
        const int shift = kShifts[(i / kStepsPerRound) * 4 + i % 4];
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, shift);
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5Hasher::Update(std::span<const std::uint8_t> bytes) {
    messageBytes_ += bytes.size();
    while (!bytes.empty()) {
        // Whole blocks go straight from the input when nothing is pending, which avoids a copy.
        // With 60 bytes pending and 10 new ones, 4 complete the block and the other 6 start a new
        // one.
        if (pendingSize_ == 0 && bytes.size() >= kBlockSize) {
            ProcessBlock(bytes.data());
            bytes = bytes.subspan(kBlockSize);
            continue;
        }
        const std::size_t take = std::min(kBlockSize - pendingSize_, bytes.size());
        std::copy_n(bytes.begin(), take,
                    pending_.begin() + static_cast<std::ptrdiff_t>(pendingSize_));
        pendingSize_ += take;
        bytes = bytes.subspan(take);
        if (pendingSize_ == kBlockSize) {
            ProcessBlock(pending_.data());
            pendingSize_ = 0;
        }
    }
}

void Md5Hasher::Update(std::string_view text) {
    // The digest is over the bytes as stored; unsigned char may view any object.
    Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Md5Digest Md5Hasher::Final() {
    // Taken before the padding goes through Update, which counts the padding bytes too; the Reset
    // below discards that count.
    const std::uint64_t messageBits = messageBytes_ * 8;
    // A 1 bit, zeros up to 56 bytes into a block, then the bit length little-endian.
    std::array<std::uint8_t, kBlockSize + kLengthFieldSize> padding{};
    padding[0] = kPaddingMarker;
    const std::size_t lengthOffset = kBlockSize - kLengthFieldSize;
    // With 0 bytes pending, 56 padding bytes and the length fill one block. With 56 pending there
    // is no room left for the length, so 64 padding bytes plus 8 length bytes close two blocks;
    // this is the largest case, and the 72-byte array holds it.
    const std::size_t padBytes = pendingSize_ < lengthOffset
                                     ? lengthOffset - pendingSize_
                                     : kBlockSize + lengthOffset - pendingSize_;
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
        padding[padBytes + i] = static_cast<std::uint8_t>(messageBits >> (8 * i));
    }
    Update(std::span<const std::uint8_t>(padding.data(), padBytes + kLengthFieldSize));

    Md5Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // Each state word goes out little-endian: digest byte i is byte i % 4 of word i / 4.
        digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    }
    Reset();
    return digest;
}

Md5Digest Md5(std::span<const std::uint8_t> bytes) {
    Md5Hasher hasher;
    hasher.Update(bytes);
    return hasher.Final();
}

Md5Digest Md5(std::string_view text) {
    Md5Hasher hasher;
    hasher.Update(text);
    return hasher.Final();
}

}  // namespace nocturna
