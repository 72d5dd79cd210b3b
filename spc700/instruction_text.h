// An instruction's text written from its decoded record alone, in the listing's syntax or in
// asar's, with a label's name in place of the address that it labels. The listing without labels
// has a faster formatter of its own (line_formatter.cpp) that gives the same text.
#pragma once

#include "spc700/spc700.h"

#include <array>
#include <cstddef>

namespace spc700::detail {

enum class Dialect : std::uint8_t {
    listing, // the listing's own syntax
    asar,    // what the asar assembler reads back into the same bytes
};

// The longest instruction text of either dialect, with a name in place of an address:
// "cbne  $12+x,$fff0-$10000".
inline constexpr std::size_t longest_instruction_text = 24;

// A label's name, "sub_xxxx", "loc_xxxx" or "dat_xxxx".
inline constexpr std::size_t label_name_size = 8;
using LabelName = std::array<char, label_name_size>;

struct TextChoices {
    Dialect dialect = Dialect::listing;
    bool branch_targets = true; // the listing's relative operands as targets, not as stored
    // The name that stands for the address that the instruction refers to, or nullptr.
    const LabelName* name = nullptr;
};

// Writes the instruction's text at out, without line end; returns its size, at most
// longest_instruction_text.
std::size_t write_instruction_text(char* out, const Instruction& instruction,
                                   const TextChoices& choices);

} // namespace spc700::detail
