// Decoding: an instruction's bytes, from the image or from a buffer, into its record.
#pragma once

#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace spc700 {

// Decodes the instruction at address. Bytes past FFFF come from the start of the image, and the
// vector of tcall and brk is read from the image.
Instruction decode(const SpcRam& ram, std::uint16_t address);

enum class DecodeStatus : std::uint8_t {
    ok,
    too_short, // the bytes end before the instruction does
};
inline constexpr std::array<std::string_view, 2> decode_status_names{"ok", "too_short"};
constexpr std::string_view name(DecodeStatus status) {
    return decode_status_names[static_cast<std::size_t>(status)];
}

// Decodes the instruction whose bytes start bytes, as if at address. The vector of tcall and brk
// is not among the bytes: such a record names its vector but has no target.
DecodeStatus decode(std::span<const std::uint8_t> bytes, std::uint16_t address,
                    Instruction& instruction);

} // namespace spc700
