// Decoding an instruction's bytes into its record, as the library's sources share it: inline,
// so that a caller that knows the opcode at compile time gets code for that row alone.
#pragma once

#include "operand_shapes.h"

#include <cstddef>

namespace spc700::detail {

// The vector word of brk; tcall n's is 2n bytes below it.
inline constexpr std::uint16_t break_vector = 0xFFDE;
// pcall's operand is an offset into this page.
inline constexpr std::uint16_t call_page = 0xFF00;

// The value that an operand's marker reads from the instruction's bytes.
[[gnu::always_inline]] constexpr void decode_value(Operand& operand,
                                                   const std::array<std::uint8_t, 3>& bytes,
                                                   std::uint8_t offset,
                                                   std::uint16_t next_address) {
    const std::uint8_t byte = bytes[offset];
    switch (operand.kind) {
    case OperandKind::absolute:
        // Words are stored low byte first, always at pc+1 and pc+2.
        operand.value = static_cast<std::uint16_t>(byte | bytes[2] << 8);
        break;
    case OperandKind::memory_bit: {
        // A 13-bit address below a 3-bit bit number.
        const auto word = static_cast<std::uint16_t>(byte | bytes[2] << 8);
        operand.value = word & 0x1FFF;
        operand.bit = static_cast<std::uint8_t>(word >> 13);
        break;
    }
    case OperandKind::relative:
        // The displacement counts from the byte after the instruction.
        operand.displacement = static_cast<std::int8_t>(byte);
        operand.value = static_cast<std::uint16_t>(next_address + operand.displacement);
        break;
    default:
        operand.value = byte;
        break;
    }
}

// An operand as its row fixes it, with the value that its marker, if any, reads.
[[gnu::always_inline]] constexpr void decode_operand(Operand& operand, const OperandShape& shape,
                                                     const std::array<std::uint8_t, 3>& bytes,
                                                     const OperandOffsets& offsets,
                                                     std::uint16_t next_address) {
    operand = shape.operand;
    if (shape.marker != no_marker) {
        decode_value(operand, bytes, offsets[static_cast<std::size_t>(shape.marker)], next_address);
    }
}

// Fills the record from the instruction's bytes, bytes[0] the opcode of row. The vector word
// of tcall and brk is the caller's to read.
[[gnu::always_inline]] constexpr void decode_row(const OpcodeEntry& row, const RowShape& shape,
                                                 const std::array<std::uint8_t, 3>& bytes,
                                                 std::uint16_t address, Instruction& instruction) {
    instruction.address = address;
    instruction.opcode = bytes[0];
    instruction.length = row.length;
    instruction.bytes = bytes;
    instruction.mnemonic = shape.mnemonic;
    instruction.flow = row.flow;
    instruction.has_target = false;
    instruction.target = 0;
    instruction.vector = 0;
    instruction.operand_count = shape.operand_count;

    const OperandOffsets offsets = operand_offsets(row.layout);
    const std::uint16_t next = instruction.next_address();
    decode_operand(instruction.operands[0], shape.operands[0], bytes, offsets, next);
    decode_operand(instruction.operands[1], shape.operands[1], bytes, offsets, next);

    switch (row.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch:
        // The displacement is always the last operand.
        instruction.has_target = true;
        instruction.target = instruction.operands[instruction.operand_count - 1u].value;
        break;
    case FlowClass::jump:
    case FlowClass::call:
        instruction.has_target = true;
        instruction.target = instruction.operands[0].value;
        break;
    case FlowClass::page_call:
        instruction.has_target = true;
        instruction.target = static_cast<std::uint16_t>(call_page | instruction.operands[0].value);
        break;
    case FlowClass::table_call:
        // tcall n is opcode n1: its vector is the n-th word below brk's.
        instruction.vector = static_cast<std::uint16_t>(break_vector - 2 * (bytes[0] >> 4));
        break;
    case FlowClass::software_break:
        instruction.vector = break_vector;
        break;
    default:
        break;
    }
}

constexpr bool is_through_vector(FlowClass flow) {
    return flow == FlowClass::table_call || flow == FlowClass::software_break;
}

// The instruction's bytes at address in the image; past FFFF they come from its start, as all
// address arithmetic wraps at 16 bits.
[[gnu::always_inline]] constexpr std::array<std::uint8_t, 3> bytes_at(const SpcRam& ram,
                                                                      std::uint16_t address) {
    return {ram[address], ram[static_cast<std::uint16_t>(address + 1)],
            ram[static_cast<std::uint16_t>(address + 2)]};
}

// Decodes the instruction at address in the image, whose opcode is Opcode.
template <std::size_t Opcode>
[[gnu::always_inline]] constexpr void decode_opcode(const SpcRam& ram, std::uint16_t address,
                                                    Instruction& instruction) {
    constexpr const OpcodeEntry& row = opcode_rows[Opcode];
    decode_row(row, row_shapes[Opcode], bytes_at(ram, address), address, instruction);
    if constexpr (is_through_vector(row.flow)) {
        instruction.has_target = true;
        instruction.target = ram.word_at(instruction.vector);
    }
}

} // namespace spc700::detail
