// A pseudo-random 64 KB image, the same on every machine for the same seed, for the benchmarks;
// without a seed, the fixed image that most of them measure.
#pragma once

#include "spc700/spc700.h"

#include <cstdint>

namespace ondrix_bench {

inline constexpr std::uint32_t fixed_seed = 0x2545F491;

// seed: not 0, which xorshift32 never leaves.
inline spc700::SpcRam random_image(std::uint32_t seed = fixed_seed) {
    spc700::SpcRam ram;
    std::uint32_t state = seed; // xorshift32
    for (std::uint8_t& byte : ram.room_from(0x0000)) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return ram;
}

} // namespace ondrix_bench
