// Decoding: the opcode byte at pc selects its row of the table, which drives the line.
#include "spc700/spc700.h"

namespace spc700 {

bool disassemble_one(Settings& settings, const SpcRam& ram, ListingStream& listing) {
    const OpcodeEntry& row = opcode_table[ram[settings.pc]];
    return emit_line(settings, ram, listing, row.length, row.template_text,
                     operand_offsets(row.layout));
}

} // namespace spc700
