// The values that a replayed path gives: a few instructions from a state before, and the state
// that they leave, the registers, the carry, P, the known bytes of memory and the stack.
#include "analysis/path_values.h"
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using spc700::detail::PathState;
using spc700::detail::ValueSet;

// A register's values: none listed is unknown.
using Values = std::vector<unsigned>;

// The -1 belongs in a state after: a state before casts the value to a byte, which would make it a
// known ff.
struct Byte {
    std::uint16_t address;
    int value; // -1: unknown
};

// By default everything is unknown except P, which is clear. Carry and page take 0, 1 or -1 for
// unknown. In a state after, memory names only the bytes to check, while the registers, the flags
// and the whole stack are compared each time.
struct State {
    Values a{}, x{}, y{};
    int carry = -1;
    int page = 0;
    std::vector<Byte> memory{};
    std::vector<int> stack{}; // innermost last; -1: an unknown value
};

// The two members with defaults stand last, so a row gives them only where its path leaves the
// fall-through or cannot be taken. For a path that cannot be taken, the state after is not looked
// at.
struct ValueCase {
    const char* name;
    std::vector<std::uint8_t> bytes; // at 0400, replayed one instruction after another
    State before;
    State after;
    // Where the last instruction goes: its fall-through unless given.
    std::optional<std::uint16_t> next = std::nullopt;
    bool takes = true; // whether any value can take the path
};

// An empty list means unknown, so a row cannot ask for a set without values; a path that no value
// can take is told by takes instead.
ValueSet set_of(const Values& values) {
    if (values.empty()) {
        return ValueSet::unknown();
    }
    ValueSet set;
    for (const unsigned v : values) {
        set.insert(v);
    }
    return set;
}

// Comparing these texts makes a failed check list the values themselves: a set of 3 and 4 gives "3
// 4 ". The text leaves out the set's shifted member, which a test must compare by itself.
std::string shown(const ValueSet& set) {
    if (set.is_unknown()) {
        return "unknown";
    }
    std::string text;
    for (unsigned v = 0; v < 256; ++v) {
        if (set.contains(v)) {
            text += std::to_string(v) + " ";
        }
    }
    return text;
}

class PathValues : public testing::TestWithParam<ValueCase> {};

TEST_P(PathValues, StepLeavesTheState) {
    const ValueCase& c = GetParam();
    spc700::SpcRam ram;
    // The image only supplies the instructions. What the replay may know of memory comes from
    // state.memory: in load_beq_not_taken the image holds ff at 0010, yet A is expected to be any
    // of 1 to 255 after the load and the branch.
    ram.fill(0xFF);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        ram[static_cast<std::uint16_t>(0x0400 + i)] = c.bytes[i];
    }
    ram[std::uint16_t{0xFFDE}] = 0x00; // brk's vector: 0500
    ram[std::uint16_t{0xFFDF}] = 0x05;
    PathState state;
    state.a = set_of(c.before.a);
    state.x = set_of(c.before.x);
    state.y = set_of(c.before.y);
    state.carry = c.before.carry;
    state.page_flag = c.before.page;
    for (const Byte& byte : c.before.memory) {
        state.memory.set(byte.address, static_cast<std::uint8_t>(byte.value));
    }
    // Pushed in the order listed, so the last value is the innermost and a pop takes it first. The
    // comparison at the end reads state.stack in the same order.
    for (const int pushed : c.before.stack) {
        state.push(pushed < 0 ? ValueSet::unknown()
                              : ValueSet::of(static_cast<std::uint8_t>(pushed)));
    }
    std::uint16_t at = 0x0400;
    bool takes = true;
    // The walk goes straight through the bytes and never follows a branch; only the last
    // instruction may be given another way out.
    while (at < 0x0400 + c.bytes.size()) {
        const spc700::Instruction instruction = spc700::decode(ram, at);
        // The last instruction is the one whose end reaches the end of the bytes. In cmp_bcs_taken
        // the compare ends at 0402 and the branch at 0404, which is 0400 + 4, so only the branch
        // gets 0409 as its next address.
        const bool last = instruction.next_address() >= 0x0400 + c.bytes.size();
        const std::uint16_t next = last && c.next ? *c.next : instruction.next_address();
        // The step stands before the && so that it runs even when an earlier one has ruled the
        // path out. Once false, takes stays false.
        takes = spc700::detail::step(instruction, next, state) && takes;
        at = instruction.next_address();
    }
    EXPECT_EQ(takes, c.takes);
    if (!c.takes) {
        return;
    }
    EXPECT_EQ(shown(state.a), shown(set_of(c.after.a))) << "a";
    EXPECT_EQ(shown(state.x), shown(set_of(c.after.x))) << "x";
    EXPECT_EQ(shown(state.y), shown(set_of(c.after.y))) << "y";
    EXPECT_EQ(state.carry, c.after.carry) << "carry";
    EXPECT_EQ(state.page_flag, c.after.page) << "P";
    for (const Byte& byte : c.after.memory) {
        // A byte that the state does not know comes back empty and is turned into -1, the mark
        // that the rows use.
        const auto known = state.memory.at(byte.address);
        EXPECT_EQ(known ? int{*known} : -1, byte.value) << "byte " << byte.address;
    }
    // Fatal, because the loop below indexes the state's stack by the expected size; with a smaller
    // depth it would compare entries that are not on the stack.
    ASSERT_EQ(state.depth, c.after.stack.size());
    for (std::size_t i = 0; i < c.after.stack.size(); ++i) {
        const int expected = c.after.stack[i];
        EXPECT_EQ(shown(state.stack[i]),
                  shown(expected < 0 ? ValueSet::unknown()
                                     : ValueSet::of(static_cast<std::uint8_t>(expected))))
            << "stack " << i;
    }
}

// What a left shift leaves of an unknown A: bit 0 is clear, so 128 values remain.
Values evens() {
    Values values;
    for (unsigned v = 0; v < 256; v += 2) {
        values.push_back(v);
    }
    return values;
}

// Both ends are included. The counter is wider than a byte, so a range up to 255 ends when it
// reaches 256 instead of wrapping to 0.
Values from(unsigned first, unsigned last) {
    Values values;
    for (unsigned v = first; v <= last; ++v) {
        values.push_back(v);
    }
    return values;
}

// $10 known as 2 before each store, and what the store leaves of it.
const State ten_is_two{{}, {}, {}, -1, 0, {{0x0010, 2}}, {}};

// A state's braces run a, x, y, carry, page, memory, stack, and what is left off keeps its
// default. Some results by number: in mov_dpx_a_wraps_in_page F8 + 18 is 110, which wraps to 0010
// and leaves 0110 unknown. In addw YA is 01F0, and adding 0020 gives 0210, so A is 10 and Y is 02.
// In cmp_bmi_not_taken A less 3 must have bit 7 clear: 3 gives 0 and 130 gives 127, while 2 gives
// FF and 131 gives 128. In adc_unknown_carry 1 + 2 gives 3 or 4, and neither carries out.
const ValueCase value_cases[] = {
    // Stores: an exactly known address takes the value, any other forgets what it may reach.
    {"mov_dp_imm", {0x8F, 0x02, 0x10}, {}, {{}, {}, {}, -1, 0, {{0x0010, 2}}, {}}},
    {"mov_x_ind_a", {0xC6}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_x_inc_a", {0xAF}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_x_inc_a_known",
     {0xAF},
     {{7}, {5}, {}, -1, 0, {{0x0010, 2}}, {}},
     {{7}, {6}, {}, -1, 0, {{0x0010, 2}, {0x0005, 7}}, {}}},
    {"mov_dpx_a", {0xD4, 0x00}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_dpx_a_known",
     {0xD4, 0x00},
     {{9}, {0x20}, {}, -1, 0, {{0x0010, 2}}, {}},
     {{9}, {0x20}, {}, -1, 0, {{0x0010, 2}, {0x0020, 9}}, {}}},
    {"mov_dpx_a_wraps_in_page",
     {0xD4, 0xF8},
     {{9}, {0x18}, {}, -1, 0, {{0x0010, 2}}, {}},
     {{9}, {0x18}, {}, -1, 0, {{0x0010, 9}, {0x0110, -1}}, {}}},
    {"mov_dp_ptr_y_a", {0xD7, 0x30}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_dp_ptr_y_a_known",
     {0xD7, 0x30},
     {{4}, {}, {1}, -1, 0, {{0x0010, 2}, {0x0030, 0x00}, {0x0031, 0x05}}, {}},
     {{4}, {}, {1}, -1, 0, {{0x0010, 2}, {0x0501, 4}}, {}}},
    {"mov_dpx_ptr_a", {0xC7, 0x30}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_absx_a", {0xD5, 0x00, 0x00}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_absx_a_elsewhere",
     {0xD5, 0x00, 0x04},
     ten_is_two,
     {{}, {}, {}, -1, 0, {{0x0010, 2}}, {}}},
    {"mov_absy_a", {0xD6, 0xF0, 0xFF}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"mov_abs_a_page_one",
     {0xC5, 0x10, 0x01},
     {{3}, {}, {}, -1, 0, {{0x0010, 2}}, {}},
     {{3}, {}, {}, -1, 0, {{0x0010, 2}, {0x0110, 3}}, {}}},
    {"set1_dp", {0x22, 0x10}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}},
    {"not1_bit", {0xEA, 0x10, 0x40}, ten_is_two, {{}, {}, {}, -1, 0, {{0x0010, -1}}, {}}}, // 0010.2
    {"mov_dp_dp",
     {0xFA, 0x11, 0x10},
     {{}, {}, {}, -1, 0, {{0x0011, 5}}, {}},
     {{}, {}, {}, -1, 0, {{0x0010, 5}}, {}}},
    // P: the direct page is page 1 while it is set.
    {"setp", {0x40}, {}, {{}, {}, {}, -1, 1, {}, {}}},
    {"clrp", {0x20}, {{}, {}, {}, -1, 1, {}, {}}, {}},
    {"mov_a_dp_under_p",
     {0xE4, 0x10},
     {{}, {}, {}, -1, 1, {{0x0010, 2}, {0x0110, 7}}, {}},
     {{7}, {}, {}, -1, 1, {}, {}}},
    {"mov_dp_imm_under_p",
     {0x8F, 0x04, 0x10},
     {{}, {}, {}, -1, 1, {{0x0010, 2}}, {}},
     {{}, {}, {}, -1, 1, {{0x0010, 2}, {0x0110, 4}}, {}}},
    {"mov_a_abs_not_dp",
     {0xE5, 0x15, 0x01},
     {{}, {}, {}, -1, 0, {{0x0015, 3}, {0x0115, 9}}, {}},
     {{9}, {}, {}, -1, 0, {}, {}}},
    // Results where the inputs are known.
    {"asl_unknown", {0x1C}, {}, {evens(), {}, {}, -1, 0, {}, {}}},
    {"asl_known", {0x1C}, {{0x81}}, {{0x02}, {}, {}, 1, 0, {}, {}}},
    {"lsr", {0x5C}, {{5}}, {{2}, {}, {}, 1, 0, {}, {}}},
    {"rol_with_carry", {0x3C}, {{0x80}, {}, {}, 1}, {{0x01}, {}, {}, 1, 0, {}, {}}},
    {"ror_unknown_carry", {0x7C}, {{2}}, {{0x01, 0x81}, {}, {}, 0, 0, {}, {}}},
    {"and_imm", {0x28, 0x03}, {}, {from(0, 3), {}, {}, -1, 0, {}, {}}},
    {"or_imm", {0x08, 0x08}, {from(0, 3)}, {from(8, 11), {}, {}, -1, 0, {}, {}}},
    {"eor_imm", {0x48, 0xFF}, {{0x0F}}, {{0xF0}, {}, {}, -1, 0, {}, {}}},
    {"adc_carry_clear", {0x88, 0x02}, {{3}, {}, {}, 0}, {{5}, {}, {}, 0, 0, {}, {}}},
    {"adc_unknown_carry", {0x88, 0x02}, {{1}}, {{3, 4}, {}, {}, 0, 0, {}, {}}},
    {"adc_carries_out", {0x88, 0x02}, {{0xFF}, {}, {}, 0}, {{1}, {}, {}, 1, 0, {}, {}}},
    {"sbc_carry_set", {0xA8, 0x02}, {{10}, {}, {}, 1}, {{8}, {}, {}, 1, 0, {}, {}}},
    {"sbc_borrow", {0xA8, 0x02}, {{10}, {}, {}, 0}, {{7}, {}, {}, 1, 0, {}, {}}},
    {"adc_dp_imm",
     {0x98, 0x02, 0x14},
     {{}, {}, {}, 0, 0, {{0x0014, 0x10}}, {}},
     {{}, {}, {}, 0, 0, {{0x0014, 0x12}}, {}}},
    {"adc_dp_imm_unknown_carry",
     {0x98, 0x00, 0x14},
     {{}, {}, {}, -1, 0, {{0x0014, 0x10}}, {}},
     {{}, {}, {}, 0, 0, {{0x0014, -1}}, {}}},
    {"dec_a", {0x9C}, {{5}}, {{4}, {}, {}, -1, 0, {}, {}}},
    {"inc_dp",
     {0xAB, 0x10},
     {{}, {}, {}, -1, 0, {{0x0010, 2}}, {}},
     {{}, {}, {}, -1, 0, {{0x0010, 3}}, {}}},
    {"xcn", {0x9F}, {{0x12}}, {{0x21}, {}, {}, -1, 0, {}, {}}},
    {"mul", {0xCF}, {{4}, {}, {3}}, {{12}, {}, {0}, -1, 0, {}, {}}},
    {"div", {0x9E}, {{9}, {4}, {0}}, {{2}, {4}, {1}, -1, 0, {}, {}}},
    {"div_unknown_keeps_x", {0x9E}, {{}, {4}, {}}, {{}, {4}, {}, -1, 0, {}, {}}},
    {"movw_ya_dp",
     {0xBA, 0x20},
     {{}, {}, {}, -1, 0, {{0x0020, 4}, {0x0021, 2}}, {}},
     {{4}, {}, {2}, -1, 0, {}, {}}},
    {"movw_dp_ya",
     {0xDA, 0x20},
     {{4}, {}, {2}},
     {{4}, {}, {2}, -1, 0, {{0x0020, 4}, {0x0021, 2}}, {}}},
    {"incw",
     {0x3A, 0x14},
     {{}, {}, {}, -1, 0, {{0x0014, 0xFF}, {0x0015, 0x03}}, {}},
     {{}, {}, {}, -1, 0, {{0x0014, 0x00}, {0x0015, 0x04}}, {}}},
    {"decw",
     {0x1A, 0x14},
     {{}, {}, {}, -1, 0, {{0x0014, 0x00}, {0x0015, 0x04}}, {}},
     {{}, {}, {}, -1, 0, {{0x0014, 0xFF}, {0x0015, 0x03}}, {}}},
    {"addw",
     {0x7A, 0x20},
     {{0xF0}, {}, {0x01}, -1, 0, {{0x0020, 0x20}, {0x0021, 0x00}}, {}},
     {{0x10}, {}, {0x02}, 0, 0, {}, {}}},
    {"mov_a_x_inc", {0xBF}, {{}, {3}, {}, -1, 0, {{0x0003, 9}}, {}}, {{9}, {4}, {}, -1, 0, {}, {}}},
    {"mov_a_absx_known",
     {0xF5, 0x00, 0x05},
     {{}, {2}, {}, -1, 0, {{0x0502, 0x33}}, {}},
     {{0x33}, {2}, {}, -1, 0, {}, {}}},
    // The stack.
    {"push_pop", {0x2D, 0xCE}, {{6}}, {{6}, {6}, {}, -1, 0, {}, {}}},
    {"pop_empty", {0xAE}, {{6}}, {{}, {}, {}, -1, 0, {}, {}}},
    {"brk_pushes_three",
     {0x0F},
     {},
     {{}, {}, {}, -1, 0, {}, {0x04, 0x01, -1}},
     std::uint16_t{0x0500}},
    {"pcall_pushes_two",
     {0x4F, 0x20},
     {},
     {{}, {}, {}, -1, 0, {}, {0x04, 0x02}},
     std::uint16_t{0xFF20}},
    {"call_return_forgets",
     {0x3F, 0x00, 0x05},
     {{1}, {2}, {3}, 0, 0, {{0x0010, 2}}, {}},
     {{}, {}, {}, -1, -1, {{0x0010, -1}}, {}}},
    // Branches: the values that go the way the path goes.
    {"cmp_bcs_taken",
     {0x68, 0x03, 0xB0, 0x05},
     {},
     {from(3, 255), {}, {}, -1, 0, {}, {}},
     std::uint16_t{0x0409}},
    {"cmp_bcs_not_taken", {0x68, 0x03, 0xB0, 0x05}, {}, {from(0, 2), {}, {}, -1, 0, {}, {}}},
    {"load_beq_not_taken", {0xE4, 0x10, 0xF0, 0x05}, {}, {from(1, 255), {}, {}, -1, 0, {}, {}}},
    {"cmp_bmi_not_taken", {0x68, 0x03, 0x30, 0x05}, {}, {from(3, 130), {}, {}, -1, 0, {}, {}}},
    {"pop_drops_the_compare",
     {0x68, 0x03, 0xAE, 0xB0, 0x05},
     {{}, {}, {}, -1, 0, {}, {5}},
     {{5}, {}, {}, -1, 0, {}, {}}},
    {"clrc_bcs_taken", {0x60, 0xB0, 0x05}, {}, {}, std::uint16_t{0x0408}, false},
    {"cmp_x_bcc_taken",
     {0xC8, 0x06, 0x90, 0x05},
     {},
     {{}, from(0, 5), {}, -1, 0, {}, {}},
     std::uint16_t{0x0409}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PathValues, testing::ValuesIn(value_cases),
                         [](const testing::TestParamInfo<ValueCase>& param) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, so a new row's name must be too.
                             return std::string(param.param.name);
                         });

// The image that the tests over every row decode in: all ff, with tcall 0's vector at 0500 so
// that its target is known.
spc700::SpcRam image_for_every_row() {
    spc700::SpcRam ram;
    ram.fill(0xFF);
    // The low byte comes first. Every other vector in this image reads ffff.
    ram[std::uint16_t{0xFFDE}] = 0x00;
    ram[std::uint16_t{0xFFDF}] = 0x05;
    return ram;
}

// A state that knows two values of each register.
PathState registers_known() {
    // The three sets share no value, so values that move from one register to another show up. Two
    // values each also reveal a step that drops one of them or forgets the set.
    PathState known;
    known.a = set_of({1, 2});
    known.x = set_of({3, 4});
    known.y = set_of({5, 6});
    return known;
}

// The search back replays a path only up to its last instruction that may change the index or
// rule the path out; every other instruction, by its row, must leave the register's values as
// they are and the path open, from an unknown start and from a state with values everywhere.
TEST(PathValues, WhatMayNotChangeARegisterLeavesIt) {
    using spc700::Register;
    spc700::SpcRam ram = image_for_every_row();
    PathState known = registers_known();
    known.carry = 1;
    // The operand byte 10 used below names 0010 while P is clear. The word there, low byte first,
    // is 0420, a known pointer to a known byte, so that indirect operands also find values to work
    // with.
    known.memory.set(0x0010, 0x20);
    known.memory.set(0x0011, 0x04);
    known.memory.set(0x0420, 0x07);
    known.push(ValueSet::of(9));
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        // Three bytes are written for every opcode, and a shorter instruction leaves the rest
        // unread. As an absolute address 10 04 is 0410. As a displacement, 10 takes a two-byte
        // branch from 0402 to 0412, and 04 takes a three-byte one from 0403 to 0407.
        ram[std::uint16_t{0x0400}] = static_cast<std::uint8_t>(opcode);
        ram[std::uint16_t{0x0401}] = 0x10;
        ram[std::uint16_t{0x0402}] = 0x04;
        const spc700::Instruction instruction = spc700::decode(ram, 0x0400);
        const spc700::OpcodeEntry& row = spc700::opcode_rows[opcode];
        // Each way out is tried, the fall-through and the target, because a branch may treat the
        // values differently on its two sides.
        std::vector<std::uint16_t> nexts{instruction.next_address()};
        if (instruction.has_target) {
            nexts.push_back(instruction.target);
        }
        for (const Register which : {Register::a, Register::x, Register::y}) {
            // The check goes one way: a row that may_change names is passed over, and is not
            // required to change the register. A row that it does not name must leave the register
            // alone.
            if (spc700::detail::may_change(row, which)) {
                continue;
            }
            for (const std::uint16_t next : nexts) {
                // The loop variable is a copy, so each step starts from an unspoiled state
                // although step() writes into the one it is given.
                for (PathState state : {PathState{}, known}) {
                    // Makes it look as if this register had just been compared with 3. A branch
                    // that narrows a register by such a compare, as the branch rows above do, then
                    // fails here unless may_change names it. With A at 1 or 2, for example, a
                    // branch taken for 3 and above would leave no value.
                    state.flags = {spc700::detail::FlagSource::Kind::compare, which, 3};
                    // Copied before the step, since reg() points into the state that the step
                    // changes.
                    const ValueSet before = *state.reg(which);
                    SCOPED_TRACE("opcode " + std::to_string(opcode) + ", next " +
                                 std::to_string(next));
                    EXPECT_TRUE(spc700::detail::step(instruction, next, state));
                    EXPECT_EQ(shown(*state.reg(which)), shown(before));
                    // Compared separately because shown() does not include it: two sets with the
                    // same values could still differ here.
                    EXPECT_EQ(state.reg(which)->shifted, before.shifted);
                }
            }
        }
    }
}

// The search back passes a call without a replay: a path goes on from a call only into its
// routine, and the call's push of its return address there leaves every register as it was.
TEST(PathValues, ACallIntoItsRoutineLeavesTheRegisters) {
    using spc700::Register;
    spc700::SpcRam ram = image_for_every_row();
    const PathState known = registers_known();
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        // The calls are picked by the flow class in the table, so a row that gains or loses a
        // call's flow is covered without a list of opcodes here.
        if (!spc700::is_call(spc700::opcode_rows[opcode].flow)) {
            continue;
        }
        ram[std::uint16_t{0x0400}] = static_cast<std::uint8_t>(opcode);
        ram[std::uint16_t{0x0401}] = 0x10;
        ram[std::uint16_t{0x0402}] = 0x04;
        const spc700::Instruction instruction = spc700::decode(ram, 0x0400);
        // The target is the next address of the step below, so a call decoded without one has no
        // routine to enter and ends the test.
        ASSERT_TRUE(instruction.has_target) << "opcode " << opcode;
        for (PathState state : {PathState{}, known}) {
            PathState before = state;
            SCOPED_TRACE("opcode " + std::to_string(opcode));
            // The next address has to be the target. Going on at the fall-through stands for the
            // call and its return, after which the registers are unknown, as call_return_forgets
            // expects.
            EXPECT_TRUE(spc700::detail::step(instruction, instruction.target, state));
            // Only the registers are compared; the stack is expected to differ, since the step
            // pushes the return address.
            for (const Register which : {Register::a, Register::x, Register::y}) {
                EXPECT_EQ(shown(*state.reg(which)), shown(*before.reg(which)));
            }
        }
    }
}

} // namespace
