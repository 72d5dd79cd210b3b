// What each row's template says about its instruction, worked out when the library is built: the
// mnemonic, and every operand of the text, registers included, with the marker that feeds it.
#pragma once

#include "opcode_table.h"

#include <string_view>

namespace spc700::detail {

inline constexpr std::int8_t no_marker = -1;

// An operand as the row fixes it: everything but the value that its marker's bytes supply.
struct OperandShape {
    Operand operand;
    std::int8_t marker = no_marker; // the marker that feeds the value, in template order
};

struct RowShape {
    std::string_view mnemonic;
    std::array<OperandShape, 2> operands{};
    std::uint8_t operand_count = 0;
    std::array<char, 2> marker_letters{}; // "b", "w", "m" or "r", in template order
    std::uint8_t marker_count = 0;
    std::array<std::uint8_t, 2> marker_operand{}; // the operand that each marker feeds
    bool valid = true;                            // the template follows the listing's syntax
};

constexpr Register register_named(std::string_view text) {
    constexpr std::array<std::pair<std::string_view, Register>, 7> names{{
        {"a", Register::a},
        {"x", Register::x},
        {"y", Register::y},
        {"ya", Register::ya},
        {"sp", Register::sp},
        {"psw", Register::psw},
        {"c", Register::c},
    }};
    for (const auto& [name, reg] : names) {
        if (text == name) {
            return reg;
        }
    }
    return Register::none;
}

constexpr bool strip_prefix(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

constexpr bool strip_suffix(std::string_view& text, std::string_view suffix) {
    if (!text.ends_with(suffix)) {
        return false;
    }
    text.remove_suffix(suffix.size());
    return true;
}

// One operand's text: a register, (x), (y) or (x)+, tcall's number, or an address form around a
// "$" and its marker.
constexpr void add_operand(RowShape& shape, std::string_view text) {
    OperandShape result;
    Operand& operand = result.operand;
    if (shape.mnemonic == "tcall") {
        operand.kind = OperandKind::table_index;
        for (const char digit : text) {
            shape.valid = shape.valid && digit >= '0' && digit <= '9';
            operand.value = static_cast<std::uint16_t>(operand.value * 10 + (digit - '0'));
        }
    } else if (register_named(text) != Register::none) {
        operand.kind = OperandKind::cpu_register;
        operand.cpu_register = register_named(text);
    } else if (text == "(x)" || text == "(y)" || text == "(x)+") {
        operand.kind = OperandKind::cpu_register;
        operand.cpu_register = text[1] == 'x' ? Register::x : Register::y;
        operand.indirection = Indirection::indirect;
        operand.post_increment = text.ends_with('+');
    } else {
        operand.inverted = strip_prefix(text, "!(") && strip_suffix(text, ")");
        const bool immediate = strip_prefix(text, "#");
        if (text.starts_with('(')) {
            text.remove_prefix(1);
            if (strip_suffix(text, "+x)")) {
                operand.indirection = Indirection::indexed_indirect;
                operand.index = Index::x;
            } else if (strip_suffix(text, ")+y")) {
                operand.indirection = Indirection::indirect_indexed;
                operand.index = Index::y;
            } else {
                // The operations from one direct-page address to another write both in
                // parentheses, although neither is read for another address.
                shape.valid = shape.valid && strip_suffix(text, ")");
            }
        } else if (strip_suffix(text, "+x")) {
            operand.index = Index::x;
        } else if (strip_suffix(text, "+y")) {
            operand.index = Index::y;
        }
        shape.valid =
            shape.valid && text.size() == 3 && text.starts_with("$*") && shape.marker_count < 2;
        const char letter = text.size() == 3 ? text[2] : '\0';
        switch (letter) {
        case 'b':
            operand.kind = immediate                   ? OperandKind::immediate
                           : shape.mnemonic == "pcall" ? OperandKind::page_offset
                                                       : OperandKind::direct_page;
            break;
        case 'w':
            operand.kind = OperandKind::absolute;
            break;
        case 'm':
            operand.kind = OperandKind::memory_bit;
            break;
        case 'r':
            operand.kind = OperandKind::relative;
            break;
        default:
            shape.valid = false;
            break;
        }
        if (shape.valid) {
            result.marker = static_cast<std::int8_t>(shape.marker_count);
            shape.marker_letters[shape.marker_count] = letter;
            shape.marker_operand[shape.marker_count] = shape.operand_count;
            ++shape.marker_count;
        }
    }
    shape.valid = shape.valid && shape.operand_count < 2;
    if (shape.valid) {
        shape.operands[shape.operand_count++] = result;
    }
}

// A template is the bare mnemonic, or the mnemonic padded to six characters and then the operand
// field, operands separated by commas; a memory bit's text holds no comma of its own.
constexpr RowShape shape_of(std::string_view text) {
    RowShape shape;
    const std::size_t blank = text.find(' ');
    shape.mnemonic = text.substr(0, blank);
    if (blank == std::string_view::npos) {
        return shape;
    }
    shape.valid = text.size() > 6 && blank <= 5 && text.find_first_not_of(' ', blank) == 6;
    for (std::size_t start = 6; shape.valid && start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        add_operand(shape, text.substr(start, comma - start));
        start = comma + 1;
    }
    return shape;
}

inline constexpr std::array<RowShape, 256> row_shapes = [] {
    std::array<RowShape, 256> shapes{};
    for (std::size_t opcode = 0; opcode < shapes.size(); ++opcode) {
        shapes[opcode] = shape_of(opcode_rows[opcode].template_text);
    }
    return shapes;
}();

} // namespace spc700::detail
