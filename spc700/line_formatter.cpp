// The listing line: address column, byte column, the instruction text with its operands, and
// the comment that names the registers the operands address.
#include "line_format.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace spc700 {

namespace {

using namespace formatting;

// Decodes, renders and writes the instruction at pc, for an opcode known when compiled.
template <std::size_t Opcode>
bool list_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                 std::int32_t previous_line, ListingStream& listing) {
    // The row is bound at compile time, so each instantiation reads its lengths and format rules
    // as constants, with no table lookup per line.
    constexpr const FormatRow& row = format_rows[Opcode];
    Instruction instruction;
    detail::decode_opcode<Opcode>(ram, pc, instruction);
    const detail::LineContext context{&ram, previous_line, nullptr};
    const std::size_t size =
        format_row<false>(row, listing.line_room(), instruction, format, context);
    return commit_and_advance(listing, size, pc, row.length);
}

// The pack expands in index order, so entry n holds list_opcode<n> and an opcode byte can index
// the table directly.
template <std::size_t... Opcodes>
constexpr std::array<detail::ListFunction, 256> listers_for(std::index_sequence<Opcodes...>) {
    return {&list_opcode<Opcodes>...};
}

} // namespace

// Finds the row at run time from the decoded opcode and passes an empty context, so no image or
// previous line reaches the formatter. It only fills line and returns the size; committing is left
// to the caller, as in emit_line.
std::size_t format_line(LineRoom line, const Instruction& instruction,
                        const FormatSettings& format) {
    return format_row<false>(format_rows[instruction.opcode], line, instruction, format, {});
}

bool emit_line(std::uint16_t& pc, const Instruction& instruction, const FormatSettings& format,
               ListingStream& listing) {
    const std::size_t size = format_line(listing.line_room(), instruction, format);
    return commit_and_advance(listing, size, pc, instruction.length);
}

// The -1 means no line came before, the same value write_listing uses at its start and after a
// data line.
bool disassemble_one(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                     ListingStream& listing) {
    return detail::listers[ram[pc]](pc, ram, format, -1, listing);
}

// The table is built at compile time and has an entry for every byte value, so indexing it with a
// byte needs no range check.
constinit const std::array<detail::ListFunction, 256> detail::listers =
    listers_for(std::make_index_sequence<256>{});

std::size_t format_data_line(LineRoom line, std::uint16_t address,
                             std::span<const std::uint8_t> bytes, const FormatSettings& format) {
    char* out = put_address_column(line.data(), address, format);
    if (format.byte_column) {
        // Blanks replace the byte column to keep the text aligned. The literal must hold at least
        // byte_column characters, or the copy reads past it.
        std::memcpy(out, "          ", byte_column);
        out += byte_column;
    }
    out = put_data_text(out, bytes);
    *out++ = '\r';
    *out++ = '\n';
    // The size includes the two line-end characters.
    return static_cast<std::size_t>(out - line.data());
}

} // namespace spc700
