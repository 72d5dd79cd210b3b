// The one writer of an instruction's text: the record, in the listing's syntax or in asar's, with
// a label's name in place of the address that the instruction refers to. It writes through a
// sink, so that the same rules give the text of a line, the opcode table's templates (checked
// when the library is built) and the formatter's precompiled text forms.
#pragma once

#include "spc700/format.h"
#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spc700::detail {

// The longest instruction text of either syntax, with a name in place of an address:
// "cbne  $12+x,$fff0-$10000".
inline constexpr std::size_t longest_instruction_text = 24;

// A label's name, "sub_xxxx", "loc_xxxx" or "dat_xxxx".
inline constexpr std::size_t label_name_size = 8;
using LabelName = std::array<char, label_name_size>;

// Which byte of an address an immediate holds, when the listing writes it by the address's name:
// the low byte ("#<name", asar "#name&$ff") or the high byte ("#>name", asar "#name>>8").
enum class ImmediateHalf : std::uint8_t { none, low, high };

struct TextOptions {
    Syntax syntax = Syntax::listing;
    bool branch_targets = true; // the listing's relative operands as targets, not as stored
    // The name that stands for the address that the instruction refers to: that of a word
    // operand, a branch target or a memory bit's address, or with half that of the address whose
    // byte the immediate holds. Empty for none.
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

constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// A sink takes the text piece by piece: text(std::string_view), character(char), the digits of
// an operand's value field(Field, operand index, operand, separator) after the "$" that the
// writer supplies, and name(operand index, std::string_view) in place of "$" and the digits.

// asar's dialect, where it differs from the listing's: "p" for psw, "(x+)" for "(x)+", "!$*m"
// for "!($*m)", "." before a memory bit's number, the direct-page pairs without parentheses,
// tset1 and tclr1 as "tset" and "tclr" with the accumulator that they compare with written
// out, and branch targets as reached, beyond 0000 or FFFF, rather than wrapped.
constexpr bool is_test_and_change(Mnemonic mnemonic) {
    return mnemonic == Mnemonic::tset1 || mnemonic == Mnemonic::tclr1;
}
constexpr std::string_view asar_test_and_change(Mnemonic mnemonic) {
    return mnemonic == Mnemonic::tset1 ? "tset" : "tclr";
}

// The bit instructions spell their bit number as the mnemonic's last character in both
// syntaxes: "set3", "bbc7". The stem before it, or empty.
constexpr std::string_view bit_stem(Mnemonic mnemonic) {
    switch (mnemonic) {
    case Mnemonic::set1:
        return "set";
    case Mnemonic::clr1:
        return "clr";
    case Mnemonic::bbs:
        return "bbs";
    case Mnemonic::bbc:
        return "bbc";
    default:
        return {};
    }
}

constexpr std::string_view register_text(Register which, Syntax syntax) {
    return syntax == Syntax::asar && which == Register::psw ? "p" : register_name(which);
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

// Writes the instruction's text: at most longest_instruction_text characters, without line end.
template <typename Sink>
constexpr void write_text(Sink& out, const Instruction& instruction, const TextOptions& options) {
    const bool asar = options.syntax == Syntax::asar;
    const bool test_and_change = asar && is_test_and_change(instruction.mnemonic);
    std::string_view mnemonic = mnemonic_name(instruction.mnemonic);
    std::size_t mnemonic_size = mnemonic.size();
    if (const std::string_view stem = bit_stem(instruction.mnemonic); !stem.empty()) {
        out.text(stem);
        out.character(static_cast<char>('0' + (instruction.operands[0].bit & 7)));
        mnemonic_size = stem.size() + 1;
    } else {
        if (test_and_change) {
            mnemonic = asar_test_and_change(instruction.mnemonic);
            mnemonic_size = mnemonic.size();
        }
        out.text(mnemonic);
    }
    if (instruction.operand_count == 0) {
        return;
    }
    for (std::size_t i = mnemonic_size; i < operand_column; ++i) {
        out.character(' ');
    }
    const bool pair = is_direct_page_pair(instruction);
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        if (i > 0) {
            out.character(',');
        }
        write_operand(out, instruction, i, options, pair);
    }
    if (test_and_change) {
        out.text(",a");
    }
}

// A sink that writes the text itself, from the record's values.
class CharSink {
  public:
    constexpr explicit CharSink(char* out) : start_(out), out_(out) {}

    constexpr void text(std::string_view text) {
        for (const char c : text) {
            *out_++ = c;
        }
    }
    constexpr void character(char c) { *out_++ = c; }
    constexpr void name(std::size_t, std::string_view name) { text(name); }
    constexpr void field(Field field, std::size_t, const Operand& operand, char separator) {
        switch (field) {
        case Field::byte:
            digits(operand.value, 2);
            break;
        case Field::word:
        case Field::target:
            digits(operand.value, 4);
            break;
        case Field::memory_bit:
            digits(operand.value, 4);
            character(separator);
            character(static_cast<char>('0' + (operand.bit & 7)));
            break;
        case Field::displacement:
            digits(static_cast<std::uint8_t>(operand.displacement), 2);
            break;
        case Field::none:
            break;
        }
    }
    constexpr std::size_t size() const { return static_cast<std::size_t>(out_ - start_); }

  private:
    constexpr void digits(unsigned value, int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) {
            *out_++ = hex_digit(value >> static_cast<unsigned>(shift));
        }
    }

    char* start_;
    char* out_;
};

// Writes the instruction's text at out and returns its size.
inline std::size_t write_instruction_text(char* out, const Instruction& instruction,
                                          const TextOptions& options) {
    CharSink sink(out);
    write_text(sink, instruction, options);
    return sink.size();
}

} // namespace spc700::detail
