// The decoded record is complete: renderers that see only the public record and the name
// functions, never the table's texts nor a mnemonic's spelling, write every opcode: the
// listing's syntax exactly as the listing does, and a syntax of this test's own, in the
// datasheet's style, that tells every opcode apart.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using spc700::Index;
using spc700::Indirection;
using spc700::Instruction;
using spc700::Mnemonic;
using spc700::Operand;
using spc700::OperandKind;

// The width is a minimum, not a limit: 0x5 at two digits gives "05", but 0x123 gives "123", so a
// value too wide for its operand shows up in the comparison instead of being cut. The buffer holds
// seven digits and the ending zero; the callers ask for 2 or 4.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// Gives "+x", "+y" or nothing, so callers can append it without asking whether the operand is
// indexed. Whatever is neither none nor x is written as y.
std::string index_text(Index index) {
    return index == Index::none
               ? ""
               : "+" + std::string(spc700::register_name(index == Index::x ? spc700::Register::x
                                                                           : spc700::Register::y));
}

// The listing's syntax, as the manual documents it.
std::string listing_operand(const Instruction& instruction, const Operand& operand,
                            bool branch_targets) {
    switch (operand.kind) {
    case OperandKind::cpu_register: {
        const std::string name(spc700::register_name(operand.cpu_register));
        // Parentheses mark an address held in the register, as in "(x)". The post-increment is
        // looked at only in that form, which gives "(x)+".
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
        // The value holds the resolved target and the displacement holds the signed byte as
        // stored. The cast to an unsigned byte keeps the sign from spreading: -11 prints as "$f5",
        // not as "$fffffff5".
        return branch_targets ? "$" + hex(operand.value, 4)
                              : "$" + hex(static_cast<std::uint8_t>(operand.displacement), 2);
    case OperandKind::memory_bit: {
        // The inversion encloses address and bit together: address 00f3 with bit 1 is "$00f3,1"
        // plain and "!($00f3,1)" inverted.
        const std::string bit = "$" + hex(operand.value, 4) + "," + std::to_string(operand.bit);
        return operand.inverted ? "!(" + bit + ")" : bit;
    }
    case OperandKind::direct_page:
    case OperandKind::absolute: {
        const std::string address =
            "$" + hex(operand.value, operand.kind == OperandKind::absolute ? 4 : 2);
        // The place of the index tells the two indirect forms apart: "($f4+x)" adds it before the
        // pointer is read, "($f4)+y" after. Both return here, so the pair rule below sees only
        // operands without these forms.
        switch (operand.indirection) {
        case Indirection::indexed_indirect:
            return "(" + address + index_text(operand.index) + ")";
        case Indirection::indirect_indexed:
            return "(" + address + ")" + index_text(operand.index);
        default:
            break;
        }
        // Both addresses of an operation from one direct-page address to another stand in
        // parentheses.
        const auto plain_direct_page = [](const Operand& o) {
            return o.kind == OperandKind::direct_page && o.index == Index::none &&
                   o.indirection == Indirection::none;
        };
        // One operand alone cannot decide this, which is why the whole instruction is passed in.
        // FA f2 f3 has two plain direct-page operands and gives "($f3),($f2)", while 8F 4c f2 has
        // an immediate beside its address and gives "$f2,#$4c".
        const bool pair = instruction.operand_count == 2 &&
                          plain_direct_page(instruction.operands[0]) &&
                          plain_direct_page(instruction.operands[1]);
        return pair ? "(" + address + ")" : address + index_text(operand.index);
    }
    case OperandKind::none:
        break;
    }
    // An operand within operand_count whose kind is none ends here, and the question mark makes it
    // visible in the rendered text.
    return "?";
}

// The bit instructions spell their bit number at the mnemonic's end: set1 with bit 3 is "set3".
std::string listing_mnemonic(const Instruction& instruction) {
    // Read before the mnemonic is known, so also for an instruction without operands; the text is
    // used only in the four bit cases below.
    const auto bit = std::to_string(instruction.operands[0].bit);
    switch (instruction.mnemonic) {
    // The name of set1 already ends in a digit, so appending the bit would give "set13" for bit 3.
    // set1 and clr1 therefore get their stem here, while bbs and bbc have no digit and simply take
    // the bit at the end.
    case Mnemonic::set1:
        return "set" + bit;
    case Mnemonic::clr1:
        return "clr" + bit;
    case Mnemonic::bbs:
    case Mnemonic::bbc:
        return std::string(spc700::mnemonic_name(instruction.mnemonic)) + bit;
    default:
        return std::string(spc700::mnemonic_name(instruction.mnemonic));
    }
}

std::string render_listing(const Instruction& instruction, bool branch_targets) {
    std::string text = listing_mnemonic(instruction);
    // Leaves before the padding, so that "nop" has no trailing blanks, just as in the listing.
    if (instruction.operand_count == 0) {
        return text;
    }
    // Operands start at column 6: "mov" gets three blanks and "pcall" one. The bit must already be
    // in the name, since "bbs0" is padded by two. A name longer than six characters would be cut.
    text.resize(6, ' ');
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        // Appended piece by piece: GCC's link-time optimiser misreads the temporary of a sum.
        text += i > 0 ? "," : "";
        text += listing_operand(instruction, instruction.operands[i], branch_targets);
    }
    return text;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // toupper is defined only for unsigned char values and EOF, so a negative char must be
        // converted first. Digits and signs such as "$" and "+" pass unchanged.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// The datasheet's style: upper case, "!" before an absolute address, brackets for indirection,
// "." before a bit number and "/" for an inverted bit.
std::string datasheet_operand(const Operand& operand) {
    switch (operand.kind) {
    case OperandKind::cpu_register: {
        const std::string name = upper(spc700::register_name(operand.cpu_register));
        if (operand.indirection != Indirection::indirect) {
            return name;
        }
        return "(" + name + ")" + (operand.post_increment ? "+" : "");
    }
    case OperandKind::immediate:
        return "#$" + upper(hex(operand.value, 2));
    case OperandKind::page_offset:
        return "$" + upper(hex(operand.value, 2));
    case OperandKind::table_index:
        return std::to_string(operand.value);
    case OperandKind::relative:
        return "$" + upper(hex(operand.value, 4));
    case OperandKind::memory_bit:
        return (operand.inverted ? "/$" : "$") + upper(hex(operand.value, 4)) + "." +
               std::to_string(operand.bit);
    case OperandKind::direct_page:
    case OperandKind::absolute: {
        const bool word = operand.kind == OperandKind::absolute;
        // The "!" keeps a direct-page address and an absolute one apart beyond their digit counts:
        // "$12" against "!$1234".
        const std::string address = (word ? "!$" : "$") + upper(hex(operand.value, word ? 4 : 2));
        const std::string index = upper(index_text(operand.index));
        switch (operand.indirection) {
        case Indirection::indexed_indirect:
            return "[" + address + index + "]";
        case Indirection::indirect_indexed:
            return "[" + address + "]" + index;
        default:
            return address + index;
        }
    }
    case OperandKind::none:
        break;
    }
    return "?";
}

std::string render_datasheet(const Instruction& instruction) {
    std::string text = upper(spc700::mnemonic_name(instruction.mnemonic));
    // These four carry their bit number beside the first operand's address, and the operand text
    // leaves it out. A memory-bit operand writes its own bit in datasheet_operand, so its
    // instructions must not be listed here or the bit would appear twice.
    const bool bit_in_operand =
        instruction.mnemonic == Mnemonic::set1 || instruction.mnemonic == Mnemonic::clr1 ||
        instruction.mnemonic == Mnemonic::bbs || instruction.mnemonic == Mnemonic::bbc;
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        text += i > 0 ? "," : " ";
        text += datasheet_operand(instruction.operands[i]);
        // The bit belongs directly after the first operand, before the comma of the next. For 03
        // 10 05 the text grows from "BBS $10" to "BBS $10.0" and then to "BBS $10.0,$0408".
        if (i == 0 && bit_in_operand) {
            text += '.';
            text += std::to_string(instruction.operands[0].bit);
        }
    }
    return text;
}

// Bytes beyond the instruction's length are accepted, so callers can pass three bytes for any
// opcode. A failed decode is reported but does not stop the test; the instruction is returned
// either way. The address matters for relative targets.
Instruction decoded(std::vector<std::uint8_t> bytes, std::uint16_t address = 0x0400) {
    Instruction instruction;
    EXPECT_EQ(spc700::decode(bytes, address, instruction), spc700::DecodeStatus::ok);
    return instruction;
}

std::string listing_text(const Instruction& instruction, bool branch_targets) {
    spc700::TextOptions options;
    options.branch_targets = branch_targets;
    std::array<char, spc700::longest_instruction_text> text{};
    return std::string(text.data(), spc700::format_text(text, instruction, options));
}

TEST(Record, RendersEveryOpcodeAsTheListingDoes) {
    // Operand bytes that make order, width and the memory bit's parts visible.
    const std::vector<std::vector<std::uint8_t>> operand_bytes = {
        {0x12, 0xB4}, {0xF4, 0x00}, {0x80, 0x7F}, {0xFF, 0xFF}};
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        // The pair 12 b4 reads as the word b412, which as a memory bit is address 1412 and bit 5.
        // The byte 80 is the lowest displacement: a two-byte branch at 0400 then reaches 0402 -
        // 128 = 0382.
        for (const std::vector<std::uint8_t>& operands : operand_bytes) {
            const Instruction instruction =
                decoded({static_cast<std::uint8_t>(opcode), operands[0], operands[1]});
            for (const bool branch_targets : {true, false}) {
                EXPECT_EQ(render_listing(instruction, branch_targets),
                          listing_text(instruction, branch_targets))
                    << "opcode " << hex(opcode, 2);
            }
        }
    }
}

TEST(Record, RendersASyntaxOfItsOwn) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0xE8, 0x12}, "MOV A,#$12"},
        // 8F imm dp: the destination first.
        {{0x8F, 0x34, 0xF2}, "MOV $F2,#$34"},
        // FA src dst.
        {{0xFA, 0x12, 0x34}, "MOV $34,$12"},
        // 0x0400 + 3 + 5; bbs0's bit in its opcode.
        {{0x03, 0x10, 0x05}, "BBS $10.0,$0408"},
        {{0xE2, 0x12}, "SET1 $12.7"},
        {{0xB2, 0x12}, "CLR1 $12.5"},
        {{0x0D}, "PUSH PSW"},
        {{0xAF}, "MOV (X)+,A"},
        // b234: the address 1234 below bit 5.
        {{0x6A, 0x34, 0xB2}, "AND1 C,/$1234.5"},
        {{0x1F, 0x34, 0x12}, "JMP [!$1234+X]"},
        {{0xF7, 0x12}, "MOV A,[$12]+Y"},
        {{0xC1}, "TCALL 12"},
        {{0x4F, 0x20}, "PCALL $20"},
        {{0x0E, 0x34, 0x12}, "TSET1 !$1234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render_datasheet(decoded(c.bytes)), c.text);
    }
    // Every opcode has a text of its own: the record tells them all apart.
    std::set<std::string> texts;
    // The operand bytes are the same for each opcode, so two texts can differ only through what
    // the opcode itself selects. The set drops duplicates, so 256 texts remain only if no two
    // opcodes share one.
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        texts.insert(render_datasheet(decoded({static_cast<std::uint8_t>(opcode), 0x12, 0x34})));
    }
    EXPECT_EQ(texts.size(), 256U);
}

TEST(Record, NamesEveryMnemonicAndRegister) {
    // Two mnemonics with the same name would collapse into one entry and leave the set too small.
    std::set<std::string_view> names(spc700::mnemonic_names.begin(), spc700::mnemonic_names.end());
    EXPECT_EQ(names.size(), spc700::mnemonic_count);
    EXPECT_EQ(spc700::mnemonic_name(Mnemonic::and_), "and");
    EXPECT_EQ(spc700::mnemonic_name(Mnemonic::tset1), "tset1");
    EXPECT_EQ(spc700::register_name(spc700::Register::psw), "psw");
    // Every mnemonic stands in the table.
    std::set<Mnemonic> used;
    // Collects the mnemonics that decoding produces. One that belongs to no opcode would be
    // missing from the set, and the count would fall short.
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        used.insert(decoded({static_cast<std::uint8_t>(opcode), 0, 0}).mnemonic);
    }
    EXPECT_EQ(used.size(), spc700::mnemonic_count);
}

// The bit instructions spell their bit, in both syntaxes; asar spells tset1 and tclr1 without
// the 1; every other mnemonic is spelled by its name.
TEST(Record, SpellsTheMnemonicAsTheTextDoes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        spc700::Syntax syntax;
        std::string_view spelled;
    };
    const std::vector<Case> cases = {
        {{0x62, 0x12}, spc700::Syntax::listing, "set3"},
        {{0x12, 0x12}, spc700::Syntax::asar, "clr0"},
        {{0xE3, 0x12, 0x05}, spc700::Syntax::listing, "bbs7"},
        {{0x53, 0x12, 0x05}, spc700::Syntax::asar, "bbc2"},
        {{0x0E, 0x34, 0x12}, spc700::Syntax::listing, "tset1"},
        {{0x0E, 0x34, 0x12}, spc700::Syntax::asar, "tset"},
        {{0x4E, 0x34, 0x12}, spc700::Syntax::asar, "tclr"},
        {{0xAA, 0x34, 0x12}, spc700::Syntax::asar, "mov1"},
        {{0x28, 0x12}, spc700::Syntax::listing, "and"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spc700::spelled_mnemonic(decoded(c.bytes), c.syntax), c.spelled);
    }
}

// Records are equal when they mean the same instruction: what lies past the length or the
// operand count, and the vector of an instruction that goes through none, are no part of it.
TEST(Record, IsEqualToARecordOfTheSameMeaning) {
    const Instruction push = decoded({0x2D});
    Instruction padded = push;
    padded.bytes[2] = 0x77;
    padded.operands[1].value = 0x99;
    padded.vector = 0xFFDE;
    EXPECT_EQ(padded, push);
    const Instruction mov = decoded({0xE8, 0x12});
    EXPECT_EQ(mov, decoded({0xE8, 0x12}));
    const auto changed = [&mov](auto change) {
        Instruction other = mov;
        change(other);
        return other;
    };
    EXPECT_NE(changed([](Instruction& i) { i.address = 0x0401; }), mov);
    EXPECT_NE(changed([](Instruction& i) { i.bytes[1] = 0x13; }), mov);
    EXPECT_NE(changed([](Instruction& i) { i.operands[1].value = 0x13; }), mov);
    EXPECT_NE(changed([](Instruction& i) { i.mnemonic = Mnemonic::cmp; }), mov);
    EXPECT_NE(changed([](Instruction& i) { i.operand_count = 1; }), mov);
    EXPECT_NE(changed([](Instruction& i) { i.flow = spc700::FlowClass::halt; }), mov);
    // A target counts where the record has one, a vector where the flow goes through it.
    const Instruction branch = decoded({0x2F, 0x10});
    Instruction unset = branch;
    unset.has_target = false;
    EXPECT_NE(unset, branch);
    Instruction tcall = decoded({0x01});
    Instruction moved = tcall;
    moved.vector = 0xFFD0;
    EXPECT_NE(moved, tcall);
}

// Every enum names its members by name(), the empty string for none, as the tables do.
TEST(Record, NamesEveryEnumsMembers) {
    using spc700::name;
    EXPECT_EQ(name(Mnemonic::and_), "and");
    EXPECT_EQ(name(OperandKind::none), "");
    EXPECT_EQ(name(OperandKind::memory_bit), "memory_bit");
    EXPECT_EQ(name(spc700::Register::none), "");
    EXPECT_EQ(name(spc700::Register::ya), "ya");
    EXPECT_EQ(name(Index::none), "");
    EXPECT_EQ(name(Index::y), "y");
    EXPECT_EQ(name(Indirection::none), "");
    EXPECT_EQ(name(Indirection::indirect_indexed), "indirect_indexed");
    EXPECT_EQ(name(spc700::FlowClass::table_call), "table_call");
    EXPECT_EQ(name(spc700::ReferenceKind::none), "");
    EXPECT_EQ(name(spc700::ReferenceKind::subroutine), "subroutine");
    EXPECT_EQ(name(spc700::DispatchForm::inline_table), "inline_table");
    EXPECT_EQ(name(spc700::Syntax::asar), "asar");
    EXPECT_EQ(name(spc700::DecodeStatus::too_short), "too_short");
    EXPECT_EQ(name(spc700::TagForm::none), "");
    EXPECT_EQ(name(spc700::TagForm::binary), "binary");
    EXPECT_EQ(name(spc700::RangeType::addrtable), "addrtable");
    EXPECT_EQ(name(spc700::SymbolFormat::mlb), "mlb");
    EXPECT_EQ(name(spc700::ImmediateHalf::high), "high");
    EXPECT_EQ(name(spc700::Field::memory_bit), "memory_bit");
    EXPECT_EQ(name(spc700::RunEnd::boot_rom), "boot rom");
    EXPECT_EQ(name(spc700::Refusal::index_not_bounded), "index_not_bounded");
    EXPECT_EQ(name(spc700::Refusal::table_not_loaded), "table_not_loaded");
    EXPECT_EQ(name(spc700::Refusal::entries_not_code), "entries_not_code");
    // A refusal's text is the listing's comment line's.
    EXPECT_EQ(text(spc700::Refusal::table_not_loaded), "table outside the loaded bytes");
    EXPECT_EQ(text(spc700::Refusal::table_inside_code), "table inside code or another table");
}

} // namespace
