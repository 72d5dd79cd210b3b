// The first pass of the listing with labels reads each line's reference from its row and bytes:
// it is the reference that the decoded record gives, for every opcode.
#include "analysis/references.h"

#include "spc700/decode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(References, FromTheRowAsFromTheRecord) {
    spc700::SpcRam ram;
    // Vector words for tcall and brk, FFC0 to FFDF.
    for (std::uint16_t address = 0xFFC0; address < 0xFFE0; ++address) {
        ram[address] = static_cast<std::uint8_t>(address * 7);
    }
    const std::vector<std::uint16_t> places = {0x0400, 0xFF80, 0x0001};
    const std::vector<std::vector<std::uint8_t>> operand_bytes = {
        {0x12, 0x34}, {0x7F, 0x80}, {0x80, 0x7F}, {0xFF, 0x00}};
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        for (const std::uint16_t place : places) {
            for (const std::vector<std::uint8_t>& operands : operand_bytes) {
                ram[place] = static_cast<std::uint8_t>(opcode);
                ram[static_cast<std::uint16_t>(place + 1)] = operands[0];
                ram[static_cast<std::uint16_t>(place + 2)] = operands[1];
                const spc700::Instruction instruction = spc700::decode(ram, place);
                const spc700::Reference expected = spc700::reference_of(instruction);
                const spc700::Reference read =
                    spc700::detail::reference_at(ram, place, spc700::opcode_rows[opcode], false);
                EXPECT_EQ(read.kind, expected.kind) << "opcode " << opcode << " at " << place;
                EXPECT_EQ(read.address, expected.address) << "opcode " << opcode << " at " << place;
            }
        }
    }
}

TEST(References, ABranchBeyondTheTopRefersToNothingInASource) {
    spc700::SpcRam ram;
    // bra +$7f at ff80 reaches ff80 + 2 + 127 = 10001; bra -$80 at 0001 reaches 0001 + 2 - 128.
    ram[std::uint16_t{0xFF80}] = 0x2F;
    ram[std::uint16_t{0xFF81}] = 0x7F;
    ram[std::uint16_t{0x0001}] = 0x2F;
    ram[std::uint16_t{0x0002}] = 0x80;
    for (const std::uint16_t place : {std::uint16_t{0xFF80}, std::uint16_t{0x0001}}) {
        const spc700::OpcodeEntry& row = spc700::opcode_rows[0x2F];
        EXPECT_EQ(spc700::detail::reference_at(ram, place, row, true).kind,
                  spc700::ReferenceKind::none);
        EXPECT_EQ(spc700::detail::reference_at(ram, place, row, false).kind,
                  spc700::ReferenceKind::location);
    }
}

} // namespace
