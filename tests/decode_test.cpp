// The decoded record: operands in the listing's order with their kinds, and where the flow goes.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using spc700::DecodeStatus;
using spc700::FlowClass;
using spc700::Instruction;
using spc700::Operand;
using spc700::OperandKind;
using spc700::SpcRam;

using spc700::Index;
using spc700::Indirection;
using spc700::Register;

// Operands as the record states them, by kind.
Operand reg(Register which, Indirection indirection = Indirection::none,
            bool post_increment = false) {
    // Starts from a default record and sets just the fields that describe a register, so a field
    // that a case leaves out is expected at its default, as far as Operand's comparison looks at
    // it.
    Operand operand;
    operand.kind = OperandKind::cpu_register;
    operand.cpu_register = which;
    operand.indirection = indirection;
    operand.post_increment = post_increment;
    return operand;
}

// The common base of the helpers below that carry a number. Index and indirection default to none,
// so imm, page, table, rel and bit need to give just the kind and the value.
Operand valued(OperandKind kind, std::uint16_t value, Index index = Index::none,
               Indirection indirection = Indirection::none) {
    Operand operand;
    operand.kind = kind;
    operand.value = value;
    operand.index = index;
    operand.indirection = indirection;
    return operand;
}

Operand imm(std::uint16_t value) { return valued(OperandKind::immediate, value); }
Operand dp(std::uint16_t value, Index index = Index::none,
           Indirection indirection = Indirection::none) {
    // Index and indirection are separate facts: dp(0x44, plus_x) is 44+x, adding indexed_indirect
    // makes it (44+x), and plus_y with indirect_indexed makes it (44)+y.
    return valued(OperandKind::direct_page, value, index, indirection);
}
// Inside this namespace the name hides the C library's abs, so abs(0x0400) with a plain integer
// still builds an operand. The value is the word as an address: the instruction's bytes 34 12 are
// expected as 0x1234.
Operand abs(std::uint16_t value, Index index = Index::none,
            Indirection indirection = Indirection::none) {
    return valued(OperandKind::absolute, value, index, indirection);
}
// The direct-page byte of a bit instruction, with the bit number that its opcode holds.
Operand dp_bit(std::uint16_t value, std::uint8_t number) {
    // The kind stays direct_page, not memory_bit, and the bit number stands apart from the value.
    // It is the opcode's top three bits: b3 >> 5 = 5 for bbc5, 63 >> 5 = 3 for bbs3.
    Operand operand = dp(value);
    operand.bit = number;
    return operand;
}
// The operand keeps the stored byte alone. The full address belongs to the case's target, so pcall
// with 20 pairs page(0x20) with 0xFF20.
Operand page(std::uint16_t value) { return valued(OperandKind::page_offset, value); }
// The number comes from the opcode's high digit: 71 gives 7 and f1 gives 15.
Operand table(std::uint16_t n) { return valued(OperandKind::table_index, n); }
// The operand's value is the target after wrapping to 16 bits, and the signed displacement is kept
// beside it. Nothing here checks that the two agree, so a new case has to work out both: at
// 0x0002, two bytes long, -128 goes with 0xFF84.
Operand rel(std::uint16_t target, std::int8_t displacement) {
    Operand operand = valued(OperandKind::relative, target);
    operand.displacement = displacement;
    return operand;
}
// Takes the address and the bit number already split, as the decoder is expected to deliver them,
// not the packed word of the instruction.
Operand bit(std::uint16_t address, std::uint8_t number, bool inverted = false) {
    Operand operand = valued(OperandKind::memory_bit, address);
    operand.bit = number;
    operand.inverted = inverted;
    return operand;
}

// These objects and the ones below must stay above decode_cases: objects of one file are
// initialised in the order of their definition, and the table copies them while it is being built.
const Operand a = reg(Register::a);
const Operand x = reg(Register::x);
const Operand y = reg(Register::y);
const Operand carry = reg(Register::c);
constexpr Index plus_x = Index::x;
constexpr Index plus_y = Index::y;

// The vector word of tcall n, at ffde - 2n, holds a000 + 0101 * n; brk shares tcall 0's.
// Everything else outside the instruction holds the ff filler.
SpcRam image_with_vectors() {
    // A fresh image for each caller, filled first, because the loop below writes no more than the
    // 32 bytes from ffc0 to ffdf.
    SpcRam ram;
    ram.fill(0xFF);
    for (unsigned n = 0; n < 16; ++n) {
        const auto vector = static_cast<std::uint16_t>(0xFFDE - 2 * n);
        // Low byte first, as the processor reads words. For n = 7 the bytes 07 and a7 go to ffd0
        // and ffd1 and read back as a707. The sixteen words all differ, so a target also shows
        // which vector it was read through.
        ram[vector] = static_cast<std::uint8_t>(n);
        ram[static_cast<std::uint16_t>(vector + 1)] = static_cast<std::uint8_t>(0xA0 + n);
    }
    return ram;
}

// One row of the table: an instruction's place and bytes, then what the decoded record must say
// about them.
struct DecodeCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    std::uint16_t address;
    std::vector<std::uint8_t> bytes; // placed from address on, wrapping past ffff
    // Must equal the number of bytes given; the test asserts this too.
    std::uint8_t length;
    const char* mnemonic; // the datasheet's name
    FlowClass flow;
    std::vector<Operand> operands; // in the order of the listing's text
    // Without a value the record must have has_target false, and its target field is then not
    // looked at.
    std::optional<std::uint16_t> target;
    // Stays 0 for instructions that go through no vector, and the test checks that 0 as well.
    std::uint16_t vector = 0;
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of DecodeCase.
// Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

void expect_operands(const Instruction& instruction, const std::vector<Operand>& expected) {
    // The counts must agree before the loop indexes both lists. A failure here returns from this
    // helper alone; the calling test goes on with its next statement.
    ASSERT_EQ(instruction.operand_count, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // A mismatch is reported by its position and does not stop the loop, so swapped operands
        // show up as two failures.
        EXPECT_TRUE(instruction.operands[i] == expected[i]) << "operand " << i;
    }
}

// Short names that keep the table's rows readable. The first is for whatever simply continues at
// the following address, be it a mov, a push or nop.
constexpr FlowClass next = FlowClass::falls_through;
constexpr FlowClass branch = FlowClass::conditional_branch;

// clang-format off
const DecodeCase decode_cases[] = {
    // Two-byte branches: the target counts from the address after the instruction.
    // 0x0400 + 2 + 5
    {"bne_forward", 0x0400, {0xD0, 0x05}, 2, "bne", branch, {rel(0x0407, 5)}, 0x0407},
    // 0x0400 + 2 - 16
    {"bpl_backward", 0x0400, {0x10, 0xF0}, 2, "bpl", branch, {rel(0x03F2, -16)}, 0x03F2},
    // 0x0010 + 2 - 2
    {"dbnz_y_to_itself", 0x0010, {0xFE, 0xFE}, 2, "dbnz", branch, {y, rel(0x0010, -2)}, 0x0010},
    // Three-byte branches: the direct page first, the displacement in the third byte.
    // 0x0409 + 3 + 5
    {"bbs0", 0x0409, {0x03, 0x10, 0x05}, 3, "bbs", branch, {dp_bit(0x10, 0), rel(0x0411, 5)},
     0x0411},
    // 0x0400 + 3 - 3
    {"bbc5_to_itself", 0x0400, {0xB3, 0x20, 0xFD}, 3, "bbc", branch,
     {dp_bit(0x20, 5), rel(0x0400, -3)}, 0x0400},
    // 0x0400 + 3 - 2
    {"cbne", 0x0400, {0x2E, 0x10, 0xFE}, 3, "cbne", branch, {dp(0x10), rel(0x0401, -2)}, 0x0401},
    // 0x0400 + 3 + 127
    {"cbne_indexed", 0x0400, {0xDE, 0x44, 0x7F}, 3, "cbne", branch,
     {dp(0x44, plus_x), rel(0x0482, 127)}, 0x0482},
    // 0x0400 + 3 - 128
    {"dbnz_direct_page", 0x0400, {0x6E, 0x30, 0x80}, 3, "dbnz", branch,
     {dp(0x30), rel(0x0383, -128)}, 0x0383},
    // 0x040f + 2 - 8
    {"bra", 0x040F, {0x2F, 0xF8}, 2, "bra", FlowClass::always_branch, {rel(0x0409, -8)}, 0x0409},
    // Targets wrap at both ends: 0xfff0 + 2 + 0x20 - 0x10000, and 0x0002 + 2 - 128 + 0x10000.
    {"bra_past_the_top", 0xFFF0, {0x2F, 0x20}, 2, "bra", FlowClass::always_branch,
     {rel(0x0012, 32)}, 0x0012},
    {"bra_below_zero", 0x0002, {0x2F, 0x80}, 2, "bra", FlowClass::always_branch,
     {rel(0xFF84, -128)}, 0xFF84},
    // 0xfff0 + 3 + 0x10 - 0x10000
    {"bbs_past_the_top", 0xFFF0, {0x63, 0x10, 0x10}, 3, "bbs", branch,
     {dp_bit(0x10, 3), rel(0x0003, 16)}, 0x0003},

    {"jmp", 0x0406, {0x5F, 0x00, 0x04}, 3, "jmp", FlowClass::jump, {abs(0x0400)}, 0x0400},
    // Through a table at 1234 + x: no target without the register.
    {"jmp_indexed_indirect", 0x0400, {0x1F, 0x34, 0x12}, 3, "jmp", FlowClass::indirect_jump,
     {abs(0x1234, plus_x, Indirection::indexed_indirect)}, std::nullopt},
    {"call", 0x0400, {0x3F, 0x78, 0x56}, 3, "call", FlowClass::call, {abs(0x5678)}, 0x5678},
    // 0xff00 + 0x20
    {"pcall", 0x0400, {0x4F, 0x20}, 2, "pcall", FlowClass::page_call, {page(0x20)}, 0xFF20},
    // Vectors: tcall n at 0xffde - 2n, its word a000 + 0101 * n.
    {"tcall_0", 0x0400, {0x01}, 1, "tcall", FlowClass::table_call, {table(0)}, 0xA000, 0xFFDE},
    {"tcall_7", 0x0400, {0x71}, 1, "tcall", FlowClass::table_call, {table(7)}, 0xA707, 0xFFD0},
    {"tcall_15", 0x0400, {0xF1}, 1, "tcall", FlowClass::table_call, {table(15)}, 0xAF0F, 0xFFC0},
    {"brk", 0x0400, {0x0F}, 1, "brk", FlowClass::software_break, {}, 0xA000, 0xFFDE},
    {"ret", 0x0400, {0x6F}, 1, "ret", FlowClass::subroutine_return, {}, std::nullopt},
    {"reti", 0x0400, {0x7F}, 1, "reti", FlowClass::subroutine_return, {}, std::nullopt},
    {"stop", 0x0400, {0xFF}, 1, "stop", FlowClass::halt, {}, std::nullopt},
    {"sleep", 0x0400, {0xEF}, 1, "sleep", FlowClass::halt, {}, std::nullopt},
    {"nop", 0x0400, {0x00}, 1, "nop", next, {}, std::nullopt},

    // The destination stands first although the instruction stores it in its third byte.
    {"mov_dp_immediate", 0x0400, {0x8F, 0x12, 0x34}, 3, "mov", next, {dp(0x34), imm(0x12)},
     std::nullopt},
    {"or_dp_immediate", 0x0400, {0x18, 0x55, 0x20}, 3, "or", next, {dp(0x20), imm(0x55)},
     std::nullopt},
    // Two direct-page addresses, written in parentheses, are neither of them indirect.
    {"mov_dp_to_dp", 0x0400, {0xFA, 0x10, 0x20}, 3, "mov", next, {dp(0x20), dp(0x10)},
     std::nullopt},
    {"cmp_dp_to_dp", 0x0400, {0x69, 0x10, 0x20}, 3, "cmp", next, {dp(0x20), dp(0x10)},
     std::nullopt},

    // Memory bits: the word's low 13 bits are the address, its top 3 the bit number.
    // b234 & 1fff = 1234, b234 >> 13 = 5
    {"and1", 0x0400, {0x4A, 0x34, 0xB2}, 3, "and1", next, {carry, bit(0x1234, 5)}, std::nullopt},
    {"or1_inverted_all_ones", 0x0400, {0x2A, 0xFF, 0xFF}, 3, "or1", next,
     {carry, bit(0x1FFF, 7, true)}, std::nullopt},
    {"mov1_from_carry_bit_1", 0x0400, {0xCA, 0x00, 0x20}, 3, "mov1", next, {bit(0x0000, 1), carry},
     std::nullopt},
    {"not1_bit_0", 0x0400, {0xEA, 0xFF, 0x1F}, 3, "not1", next, {bit(0x1FFF, 0)}, std::nullopt},

    {"immediate", 0x0400, {0xE8, 0x12}, 2, "mov", next, {a, imm(0x12)}, std::nullopt},
    {"direct_page", 0x0400, {0xE4, 0x12}, 2, "mov", next, {a, dp(0x12)}, std::nullopt},
    {"absolute", 0x0400, {0xE5, 0x34, 0x12}, 3, "mov", next, {a, abs(0x1234)}, std::nullopt},
    {"direct_page_plus_x", 0x0400, {0xF4, 0x44}, 2, "mov", next, {a, dp(0x44, plus_x)},
     std::nullopt},
    {"direct_page_plus_y", 0x0400, {0xF9, 0x44}, 2, "mov", next, {x, dp(0x44, plus_y)},
     std::nullopt},
    {"direct_page_x_indirect", 0x0400, {0xE7, 0x44}, 2, "mov", next,
     {a, dp(0x44, plus_x, Indirection::indexed_indirect)}, std::nullopt},
    {"direct_page_indirect_y", 0x0400, {0xF7, 0x44}, 2, "mov", next,
     {a, dp(0x44, plus_y, Indirection::indirect_indexed)}, std::nullopt},
    {"absolute_plus_x", 0x0400, {0x15, 0x34, 0x12}, 3, "or", next, {a, abs(0x1234, plus_x)},
     std::nullopt},
    {"absolute_plus_y_destination", 0x0400, {0xD6, 0x34, 0x12}, 3, "mov", next,
     {abs(0x1234, plus_y), a}, std::nullopt},
    {"registers_only", 0x0400, {0x9E}, 1, "div", next, {reg(Register::ya), x}, std::nullopt},
    {"register_pair_alone", 0x0400, {0xCF}, 1, "mul", next, {reg(Register::ya)}, std::nullopt},
    {"stack_pointer", 0x0400, {0x9D}, 1, "mov", next, {x, reg(Register::sp)}, std::nullopt},
    {"flags", 0x0400, {0x0D}, 1, "push", next, {reg(Register::psw)}, std::nullopt},
    {"indirect_registers", 0x0400, {0x19}, 1, "or", next,
     {reg(Register::x, Indirection::indirect), reg(Register::y, Indirection::indirect)},
     std::nullopt},
    {"post_increment", 0x0400, {0xAF}, 1, "mov", next,
     {reg(Register::x, Indirection::indirect, true), a}, std::nullopt},
    {"word_pair", 0x0400, {0xDA, 0x44}, 2, "movw", next, {dp(0x44), reg(Register::ya)},
     std::nullopt},

    // Past ffff the bytes come from the start of the image.
    {"word_across_the_top", 0xFFFE, {0xE5, 0x34, 0x12}, 3, "mov", next, {a, abs(0x1234)},
     std::nullopt},
    {"byte_across_the_top", 0xFFFF, {0xE8, 0x77}, 2, "mov", next, {a, imm(0x77)}, std::nullopt},
    // 0xffff + 2 + 5 - 0x10000
    {"branch_across_the_top", 0xFFFF, {0x2F, 0x05}, 2, "bra", FlowClass::always_branch,
     {rel(0x0006, 5)}, 0x0006},
};
// clang-format on

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, FillsTheRecord) {
    const DecodeCase& c = GetParam();
    SpcRam ram = image_with_vectors();
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        // Written after the vectors, so a case placed between ffc0 and ffdf would overwrite them.
        // The cast wraps the address: for a case at fffe the third byte goes to 0000.
        ram[static_cast<std::uint16_t>(c.address + i)] = c.bytes[i];
    }
    const Instruction instruction = spc700::decode(ram, c.address);
    EXPECT_EQ(instruction.address, c.address);
    EXPECT_EQ(instruction.opcode, c.bytes[0]);
    // These two assertions guard the loop below, which reads c.bytes up to the length. The second
    // one checks the table's own row, not the decoder.
    ASSERT_EQ(instruction.length, c.length);
    ASSERT_EQ(c.bytes.size(), c.length);
    for (std::size_t i = 0; i < c.length; ++i) {
        EXPECT_EQ(instruction.bytes[i], c.bytes[i]) << "byte " << i;
    }
    // The sum wraps as well: two bytes at ffff lead to 0001.
    EXPECT_EQ(instruction.next_address(), static_cast<std::uint16_t>(c.address + c.length));
    EXPECT_EQ(spc700::mnemonic_name(instruction.mnemonic), c.mnemonic);
    EXPECT_EQ(instruction.flow, c.flow);
    expect_operands(instruction, c.operands);
    // Checked in both directions: ret and the indirect jmp must claim no target, and a branch must
    // have one before its value is compared.
    EXPECT_EQ(instruction.has_target, c.target.has_value());
    if (c.target) {
        EXPECT_EQ(instruction.target, *c.target);
    }
    EXPECT_EQ(instruction.vector, c.vector);
}

// Runs the test once for each row, under names such as Cases/Decode.FillsTheRecord/bne_forward.
INSTANTIATE_TEST_SUITE_P(Cases, Decode, ::testing::ValuesIn(decode_cases),
                         [](const ::testing::TestParamInfo<DecodeCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(DecodeFromBytes, NeedsTheWholeInstruction) {
    // Opcode e5 takes three bytes, so lengths 0, 1 and 2 are too short, 3 fits exactly and 4
    // leaves one byte over.
    const std::vector<std::uint8_t> word = {0xE5, 0x34, 0x12, 0x00};
    const std::vector<std::uint8_t> none;
    Instruction instruction;

    // With no bytes there is not even an opcode to look up, so the size has to be tested before
    // the first read.
    EXPECT_EQ(spc700::decode(std::span(none), 0x0400, instruction), DecodeStatus::too_short);
    // The opcode and the low byte of the address are there, the high byte is missing.
    EXPECT_EQ(spc700::decode(std::span(word).first(2), 0x0400, instruction),
              DecodeStatus::too_short);
    EXPECT_EQ(spc700::decode(std::span(word).first(1), 0x0400, instruction),
              DecodeStatus::too_short);

    // Asserted rather than expected, because the checks after it read a record that is worth
    // reading only when decoding succeeded.
    ASSERT_EQ(spc700::decode(std::span(word).first(3), 0x0400, instruction), DecodeStatus::ok);
    EXPECT_EQ(instruction.length, 3);
    expect_operands(instruction, {a, abs(0x1234)});

    // Bytes beyond the instruction are not its own.
    ASSERT_EQ(spc700::decode(std::span(word), 0x0400, instruction), DecodeStatus::ok);
    EXPECT_EQ(instruction.length, 3);
    expect_operands(instruction, {a, abs(0x1234)});

    // Opcode e8 needs two bytes. The limit depends on the opcode: one byte is enough for tcall and
    // brk in the next test, but not here.
    const std::vector<std::uint8_t> immediate = {0xE8};
    EXPECT_EQ(spc700::decode(std::span(immediate), 0x0400, instruction), DecodeStatus::too_short);
}

TEST(DecodeFromBytes, BranchesAndVectors) {
    Instruction instruction;
    // 0x040f + 2 - 8
    const std::vector<std::uint8_t> bra = {0x2F, 0xF8};
    // A relative target needs just the address and the instruction's own bytes, so it is known
    // without an image.
    ASSERT_EQ(spc700::decode(std::span(bra), 0x040F, instruction), DecodeStatus::ok);
    EXPECT_TRUE(instruction.has_target);
    EXPECT_EQ(instruction.target, 0x0409);

    // The vector word is not among the bytes: the vector is named, the target unknown.
    const std::vector<std::uint8_t> tcall_15 = {0xF1};
    ASSERT_EQ(spc700::decode(std::span(tcall_15), 0x0400, instruction), DecodeStatus::ok);
    EXPECT_EQ(instruction.flow, FlowClass::table_call);
    // The vector's address follows from the opcode: 0xffde - 2 * 15 = 0xffc0. Decoding the same
    // opcode from the image also gives the target, a00f's counterpart in the table being af0f.
    EXPECT_EQ(instruction.vector, 0xFFC0);
    EXPECT_FALSE(instruction.has_target);

    const std::vector<std::uint8_t> brk = {0x0F};
    ASSERT_EQ(spc700::decode(std::span(brk), 0x0400, instruction), DecodeStatus::ok);
    EXPECT_EQ(instruction.vector, 0xFFDE);
    EXPECT_FALSE(instruction.has_target);
}

// A word of the image wraps like every address: the word at ffff takes its high byte from 0000.
TEST(SpcRam, WordAtTheTopTakesItsHighByteFromTheStart) {
    SpcRam ram;
    ram.fill(0xFF);
    // Three different bytes in a row across the top, so that a swapped byte order or a missed wrap
    // gives a different word.
    ram[std::uint16_t{0xFFFE}] = 0x56;
    ram[std::uint16_t{0xFFFF}] = 0x34;
    ram[std::uint16_t{0x0000}] = 0x12;
    EXPECT_EQ(ram.word_at(0xFFFF), 0x1234);
    // The ordinary case beside it: the low byte 56 from fffe and the high byte 34 from ffff.
    EXPECT_EQ(ram.word_at(0xFFFE), 0x3456);
}

// Both ways of decoding agree on every opcode, apart from the target read through a vector.
TEST(DecodeFromBytes, AgreesWithTheImage) {
    // One image serves all the opcodes, since each round overwrites the same three bytes at 0400
    // to 0402 and leaves the vectors alone.
    SpcRam ram = image_with_vectors();
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        // Three bytes are enough for every opcode, and shorter instructions ignore the rest. The
        // values exercise both directions of a branch: 12 is +18 in a two-byte branch, reaching
        // 0414, and b4 is -76 in a three-byte one, reaching 03b7.
        const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(opcode), 0x12, 0xB4};
        for (std::uint16_t i = 0; i < 3; ++i) {
            ram[static_cast<std::uint16_t>(0x0400 + i)] = bytes[i];
        }
        const Instruction from_image = spc700::decode(ram, 0x0400);
        Instruction from_bytes;
        ASSERT_EQ(spc700::decode(std::span(bytes), 0x0400, from_bytes), DecodeStatus::ok);
        EXPECT_EQ(from_bytes.length, from_image.length);
        EXPECT_EQ(from_bytes.flow, from_image.flow);
        EXPECT_EQ(from_bytes.vector, from_image.vector);
        EXPECT_EQ(from_bytes.mnemonic, from_image.mnemonic);
        // The image's operands are copied into a vector because that is what expect_operands
        // takes; here they serve as the expected side.
        expect_operands(from_bytes, std::vector<Operand>(from_image.operand_list().begin(),
                                                         from_image.operand_list().end()));
        // These two classes take their target from a vector word, which the three bytes do not
        // contain, so has_target rightly differs between the two records.
        if (from_image.flow != FlowClass::table_call &&
            from_image.flow != FlowClass::software_break) {
            EXPECT_EQ(from_bytes.has_target, from_image.has_target);
            // Compared even when neither record has a target, so both ways of decoding must leave
            // the same value in the field then.
            EXPECT_EQ(from_bytes.target, from_image.target);
        }
    }
}

} // namespace
