// What an instruction refers to, as the library's sources share it.
#pragma once

#include "../table/decoding.h"

#include "spc700/flow.h"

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

// What reference_in gives for the record of the instruction at address in the image, read from
// its row and bytes without the whole record: the first pass of the listing with labels needs
// no more of a line. With source_rules, a branch beyond 0000 or FFFF refers to nothing, as an
// asar source writes it as the address it reaches.
[[gnu::always_inline]] inline Reference reference_at(const SpcRam& ram, std::uint16_t address,
                                                     const OpcodeEntry& row, bool source_rules) {
    const std::array<std::uint8_t, 3> bytes = bytes_at(ram, address);
    std::uint16_t target = 0;
    switch (row.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch: {
        const int reached = address + row.length + branch_displacement(row, bytes);
        if (source_rules && (reached < 0 || reached > 0xFFFF)) {
            return {};
        }
        flow_target(row, bytes, address, target);
        return {ReferenceKind::location, target};
    }
    case FlowClass::jump:
        flow_target(row, bytes, address, target);
        return {ReferenceKind::location, target};
    case FlowClass::call:
    case FlowClass::page_call:
        flow_target(row, bytes, address, target);
        return {ReferenceKind::subroutine, target};
    case FlowClass::table_call:
    case FlowClass::software_break:
        return {ReferenceKind::subroutine, ram.word_at(vector_of(row))};
    default:
        break;
    }
    // A word operand, always at pc+1 and pc+2; a memory bit's address, the word's low 13 bits.
    if (row.operands[0].kind == OperandKind::absolute ||
        row.operands[1].kind == OperandKind::absolute) {
        return {ReferenceKind::data, static_cast<std::uint16_t>(bytes[1] | bytes[2] << 8)};
    }
    if (row.operands[0].kind == OperandKind::memory_bit ||
        row.operands[1].kind == OperandKind::memory_bit) {
        return {ReferenceKind::data,
                static_cast<std::uint16_t>((bytes[1] | bytes[2] << 8) & 0x1FFF)};
    }
    return {};
}

} // namespace spc700::detail
