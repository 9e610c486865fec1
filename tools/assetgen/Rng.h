#pragma once

#include <cstdint>

// Small deterministic random generator (splitmix64): the same seed gives the same sequence on
// every machine, which keeps the generated assets byte-identical between runs.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : mState(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float uniform() { return float(next() >> 40) / float(1ull << 24); }
    // Uniform in [lo, hi).
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
    // Uniform in [-1, 1).
    float signedUnit() { return uniform() * 2.0f - 1.0f; }

  private:
    std::uint64_t mState;
};
