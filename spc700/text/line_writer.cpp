// The listing line: one record rendered by the text writer, and the per-opcode listers that
// decode and render an instruction of the image from its opcode's precompiled forms.
#include "line_writer.h"

#include <utility>

namespace spc700 {

namespace {

using namespace formatting;

// Decodes, renders and writes the instruction at pc in the listing's syntax, for an opcode known
// when compiled.
template <std::size_t Opcode>
bool list_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format, DspNames dsp,
                 ListingStream& listing) {
    // A copy of the row known when compiled, so that decoding folds its columns into the code.
    static constexpr OpcodeEntry row = opcode_rows[Opcode];
    Instruction instruction;
    detail::decode_in_image(row, ram, pc, instruction);
    const LineContext context{dsp, {}};
    const std::size_t size =
        format_row<false>(format_rows[Opcode], listing.line_room(), instruction, format, context);
    return commit_and_advance(listing, size, pc, row.length);
}

template <std::size_t... Opcodes>
constexpr std::array<detail::ListFunction, 256> listers_for(std::index_sequence<Opcodes...>) {
    return {&list_opcode<Opcodes>...};
}

} // namespace

constinit const std::array<detail::ListFunction, 256> detail::listers =
    listers_for(std::make_index_sequence<256>{});

std::size_t format_line(LineRoom line, const Instruction& instruction,
                        const FormatSettings& format) {
    return has_its_rows_shape(instruction) ? format_record(line, instruction, format, {}, false)
                                           : write_record(line, instruction, format, {}, false);
}

bool emit_line(std::uint16_t& pc, const Instruction& instruction, const FormatSettings& format,
               ListingStream& listing) {
    const std::size_t size = format_line(listing.line_room(), instruction, format);
    return commit_and_advance(listing, size, pc, instruction.length);
}

bool disassemble_one(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                     ListingStream& listing) {
    if (format.syntax == Syntax::asar) {
        Instruction instruction;
        detail::decode_at(ram, pc, instruction);
        const std::size_t size = format_record(listing.line_room(), instruction, format, {}, false);
        return commit_and_advance(listing, size, pc, instruction.length);
    }
    return detail::listers[ram[pc]](pc, ram, format, {}, listing);
}

std::size_t format_data_line(LineRoom line, std::uint16_t address,
                             std::span<const std::uint8_t> bytes, const FormatSettings& format) {
    return format_data_text(line, address, bytes, format);
}

} // namespace spc700
