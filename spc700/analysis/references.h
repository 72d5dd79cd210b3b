// What an instruction refers to, as the library's sources share it.
#pragma once

#include "../table/decoding.h"

#include "spc700/flow.h"
#include "spc700/references.h"
#include "spc700/tables.h"

namespace spc700::detail {

// The one address that an instruction refers to: reference_of, inlined.
[[gnu::always_inline]] inline Reference reference_in(const Instruction& instruction) {
    switch (instruction.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch:
    case FlowClass::jump:
        return {ReferenceKind::location, instruction.target};
    case FlowClass::call:
    case FlowClass::page_call:
    case FlowClass::table_call:
    case FlowClass::software_break:
        if (!instruction.has_target) {
            return {};
        }
        return {ReferenceKind::subroutine, instruction.target};
    default:
        break;
    }
    // A word operand or a memory bit's 13-bit address.
    for (std::size_t i = 0; i < instruction.operands.size(); ++i) {
        if (i < instruction.operand_count &&
            (instruction.operands[i].kind == OperandKind::absolute ||
             instruction.operands[i].kind == OperandKind::memory_bit)) {
            return {ReferenceKind::data, instruction.operands[i].value};
        }
    }
    return {};
}

// How an opcode's reference is read from its bytes, worked out from its row when the library is
// built, so that a walk that reads each line's reference looks it up once instead of testing the
// row's flow and operands: a branch's target, a word (a jump's or a call's target, or data),
// pcall's page, the vector of tcall and brk, a memory bit's address, or nothing.
enum class ReferenceForm : std::uint8_t {
    none,
    branch,
    location_word,
    subroutine_word,
    page_call,
    vector,
    data_word,
    data_bit,
};

struct ReferenceShape {
    ReferenceForm form = ReferenceForm::none;
    std::uint8_t displacement = 0; // a branch's: the byte that holds it
    std::uint16_t vector = 0;      // tcall's and brk's: the vector's address
};

constexpr ReferenceShape reference_shape_of(const OpcodeEntry& row) {
    ReferenceShape shape;
    switch (row.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch: {
        const std::size_t values =
            std::size_t{takes_value(row.operands[0].kind)} + takes_value(row.operands[1].kind);
        shape.form = ReferenceForm::branch;
        shape.displacement = static_cast<std::uint8_t>(operand_offsets(row.layout)[values - 1]);
        return shape;
    }
    case FlowClass::jump:
        shape.form = ReferenceForm::location_word;
        return shape;
    case FlowClass::call:
        shape.form = ReferenceForm::subroutine_word;
        return shape;
    case FlowClass::page_call:
        shape.form = ReferenceForm::page_call;
        return shape;
    case FlowClass::table_call:
    case FlowClass::software_break:
        shape.form = ReferenceForm::vector;
        shape.vector = vector_of(row);
        return shape;
    default:
        break;
    }
    // A word operand, always at pc+1 and pc+2; a memory bit's address, the word's low 13 bits.
    if (row.operands[0].kind == OperandKind::absolute ||
        row.operands[1].kind == OperandKind::absolute) {
        shape.form = ReferenceForm::data_word;
    } else if (row.operands[0].kind == OperandKind::memory_bit ||
               row.operands[1].kind == OperandKind::memory_bit) {
        shape.form = ReferenceForm::data_bit;
    }
    return shape;
}

inline constexpr std::array<ReferenceShape, 256> reference_shapes = [] {
    std::array<ReferenceShape, 256> shapes{};
    for (std::size_t opcode = 0; opcode < shapes.size(); ++opcode) {
        shapes[opcode] = reference_shape_of(opcode_rows[opcode]);
    }
    return shapes;
}();

// What reference_in gives for the record of the instruction at address in the image, read from
// its row's shape and its bytes without the whole record: the first pass of the listing with
// labels needs no more of a line. row is the row of its opcode. With source_rules, a branch
// beyond 0000 or FFFF refers to nothing, as an asar source writes it as the address it reaches.
[[gnu::always_inline]] inline Reference reference_at(const SpcRam& ram, std::uint16_t address,
                                                     const OpcodeEntry& row, bool source_rules) {
    const std::array<std::uint8_t, 3> bytes = bytes_at(ram, address);
    const ReferenceShape& shape = reference_shapes[bytes[0]];
    const auto word = static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8);
    switch (shape.form) {
    case ReferenceForm::none:
        break;
    case ReferenceForm::branch: {
        const int reached =
            address + row.length + static_cast<std::int8_t>(bytes[shape.displacement]);
        if (source_rules && (reached < 0 || reached > 0xFFFF)) {
            return {};
        }
        return {ReferenceKind::location, static_cast<std::uint16_t>(reached)};
    }
    case ReferenceForm::location_word:
        return {ReferenceKind::location, word};
    case ReferenceForm::subroutine_word:
        return {ReferenceKind::subroutine, word};
    case ReferenceForm::page_call:
        return {ReferenceKind::subroutine, static_cast<std::uint16_t>(call_page | bytes[1])};
    case ReferenceForm::vector:
        return {ReferenceKind::subroutine, ram.word_at(shape.vector)};
    case ReferenceForm::data_word:
        return {ReferenceKind::data, word};
    case ReferenceForm::data_bit:
        return {ReferenceKind::data, static_cast<std::uint16_t>(word & 0x1FFF)};
    }
    return {};
}

} // namespace spc700::detail
