// An instruction's text: the one writer of the record in the listing's syntax or in asar's, with
// a name in place of the address that the instruction refers to. It writes through a sink, so
// that a renderer of its own can take the text piece by piece (the mnemonic and the punctuation
// as text, each operand's digits as a field, a name where one stands for an address); the
// listing's lines, the opcode table's templates and the formatter's precompiled forms are all
// written by it.
#pragma once

#include "spc700/format.h"
#include "spc700/record.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace spc700 {

// The longest instruction text of either syntax, with no name or a name of 8 characters in
// place of an address (a label's, "sub_xxxx"): "cbne  $12+x,$fff0-$10000".
inline constexpr std::size_t longest_instruction_text = 24;

// Which byte of an address an immediate holds, when the text writes it by the address's name:
// the low byte ("#<name", asar "#name&$ff") or the high byte ("#>name", asar "#name>>8").
enum class ImmediateHalf : std::uint8_t { none, low, high };
inline constexpr std::array<std::string_view, 3> immediate_half_names{"", "low", "high"};
constexpr std::string_view name(ImmediateHalf half) {
    return immediate_half_names[static_cast<std::size_t>(half)];
}

// How the text is written: its syntax, the listing's branch operands as targets or as stored,
// and the name that stands for the address that the instruction refers to (that of a word
// operand, a branch target or a memory bit's address, or with half that of the address whose
// byte the immediate holds); empty for none.
struct TextOptions {
    Syntax syntax = Syntax::listing;
    bool branch_targets = true;
    std::string_view name;
    ImmediateHalf half = ImmediateHalf::none;
};

// The digits that stand for an operand's value, by what they show.
enum class Field : std::uint8_t {
    none,
    byte,         // two digits: an immediate, a direct-page address, a page offset
    word,         // four digits: an absolute address
    memory_bit,   // four digits, the separator and the bit: "1234,5"
    target,       // four digits: a branch's target
    displacement, // two digits: a branch's displacement as stored
};
inline constexpr std::array<std::string_view, 6> field_names{
    "", "byte", "word", "memory_bit", "target", "displacement"};
constexpr std::string_view name(Field field) {
    return field_names[static_cast<std::size_t>(field)];
}

// The characters that a field's digits take.
constexpr std::size_t field_width(Field field) {
    switch (field) {
    case Field::word:
    case Field::target:
        return 4;
    case Field::memory_bit:
        return 6;
    case Field::byte:
    case Field::displacement:
        return 2;
    case Field::none:
        break;
    }
    return 0;
}

// What write_text writes to: text(piece) and character(c) for the mnemonic, the blanks and the
// punctuation ("$", "#", "(", "+x", ","); field(field, index, operand, separator) for the digits
// of operand index's value, after the "$" that the writer has given as a character (a memory
// bit's field holds the separator before its bit: ',' in the listing's syntax, '.' in asar's);
// and name(index, name) for the name that stands for operand index's address, in place of the
// "$" and the digits.
template <typename Sink>
concept TextSink = requires(Sink& sink, std::string_view piece, char c, Field field,
                            std::size_t index, const Operand& operand) {
    sink.text(piece);
    sink.character(c);
    sink.field(field, index, operand, c);
    sink.name(index, piece);
};

namespace text_rules {

constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// asar's dialect, where it differs from the listing's: "p" for psw, "(x+)" for "(x)+", "!$*m"
// for "!($*m)", "." before a memory bit's number, the direct-page pairs without parentheses,
// tset1 and tclr1 as "tset" and "tclr" with the accumulator that they compare with written
// out, and branch targets as reached, beyond 0000 or FFFF, rather than wrapped.
constexpr bool is_test_and_change(Mnemonic mnemonic) {
    return mnemonic == Mnemonic::tset1 || mnemonic == Mnemonic::tclr1;
}

// The bit instructions spell their bit number as the mnemonic's last character in both
// syntaxes, "set0" to "set7", "clr0" to "clr7", "bbs0" to "bbs7", "bbc0" to "bbc7": by the
// mnemonic's place in this list, then by bit.
inline constexpr std::array<Mnemonic, 4> bit_mnemonics{Mnemonic::set1, Mnemonic::clr1,
                                                       Mnemonic::bbs, Mnemonic::bbc};
inline constexpr std::array<std::string_view, 32> bit_spellings{
    "set0", "set1", "set2", "set3", "set4", "set5", "set6", "set7", "clr0", "clr1", "clr2",
    "clr3", "clr4", "clr5", "clr6", "clr7", "bbs0", "bbs1", "bbs2", "bbs3", "bbs4", "bbs5",
    "bbs6", "bbs7", "bbc0", "bbc1", "bbc2", "bbc3", "bbc4", "bbc5", "bbc6", "bbc7",
};

constexpr std::string_view register_text(Register which, Syntax syntax) {
    return syntax == Syntax::asar && which == Register::psw ? "p" : name(which);
}

// The operations from one direct-page address to another, which the listing writes with both
// addresses in parentheses.
constexpr bool is_direct_page_pair(const Instruction& instruction) {
    const auto plain_direct_page = [](const Operand& operand) {
        return operand.kind == OperandKind::direct_page && operand.index == Index::none &&
               operand.indirection == Indirection::none;
    };
    return instruction.operand_count == 2 && plain_direct_page(instruction.operands[0]) &&
           plain_direct_page(instruction.operands[1]);
}

// The mnemonic padded to six characters, the operand field from the seventh.
inline constexpr std::size_t operand_column = 6;

template <typename Sink> constexpr void write_decimal(Sink& out, unsigned value) {
    if (value >= 10) {
        out.character(static_cast<char>('0' + value / 10));
    }
    out.character(static_cast<char>('0' + value % 10));
}

template <typename Sink> constexpr void write_hex(Sink& out, std::uint32_t value, int digits) {
    out.character('$');
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out.character(hex_digit(value >> shift));
    }
}

// A value's field after its "$", or the name in place of both.
template <typename Sink>
constexpr void write_value(Sink& out, Field field, std::size_t index, const Operand& operand,
                           std::string_view name) {
    if (!name.empty()) {
        out.name(index, name);
        return;
    }
    out.character('$');
    out.field(field, index, operand, ',');
}

template <typename Sink> constexpr void write_index(Sink& out, Index index) {
    if (index != Index::none) {
        out.text(index == Index::x ? "+x" : "+y");
    }
}

// A branch operand: the listing's displacement as stored, when branch targets are off; else the
// name, or the target; in asar's syntax the target that the branch reaches without wrapping,
// written as asar computes it from the next address.
template <typename Sink>
constexpr void write_branch(Sink& out, const Instruction& instruction, std::size_t index,
                            const TextOptions& options) {
    const Operand& operand = instruction.operands[index];
    if (options.syntax == Syntax::listing && !options.branch_targets) {
        out.character('$');
        out.field(Field::displacement, index, operand, ',');
        return;
    }
    const int reached = instruction.address + instruction.length + operand.displacement;
    if (options.syntax == Syntax::asar && options.name.empty() && reached > 0xFFFF) {
        write_hex(out, static_cast<std::uint32_t>(reached), 5);
    } else if (options.syntax == Syntax::asar && options.name.empty() && reached < 0) {
        write_hex(out, operand.value, 4);
        out.text("-$10000");
    } else {
        write_value(out, Field::target, index, operand, options.name);
    }
}

template <typename Sink>
constexpr void write_operand(Sink& out, const Instruction& instruction, std::size_t index,
                             const TextOptions& options, bool direct_page_pair) {
    const Operand& operand = instruction.operands[index];
    const bool asar = options.syntax == Syntax::asar;
    switch (operand.kind) {
    case OperandKind::cpu_register:
        if (operand.indirection == Indirection::indirect) {
            out.character('(');
            out.text(register_text(operand.cpu_register, options.syntax));
            out.text(operand.post_increment ? (asar ? "+)" : ")+") : ")");
        } else {
            out.text(register_text(operand.cpu_register, options.syntax));
        }
        return;
    case OperandKind::immediate:
        out.character('#');
        if (options.half != ImmediateHalf::none && !options.name.empty()) {
            const bool low = options.half == ImmediateHalf::low;
            if (asar) {
                out.name(index, options.name);
                out.text(low ? "&$ff" : ">>8");
            } else {
                out.character(low ? '<' : '>');
                out.name(index, options.name);
            }
            return;
        }
        write_value(out, Field::byte, index, operand, {});
        return;
    case OperandKind::page_offset:
        write_value(out, Field::byte, index, operand, {});
        return;
    case OperandKind::table_index:
        write_decimal(out, operand.value);
        return;
    case OperandKind::relative:
        write_branch(out, instruction, index, options);
        return;
    case OperandKind::memory_bit:
        if (!options.name.empty()) {
            // asar reads "!name" as a define: the name of an inverted bit is in parentheses,
            // the bit after them.
            out.text(operand.inverted ? "!(" : "");
            out.name(index, options.name);
            out.text(operand.inverted && asar ? ")." : asar ? "." : ",");
            out.character(static_cast<char>('0' + (operand.bit & 7)));
            out.text(operand.inverted && !asar ? ")" : "");
            return;
        }
        if (operand.inverted) {
            out.text(asar ? "!" : "!(");
        }
        out.character('$');
        out.field(Field::memory_bit, index, operand, asar ? '.' : ',');
        if (operand.inverted && !asar) {
            out.character(')');
        }
        return;
    case OperandKind::direct_page:
    case OperandKind::absolute: {
        // Only words take names: asar assembles a name in the word form whatever its value.
        const bool word = operand.kind == OperandKind::absolute;
        const std::string_view name = word ? options.name : std::string_view{};
        const Field field = word ? Field::word : Field::byte;
        switch (operand.indirection) {
        case Indirection::indexed_indirect:
            out.character('(');
            write_value(out, field, index, operand, name);
            write_index(out, operand.index);
            out.character(')');
            return;
        case Indirection::indirect_indexed:
            out.character('(');
            write_value(out, field, index, operand, name);
            out.character(')');
            write_index(out, operand.index);
            return;
        default:
            break;
        }
        const bool parenthesised = direct_page_pair && !asar;
        if (parenthesised) {
            out.character('(');
        }
        write_value(out, field, index, operand, name);
        write_index(out, operand.index);
        if (parenthesised) {
            out.character(')');
        }
        return;
    }
    case OperandKind::none:
        return;
    }
}

} // namespace text_rules

// The mnemonic as the text spells it in syntax: the datasheet's name, but for the bit
// instructions with the first operand's bit number ("set3", "clr0", "bbs7", "bbc2"), and in
// asar's syntax tset1 and tclr1 as "tset" and "tclr".
constexpr std::string_view spelled_mnemonic(const Instruction& instruction, Syntax syntax) {
    for (std::size_t i = 0; i < text_rules::bit_mnemonics.size(); ++i) {
        if (instruction.mnemonic == text_rules::bit_mnemonics[i]) {
            return text_rules::bit_spellings[8 * i + (instruction.operands[0].bit & 7u)];
        }
    }
    if (syntax == Syntax::asar && text_rules::is_test_and_change(instruction.mnemonic)) {
        return instruction.mnemonic == Mnemonic::tset1 ? "tset" : "tclr";
    }
    return name(instruction.mnemonic);
}

// Writes the instruction's text to out: the spelled mnemonic and, when there are operands, the
// blanks that pad it to six characters and the operands, separated by commas, in the order of
// the text. No columns, no indent and no line end; at most longest_instruction_text characters
// with no name or a name of 8 characters.
template <TextSink Sink>
constexpr void write_text(Sink& out, const Instruction& instruction, const TextOptions& options) {
    const std::string_view mnemonic = spelled_mnemonic(instruction, options.syntax);
    out.text(mnemonic);
    if (instruction.operand_count == 0) {
        return;
    }
    for (std::size_t i = mnemonic.size(); i < text_rules::operand_column; ++i) {
        out.character(' ');
    }
    const bool pair = text_rules::is_direct_page_pair(instruction);
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        if (i > 0) {
            out.character(',');
        }
        text_rules::write_operand(out, instruction, i, options, pair);
    }
    if (options.syntax == Syntax::asar && text_rules::is_test_and_change(instruction.mnemonic)) {
        out.text(",a");
    }
}

// Writes the instruction's text, as write_text gives it, to the start of text and returns its
// size. Only what fits is written: a text of longest_instruction_text characters holds any
// text without a name.
std::size_t format_text(std::span<char> text, const Instruction& instruction,
                        const TextOptions& options = {});

} // namespace spc700
