// The library's own opcode table against the processor's encoding and the listing's template
// rules.
#include "table/opcode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace {

using spc700::opcode_rows;
using spc700::OperandLayout;

std::string markers_of(const std::string& text) {
    std::string kinds;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '*') {
            kinds += text[i + 1];
        }
    }
    return kinds;
}

std::set<int> opcodes_where(bool (*wanted)(const spc700::OpcodeEntry&)) {
    std::set<int> opcodes;
    for (int opcode = 0; opcode < 256; ++opcode) {
        if (wanted(opcode_rows[static_cast<std::size_t>(opcode)])) {
            opcodes.insert(opcode);
        }
    }
    return opcodes;
}

TEST(OpcodeTable, TemplatesFollowTheListingSyntax) {
    const std::set<std::string> bare = {"nop",  "brk", "clrp", "setp", "clrc", "ret",   "reti",
                                        "setc", "ei",  "di",   "clrv", "notc", "sleep", "stop"};
    for (int opcode = 0; opcode < 256; ++opcode) {
        const std::string text = opcode_rows[static_cast<std::size_t>(opcode)].template_text;
        SCOPED_TRACE(text);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.back(), ' ');
        EXPECT_TRUE(std::none_of(text.begin(), text.end(),
                                 [](unsigned char c) { return std::isupper(c) != 0; }));
        if (bare.count(text) == 0) {
            // Mnemonic padded to six characters, operand field from the seventh.
            ASSERT_GT(text.size(), 6U);
            EXPECT_EQ(text[5], ' ');
            EXPECT_NE(text[6], ' ');
            EXPECT_EQ(text.find(' ', 6), std::string::npos);
            EXPECT_EQ(text.find(", "), std::string::npos);
        }
        // Every marker stands after the "$" that the template supplies.
        for (std::size_t i = text.find('*'); i != std::string::npos; i = text.find('*', i + 1)) {
            EXPECT_EQ(text[i - 1], '$');
        }
    }
}

TEST(OpcodeTable, TellingRowsStandAtTheirOpcodes) {
    const std::set<int> bit_branches_and_loops = {0x03, 0x13, 0x23, 0x2E, 0x33, 0x43, 0x53,
                                                  0x63, 0x6E, 0x73, 0x83, 0x93, 0xA3, 0xB3,
                                                  0xC3, 0xD3, 0xDE, 0xE3, 0xF3};
    EXPECT_EQ(
        opcodes_where([](const auto& row) { return row.layout == OperandLayout::byte1_byte2; }),
        bit_branches_and_loops);

    const std::set<int> destination_in_third_byte = {0x09, 0x18, 0x29, 0x38, 0x49, 0x58, 0x69,
                                                     0x78, 0x89, 0x8F, 0x98, 0xA9, 0xB8, 0xFA};
    EXPECT_EQ(
        opcodes_where([](const auto& row) { return row.layout == OperandLayout::byte2_byte1; }),
        destination_in_third_byte);

    const std::set<int> two_byte_branches = {0x10, 0x2F, 0x30, 0x50, 0x70,
                                             0x90, 0xB0, 0xD0, 0xF0, 0xFE};
    EXPECT_EQ(opcodes_where([](const auto& row) {
                  return row.layout == OperandLayout::byte1 && markers_of(row.template_text) == "r";
              }),
              two_byte_branches);

    const std::set<int> memory_bits = {0x0A, 0x2A, 0x4A, 0x6A, 0x8A, 0xAA, 0xCA, 0xEA};
    EXPECT_EQ(opcodes_where([](const auto& row) { return markers_of(row.template_text) == "m"; }),
              memory_bits);
}

} // namespace
