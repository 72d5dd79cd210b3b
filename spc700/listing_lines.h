// What the walk over the image asks of the formatter, as the library's sources share it.
#pragma once

#include "instruction_text.h"

#include "spc700/spc700.h"

namespace spc700::detail {

// What a line's text may need beyond its record: the image and the address of the instruction
// line before it (-1 for none), for the DSP register that a dspdata access reaches; and the name
// of the label that the instruction refers to, or nullptr.
struct LineContext {
    const SpcRam* ram = nullptr;
    std::int32_t previous_line = -1;
    const LabelName* name = nullptr;
};

// The first address after a data line that starts at address: the next instruction start, the
// next multiple of 8, or the stop when it lies above address, whichever comes first; never past
// the top of memory, which is a multiple of 8.
inline std::uint32_t data_line_end(std::uint16_t address, std::uint16_t stop,
                                   const InstructionStarts& starts) {
    std::uint32_t end = (address | (data_line_bytes - 1)) + 1u;
    if (stop > address && stop < end) {
        end = stop;
    }
    return starts.first_in(address + 1u, end);
}

// disassemble_one for each opcode within a listing, after the instruction line at previous_line
// (-1 for none).
using ListFunction = bool (*)(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                              std::int32_t previous_line, ListingStream& listing);
extern const std::array<ListFunction, 256> listers;

// format_line with labels and asar's syntax as the settings ask: the text with context's name in
// place of the address it labels, and the comment padded to the longest text of either syntax.
// Branches that reach across the top of memory are the caller's to write in asar's syntax.
std::size_t format_instruction(LineRoom line, const Instruction& instruction,
                               const FormatSettings& format, const LineContext& context);

} // namespace spc700::detail
