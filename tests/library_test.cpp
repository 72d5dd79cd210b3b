// The library through its own interface: a record decoded again holds nothing of the last one,
// emit_line moves past what it wrote, and write_listing with starts made by hand ends a DSP
// select at a data line, with labels and without.
#include "test_support.h"

#include "spc700/spc700.h"

#include <gtest/gtest.h>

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

} // namespace
