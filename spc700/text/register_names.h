// The names of the hardware registers, as the library's sources share them: the sixteen I/O
// registers at 00F0 to 00FF, and the DSP registers that a program reaches through them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace spc700::detail {

// The I/O registers occupy the last sixteen bytes of page 0.
inline constexpr std::uint16_t io_first = 0x00F0;
inline constexpr std::uint16_t io_last = 0x00FF;

constexpr bool is_io_address(std::uint16_t address) {
    return address >= io_first && address <= io_last;
}

// The I/O register that selects a DSP register by its number: dspaddr; and the one that reads
// and writes the selected register: dspdata.
inline constexpr std::uint16_t dsp_address_register = 0x00F2;
inline constexpr std::uint16_t dsp_data_register = 0x00F3;

// The DSP has 128 registers; the eighth bit of a number written to dspaddr selects a read-only
// mirror of the register of the low seven.
inline constexpr std::uint8_t dsp_number_mask = 0x7F;

inline constexpr std::array<std::string_view, 16> io_register_names{
    "test",   "control", "dspaddr", "dspdata", "cpuio0", "cpuio1", "cpuio2", "cpuio3",
    "auxio4", "auxio5",  "t0div",   "t1div",   "t2div",  "t0out",  "t1out",  "t2out",
};

// By number, sixteen to each pair of lines: for n from 0 to 7, voice n's ten registers at n0 to
// n9, two globals at nC and nD, and the echo filter's tap n at nF. nA, nB, nE and 1D have no
// name; they are empty here.
// clang-format off
inline constexpr std::array<std::string_view, 128> dsp_register_names{
    "v0voll", "v0volr", "v0pitchl", "v0pitchh", "v0srcn", "v0adsr1", "v0adsr2", "v0gain",
    "v0envx", "v0outx", "", "", "mvoll", "efb",  "", "fir0",
    "v1voll", "v1volr", "v1pitchl", "v1pitchh", "v1srcn", "v1adsr1", "v1adsr2", "v1gain",
    "v1envx", "v1outx", "", "", "mvolr", "",     "", "fir1",
    "v2voll", "v2volr", "v2pitchl", "v2pitchh", "v2srcn", "v2adsr1", "v2adsr2", "v2gain",
    "v2envx", "v2outx", "", "", "evoll", "pmon", "", "fir2",
    "v3voll", "v3volr", "v3pitchl", "v3pitchh", "v3srcn", "v3adsr1", "v3adsr2", "v3gain",
    "v3envx", "v3outx", "", "", "evolr", "non",  "", "fir3",
    "v4voll", "v4volr", "v4pitchl", "v4pitchh", "v4srcn", "v4adsr1", "v4adsr2", "v4gain",
    "v4envx", "v4outx", "", "", "kon",   "eon",  "", "fir4",
    "v5voll", "v5volr", "v5pitchl", "v5pitchh", "v5srcn", "v5adsr1", "v5adsr2", "v5gain",
    "v5envx", "v5outx", "", "", "koff",  "dir",  "", "fir5",
    "v6voll", "v6volr", "v6pitchl", "v6pitchh", "v6srcn", "v6adsr1", "v6adsr2", "v6gain",
    "v6envx", "v6outx", "", "", "flg",   "esa",  "", "fir6",
    "v7voll", "v7volr", "v7pitchl", "v7pitchh", "v7srcn", "v7adsr1", "v7adsr2", "v7gain",
    "v7envx", "v7outx", "", "", "endx",  "edl",  "", "fir7",
};
// clang-format on

// The longest name of either table, for the room that a line's comment needs.
inline constexpr std::size_t longest_register_name = [] {
    std::size_t longest = 0;
    for (const std::string_view name : io_register_names) {
        longest = name.size() > longest ? name.size() : longest;
    }
    for (const std::string_view name : dsp_register_names) {
        longest = name.size() > longest ? name.size() : longest;
    }
    return longest;
}();

} // namespace spc700::detail
