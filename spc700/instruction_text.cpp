// Instruction texts and register comments written from the decoded record.
#include "instruction_text.h"

#include <cstring>

namespace spc700::detail {

namespace {

// Turns one decoded instruction into text, in the listing's form or asar's, directly in a buffer
// that the caller supplies. write_instruction_text puts down the mnemonic and padding, then hands
// the operands in stored order to write_operand, which chooses the form by operand kind and leaves
// branches to write_branch. They all append through one TextWriter, so the order of the calls is
// the order of the characters. The buffer must have room for the whole text, and no terminating
// null is written, so the caller needs the returned length.
constexpr char hex_digits[] = "0123456789abcdef";

// Appends text and numbers at a moving position.
class TextWriter {
  public:
    explicit TextWriter(char* out) : start_(out), out_(out) {}

    void text(std::string_view text) {
        std::memcpy(out_, text.data(), text.size());
        out_ += text.size();
    }
    void character(char c) { *out_++ = c; }
    // A number in hexadecimal with digits digits and a "$" before it.
    void number(std::uint32_t value, int digits) {
        *out_++ = '$';
        // Starts at the highest digit wanted and drops anything above it: 0x1f with four digits
        // gives $001f, while 0x123 with two gives $23.
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            *out_++ = hex_digits[(value >> shift) & 0xF];
        }
    }
    // Writes at most two digits, so the value must be below 100; 7 gives "7" without a leading
    // zero and 15 gives "15".
    void decimal(unsigned value) {
        if (value >= 10) {
            *out_++ = static_cast<char>('0' + value / 10);
        }
        *out_++ = static_cast<char>('0' + value % 10);
    }
    std::size_t size() const { return static_cast<std::size_t>(out_ - start_); }

  private:
    char* start_;
    char* out_;
};

// The views point at string literals, so they stay valid after the return. Only psw differs
// between the dialects.
std::string_view register_text(Register which, Dialect dialect) {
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
        return dialect == Dialect::asar ? "p" : "psw";
    case Register::c:
        return "c";
    case Register::none:
        break;
    }
    // An empty view makes the caller append nothing.
    return "";
}

// The operations from one direct-page address to another: the listing writes both addresses in
// parentheses, asar without.
bool is_direct_page_pair(const Instruction& instruction) {
    const auto plain_direct_page = [](const Operand& operand) {
        return operand.kind == OperandKind::direct_page && operand.index == Index::none &&
               operand.indirection == Indirection::none;
    };
    // The count is tested first, so operands beyond it are never consulted.
    return instruction.operand_count == 2 && plain_direct_page(instruction.operands[0]) &&
           plain_direct_page(instruction.operands[1]);
}

// The address of a branch operand: the listing's displacement as stored, when branch targets are
// off; else its name; the listing's target; or for asar the target that the branch reaches
// without wrapping, written as asar computes it from the next address.
void write_branch(TextWriter& out, const Instruction& instruction, const Operand& operand,
                  const TextChoices& choices) {
    // This comes before the name test, so a name has no effect while targets are off. A
    // displacement of -2 appears as $fe.
    if (choices.dialect == Dialect::listing && !choices.branch_targets) {
        out.number(static_cast<std::uint8_t>(operand.displacement), 2);
        return;
    }
    if (choices.name != nullptr) {
        out.text(std::string_view(choices.name->data(), choices.name->size()));
        return;
    }
    if (choices.dialect == Dialect::listing) {
        out.number(operand.value, 4);
        return;
    }
    // Signed and wider than an address, so that the sum can pass either end of the 64K space.
    // Address 0xfff0, length 2 and displacement 0x20 reach 0x10012, written $10012.
    const long reached =
        static_cast<long>(instruction.address) + instruction.length + operand.displacement;
    if (reached > 0xFFFF) {
        out.number(static_cast<std::uint32_t>(reached), 5);
    } else if (reached < 0) {
        // number() takes only unsigned values, so a negative target is written as a difference.
        // Address 2, length 2 and displacement -16 reach -12; with the wrapped target 0xfff4 in
        // value, the text is $fff4-$10000.
        out.number(operand.value, 4);
        out.text("-$10000");
    } else {
        out.number(operand.value, 4);
    }
}

// A name replaces the number entirely, and digits then plays no part.
void write_address(TextWriter& out, const Operand& operand, int digits, const LabelName* name) {
    if (name != nullptr) {
        out.text(std::string_view(name->data(), name->size()));
    } else {
        out.number(operand.value, digits);
    }
}

void write_index(TextWriter& out, Index index) {
    if (index != Index::none) {
        out.text(index == Index::x ? "+x" : "+y");
    }
}

void write_operand(TextWriter& out, const Instruction& instruction, const Operand& operand,
                   const TextChoices& choices, bool direct_page_pair) {
    const bool asar = choices.dialect == Dialect::asar;
    switch (operand.kind) {
    case OperandKind::cpu_register:
        if (operand.indirection == Indirection::indirect) {
            out.character('(');
            out.text(register_text(operand.cpu_register, choices.dialect));
            // The post-increment sign falls inside the parenthesis for asar, as in (x+), and
            // outside it for the listing, as in (x)+.
            out.text(operand.post_increment ? (asar ? "+)" : ")+") : ")");
        } else {
            out.text(register_text(operand.cpu_register, choices.dialect));
        }
        return;
    case OperandKind::immediate:
        out.character('#');
        out.number(operand.value, 2);
        return;
    case OperandKind::page_offset:
        out.number(operand.value, 2);
        return;
    case OperandKind::table_index:
        out.decimal(operand.value);
        return;
    case OperandKind::relative:
        write_branch(out, instruction, operand, choices);
        return;
    case OperandKind::memory_bit:
        // For address 0x1234 and bit 5, the inverted form is !($1234,5) in the listing and
        // !$1234.5 for asar. A name is not used here.
        if (operand.inverted) {
            out.text(asar ? "!" : "!(");
        }
        out.number(operand.value, 4);
        out.character(asar ? '.' : ',');
        out.decimal(operand.bit);
        if (operand.inverted && !asar) {
            out.character(')');
        }
        return;
    case OperandKind::direct_page:
    case OperandKind::absolute: {
        // Only words take names: asar assembles a name in the word form whatever its value.
        const bool word = operand.kind == OperandKind::absolute;
        const LabelName* name = word ? choices.name : nullptr;
        const int digits = word ? 4 : 2;
        switch (operand.indirection) {
        // The index goes inside the parentheses here, as in ($12+x), but after them in the next
        // case, as in ($12)+y. The two must stay distinct, since they are different addressing
        // modes.
        case Indirection::indexed_indirect:
            out.character('(');
            write_address(out, operand, digits, name);
            write_index(out, operand.index);
            out.character(')');
            return;
        case Indirection::indirect_indexed:
            out.character('(');
            write_address(out, operand, digits, name);
            out.character(')');
            write_index(out, operand.index);
            return;
        default:
            break;
        }
        // The pair is judged for the whole instruction, so both operands get the same treatment:
        // ($12),($34) in the listing and $12,$34 for asar.
        const bool parenthesised = direct_page_pair && !asar;
        if (parenthesised) {
            out.character('(');
        }
        write_address(out, operand, digits, name);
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

// The mnemonic padded to six characters, the operand field from the seventh.
constexpr std::size_t operand_column = 6;

} // namespace

std::size_t write_instruction_text(char* out, const Instruction& instruction,
                                   const TextChoices& choices) {
    TextWriter text(out);
    std::string_view mnemonic = instruction.mnemonic;
    // asar names the test-and-set operations without the bit and writes the accumulator that
    // they compare with.
    const bool test_and_change = mnemonic == "tset1" || mnemonic == "tclr1";
    // Shortens only the local view, not the record. It has to precede the padding, which counts
    // from the shortened length: "tset" gets two spaces where "tset1" gets one.
    if (choices.dialect == Dialect::asar && test_and_change) {
        mnemonic.remove_suffix(1);
    }
    text.text(mnemonic);
    // Returning before the padding leaves no trailing spaces after a lone mnemonic.
    if (instruction.operand_count == 0) {
        return text.size();
    }
    // A mnemonic must be shorter than the column for a space to separate it from its operands.
    for (std::size_t i = mnemonic.size(); i < operand_column; ++i) {
        text.character(' ');
    }
    const bool pair = is_direct_page_pair(instruction);
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        if (i > 0) {
            text.character(',');
        }
        write_operand(text, instruction, instruction.operands[i], choices, pair);
    }
    // The accumulator is not among the stored operands, so it is added after the loop: address
    // 0x1234 gives "tset  $1234,a".
    if (choices.dialect == Dialect::asar && test_and_change) {
        text.text(",a");
    }
    return text.size();
}

} // namespace spc700::detail
