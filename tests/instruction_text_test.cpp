// The two writers of an instruction's text agree: the formatter's compiled text forms, in both
// syntaxes and with a label's name, and the writer that works from the record alone, which asar's
// branches across the top of memory use.
#include "instruction_text.h"
#include "listing_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using spc700::detail::Dialect;
using spc700::detail::LabelName;

struct Variant {
    const char* name;
    Dialect dialect;
    bool branch_targets;
    bool named;
};

// The formatter's text, without the columns or asar's indent.
std::string formatted(const spc700::Instruction& instruction, const Variant& variant,
                      const LabelName& name) {
    spc700::FormatSettings format;
    format.address_column = false;
    format.byte_column = false;
    format.branch_targets = variant.branch_targets;
    format.labels = true;
    format.asar = variant.dialect == Dialect::asar;
    spc700::detail::LineContext context;
    context.name = variant.named ? &name : nullptr;
    spc700::LineBuffer line;
    const std::size_t size = spc700::detail::format_instruction(line, instruction, format, context);
    const std::size_t indent = format.asar ? 4 : 0;
    return std::string(line.data() + indent, size - indent - 2);
}

std::string written(const spc700::Instruction& instruction, const Variant& variant,
                    const LabelName& name) {
    spc700::detail::TextChoices choices;
    choices.dialect = variant.dialect;
    choices.branch_targets = variant.branch_targets;
    // pcall, tcall and brk show no address that a name could stand for.
    const bool shows_address = instruction.flow != spc700::FlowClass::page_call &&
                               instruction.flow != spc700::FlowClass::table_call &&
                               instruction.flow != spc700::FlowClass::software_break;
    choices.name = variant.named && shows_address ? &name : nullptr;
    char text[spc700::detail::longest_instruction_text + 8];
    return std::string(text, spc700::detail::write_instruction_text(text, instruction, choices));
}

TEST(InstructionText, CompiledFormsAgreeWithTheRecordsWriter) {
    const LabelName name = {'l', 'o', 'c', '_', '0', '4', '2', '1'};
    const std::vector<Variant> variants = {
        {"listing", Dialect::listing, true, false},
        {"listing_stored", Dialect::listing, false, false},
        {"listing_named", Dialect::listing, true, true},
        {"listing_stored_named", Dialect::listing, false, true},
        {"asar", Dialect::asar, true, false},
        {"asar_named", Dialect::asar, true, true},
    };
    // The branches stay within memory from 0400, so that both writers may write them.
    const std::vector<std::vector<std::uint8_t>> operand_bytes = {
        {0x12, 0xB4}, {0xF3, 0x00}, {0x80, 0x7F}, {0xFF, 0xFF}};
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        for (const std::vector<std::uint8_t>& operands : operand_bytes) {
            const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(opcode), operands[0],
                                                     operands[1]};
            spc700::Instruction instruction;
            ASSERT_EQ(spc700::decode(bytes, 0x0400, instruction), spc700::DecodeStatus::ok);
            for (const Variant& variant : variants) {
                EXPECT_EQ(formatted(instruction, variant, name),
                          written(instruction, variant, name))
                    << variant.name << ", opcode " << opcode;
            }
        }
    }
}

// The record's writer on its own: asar's six differences and the branches across the top, which
// the compiled forms leave to it.
TEST(InstructionText, AsarSyntaxFromTheRecord) {
    struct Case {
        std::uint16_t address;
        std::vector<std::uint8_t> bytes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0x0400, {0x0D}, "push  p"},
        {0x0400, {0x8E}, "pop   p"},
        {0x0400, {0xAF}, "mov   (x+),a"},
        {0x0400, {0xBF}, "mov   a,(x+)"},
        {0x0400, {0x0E, 0x34, 0x12}, "tset  $1234,a"},
        {0x0400, {0x4E, 0x34, 0x12}, "tclr  $1234,a"},
        // b234: the address 1234 and bit 5
        {0x0400, {0xAA, 0x34, 0xB2}, "mov1  c,$1234.5"},
        {0x0400, {0x2A, 0x34, 0xB2}, "or1   c,!$1234.5"},
        {0x0400, {0x09, 0x10, 0x20}, "or    $20,$10"},
        // 0xffec + 3 + 0x6e = 0x1005d, above the top
        {0xFFEC, {0xD3, 0xE9, 0x6E}, "bbc6  $e9,$1005d"},
        // 0x0002 + 2 - 0x14 = -0x10, below 0000: fff0 as wrapped
        {0x0002, {0x2F, 0xEC}, "bra   $fff0-$10000"},
    };
    for (const Case& c : cases) {
        spc700::Instruction instruction;
        ASSERT_EQ(spc700::decode(c.bytes, c.address, instruction), spc700::DecodeStatus::ok);
        spc700::detail::TextChoices choices;
        choices.dialect = Dialect::asar;
        char text[spc700::detail::longest_instruction_text + 8];
        EXPECT_EQ(
            std::string(text, spc700::detail::write_instruction_text(text, instruction, choices)),
            c.expected);
    }
}

} // namespace
