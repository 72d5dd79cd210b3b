// A fixed pseudo-random 64 KB image, the same on every machine, for the benchmarks.
#pragma once

#include "spc700/spc700.h"

#include <cstdint>

namespace ondrix_bench {

inline spc700::SpcRam random_image() {
    spc700::SpcRam ram;
    std::uint32_t state = 0x2545F491; // xorshift32 from a fixed seed
    for (std::uint8_t& byte : ram.room_from(0x0000)) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return ram;
}

} // namespace ondrix_bench
