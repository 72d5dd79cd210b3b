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

} // namespace
