// Following a driver through its tables: small hand-assembled programs, one for each way of
// dispatching, and the tables and entries that the analysis must find in them, or refuse.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using spc700::DispatchForm;
using spc700::SpcRam;
using spc700::TableAnalysis;

struct Placed {
    std::uint16_t address;
    std::vector<std::uint8_t> bytes;
};

// The image of the program: stop (ff) wherever it places nothing; the loaded bytes run from the
// lowest placed address to the end of the highest.
struct Program {
    std::vector<Placed> parts;
    std::uint16_t entry;
    std::vector<std::uint16_t> more_entries{};

    TableAnalysis analyse() const {
        SpcRam ram;
        ram.fill(0xFF);
        std::uint32_t first = 0xFFFF, end = 0;
        for (const Placed& part : parts) {
            for (std::size_t i = 0; i < part.bytes.size(); ++i) {
                ram[static_cast<std::uint16_t>(part.address + i)] = part.bytes[i];
            }
            first = std::min<std::uint32_t>(first, part.address);
            end = std::max(end, static_cast<std::uint32_t>(part.address + part.bytes.size()));
        }
        spc700::TableSettings settings;
        settings.loaded = {static_cast<std::uint16_t>(first), end};
        std::vector<std::uint16_t> entries{entry};
        entries.insert(entries.end(), more_entries.begin(), more_entries.end());
        return spc700::find_tables(ram, entries, settings);
    }
};

// Handlers of three bytes each: mov a,#n / ret.
std::vector<std::uint8_t> handlers(std::uint8_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t n = 0; n < count; ++n) {
        bytes.push_back(0xE8);
        bytes.push_back(n);
        bytes.push_back(0x6F);
    }
    return bytes;
}

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// mov a,$10 / cmp a,#$03 / bcs to the ret at 0413 / asl a / mov x,a / jmp ($040b+x), the table
// right after the jump, its three handlers after the table.
const Program indexed_jump{{{0x0400, joined({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0D, 0x1C, 0x5D, 0x1F,
                                             0x0B, 0x04, 0x11, 0x04, 0x14, 0x04, 0x17, 0x04},
                                            handlers(3))}},
                           0x0400};

TEST(TableRecognition, IndexedJumpThroughAGuardedTable) {
    const TableAnalysis analysis = indexed_jump.analyse();
    ASSERT_EQ(analysis.tables.size(), 1u);
    const spc700::DispatchTable& table = analysis.tables[0];
    EXPECT_EQ(table.address, 0x040B);
    EXPECT_EQ(table.entry_count, 3);
    EXPECT_EQ(table.form, DispatchForm::indexed_jump);
    EXPECT_EQ(table.dispatch, 0x0408);
    EXPECT_EQ(table.targets, (std::vector<std::uint16_t>{0x0411, 0x0414, 0x0417}));
    for (const unsigned start : {0x0411u, 0x0413u, 0x0414u, 0x0416u, 0x0417u, 0x0419u}) {
        EXPECT_TRUE(analysis.starts.contains(static_cast<std::uint16_t>(start))) << start;
    }
    for (std::uint16_t at = 0x040B; at < 0x0411; ++at) {
        EXPECT_FALSE(analysis.starts.contains(at)) << at;
    }
}

// The same with the base one word below the table, jmp ($0409+x): index 0 would read the jump's
// own operand, so the table starts at the index's next value, right after the jump.
TEST(TableRecognition, IndexedJumpFromABaseBelowTheTable) {
    const Program program{{{0x0400, joined({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0B, 0x1C, 0x5D, 0x1F,
                                            0x09, 0x04, 0x0F, 0x04, 0x12, 0x04},
                                           handlers(2))}},
                          0x0400};
    const TableAnalysis analysis = program.analyse();
    ASSERT_EQ(analysis.tables.size(), 1u);
    EXPECT_EQ(analysis.tables[0].address, 0x040B);
    EXPECT_EQ(analysis.tables[0].entry_count, 2);
    EXPECT_EQ(analysis.tables[0].targets, (std::vector<std::uint16_t>{0x040F, 0x0412}));
}

// Two guarded jumps whose tables touch, the first guard looser (mov a,$10 / cmp a,#$04) than its
// table: it ends where the second (mov a,$11 / cmp a,#$02, in a routine called first) starts.
TEST(TableRecognition, ATableEndsWhereAnotherDispatchReads) {
    const Program program{
        {{0x0400,
          {0x3F, 0x10, 0x04, 0xE4, 0x10, 0x68, 0x04, 0xB0, 0x12, 0x1C, 0x5D, 0x1F, 0x20, 0x04}},
         {0x0410, {0xE4, 0x11, 0x68, 0x02, 0xB0, 0x05, 0x1C, 0x5D, 0x1F, 0x24, 0x04, 0x6F}},
         {0x0420, {0x30, 0x04, 0x33, 0x04, 0x36, 0x04, 0x39, 0x04}},
         {0x0430, handlers(4)}},
        0x0400};
    const TableAnalysis analysis = program.analyse();
    ASSERT_EQ(analysis.tables.size(), 2u);
    EXPECT_EQ(analysis.tables[0].address, 0x0420);
    EXPECT_EQ(analysis.tables[0].targets, (std::vector<std::uint16_t>{0x0430, 0x0433}));
    EXPECT_EQ(analysis.tables[1].address, 0x0424);
    EXPECT_EQ(analysis.tables[1].targets, (std::vector<std::uint16_t>{0x0436, 0x0439}));
}

// mov a,$10 / cmp a,#$fd / bcc to the ret / asl a / mov y,a / mov a,$0418+y / push a /
// mov a,$0417+y / push a / ret: commands fd to ff, index fa to fe, the table at 0417 + fa.
const Program pushed_return{
    {{0x0500, joined({0xE4, 0x10, 0x68, 0xFD, 0x90, 0x0A, 0x1C, 0xFD, 0xF6, 0x18, 0x04, 0x2D,
                      0xF6, 0x17, 0x04, 0x2D, 0x6F, 0x17, 0x05, 0x1A, 0x05, 0x1D, 0x05},
                     handlers(3))}},
    0x0500};

TEST(TableRecognition, PushedReturnFromABiasedBase) {
    const TableAnalysis analysis = pushed_return.analyse();
    ASSERT_EQ(analysis.tables.size(), 1u);
    const spc700::DispatchTable& table = analysis.tables[0];
    EXPECT_EQ(table.address, 0x0511);
    EXPECT_EQ(table.entry_count, 3);
    EXPECT_EQ(table.form, DispatchForm::pushed_return);
    EXPECT_EQ(table.readers, (std::vector<std::uint16_t>{0x0508, 0x050C}));
    EXPECT_EQ(table.targets, (std::vector<std::uint16_t>{0x0517, 0x051A, 0x051D}));
}

// mov $14,#$18 / mov $15,#$06 / mov a,$10 / cmp a,#$03 / bcs to the ret / asl a / mov y,a /
// mov a,($14)+y / push a / decw $14 / mov a,($14)+y / push a / ret: the table at 0618 - 1.
const Program pushed_pointer{
    {{0x0600, joined({0x8F, 0x18, 0x14, 0x8F, 0x06, 0x15, 0xE4, 0x10, 0x68, 0x03,
                      0xB0, 0x0A, 0x1C, 0xFD, 0xF7, 0x14, 0x2D, 0x1A, 0x14, 0xF7,
                      0x14, 0x2D, 0x6F, 0x1D, 0x06, 0x20, 0x06, 0x23, 0x06},
                     handlers(3))}},
    0x0600};

TEST(TableRecognition, PushedReturnThroughAPointer) {
    const TableAnalysis analysis = pushed_pointer.analyse();
    ASSERT_EQ(analysis.tables.size(), 1u);
    EXPECT_EQ(analysis.tables[0].address, 0x0617);
    EXPECT_EQ(analysis.tables[0].entry_count, 3);
    EXPECT_EQ(analysis.tables[0].form, DispatchForm::pushed_return_pointer);
    EXPECT_EQ(analysis.tables[0].targets, (std::vector<std::uint16_t>{0x061D, 0x0620, 0x0623}));
}

// mov a,$10 / call $0800, three words after the call, their handlers after them; the routine at
// 0800 takes its return address off the stack into $20 and jumps through the word it indexes.
const Program inline_table{
    {{0x0700,
      joined({0xE4, 0x10, 0x3F, 0x00, 0x08, 0x0B, 0x07, 0x0E, 0x07, 0x11, 0x07}, handlers(3))},
     {0x0800, {0x68, 0x01, 0xF0, 0x1C, 0x9C, 0x1C, 0xFD, 0xAE, 0xC5, 0x20, 0x00,
               0xAE, 0xC5, 0x21, 0x00, 0xF7, 0x20, 0x5D, 0xFC, 0xF7, 0x20, 0xC5,
               0x21, 0x00, 0xC9, 0x20, 0x00, 0xCD, 0x00, 0x1F, 0x20, 0x00}},
     {0x0820, {0x6F}}},
    0x0700};

TEST(TableRecognition, InlineTableAfterACallToARoutineThatPopsItsReturn) {
    const TableAnalysis analysis = inline_table.analyse();
    ASSERT_EQ(analysis.tables.size(), 1u);
    EXPECT_EQ(analysis.tables[0].address, 0x0705);
    EXPECT_EQ(analysis.tables[0].entry_count, 3);
    EXPECT_EQ(analysis.tables[0].form, DispatchForm::inline_table);
    EXPECT_EQ(analysis.tables[0].dispatch, 0x0702);
    EXPECT_EQ(analysis.tables[0].targets, (std::vector<std::uint16_t>{0x070B, 0x070E, 0x0711}));
    EXPECT_EQ(analysis.popping_routines, (std::vector<std::uint16_t>{0x0800}));
    EXPECT_FALSE(analysis.starts.contains(0x0705));
}

// Sixty routines call the popping routine, each after three beq to the next instruction (eight
// paths each, 480 in all): the paths are counted for each call, and every call's word is a table.
TEST(TableRecognition, InlineTablesAfterManyCalls) {
    Program program{{}, 0x0400};
    std::vector<std::uint8_t> main;
    for (unsigned i = 0; i < 60; ++i) {
        const auto caller = static_cast<std::uint16_t>(0x0500 + i * 16);
        main.insert(main.end(), {0x3F, static_cast<std::uint8_t>(caller),
                                 static_cast<std::uint8_t>(caller >> 8)});
        const auto handler = static_cast<std::uint16_t>(caller + 13);
        program.parts.push_back(
            {caller,
             {0xE4, 0x10, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0x3F, 0x00, 0x0C,
              static_cast<std::uint8_t>(handler), static_cast<std::uint8_t>(handler >> 8), 0x6F}});
    }
    main.push_back(0x6F);
    program.parts.push_back({0x0400, main});
    program.parts.push_back(
        {0x0C00, {0x68, 0x01, 0xF0, 0x1C, 0x9C, 0x1C, 0xFD, 0xAE, 0xC5, 0x20, 0x00,
                  0xAE, 0xC5, 0x21, 0x00, 0xF7, 0x20, 0x5D, 0xFC, 0xF7, 0x20, 0xC5,
                  0x21, 0x00, 0xC9, 0x20, 0x00, 0xCD, 0x00, 0x1F, 0x20, 0x00, 0x6F}});
    const TableAnalysis analysis = program.analyse();
    ASSERT_EQ(analysis.tables.size(), 60u);
    for (unsigned i = 0; i < 60; ++i) {
        const spc700::DispatchTable& table = analysis.tables[i];
        EXPECT_EQ(table.address, 0x0500 + i * 16 + 11);
        EXPECT_EQ(table.entry_count, 1);
        EXPECT_EQ(table.form, DispatchForm::inline_table);
        EXPECT_TRUE(analysis.starts.contains(static_cast<std::uint16_t>(0x0500 + i * 16 + 13)));
    }
}

// mov a,#0 / mov $0906,a into the displacement of the bra at 0905 / bra to the ret at 0909:
// the mov after the bra is reached.
TEST(TableRecognition, PatchedBranchGoesBothWays) {
    const Program patched{{{0x0900, {0xE8, 0x00, 0xC5, 0x06, 0x09, 0x2F, 0x02, 0xE8, 0x01, 0x6F}}},
                          0x0900};
    const TableAnalysis analysis = patched.analyse();
    EXPECT_TRUE(analysis.tables.empty());
    EXPECT_EQ(analysis.patched_branches, (std::vector<std::uint16_t>{0x0905}));
    EXPECT_TRUE(analysis.starts.contains(0x0907));
}

// ---------------------------------------------------------------------------------------------
// Small programs and the tables that they dispatch through, each with the one fact that a fault
// in the recognition or in the values would change.

struct ExpectedTable {
    std::uint16_t address;
    std::uint16_t entry_count;
    std::vector<std::uint16_t> targets;
};

struct TableCase {
    const char* name;
    Program program;
    std::vector<ExpectedTable> tables;
    std::vector<std::uint16_t> not_code{}; // addresses at which no instruction may start
    std::vector<std::uint16_t> code{};     // and at which one must
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class TableCases : public testing::TestWithParam<TableCase> {};

TEST_P(TableCases, RecognisesExactlyItsTables) {
    const TableCase& c = GetParam();
    const TableAnalysis analysis = c.program.analyse();
    ASSERT_EQ(analysis.tables.size(), c.tables.size());
    for (std::size_t i = 0; i < c.tables.size(); ++i) {
        EXPECT_EQ(analysis.tables[i].address, c.tables[i].address) << i;
        EXPECT_EQ(analysis.tables[i].entry_count, c.tables[i].entry_count) << i;
        EXPECT_EQ(analysis.tables[i].targets, c.tables[i].targets) << i;
        for (const std::uint16_t target : c.tables[i].targets) {
            EXPECT_TRUE(analysis.starts.contains(target)) << target;
        }
    }
    for (const std::uint16_t at : c.not_code) {
        EXPECT_FALSE(analysis.starts.contains(at)) << at;
    }
    for (const std::uint16_t at : c.code) {
        EXPECT_TRUE(analysis.starts.contains(at)) << at;
    }
}

// mov $10,#2, a store that may reach $10, then mov a,$10 / asl a / mov x,a / jmp ($040d+x) and
// three words: the store leaves $10 unknown, so the table is bounded by its first handler, not
// read at 040d + 4.
Program clobbered(std::vector<std::uint8_t> store) {
    store.resize(3, 0x00); // nop after a shorter store
    return {{{0x0400, joined(joined({0x8F, 0x02, 0x10}, store),
                             joined({0xE4, 0x10, 0x1C, 0x5D, 0x1F, 0x0D, 0x04, 0x13, 0x04, 0x16,
                                     0x04, 0x19, 0x04},
                                    handlers(3)))}},
            0x0400};
}

const ExpectedTable clobbered_table{0x040D, 3, {0x0413, 0x0416, 0x0419}};

// The popping routine at 0800: pops its return address into $20/$21, reads the word at
// ($20)+y, and jumps to it; with prefix before the pops (the index into y).
std::vector<std::uint8_t> popping_routine(std::vector<std::uint8_t> prefix) {
    return joined(std::move(prefix),
                  {0xAE, 0xC5, 0x20, 0x00, 0xAE, 0xC5, 0x21, 0x00, 0xF7, 0x20, 0x5D, 0xFC, 0xF7,
                   0x20, 0xC5, 0x21, 0x00, 0xC9, 0x20, 0x00, 0xCD, 0x00, 0x1F, 0x20, 0x00});
}

const TableCase table_cases[] = {
    // An instruction that leaves x alone between mov x,a and the jump: cmp a,#$0a / bcs /
    // asl a / mov x,a / lsr a / jmp ($0976+x), ten words.
    {"lsr_before_jump",
     {{{0x0960, {0xE4, 0x10, 0x68, 0x0A, 0xB0, 0x06, 0x1C, 0x5D, 0x5C, 0x1F, 0x76, 0x09, 0x6F}},
       {0x0976, {0x8A, 0x09, 0x8D, 0x09, 0x90, 0x09, 0x93, 0x09, 0x96, 0x09,
                 0x99, 0x09, 0x9C, 0x09, 0x9F, 0x09, 0xA2, 0x09, 0xA5, 0x09}},
       {0x098A, handlers(10)}},
      0x0960},
     {{0x0976,
       10,
       {0x098A, 0x098D, 0x0990, 0x0993, 0x0996, 0x0999, 0x099C, 0x099F, 0x09A2, 0x09A5}}}},
    // The inline table's routine: cmp a,#$01 / beq fast / dec a / asl a / mov y,a / pop ...,
    // fast: mov y,#$00 / jmp back to the pops: y is doubled on one path, a constant on the other.
    {"constant_on_one_path",
     {{{0x0700,
        joined({0xE4, 0x10, 0x3F, 0x00, 0x08, 0x0B, 0x07, 0x0E, 0x07, 0x11, 0x07}, handlers(3))},
       {0x0800, joined(popping_routine({0x68, 0x01, 0xF0, 0x1C, 0x9C, 0x1C, 0xFD}),
                       {0x00, 0x00, 0x00, 0x8D, 0x00, 0x5F, 0x07, 0x08})}},
      0x0700},
     {{0x0705, 3, {0x070B, 0x070E, 0x0711}}},
     {0x0705}},
    // The guard in the caller: mov a,$f7 / beq out / cmp a,#$03 / bcs out / call routine /
    // two words / out: ret; the routine doubles a less one into y.
    {"guard_in_caller",
     {{{0x0700, joined({0xE4, 0xF7, 0xF0, 0x0B, 0x68, 0x03, 0xB0, 0x07, 0x3F, 0x00, 0x08, 0x10,
                        0x07, 0x13, 0x07, 0x6F},
                       handlers(2))},
       {0x0800, popping_routine({0x9C, 0x1C, 0xFD})}},
      0x0700},
     {{0x070B, 2, {0x0710, 0x0713}}},
     {0x070B}},
    // Stores that may reach $10 after mov $10,#2, and setp, after which $10 is 0110.
    {"store_x_indirect", clobbered({0xC6}), {clobbered_table}},
    {"store_x_increment", clobbered({0xAF}), {clobbered_table}},
    {"store_page_x", clobbered({0xD4, 0x00}), {clobbered_table}},
    {"store_pointer_y", clobbered({0xD7, 0x30}), {clobbered_table}},
    {"store_absolute_x", clobbered({0xD5, 0x00, 0x00}), {clobbered_table}},
    {"read_under_setp", clobbered({0x40}), {clobbered_table}},
    // and a store that cannot reach it: $10 stays 2, the one word at 040d + 4.
    {"store_elsewhere", clobbered({0xD5, 0x00, 0x05}), {{0x0411, 1, {0x0419}}}},
    // Values through the arithmetic: and a,#3 / asl a / mov x,a / jmp ($0409+x), four words.
    {"and_imm",
     {{{0x0400, joined({0xE4, 0x10, 0x28, 0x03, 0x1C, 0x5D, 0x1F, 0x09, 0x04, 0x11, 0x04, 0x14,
                        0x04, 0x17, 0x04, 0x1A, 0x04},
                       handlers(4))}},
      0x0400},
     {{0x0409, 4, {0x0411, 0x0414, 0x0417, 0x041A}}}},
    // mov a,#5 / dec a / mov x,a / jmp ($0407+x): the one word at 040b.
    {"dec_a",
     {{{0x0400,
        {0xE8, 0x05, 0x9C, 0x5D, 0x1F, 0x07, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x04, 0xE8, 0x00,
         0x6F}}},
      0x0400},
     {{0x040B, 1, {0x040D}}}},
    // and a,#3 / adc a,#2 with the carry unknown / asl a: 4 to 12, the table from 040b + 4.
    {"adc_unknown_carry",
     {{{0x0400,
        joined({0xE4, 0x10, 0x28, 0x03, 0x88, 0x02, 0x1C, 0x5D, 0x1F, 0x0B, 0x04, 0xFF, 0xFF,
                0xFF, 0xFF, 0x19, 0x04, 0x1C, 0x04, 0x1F, 0x04, 0x22, 0x04, 0x25, 0x04},
               handlers(5))}},
      0x0400},
     {{0x040F, 5, {0x0419, 0x041C, 0x041F, 0x0422, 0x0425}}}},
    // and a,#3 / or a,#8 / clrc / sbc a,#2: 5 to 8, doubled 10 to 16, from 040e.
    {"sbc_borrow",
     {{{0x0400, joined({0xE4, 0x10, 0x28, 0x03, 0x08, 0x08, 0x60, 0xA8, 0x02, 0x1C, 0x5D,
                        0x1F, 0x0E, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                        0xFF, 0xFF, 0x20, 0x04, 0x23, 0x04, 0x26, 0x04, 0x29, 0x04},
                       handlers(4))}},
      0x0400},
     {{0x0418, 4, {0x0420, 0x0423, 0x0426, 0x0429}}}},
    // cmp a,#3 / bmi done / asl a: every even index, the table bounded by its first handler.
    {"bmi_not_taken",
     {{{0x0400, joined({0xE4, 0x10, 0x68, 0x03, 0x30, 0x05, 0x1C, 0x5D, 0x1F, 0x0C,
                        0x04, 0x6F, 0x14, 0x04, 0x17, 0x04, 0x1A, 0x04, 0x1D, 0x04},
                       handlers(4))}},
      0x0400},
     {{0x040C, 4, {0x0414, 0x0417, 0x041A, 0x041D}}}},
    // and a,#1 / asl a / or a,#$fd / mov x,a / jmp ($030e+x): x is fd or ff.
    {"index_up_to_ff",
     {{{0x0300, {0xFF}},
       {0x0400, joined({0xE4, 0x10, 0x28, 0x01, 0x1C, 0x08, 0xFD, 0x5D, 0x1F, 0x0E, 0x03, 0x0F,
                        0x04, 0x12, 0x04},
                       handlers(2))}},
      0x0400},
     {{0x040B, 2, {0x040F, 0x0412}}}},
    // asl a / cmp a,#$ff / beq done: still every even index, twelve words up to the handlers.
    {"guard_keeps_the_doubling",
     {{{0x0400, joined({0xE4, 0x10, 0x1C, 0x68, 0xFF, 0xF0, 0x04, 0x5D, 0x1F, 0x0C, 0x04, 0x6F,
                        0x24, 0x04, 0x27, 0x04, 0x2A, 0x04, 0x2D, 0x04, 0x30, 0x04, 0x33, 0x04,
                        0x36, 0x04, 0x39, 0x04, 0x3C, 0x04, 0x3F, 0x04, 0x42, 0x04, 0x45, 0x04},
                       handlers(12))}},
      0x0400},
     {{0x040C,
       12,
       {0x0424, 0x0427, 0x042A, 0x042D, 0x0430, 0x0433, 0x0436, 0x0439, 0x043C, 0x043F, 0x0442,
        0x0445}}}},
    // asl a / mov y,a / cmp y,#6 / bcs done, a pushed return through y from 0411.
    {"compare_y",
     {{{0x0400, joined({0xE4, 0x10, 0x1C, 0xFD, 0xAD, 0x06, 0xB0, 0x08, 0xF6, 0x12, 0x04, 0x2D,
                        0xF6, 0x11, 0x04, 0x2D, 0x6F, 0x17, 0x04, 0x1A, 0x04, 0x1D, 0x04},
                       handlers(3))}},
      0x0400},
     {{0x0411, 3, {0x0417, 0x041A, 0x041D}}}},
    // A guard fourteen instructions before the jump: cmp a,#3 bounds a four-word table to three.
    {"guard_far_back",
     {{{0x0400, joined({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1C, 0x5D, 0x1F, 0x17, 0x04,
                        0x6F, 0x1F, 0x04, 0x22, 0x04, 0x25, 0x04, 0x28, 0x04},
                       handlers(4))}},
      0x0400},
     {{0x0417, 3, {0x041F, 0x0422, 0x0425}}}},
    // An unguarded table drops its trailing placeholders: dw h0,h1,$0000.
    {"trailing_placeholder",
     {{{0x0400,
        joined({0xE4, 0x10, 0x1C, 0x5D, 0x1F, 0x07, 0x04, 0x0D, 0x04, 0x10, 0x04, 0x00, 0x00},
               handlers(2))}},
      0x0400},
     {{0x0407, 2, {0x040D, 0x0410}}}},
    // jmp ($0405+x) with x 0 to 6: the slots that hold the jump's own bytes are skipped.
    {"base_below_the_jump",
     {{{0x0400,
        joined({0xE4, 0x10, 0x28, 0x03, 0x1C, 0x5D, 0x1F, 0x05, 0x04, 0x0D, 0x04, 0x10, 0x04},
               handlers(2))}},
      0x0400},
     {{0x0409, 2, {0x040D, 0x0410}}}},
    // Refused: an entry that points into the table itself.
    {"entry_into_its_table",
     {{{0x0400, {0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x00, 0x05, 0x6F}},
       {0x0500, {0x00, 0x05, 0x04, 0x05, 0xE8, 0x00, 0x6F}}},
      0x0400},
     {},
     {0x0504}},
    // Refused: a table below 0200.
    {"table_below_0200",
     {{{0x0180,
        {0x8D, 0x01, 0x90, 0x01, 0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x80, 0x01, 0xE8, 0x00,
         0x6F, 0xE8, 0x01, 0x6F}}},
      0x0184},
     {},
     {0x018D, 0x0190}},
    // Refused: a handler's entry starts a path of its own, whatever falls into it (mov a,#2
    // before mov x,a / jmp ($0416+x)).
    {"entry_starts_a_path",
     {{{0x0400,
        {0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x09, 0x04, 0x10, 0x04, 0x12, 0x04, 0xFF, 0xFF,
         0xFF, 0xE8, 0x02, 0x5D, 0x1F, 0x16, 0x04, 0xFF, 0xFF, 0x1A, 0x04, 0xE8, 0x05, 0x6F}}},
      0x0400},
     {{0x0409, 2, {0x0410, 0x0412}}},
     {0x041A}},
    // Refused: mov a,#2 / pcall $20 / mov x,a: nothing is known after a call returns.
    {"after_a_page_call",
     {{{0x0400,
        {0xE8, 0x02, 0x4F, 0x20, 0x5D, 0x1F, 0x08, 0x04, 0xFF, 0xFF, 0x0C, 0x04, 0xE8, 0x00,
         0x6F}}},
      0x0400},
     {},
     {0x040C}},
    // Refused: the first slot is the third byte of the jmp $1500 that a call reaches.
    {"slot_on_an_operand",
     {{{0x0400, {0xE4, 0x10, 0x3F, 0x0F, 0x04, 0x68, 0x02, 0xB0, 0x05, 0x1C, 0x5D, 0x1F,
                 0x11, 0x04, 0x6F, 0x5F, 0x00, 0x15, 0x04, 0x15, 0x04, 0xE8, 0x00, 0x6F}},
       {0x1500, {0x6F}}},
      0x0400},
     {},
     {0x0415}},
    // Refused: mov a,#2 at 03fe before mov x,a at 0400, an entry point, where a path starts.
    {"entry_point_starts_a_path",
     {{{0x03FE, {0xE8, 0x02, 0x5D, 0x1F, 0x04, 0x04, 0xFF, 0xFF, 0x08, 0x04, 0xE8, 0x00, 0x6F}}},
      0x03FE,
      {0x0400}},
     {},
     {0x0408}},
    // Refused: jmp ($01f0+x) with x 10 or 12 reads 0200, but its base is below 0200.
    {"base_below_0200",
     {{{0x01F0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0x12, 0x02, 0xE4, 0x10, 0x28, 0x01, 0x1C, 0x08,
                 0x10, 0x5D, 0x1F, 0xF0, 0x01, 0xE8, 0x00, 0x6F, 0xE8, 0x01, 0x6F}}},
      0x0204},
     {},
     {0x020F, 0x0212}},
    // The loaded bytes end before the third word's high byte: two words, their handlers before.
    {"loaded_end_exclusive",
     {{{0x0400, {0xE4, 0x10, 0x68, 0x03, 0xB0, 0x08, 0x1C, 0x5D, 0x1F, 0x10, 0x04,
                 0xE8, 0x00, 0x6F, 0x6F, 0xFF, 0x0B, 0x04, 0x0E, 0x04, 0xFF}}},
      0x0400},
     {{0x0410, 2, {0x040B, 0x040E}}}},
    // Six beq +0 before the call to the popping routine: 64 paths through that call.
    {"many_paths_through_one_call",
     {{{0x0700, joined({0xE4, 0x10, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00, 0xF0, 0x00,
                        0xF0, 0x00, 0x3F, 0x00, 0x08, 0x17, 0x07, 0x1A, 0x07, 0x1D, 0x07},
                       handlers(3))},
       {0x0800, popping_routine({0x1C, 0xFD})}},
      0x0700},
     {{0x0711, 3, {0x0717, 0x071A, 0x071D}}},
     {0x0711}},
    // A popping routine that pushes x twice and pops it before its return address.
    {"stack_holds_more_than_the_return",
     {{{0x0700,
        joined({0xE4, 0x10, 0x3F, 0x00, 0x08, 0x0B, 0x07, 0x0E, 0x07, 0x11, 0x07}, handlers(3))},
       {0x0800, popping_routine({0x1C, 0xFD, 0x4D, 0x4D, 0xCE, 0xCE})}},
      0x0700},
     {{0x0705, 3, {0x070B, 0x070E, 0x0711}}},
     {0x0705}},
    // Patched branches: not1 $0405.2 into the bra's displacement at 0405 (a 13-bit address).
    {"memory_bit_patches",
     {{{0x0400, {0xEA, 0x05, 0x44, 0x00, 0x2F, 0x02, 0xE8, 0x01, 0x6F}}}, 0x0400},
     {},
     {},
     {0x0406}},
    // bne over / mov $0406,a into the displacement / over: bra done / mov a,#1 / done: ret.
    {"store_patches",
     {{{0x0400, {0xD0, 0x03, 0xC5, 0x06, 0x04, 0x2F, 0x02, 0xE8, 0x01, 0x6F}}}, 0x0400},
     {},
     {},
     {0x0407}},
    // dbnz $51 writes the displacement of the bra at 0050.
    {"dbnz_patches",
     {{{0x0040, {0x6E, 0x51, 0x00, 0x2F, 0x0B}}, {0x0050, {0x2F, 0x02, 0xE8, 0x01, 0x6F}}}, 0x0040},
     {},
     {},
     {0x0052}},
    // incw $4f writes 004f and the bra's opcode at 0050.
    {"incw_patches",
     {{{0x0040, {0x3A, 0x4F, 0x2F, 0x0C}}, {0x0050, {0x2F, 0x02, 0xE8, 0x01, 0x6F}}}, 0x0040},
     {},
     {},
     {0x0052}},
    // Refused: after the pushes, call sub / pop a / pop a / ret: the search for the ret steps
    // over the call, and the pops take the pushed address.
    {"ret_search_steps_over_calls",
     {{{0x0400, joined({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0F, 0x1C, 0xFD, 0xF6, 0x18,
                        0x04, 0x2D, 0xF6, 0x17, 0x04, 0x2D, 0x3F, 0x16, 0x04, 0xAE,
                        0xAE, 0x6F, 0x6F, 0x1D, 0x04, 0x20, 0x04, 0x23, 0x04},
                       handlers(3))}},
      0x0400},
     {},
     {0x041D}},
    // A guard that admits one value more than the table holds: the third slot is the first of
    // the bytes that mov a,$0414+x reads, x 0 or 1, in a routine called first.
    {"table_ends_at_read_data",
     {{{0x0400, {0x3F, 0x20, 0x04, 0xE4, 0x10, 0x68, 0x03, 0xB0, 0x06, 0x1C, 0x5D,
                 0x1F, 0x10, 0x04, 0xFF, 0x6F, 0x30, 0x04, 0x33, 0x04, 0x36, 0x04}},
       {0x0420, {0xE4, 0x11, 0x28, 0x01, 0x5D, 0xF5, 0x14, 0x04, 0x6F}},
       {0x0430, handlers(3)}},
      0x0400},
     {{0x0410, 2, {0x0430, 0x0433}}},
     {0x0436}},
    // Three dispatches, each in a handler of the one before: a round each.
    {"nested_dispatches",
     {{{0x0400,
        {0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x09, 0x04, 0x0D, 0x04, 0x0D, 0x04, 0xE4,
         0x11, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x16, 0x04, 0x1A, 0x04, 0x1A, 0x04, 0xE4, 0x12,
         0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x23, 0x04, 0x27, 0x04, 0x27, 0x04, 0xE8, 0x00, 0x6F}}},
      0x0400},
     {{0x0409, 2, {0x040D, 0x040D}}, {0x0416, 2, {0x041A, 0x041A}}, {0x0423, 2, {0x0427, 0x0427}}}},
    // A second popping routine called only from the handler of the first one's inline table
    // (each word's low byte ff, a stop where the call would fall through): found after a
    // restart, which must follow the first table again.
    {"popping_routine_behind_another",
     {{{0x0700, {0xE4, 0x10, 0x3F, 0x00, 0x0A, 0xFF, 0x07}},
       {0x07FF, {0xE4, 0x11, 0x3F, 0x00, 0x0B, 0xFF, 0x09}},
       {0x09FF, {0xE8, 0x00, 0x6F}},
       {0x0A00, popping_routine({0x1C, 0xFD})},
       {0x0B00, popping_routine({0x1C, 0xFD})}},
      0x0700},
     {{0x0705, 1, {0x07FF}}, {0x0804, 1, {0x09FF}}},
     {0x0705, 0x0804}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableCases, testing::ValuesIn(table_cases),
                         [](const testing::TestParamInfo<TableCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
