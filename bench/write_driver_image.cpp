// Writes the benchmarks' driver-like image to standard output: at 0200 a sound driver's shape,
// which starts timer 0 at 100 Hz, waits on its counter, and on each tick steps the pitch of
// eight voices in RAM tables and writes it to their DSP registers, then answers the port. Its
// bytes are assembled here by hand; all others are 00.
#include "spc700/record.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

// clang-format off
constexpr std::array<std::uint8_t, 26> main_loop{
    0x8F, 0x50, 0xFA, // 0200 mov   $fa,#$50      timer 0 target: 80 steps, 10 ms
    0x8F, 0x01, 0xF1, // 0203 mov   $f1,#$01      timer 0 on
    0xEC, 0xFD, 0x00, // 0206 mov   y,$00fd       its counter, cleared by the read
    0xF0, 0xFB,       // 0209 beq   $0206
    0xCD, 0x07,       // 020b mov   x,#$07
    0x3F, 0x00, 0x03, // 020d call  $0300         each voice
    0x1D,             // 0210 dec   x
    0x10, 0xFA,       // 0211 bpl   $020d
    0xE4, 0xF4,       // 0213 mov   a,$f4
    0xC4, 0xF4,       // 0215 mov   $f4,a
    0x5F, 0x06, 0x02, // 0217 jmp   $0206
};
constexpr std::array<std::uint8_t, 36> voice{
    0xF5, 0x00, 0x04, // 0300 mov   a,$0400+x     pitch, low byte
    0x60,             // 0303 clrc
    0x88, 0x10,       // 0304 adc   a,#$10
    0xD5, 0x00, 0x04, // 0306 mov   $0400+x,a
    0xF5, 0x08, 0x04, // 0309 mov   a,$0408+x     high byte
    0x88, 0x00,       // 030c adc   a,#$00
    0xD5, 0x08, 0x04, // 030e mov   $0408+x,a
    0x7D,             // 0311 mov   a,x
    0x9F,             // 0312 xcn   a             the voice's registers
    0x08, 0x02,       // 0313 or    a,#$02        its pitch
    0xC4, 0xF2,       // 0315 mov   $f2,a
    0xF5, 0x00, 0x04, // 0317 mov   a,$0400+x
    0xC4, 0xF3,       // 031a mov   $f3,a
    0xAB, 0xF2,       // 031c inc   $f2
    0xF5, 0x08, 0x04, // 031e mov   a,$0408+x
    0xC4, 0xF3,       // 0321 mov   $f3,a
    0x6F,             // 0323 ret
};
// clang-format on

} // namespace

int main() {
    spc700::SpcRam ram;
    for (std::size_t i = 0; i < main_loop.size(); ++i) {
        ram[static_cast<std::uint16_t>(0x0200 + i)] = main_loop[i];
    }
    for (std::size_t i = 0; i < voice.size(); ++i) {
        ram[static_cast<std::uint16_t>(0x0300 + i)] = voice[i];
    }
    const auto bytes = ram.bytes();
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
