// The decoded record is complete: a renderer that sees only the public record, never the
// table's texts, writes every opcode's text exactly as the listing does.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using spc700::Index;
using spc700::Indirection;
using spc700::Instruction;
using spc700::Operand;
using spc700::OperandKind;
using spc700::Register;

std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string register_name(Register which) {
    switch (which) {
    case Register::a:
        return "a";
    case Register::x:
        return "x";
    case Register::y:
        return "y";
    case Register::ya:
        return "ya";
    case Register::sp:
        return "sp";
    case Register::psw:
        return "psw";
    case Register::c:
        return "c";
    case Register::none:
        break;
    }
    return "?";
}

// An address with its index and indirection: "$12+x", "($12+x)", "($12)+y".
std::string address_text(const Operand& operand, int digits) {
    const std::string address = "$" + hex(operand.value, digits);
    const std::string index = operand.index == Index::x   ? "+x"
                              : operand.index == Index::y ? "+y"
                                                          : "";
    switch (operand.indirection) {
    case Indirection::indexed_indirect:
        return "(" + address + index + ")";
    case Indirection::indirect_indexed:
        return "(" + address + ")" + index;
    default:
        return address + index;
    }
}

std::string operand_text(const Instruction& instruction, const Operand& operand,
                         bool branch_targets) {
    switch (operand.kind) {
    case OperandKind::cpu_register: {
        const std::string name = register_name(operand.cpu_register);
        if (operand.indirection != Indirection::indirect) {
            return name;
        }
        return "(" + name + ")" + (operand.post_increment ? "+" : "");
    }
    case OperandKind::immediate:
        return "#$" + hex(operand.value, 2);
    case OperandKind::page_offset:
        return "$" + hex(operand.value, 2);
    case OperandKind::table_index:
        return std::to_string(operand.value);
    case OperandKind::relative:
        return branch_targets ? "$" + hex(operand.value, 4)
                              : "$" + hex(static_cast<std::uint8_t>(operand.displacement), 2);
    case OperandKind::memory_bit: {
        const std::string bit = "$" + hex(operand.value, 4) + "," + std::to_string(operand.bit);
        return operand.inverted ? "!(" + bit + ")" : bit;
    }
    case OperandKind::direct_page: {
        // The listing writes both addresses of a direct-page-to-direct-page operation in
        // parentheses.
        const bool pair = instruction.operand_count == 2 &&
                          instruction.operands[0].kind == OperandKind::direct_page &&
                          instruction.operands[1].kind == OperandKind::direct_page &&
                          instruction.operands[0].index == Index::none &&
                          instruction.operands[1].index == Index::none &&
                          instruction.operands[0].indirection == Indirection::none &&
                          instruction.operands[1].indirection == Indirection::none;
        const std::string address = address_text(operand, 2);
        return pair ? "(" + address + ")" : address;
    }
    case OperandKind::absolute:
        return address_text(operand, 4);
    case OperandKind::none:
        break;
    }
    return "?";
}

std::string render(const Instruction& instruction, bool branch_targets) {
    std::string text(instruction.mnemonic);
    if (instruction.operand_count == 0) {
        return text;
    }
    text.resize(6, ' ');
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += operand_text(instruction, instruction.operands[i], branch_targets);
    }
    return text;
}

std::string listing_text(const Instruction& instruction, bool branch_targets) {
    spc700::FormatSettings format;
    format.address_column = false;
    format.byte_column = false;
    format.branch_targets = branch_targets;
    spc700::LineBuffer line;
    const std::size_t size = spc700::format_line(line, instruction, format);
    return std::string(line.data(), size - 2);
}

TEST(Record, RendersEveryOpcodeAsTheListingDoes) {
    // Operand bytes that make order, width and the memory bit's parts visible.
    const std::vector<std::vector<std::uint8_t>> operand_bytes = {
        {0x12, 0xB4}, {0xF4, 0x00}, {0x80, 0x7F}, {0xFF, 0xFF}};
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        for (const std::vector<std::uint8_t>& operands : operand_bytes) {
            const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(opcode), operands[0],
                                                     operands[1]};
            Instruction instruction;
            ASSERT_EQ(spc700::decode(bytes, 0x0400, instruction), spc700::DecodeStatus::ok);
            for (const bool branch_targets : {true, false}) {
                EXPECT_EQ(render(instruction, branch_targets),
                          listing_text(instruction, branch_targets))
                    << "opcode " << hex(opcode, 2);
            }
        }
    }
}

} // namespace
