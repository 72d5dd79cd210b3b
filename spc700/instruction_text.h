// An instruction's text written from its decoded record alone, in the listing's syntax or in
// asar's, with a label's name in place of the address that it labels; and the register names of
// the comment, from the record too. The listing without labels has a faster formatter of its own
// (line_formatter.cpp) that gives the same text.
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

// Whether an operand stands for exactly one memory address, and may so name an I/O register in
// the register comment: a direct-page byte, an absolute word or a memory bit's address, neither
// indexed nor read for another address. The word of jmp and call is a place in the program, not
// data.
constexpr bool names_address(FlowClass flow, const Operand& operand) {
    if (flow == FlowClass::jump || flow == FlowClass::call) {
        return false;
    }
    const bool one_address = operand.kind == OperandKind::direct_page ||
                             operand.kind == OperandKind::absolute ||
                             operand.kind == OperandKind::memory_bit;
    return one_address && operand.index == Index::none && operand.indirection == Indirection::none;
}

// The longest register comment: "  ; ", then two names, each "dspdata (" a DSP register's name
// ")" at the longest, separated by ", ".
inline constexpr std::size_t longest_register_comment = 4 + 2 * 18 + 2;

// Writes the register comment of the instruction at out: "  ; " and the names of the registers
// that its operands address, in the order of the text, separated by ", "; nothing when no
// operand names one. A name dspdata becomes "dspdata (name)" when selected_dsp, the DSP register
// number that the line before selected (-1 for none), has a name. Returns its size.
std::size_t write_register_comment(char* out, const Instruction& instruction, int selected_dsp);

// Whether the instruction is "mov $f2,#$nn", which selects DSP register nn for the next access
// through dspdata; returns nn, or -1.
int dsp_register_selected_by(const Instruction& instruction);

} // namespace spc700::detail
