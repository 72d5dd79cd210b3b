// Following the program through the image: which addresses the analysis records as the start of
// an instruction, from the decoded records alone.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using spc700::SpcRam;

struct Placed {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes; // from address on, wrapping at FFFF
};

struct FlowCase {
    const char* name;
    std::vector<Placed> image; // FF (stop) everywhere else
    std::vector<std::uint16_t> entries;
    std::set<std::uint16_t> starts;
};

// Every program below ends where the flow does: at ret (6f), stop (ff) or a jump.
const FlowCase flow_cases[] = {
    {"straight_line_to_ret",
     {{0x0400, {0x00, 0xE8, 0x12, 0x6F}}},
     {0x0400},
     {0x0400, 0x0401, 0x0403}},
    {"stop_ends_the_flow", {}, {0x0400}, {0x0400}},
    // bne: both the target 0400 + 2 - 4 = 03fe and the next instruction
    {"conditional_branch_both_ways",
     {{0x03FE, {0x00, 0x6F, 0xD0, 0xFC, 0x6F}}},
     {0x0400},
     {0x0400, 0x0402, 0x03FE, 0x03FF}},
    // bbs0 at 0400: target 0400 + 3 + 2 = 0405; the fall-through 0403 is a ret
    {"bit_branch_both_ways",
     {{0x0400, {0x03, 0x10, 0x02, 0x6F, 0x00, 0x6F}}},
     {0x0400},
     {0x0400, 0x0403, 0x0405}},
    {"bra_only_to_its_target", {{0x0400, {0x2F, 0x01, 0x00, 0x6F}}}, {0x0400}, {0x0400, 0x0403}},
    {"jmp_only_to_its_word",
     {{0x0400, {0x5F, 0x10, 0x04}}, {0x0410, {0x6F}}},
     {0x0400},
     {0x0400, 0x0410}},
    {"call_to_its_word_and_back",
     {{0x0400, {0x3F, 0x10, 0x04, 0x6F}}, {0x0410, {0x6F}}},
     {0x0400},
     {0x0400, 0x0403, 0x0410}},
    {"pcall_into_the_top_page",
     {{0x0400, {0x4F, 0x80, 0x6F}}, {0xFF80, {0x6F}}},
     {0x0400},
     {0x0400, 0x0402, 0xFF80}},
    // tcall 0 through the word at ffde, tcall 15 (f1) through ffde - 30 = ffc0
    {"tcall_through_its_vector",
     {{0x0400, {0x01, 0xF1, 0x6F}},
      {0xFFDE, {0x00, 0x05}},
      {0xFFC0, {0x10, 0x05}},
      {0x0500, {0x6F}},
      {0x0510, {0x6F}}},
     {0x0400},
     {0x0400, 0x0401, 0x0402, 0x0500, 0x0510}},
    {"brk_through_its_vector",
     {{0x0400, {0x0F, 0x6F}}, {0xFFDE, {0x00, 0x06}}, {0x0600, {0x7F}}},
     {0x0400},
     {0x0400, 0x0401, 0x0600}},
    {"indirect_jump_not_followed",
     {{0x0400, {0x1F, 0x00, 0x05}}, {0x0500, {0x00}}},
     {0x0400},
     {0x0400}},
    {"sleep_ends_the_flow", {{0x0400, {0xEF, 0x00}}}, {0x0400}, {0x0400}},
    // bra at fff0: fff0 + 2 + 0x20 = 0x10012
    {"target_wraps_past_the_top",
     {{0xFFF0, {0x2F, 0x20}}, {0x0012, {0x6F}}},
     {0xFFF0},
     {0xFFF0, 0x0012}},
    // bra at 0002: 0002 + 2 - 128 = -0x7c
    {"target_wraps_below_zero",
     {{0x0002, {0x2F, 0x80}}, {0xFF84, {0x6F}}},
     {0x0002},
     {0x0002, 0xFF84}},
    // mov a,#$12 at ffff runs on to 0001
    {"next_instruction_wraps", {{0xFFFF, {0xE8, 0x12, 0x6F}}}, {0xFFFF}, {0xFFFF, 0x0001}},
    // mov a,#$6f at 0400, then bra 0402 + 2 - 3 = 0401, into the mov's operand: a ret
    {"start_hidden_inside_an_instruction",
     {{0x0400, {0xE8, 0x6F, 0x2F, 0xFD}}},
     {0x0400},
     {0x0400, 0x0401, 0x0402}},
    {"entries_accumulate",
     {{0x0400, {0x6F}}, {0x0500, {0x00, 0x6F}}},
     {0x0400, 0x0500, 0x0400},
     {0x0400, 0x0500, 0x0501}},
    {"no_entry_no_start", {}, {}, {}},
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class FlowAnalysis : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowAnalysis, RecordsEveryInstructionReachedAndNothingElse) {
    const FlowCase& c = GetParam();
    SpcRam ram;
    ram.fill(0xFF);
    for (const Placed& placed : c.image) {
        for (std::size_t i = 0; i < placed.bytes.size(); ++i) {
            ram[static_cast<std::uint16_t>(placed.address + i)] = placed.bytes[i];
        }
    }
    const spc700::InstructionStarts starts = spc700::find_instruction_starts(ram, c.entries);
    std::set<std::uint16_t> found;
    for (std::uint32_t address = 0; address < spc700::spc_ram_size; ++address) {
        if (starts.contains(static_cast<std::uint16_t>(address))) {
            found.insert(static_cast<std::uint16_t>(address));
        }
    }
    EXPECT_EQ(found, c.starts);
    EXPECT_EQ(starts.count(), c.starts.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowAnalysis, ::testing::ValuesIn(flow_cases),
                         [](const ::testing::TestParamInfo<FlowCase>& param) {
                             return std::string(param.param.name);
                         });

// An image where every address is reached: 65,536 one-byte instructions that fall through.
TEST(FlowAnalysisLimits, FollowsTheWholeImageOnce) {
    SpcRam ram;
    ram.fill(0x00);
    const std::uint16_t entry = 0x1234;
    const spc700::InstructionStarts starts =
        spc700::find_instruction_starts(ram, std::span(&entry, 1));
    EXPECT_EQ(starts.count(), spc700::spc_ram_size);
}

TEST(InstructionStarts, FirstInFindsTheNextStartBeforeTheEnd) {
    spc700::InstructionStarts starts;
    for (const std::uint16_t address :
         std::vector<std::uint16_t>{0x0000, 0x003F, 0x0040, 0x0105, 0xFFFF}) {
        starts.insert(address);
    }
    EXPECT_EQ(starts.first_in(0x0000, 0x0008), 0x0000U);
    EXPECT_EQ(starts.first_in(0x0001, 0x0100), 0x003FU); // the last bit of a word
    EXPECT_EQ(starts.first_in(0x0040, 0x0041), 0x0040U); // the first bit of the next
    EXPECT_EQ(starts.first_in(0x0041, 0x0105), 0x0105U); // none before the end
    EXPECT_EQ(starts.first_in(0x0041, 0x0106), 0x0105U);
    EXPECT_EQ(starts.first_in(0xFFF8, 0x10000), 0xFFFFU); // up to the top of memory
    EXPECT_EQ(starts.first_in(0x0106, 0x0106), 0x0106U);  // an empty stretch
    EXPECT_EQ(starts.count(), 5U);
}

// From inside one word to a start at the first bit of a word two or more words on, with every
// word between them empty.
TEST(InstructionStarts, FirstInSkipsEmptyWords) {
    spc700::InstructionStarts starts;
    starts.insert(0x0100);
    starts.insert(0x0200);
    EXPECT_EQ(starts.first_in(0x0041, 0x0300), 0x0100U);
    EXPECT_EQ(starts.first_in(0x0101, 0x0300), 0x0200U);
}

} // namespace
