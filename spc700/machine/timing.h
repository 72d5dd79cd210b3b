// The cycles of every opcode, as the processor's timing page gives them: a 16x16 grid in opcode
// order. A conditional branch that is taken costs branch_taken_cycles more; bra is always taken.
#pragma once

#include <array>
#include <cstdint>

namespace spc700::detail {

inline constexpr std::uint32_t branch_taken_cycles = 2;

// clang-format off
inline constexpr std::array<std::uint8_t, 256> opcode_cycles{
    //         _0  _1  _2  _3  _4  _5  _6  _7  _8  _9  _A  _B  _C  _D  _E  _F
    /* 0x0_ */  2,  8,  4,  5,  3,  4,  3,  6,  2,  6,  5,  4,  5,  4,  6,  8,
    /* 0x1_ */  2,  8,  4,  5,  4,  5,  5,  6,  5,  5,  6,  5,  2,  2,  4,  6,
    /* 0x2_ */  2,  8,  4,  5,  3,  4,  3,  6,  2,  6,  5,  4,  5,  4,  5,  4,
    /* 0x3_ */  2,  8,  4,  5,  4,  5,  5,  6,  5,  5,  6,  5,  2,  2,  3,  8,
    /* 0x4_ */  2,  8,  4,  5,  3,  4,  3,  6,  2,  6,  4,  4,  5,  4,  6,  6,
    /* 0x5_ */  2,  8,  4,  5,  4,  5,  5,  6,  5,  5,  4,  5,  2,  2,  4,  3,
    /* 0x6_ */  2,  8,  4,  5,  3,  4,  3,  6,  2,  6,  4,  4,  5,  4,  5,  5,
    /* 0x7_ */  2,  8,  4,  5,  4,  5,  5,  6,  5,  5,  5,  5,  2,  2,  3,  6,
    /* 0x8_ */  2,  8,  4,  5,  3,  4,  3,  6,  2,  6,  5,  4,  5,  2,  4,  5,
    /* 0x9_ */  2,  8,  4,  5,  4,  5,  5,  6,  5,  5,  5,  5,  2,  2, 12,  5,
    /* 0xA_ */  3,  8,  4,  5,  3,  4,  3,  6,  2,  6,  4,  4,  5,  2,  4,  4,
    /* 0xB_ */  2,  8,  4,  5,  4,  5,  5,  6,  5,  5,  5,  5,  2,  2,  3,  4,
    /* 0xC_ */  3,  8,  4,  5,  4,  5,  4,  7,  2,  5,  6,  4,  5,  2,  4,  9,
    /* 0xD_ */  2,  8,  4,  5,  5,  6,  6,  7,  4,  5,  5,  5,  2,  2,  6,  3,
    /* 0xE_ */  2,  8,  4,  5,  3,  4,  3,  6,  2,  4,  5,  3,  4,  3,  4,  7,
    /* 0xF_ */  2,  8,  4,  5,  4,  5,  5,  6,  3,  4,  5,  4,  2,  2,  4,  7,
};
// clang-format on

} // namespace spc700::detail
