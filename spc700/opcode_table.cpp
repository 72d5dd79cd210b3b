// The compile-time check of every row of the opcode table: its length, layout and flow class
// against what its template says.
#include "operand_shapes.h"

#include <algorithm>
#include <string_view>

namespace spc700::detail {

namespace {

using enum OperandLayout;

// The layout that a template's markers call for: none, one byte-sized ("*b", "*r"), one
// word-sized ("*w", "*m"), a byte then a displacement, or two bytes.
constexpr bool layout_agrees(const OpcodeEntry& row, const RowShape& shape) {
    // Both letters take one operand byte, so "bpl   $*r" fits byte1 just as "set0  $*b" does.
    const auto is_byte = [](char letter) { return letter == 'b' || letter == 'r'; };
    const std::array<char, 2>& k = shape.marker_letters;
    switch (row.layout) {
    case implied:
        return row.length == 1 && shape.marker_count == 0;
    case byte1:
        return row.length == 2 && shape.marker_count == 1 && is_byte(k[0]);
    case word1:
        return row.length == 3 && shape.marker_count == 1 && (k[0] == 'w' || k[0] == 'm');
    case byte1_byte2:
        // The second letter tells the two-marker layouts apart: "bbs0  $*b,$*r" reads its bytes in
        // order, while a pair of "*b" must be byte2_byte1, so a row with the wrong one of the two
        // fails.
        return row.length == 3 && shape.marker_count == 2 && k[0] == 'b' && k[1] == 'r';
    case byte2_byte1:
        return row.length == 3 && shape.marker_count == 2 && k[0] == 'b' && k[1] == 'b';
    }
    // Reached only by a layout value outside the enumerators, which then counts as a mismatch.
    return false;
}

// The flow class that the mnemonic and its operands call for.
constexpr FlowClass flow_of(const RowShape& shape) {
    const std::string_view mnemonic = shape.mnemonic;
    const bool branches = std::any_of(
        shape.operands.begin(), shape.operands.begin() + shape.operand_count,
        [](const OperandShape& operand) { return operand.operand.kind == OperandKind::relative; });
    // Must come before the test of branches: the operand of "bra   $*r" is relative too, and would
    // make it conditional.
    if (mnemonic == "bra") {
        return FlowClass::always_branch;
    }
    // The operand decides here, not the mnemonic, so bbs0, cbne and dbnz need no list of names.
    if (branches) {
        return FlowClass::conditional_branch;
    }
    if (mnemonic == "jmp") {
        // "jmp   $*w" (0x5F) is a plain jump; "jmp   ($*w+x)" (0x1F) is an indirect one.
        return shape.operands[0].operand.indirection == Indirection::none
                   ? FlowClass::jump
                   : FlowClass::indirect_jump;
    }
    if (mnemonic == "call") {
        return FlowClass::call;
    }
    if (mnemonic == "pcall") {
        return FlowClass::page_call;
    }
    if (mnemonic == "tcall") {
        return FlowClass::table_call;
    }
    if (mnemonic == "brk") {
        return FlowClass::software_break;
    }
    if (mnemonic == "ret" || mnemonic == "reti") {
        return FlowClass::subroutine_return;
    }
    if (mnemonic == "stop" || mnemonic == "sleep") {
        return FlowClass::halt;
    }
    // A mnemonic not named above lands here, so a new one that diverts control without a relative
    // operand needs its own case.
    return FlowClass::falls_through;
}

constexpr bool row_agrees_with_template(std::size_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    const RowShape& shape = row_shapes[opcode];
    return row.template_text != nullptr && shape.valid && layout_agrees(row, shape) &&
           row.flow == flow_of(shape);
}

constexpr bool every_row_agrees() {
    for (std::size_t opcode = 0; opcode < opcode_rows.size(); ++opcode) {
        if (!row_agrees_with_template(opcode)) {
            return false;
        }
    }
    return true;
}

// A failure stops the build without naming the opcode. Two rows swapped whole would still agree
// with their own templates; only the opcodes pinned below are tied to their place.
static_assert(every_row_agrees(),
              "an opcode row's length, layout or flow class disagrees with its template");

// The rows whose operands the template alone could be misread for.
constexpr Operand shape_operand(std::size_t opcode, std::size_t i) {
    return row_shapes[opcode].operands[i].operand;
}
static_assert(shape_operand(0x8F, 0).kind == OperandKind::direct_page &&
              shape_operand(0x8F, 1).kind == OperandKind::immediate);
static_assert(shape_operand(0xAF, 0).post_increment &&
              shape_operand(0xAF, 1).cpu_register == Register::a);
// In "and1  c,!($*m)" the mark inverts the bit operand.
static_assert(shape_operand(0x6A, 1).inverted &&
              shape_operand(0x6A, 0).cpu_register == Register::c);
// In "or    a,($*b)+y" the index follows the parentheses, unlike "($*b+x)".
static_assert(shape_operand(0x17, 1).indirection == Indirection::indirect_indexed &&
              shape_operand(0x17, 1).index == Index::y);
// The parentheses of "mov   ($*b),($*b)" do not count as indirection.
static_assert(shape_operand(0xFA, 0).indirection == Indirection::none);
// The 15 comes from the text of "tcall 15", both digits read, as the instruction has no operand
// byte.
static_assert(shape_operand(0xF1, 0).kind == OperandKind::table_index &&
              shape_operand(0xF1, 0).value == 15);
static_assert(row_shapes[0xFF].operand_count == 0 && row_shapes[0xFF].mnemonic == "stop");

} // namespace

} // namespace spc700::detail
