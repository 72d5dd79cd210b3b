// The library through its own interface: a record decoded again holds nothing of the last one,
// emit_line moves past what it wrote, write_listing with starts made by hand ends a DSP select at
// a data line, with labels and without, and the range of instructions ends where the listing
// does.
#include "test_support.h"

#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ondrix_test::RecordingListing;

TEST(Library, ARecordDecodedAgainKeepsNothingOfTheLast) {
    spc700::Instruction instruction;
    const std::vector<std::uint8_t> tcall = {0x01};
    ASSERT_EQ(spc700::decode(tcall, 0x0400, instruction), spc700::DecodeStatus::ok);
    // tcall 0's vector is brk's, ffde; from bytes alone it has no target, so it refers to
    // nothing.
    EXPECT_EQ(instruction.vector, 0xFFDE);
    EXPECT_FALSE(instruction.has_target);
    EXPECT_EQ(spc700::reference_of(instruction).kind, spc700::ReferenceKind::none);
    const std::vector<std::uint8_t> brk = {0x0F};
    ASSERT_EQ(spc700::decode(brk, 0x0400, instruction), spc700::DecodeStatus::ok);
    EXPECT_EQ(spc700::reference_of(instruction).kind, spc700::ReferenceKind::none);
    const std::vector<std::uint8_t> nop = {0x00};
    ASSERT_EQ(spc700::decode(nop, 0x0400, instruction), spc700::DecodeStatus::ok);
    EXPECT_EQ(instruction.vector, 0);
    EXPECT_EQ(instruction.operand_count, 0);
    EXPECT_EQ(instruction.mnemonic, spc700::Mnemonic::nop);
}

TEST(Library, EmitLineMovesPastTheInstruction) {
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{0xE8, 0x12}, std::vector<std::uint8_t>{0x5F, 0x00, 0x04}}) {
        spc700::Instruction instruction;
        ASSERT_EQ(spc700::decode(bytes, 0xFFFE, instruction), spc700::DecodeStatus::ok);
        std::uint16_t pc = 0xFFFE;
        RecordingListing listing;
        EXPECT_TRUE(spc700::emit_line(pc, instruction, spc700::FormatSettings{}, listing));
        // ffff + 2 wraps to 0000, + 3 to 0001.
        EXPECT_EQ(pc, static_cast<std::uint16_t>(0xFFFE + bytes.size()));
    }
}

TEST(Library, ADataLineEndsTheSelect) {
    // 0400: mov $f2,#$4c; 0403 a byte that no instruction starts at; 0404: mov $f3,a.
    spc700::SpcRam ram;
    ram.fill(0xFF);
    const std::vector<std::uint8_t> program = {0x8F, 0x4C, 0xF2, 0x00, 0xC4, 0xF3};
    for (std::size_t i = 0; i < program.size(); ++i) {
        ram[static_cast<std::uint16_t>(0x0400 + i)] = program[i];
    }
    spc700::InstructionStarts starts;
    starts.insert(0x0400);
    starts.insert(0x0404);
    for (const bool labels : {false, true}) {
        spc700::ListingSettings settings;
        settings.format.register_comment = true;
        settings.labels = labels;
        RecordingListing listing;
        ASSERT_TRUE(spc700::write_listing(ram, {0x0400, 0x0406}, &starts, settings, listing));
        listing.flush();
        ASSERT_EQ(listing.lines.size(), 3U);
        // dspdata alone: the data line came between; padded to 18 without labels, 24 with.
        const std::string text = labels ? "mov   $f3,a               ; dspdata\r\n"
                                        : "mov   $f3,a         ; dspdata\r\n";
        EXPECT_EQ(listing.lines[2], "0404: c4 f3     " + text) << "labels " << labels;
    }
}

// The instructions of a range are those whose lines the plain listing of the range writes: at
// least one, the one across the stop the last, a stop of 0000 the top of memory, and never past
// it; from a buffer also none that its end cuts short.
TEST(Library, TheInstructionRangeEndsWhereTheListingDoes) {
    struct Case {
        const char* name;
        std::uint16_t pc;
        std::uint16_t stop;
        std::vector<std::uint16_t> addresses;
    };
    // 0400: nop; 0401: mov a,#$12; 0403: nop ...; fffd: nop; fffe: call $0000 with its high byte
    // from 0000.
    spc700::SpcRam ram;
    ram[std::uint16_t{0x0401}] = 0xE8;
    ram[std::uint16_t{0x0402}] = 0x12;
    ram[std::uint16_t{0xFFFE}] = 0x3F;
    const std::vector<Case> cases = {
        {"stop_after_the_first", 0x0400, 0x0401, {0x0400}},
        {"across_the_stop", 0x0400, 0x0402, {0x0400, 0x0401}},
        {"at_the_stop", 0x0400, 0x0404, {0x0400, 0x0401, 0x0403}},
        {"stop_below_pc", 0x0400, 0x0100, {0x0400}},
        {"stop_at_pc", 0x0400, 0x0400, {0x0400}},
        {"stop_0_is_the_top", 0xFFFB, 0x0000, {0xFFFB, 0xFFFC, 0xFFFD, 0xFFFE}},
        {"across_the_top", 0xFFFE, 0x0000, {0xFFFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const spc700::ListingRange range{c.pc, c.stop};
        std::vector<std::uint16_t> decoded;
        for (const spc700::Instruction& instruction : spc700::instructions(ram, range)) {
            EXPECT_EQ(instruction, spc700::decode(ram, instruction.address));
            decoded.push_back(instruction.address);
        }
        EXPECT_EQ(decoded, c.addresses);
        RecordingListing listing;
        ASSERT_TRUE(spc700::write_listing(ram, range, nullptr, {}, listing));
        listing.flush();
        std::vector<std::uint16_t> listed;
        for (const std::string& line : listing.lines) {
            unsigned address = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%4x:", &address), 1);
            listed.push_back(static_cast<std::uint16_t>(address));
        }
        EXPECT_EQ(listed, c.addresses);
    }
    // A buffer, its first byte at pc: it ends before the mov that its end cuts short, and an
    // empty one has none.
    const std::vector<std::uint8_t> bytes = {0x00, 0x00, 0xE8};
    std::vector<std::uint16_t> decoded;
    for (const spc700::Instruction& instruction : spc700::instructions(bytes, {0x0400, 0x0000})) {
        decoded.push_back(instruction.address);
    }
    EXPECT_EQ(decoded, (std::vector<std::uint16_t>{0x0400, 0x0401}));
    const std::span<const std::uint8_t> none;
    EXPECT_TRUE(spc700::instructions(none, {0x0400, 0x0000}).begin() == std::default_sentinel);
    static_assert(std::ranges::input_range<spc700::InstructionRange>);
}

} // namespace
