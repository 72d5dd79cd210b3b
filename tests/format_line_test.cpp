// format_line renders the record it is given with the listing's own text: for every opcode and
// every line setting, in both syntaxes, the line of a one-line listing of the same bytes. The
// public text API gives the text of those lines: format_text and write_text the text between the
// columns (or asar's indent) and the line end, spelled_mnemonic its first word.
#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using spc700::FormatSettings;
using spc700::Syntax;

class StringListing final : public spc700::BufferedListing<4096> {
  public:
    std::string lines;

  private:
    bool drain(std::span<const char> drained) override {
        lines.append(drained.data(), drained.size());
        return true;
    }
};

// The listing of the one instruction at pc, from pc to where it ends.
std::string listed(const spc700::SpcRam& ram, std::uint16_t pc, std::uint16_t length,
                   const FormatSettings& format) {
    StringListing listing;
    spc700::ListingSettings settings;
    settings.format = format;
    EXPECT_TRUE(spc700::write_listing(ram, {pc, static_cast<std::uint16_t>(pc + length)}, nullptr,
                                      settings, listing));
    listing.flush();
    if (format.syntax == Syntax::asar) {
        // The source's four header lines.
        std::size_t at = 0;
        for (int line = 0; line < 4; ++line) {
            at = listing.lines.find('\n', at) + 1;
        }
        return listing.lines.substr(at);
    }
    return listing.lines;
}

std::string formatted(const spc700::Instruction& instruction, const FormatSettings& format) {
    spc700::LineBuffer line;
    return std::string(line.data(), spc700::format_line(line, instruction, format));
}

// A renderer's sink: the pieces that each hook is given, the digits as this test writes them.
class PieceSink {
  public:
    std::string written;

    void text(std::string_view piece) { written += piece; }
    void character(char c) { written += c; }
    void name(std::size_t, std::string_view name) { written += name; }
    void field(spc700::Field field, std::size_t, const spc700::Operand& operand, char separator) {
        char digits[16] = {};
        switch (field) {
        case spc700::Field::byte:
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(operand.value));
            break;
        case spc700::Field::word:
        case spc700::Field::target:
            std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(operand.value));
            break;
        case spc700::Field::memory_bit:
            std::snprintf(digits, sizeof digits, "%04x%c%u", static_cast<unsigned>(operand.value),
                          separator, static_cast<unsigned>(operand.bit));
            break;
        case spc700::Field::displacement:
            std::snprintf(digits, sizeof digits, "%02x",
                          static_cast<unsigned>(static_cast<std::uint8_t>(operand.displacement)));
            break;
        case spc700::Field::none:
            break;
        }
        EXPECT_EQ(std::string_view(digits).size(), spc700::field_width(field));
        written += digits;
    }
};
static_assert(spc700::TextSink<PieceSink>);

// The columns as the manual shows them: the address, a colon and a blank; the bytes, padded to
// ten characters; in asar's syntax four blanks.
std::string columns(const spc700::Instruction& instruction, const FormatSettings& format) {
    if (format.syntax == Syntax::asar) {
        return "    ";
    }
    std::string text;
    char digits[8];
    if (format.address_column) {
        std::snprintf(digits, sizeof digits, "%04x: ", instruction.address);
        text += digits;
    }
    if (format.byte_column) {
        std::string bytes;
        for (const std::uint8_t byte : instruction.byte_list()) {
            std::snprintf(digits, sizeof digits, "%02x ", byte);
            bytes += digits;
        }
        bytes.resize(10, ' ');
        text += bytes;
    }
    return text;
}

// The line that the public text API makes of the record, without a register comment.
std::string line_of_text(const spc700::Instruction& instruction, const FormatSettings& format) {
    spc700::TextOptions options;
    options.syntax = format.syntax;
    options.branch_targets = format.branch_targets;
    std::array<char, spc700::longest_instruction_text> text{};
    const std::size_t size = spc700::format_text(text, instruction, options);
    EXPECT_LE(size, text.size());
    const std::string_view written(text.data(), size);
    PieceSink sink;
    spc700::write_text(sink, instruction, options);
    EXPECT_EQ(sink.written, written);
    // The text starts with the spelled mnemonic, then a blank or its end.
    const std::string_view mnemonic = spc700::spelled_mnemonic(instruction, format.syntax);
    EXPECT_EQ(written.substr(0, mnemonic.size()), mnemonic);
    EXPECT_TRUE(written.size() == mnemonic.size() || written[mnemonic.size()] == ' ');
    return columns(instruction, format) + std::string(written) + "\r\n";
}

TEST(FormatLine, GivesTheLineThatTheListingGives) {
    std::vector<FormatSettings> settings;
    for (const Syntax syntax : {Syntax::listing, Syntax::asar}) {
        for (unsigned bits = 0; bits < 16; ++bits) {
            FormatSettings format;
            format.syntax = syntax;
            format.address_column = (bits & 1) != 0;
            format.byte_column = (bits & 2) != 0;
            format.branch_targets = (bits & 4) != 0;
            format.register_comment = (bits & 8) != 0;
            settings.push_back(format);
        }
    }
    // Operand bytes for I/O names, order and width, at an address where no operand refers to
    // the listed line itself, so that the source labels nothing; and a branch beyond FFFF.
    struct Place {
        std::uint16_t pc;
        std::vector<std::uint8_t> operands;
    };
    const std::vector<Place> places = {{0x0400, {0xF2, 0xF3}},
                                       {0x0400, {0x12, 0xB4}},
                                       {0x0400, {0xF4, 0x00}},
                                       {0xFFF0, {0x20, 0x20}}};
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        for (const Place& place : places) {
            spc700::SpcRam ram;
            ram[place.pc] = static_cast<std::uint8_t>(opcode);
            ram[static_cast<std::uint16_t>(place.pc + 1)] = place.operands[0];
            ram[static_cast<std::uint16_t>(place.pc + 2)] = place.operands[1];
            const spc700::Instruction instruction = spc700::decode(ram, place.pc);
            const std::uint16_t length = instruction.length;
            if (place.pc + length > 0x10000) {
                continue;
            }
            for (const FormatSettings& format : settings) {
                const std::string line = listed(ram, place.pc, length, format);
                EXPECT_EQ(formatted(instruction, format), line)
                    << "opcode " << opcode << " at " << place.pc << ", asar "
                    << (format.syntax == Syntax::asar) << ", columns " << format.address_column
                    << format.byte_column << ", targets " << format.branch_targets << ", registers "
                    << format.register_comment;
                if (!format.register_comment) {
                    EXPECT_EQ(line_of_text(instruction, format), line)
                        << "opcode " << opcode << " at " << place.pc;
                }
            }
        }
    }
}

// A record with another mnemonic or operand than its opcode's prints what it holds.
TEST(FormatLine, RendersTheRecordNotItsOpcode) {
    spc700::Instruction instruction;
    const std::vector<std::uint8_t> bytes = {0xE8, 0x12};
    ASSERT_EQ(spc700::decode(bytes, 0x0400, instruction), spc700::DecodeStatus::ok);
    instruction.mnemonic = spc700::Mnemonic::cmp;
    instruction.operands[0].cpu_register = spc700::Register::y;
    FormatSettings format;
    EXPECT_EQ(formatted(instruction, format), "0400: e8 12     cmp   y,#$12\r\n");
    format.syntax = Syntax::asar;
    EXPECT_EQ(formatted(instruction, format), "    cmp   y,#$12\r\n");
    instruction.mnemonic = spc700::Mnemonic::push;
    instruction.operand_count = 1;
    instruction.operands[0].cpu_register = spc700::Register::psw;
    EXPECT_EQ(formatted(instruction, format), "    push  p\r\n");
}

// One part of the record changed from what its opcode's row gives, the rest as decoded: the
// line shows the part as the record holds it, and names registers by the record's flow.
TEST(FormatLine, RendersEachPartOfTheRecordAsItHoldsIt) {
    struct Change {
        std::vector<std::uint8_t> bytes;
        void (*change)(spc700::Instruction&);
        bool registers;
        std::string_view line;
    };
    const std::vector<Change> changes = {
        {{0xE8, 0x12},
         [](spc700::Instruction& i) { i.operands[0].cpu_register = spc700::Register::y; },
         false,
         "0400: e8 12     mov   y,#$12\r\n"},
        {{0xF4, 0x12},
         [](spc700::Instruction& i) { i.operands[1].index = spc700::Index::y; },
         false,
         "0400: f4 12     mov   a,$12+y\r\n"},
        {{0x31},
         [](spc700::Instruction& i) { i.operands[0].value = 5; },
         false,
         "0400: 31        tcall 5\r\n"},
        {{0x02, 0x12},
         [](spc700::Instruction& i) { i.operands[0].bit = 3; },
         false,
         "0400: 02 12     set3  $12\r\n"},
        // The word of a jump is a place in the program, which names no register.
        {{0xE5, 0xF2, 0x00},
         [](spc700::Instruction& i) { i.flow = spc700::FlowClass::jump; },
         true,
         "0400: e5 f2 00  mov   a,$00f2\r\n"},
    };
    for (const Change& c : changes) {
        spc700::Instruction instruction;
        ASSERT_EQ(spc700::decode(c.bytes, 0x0400, instruction), spc700::DecodeStatus::ok);
        c.change(instruction);
        FormatSettings format;
        format.register_comment = c.registers;
        EXPECT_EQ(formatted(instruction, format), c.line);
    }
}

} // namespace
