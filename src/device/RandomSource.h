#pragma once

#include <cstdint>
#include <random>

namespace nocturna {

// Randomness the core asks for, so tests can fix it.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A uniformly distributed number in [0, bound - 1]; bound > 0.
    virtual std::uint32_t Below(std::uint32_t bound) = 0;
};

class DefaultRandom final : public RandomSource {
  public:
    explicit DefaultRandom(std::uint64_t seed) : engine_(seed) {}
    std::uint32_t Below(std::uint32_t bound) override {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }

  private:
    std::mt19937_64 engine_;
};

}  // namespace nocturna
