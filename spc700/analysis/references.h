// What an instruction refers to, as the library's sources share it.
#pragma once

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
    for (std::size_t i = 0; i < instruction.operands.size(); ++i) {
        if (i < instruction.operand_count &&
            instruction.operands[i].kind == OperandKind::absolute) {
            return {ReferenceKind::data, instruction.operands[i].value};
        }
    }
    return {};
}

} // namespace spc700::detail
