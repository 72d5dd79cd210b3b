// Decoding an instruction's bytes into its record by its row of the table, as the library's
// sources share it: inline, so that a caller that knows the opcode when compiled gets code for
// that row alone, and the others decode over the row they look up.
#pragma once

#include "opcode_table.h"

#include <cstddef>

namespace spc700::detail {

// The vector word of brk; tcall n's is 2n bytes below it.
inline constexpr std::uint16_t break_vector = 0xFFDE;
// pcall's operand is an offset into this page.
inline constexpr std::uint16_t call_page = 0xFF00;

// The value that an operand of kind reads from the instruction's bytes at offset. The kind is
// the row's, so that a row known when compiled picks the case then.
[[gnu::always_inline]] constexpr void decode_value(Operand& operand, OperandKind kind,
                                                   const std::array<std::uint8_t, 3>& bytes,
                                                   std::uint8_t offset,
                                                   std::uint16_t next_address) {
    const std::uint8_t byte = bytes[offset];
    switch (kind) {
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

constexpr bool is_through_vector(FlowClass flow) {
    return flow == FlowClass::table_call || flow == FlowClass::software_break;
}

// The vector word of a row of tcall or brk: tcall n's is the n-th word below brk's.
constexpr std::uint16_t vector_of(const OpcodeEntry& row) {
    return row.flow == FlowClass::table_call
               ? static_cast<std::uint16_t>(break_vector - 2 * row.operands[0].value)
               : break_vector;
}

// The register that indexes the value a row reads from $w+x or $w+y: the loads, compares and
// arithmetic whose source is an indexed absolute address; none for any other row, stores and
// read-modify-write instructions among them.
constexpr Register indexed_read_register(const OpcodeEntry& row) {
    const Operand& source = row.operands[1];
    const bool reads_source = row.mnemonic == Mnemonic::mov || row.mnemonic == Mnemonic::cmp ||
                              row.mnemonic == Mnemonic::adc || row.mnemonic == Mnemonic::sbc ||
                              row.mnemonic == Mnemonic::and_ || row.mnemonic == Mnemonic::or_ ||
                              row.mnemonic == Mnemonic::eor;
    if (!reads_source || row.operands[0].kind != OperandKind::cpu_register ||
        row.operands[0].indirection != Indirection::none || source.kind != OperandKind::absolute ||
        source.indirection != Indirection::none || source.index == Index::none) {
        return Register::none;
    }
    return source.index == Index::x ? Register::x : Register::y;
}

// A branch's displacement: the last value of its row, counted from the byte after the
// instruction.
[[gnu::always_inline]] constexpr std::int8_t
branch_displacement(const OpcodeEntry& row, const std::array<std::uint8_t, 3>& bytes) {
    const std::size_t values =
        std::size_t{takes_value(row.operands[0].kind)} + takes_value(row.operands[1].kind);
    return static_cast<std::int8_t>(bytes[operand_offsets(row.layout)[values - 1]]);
}

// Where the flow goes after the instruction whose bytes start bytes at address, when its
// operands name it: a branch's target, jmp's and call's word, FF00 + pcall's byte. The record's
// target, and the flow analysis' successor, without the rest of the record.
[[gnu::always_inline]] constexpr bool flow_target(const OpcodeEntry& row,
                                                  const std::array<std::uint8_t, 3>& bytes,
                                                  std::uint16_t address, std::uint16_t& target) {
    switch (row.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch:
        target = static_cast<std::uint16_t>(address + row.length + branch_displacement(row, bytes));
        return true;
    case FlowClass::jump:
    case FlowClass::call:
        target = static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8);
        return true;
    case FlowClass::page_call:
        target = static_cast<std::uint16_t>(call_page | bytes[1]);
        return true;
    default:
        return false;
    }
}

// Fills the record from the instruction's bytes, bytes[0] the opcode of row. The vector word
// of tcall and brk is the caller's to read.
[[gnu::always_inline]] constexpr void decode_row(const OpcodeEntry& row,
                                                 const std::array<std::uint8_t, 3>& bytes,
                                                 std::uint16_t address, Instruction& instruction) {
    instruction.address = address;
    instruction.opcode = bytes[0];
    instruction.length = row.length;
    instruction.bytes = bytes;
    instruction.mnemonic = row.mnemonic;
    instruction.flow = row.flow;
    instruction.target = 0;
    instruction.vector = 0;
    instruction.operand_count = row.operand_count();

    // The operands that take a value take them in text order, as the layout places them.
    const OperandOffsets offsets = operand_offsets(row.layout);
    const std::uint16_t next = instruction.next_address();
    instruction.operands[0] = row.operands[0];
    instruction.operands[1] = row.operands[1];
    const bool first_takes_value = takes_value(row.operands[0].kind);
    if (first_takes_value) {
        decode_value(instruction.operands[0], row.operands[0].kind, bytes, offsets[0], next);
    }
    if (takes_value(row.operands[1].kind)) {
        decode_value(instruction.operands[1], row.operands[1].kind, bytes,
                     offsets[first_takes_value ? 1 : 0], next);
    }

    instruction.has_target = flow_target(row, bytes, address, instruction.target);
    if (is_through_vector(row.flow)) {
        instruction.vector = vector_of(row);
    }
}

// The record of an opcode whose operand bytes are all zero, at 0000: what the row alone fixes.
constexpr Instruction row_prototype(std::size_t opcode) {
    Instruction instruction;
    decode_row(opcode_rows[opcode], {static_cast<std::uint8_t>(opcode), 0, 0}, 0x0000, instruction);
    return instruction;
}

// The instruction's bytes at address in the image; past FFFF they come from its start, as all
// address arithmetic wraps at 16 bits.
[[gnu::always_inline]] constexpr std::array<std::uint8_t, 3> bytes_at(const SpcRam& ram,
                                                                      std::uint16_t address) {
    return {ram[address], ram[static_cast<std::uint16_t>(address + 1)],
            ram[static_cast<std::uint16_t>(address + 2)]};
}

// Where the flow goes after the instruction at address in the image, when it names a target:
// flow_target's, or the word in the vector of tcall and brk.
[[gnu::always_inline]] constexpr bool target_in_image(const OpcodeEntry& row, const SpcRam& ram,
                                                      std::uint16_t address,
                                                      std::uint16_t& target) {
    if (flow_target(row, bytes_at(ram, address), address, target)) {
        return true;
    }
    if (is_through_vector(row.flow)) {
        target = ram.word_at(vector_of(row));
        return true;
    }
    return false;
}

// Decodes the instruction at address in the image by row, the row of its opcode; the vector
// of tcall and brk is read from the image.
[[gnu::always_inline]] constexpr void decode_in_image(const OpcodeEntry& row, const SpcRam& ram,
                                                      std::uint16_t address,
                                                      Instruction& instruction) {
    decode_row(row, bytes_at(ram, address), address, instruction);
    if (is_through_vector(row.flow)) {
        instruction.has_target = true;
        instruction.target = ram.word_at(instruction.vector);
    }
}

// Whether a branch reaches across the top of memory, below 0000 or above FFFF, before its target
// wraps at 16 bits.
constexpr bool reaches_across_the_top(const Instruction& instruction) {
    if (instruction.flow != FlowClass::conditional_branch &&
        instruction.flow != FlowClass::always_branch) {
        return false;
    }
    // The displacement is always the last operand.
    const Operand& branch = instruction.operands[instruction.operand_count - 1u];
    const int reached = instruction.address + instruction.length + branch.displacement;
    return reached < 0 || reached > 0xFFFF;
}

// What decoding by a row known only when running starts from, made when the library is built:
// each opcode's record of zero operand bytes at 0000; the kind of each operand that takes a value
// from the bytes (none for the others) and the offset it reads at; and the operand whose value is
// where the flow goes, a branch's target, jmp's and call's word, pcall's byte in its page (none
// for the rows that name no target in their bytes).
struct RowRecord {
    Instruction prototype;
    std::array<OperandKind, 2> value_kinds{};
    std::array<std::uint8_t, 2> value_offsets{};
    std::uint8_t target_operand = 0xFF;
    std::uint16_t target_page = 0; // or'ed into the target operand's value
};

constexpr RowRecord row_record(std::size_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    const OperandOffsets offsets = operand_offsets(row.layout);
    RowRecord record;
    record.prototype = row_prototype(opcode);
    for (std::uint8_t i = 0; i < row.operands.size(); ++i) {
        const OperandKind kind = row.operands[i].kind;
        record.value_kinds[i] = takes_value(kind) ? kind : OperandKind::none;
        const bool targets = kind == OperandKind::relative ||
                             (kind == OperandKind::absolute &&
                              (row.flow == FlowClass::jump || row.flow == FlowClass::call)) ||
                             (kind == OperandKind::page_offset && row.flow == FlowClass::page_call);
        if (targets) {
            record.target_operand = i;
        }
    }
    record.value_offsets = {offsets[0], offsets[takes_value(row.operands[0].kind) ? 1 : 0]};
    record.target_page = row.flow == FlowClass::page_call ? call_page : 0;
    return record;
}

// Every opcode's row record, made once in the library.
extern const std::array<RowRecord, 256> row_records;

// Decodes the instruction at address in the image by its opcode's row, for a caller that knows
// the opcode only when running: the record that decode_in_image makes, from the row's record
// made when the library is built, so that only the values are read from the bytes.
[[gnu::always_inline]] inline void decode_at(const SpcRam& ram, std::uint16_t address,
                                             Instruction& instruction) {
    const std::array<std::uint8_t, 3> bytes = bytes_at(ram, address);
    const RowRecord& record = row_records[bytes[0]];
    instruction = record.prototype;
    instruction.address = address;
    instruction.bytes = bytes;
    const std::uint16_t next = instruction.next_address();
    for (std::size_t i = 0; i < instruction.operands.size(); ++i) {
        if (record.value_kinds[i] != OperandKind::none) {
            decode_value(instruction.operands[i], record.value_kinds[i], bytes,
                         record.value_offsets[i], next);
        }
    }
    if (record.target_operand < instruction.operands.size()) {
        instruction.has_target = true;
        instruction.target = static_cast<std::uint16_t>(
            record.target_page | instruction.operands[record.target_operand].value);
    } else if (is_through_vector(instruction.flow)) {
        instruction.has_target = true;
        instruction.target = ram.word_at(instruction.vector);
    }
}

} // namespace spc700::detail
