// The sound-file dump that the -spc on tests build, and their fixture: shared by the runs on
// every platform and by those through a pipe.
#pragma once

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ondrix_test::sound_file {

inline constexpr std::size_t header_size = 0x100;
inline constexpr std::size_t shortest_dump = header_size + 0x10000;

// The header: the signature, a version text, and the saved program counter at 25 and 26, low
// byte first; the registers after it are left zero.
inline std::string header(std::uint16_t saved_pc, const std::string& version = " v0.30") {
    std::string bytes(header_size, '\0');
    bytes.replace(0, 27 + version.size(), "SNES-SPC700 Sound File Data" + version);
    bytes[0x25] = static_cast<char>(saved_pc & 0xFF);
    bytes[0x26] = static_cast<char>(saved_pc >> 8);
    return bytes;
}

// The RAM of every fixture: the ff filler, a jump at 0000, a small loop at 0a53 and nop (00) in
// the 64 bytes from ffc0 to the top.
inline std::string ram() {
    std::string bytes(0x10000, '\xff');
    bytes.replace(0x0000, 3, "\x5f\x53\x0a");
    bytes.replace(0x0A53, 7, "\xe8\x12\x8f\x34\xf2\x2f\xf9");
    bytes.replace(0xFFC0, 0x40, std::string(0x40, '\0'));
    return bytes;
}

// A whole dump saved at 0a53, with the DSP registers and a further block after the RAM.
inline std::string dump() { return header(0x0A53) + ram() + std::string(0x80, '\x00') + "extra"; }

inline const std::string loop = listing_of({
    "0a53: e8 12     mov   a,#$12",
    "0a55: 8f 34 f2  mov   $f2,#$34",
    "0a58: 2f f9     bra   $0a53",
});

class SoundFile : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("song.spc");
    std::string out = scratch.path("song.s");
};

} // namespace ondrix_test::sound_file
