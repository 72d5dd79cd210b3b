// Following a driver through its tables: small hand-assembled programs, one for each way of
// dispatching, and the tables and entries that the analysis must find in them, or refuse.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdint>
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
        const std::uint16_t entries[] = {entry};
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

} // namespace
