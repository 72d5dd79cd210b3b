// The listing line: columns, operand markers, branch targets and the wrap at the top of memory.
#include "spc700/spc700.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using spc700::FormatSettings;
using spc700::SpcRam;

// A default FormatSettings shows the address column, the byte column and computed branch targets,
// and the rows that use it depend on that. The three constants below it switch off one field each,
// so a changed default would move their expected text as well.
constexpr FormatSettings all_on{};
constexpr FormatSettings no_addr{.address_column = false};
constexpr FormatSettings no_hex{.byte_column = false};
constexpr FormatSettings no_rel{.branch_targets = false};
// Branch targets stay on here, because dropping the columns must not change how the operand is
// worked out: text_only_branch still expects $0409, which is 040f + 2 - 8, and not the stored f8.
constexpr FormatSettings text_only{.address_column = false, .byte_column = false};

// The rows are brace-initialised by position, so a new field belongs at the end or every row has
// to be changed.
struct LineCase {
    // Also becomes the last part of the gtest test name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    // May be empty: filler_is_stop puts nothing in memory and lists the FF that is already there.
    std::vector<std::uint8_t> bytes; // placed from pc on, wrapping at FFFF; FF elsewhere
    std::uint16_t pc;
    FormatSettings format;
    const char* expected; // without CR LF
    // The address after the instruction, modulo 10000 hex: three bytes at ffff give 0002. It is
    // written out rather than taken from bytes.size(), which is 0 for filler_is_stop although that
    // instruction is one byte long.
    std::uint16_t next_pc;
};

// The worked example, its column variants, and the traps of the encoding.
const LineCase line_cases[] = {
    {"worked_nop", {0x00}, 0x0400, all_on, "0400: 00        nop", 0x0401},
    {"worked_immediate", {0xE8, 0x12}, 0x0401, all_on, "0401: e8 12     mov   a,#$12", 0x0403},
    {"worked_dp_immediate",
     {0x8F, 0x34, 0xF2},
     0x0403,
     all_on,
     "0403: 8f 34 f2  mov   $f2,#$34",
     0x0406},
    {"worked_jump", {0x5F, 0x00, 0x04}, 0x0406, all_on, "0406: 5f 00 04  jmp   $0400", 0x0409},
    // 0x0409 + 3 + 5
    {"worked_bbs", {0x03, 0x10, 0x05}, 0x0409, all_on, "0409: 03 10 05  bbs0  $10,$0411", 0x040C},
    // b234: address b234 & 1fff = 1234, bit b234 >> 13 = 5
    {"worked_memory_bit",
     {0x4A, 0x34, 0xB2},
     0x040C,
     all_on,
     "040c: 4a 34 b2  and1  c,$1234,5",
     0x040F},
    // 0x040f + 2 - 8
    {"worked_bra", {0x2F, 0xF8}, 0x040F, all_on, "040f: 2f f8     bra   $0409", 0x0411},

    {"no_addr_nop", {0x00}, 0x0400, no_addr, "00        nop", 0x0401},
    {"no_addr_immediate", {0xE8, 0x12}, 0x0401, no_addr, "e8 12     mov   a,#$12", 0x0403},
    {"no_hex_nop", {0x00}, 0x0400, no_hex, "0400: nop", 0x0401},
    {"no_hex_immediate", {0xE8, 0x12}, 0x0401, no_hex, "0401: mov   a,#$12", 0x0403},
    {"no_hex_three_bytes", {0x8F, 0x34, 0xF2}, 0x0403, no_hex, "0403: mov   $f2,#$34", 0x0406},
    {"no_rel_bbs", {0x03, 0x10, 0x05}, 0x0409, no_rel, "0409: 03 10 05  bbs0  $10,$05", 0x040C},
    {"no_rel_bra", {0x2F, 0xF8}, 0x040F, no_rel, "040f: 2f f8     bra   $f8", 0x0411},
    {"text_only_nop", {0x00}, 0x0400, text_only, "nop", 0x0401},
    {"text_only_immediate", {0xE8, 0x12}, 0x0401, text_only, "mov   a,#$12", 0x0403},
    {"text_only_branch", {0x2F, 0xF8}, 0x040F, text_only, "bra   $0409", 0x0411},

    // Destination first in the text, third byte in the instruction.
    {"mov_dp_immediate",
     {0x8F, 0x12, 0x34},
     0x0000,
     all_on,
     "0000: 8f 12 34  mov   $34,#$12",
     0x0003},
    {"mov_dp_dp", {0xFA, 0x10, 0x20}, 0x0000, all_on, "0000: fa 10 20  mov   ($20),($10)", 0x0003},
    {"or_dp_dp", {0x09, 0x10, 0x20}, 0x0000, all_on, "0000: 09 10 20  or    ($20),($10)", 0x0003},
    {"or_dp_immediate",
     {0x18, 0x55, 0x20},
     0x0000,
     all_on,
     "0000: 18 55 20  or    $20,#$55",
     0x0003},
    {"word_low_byte_first",
     {0xE5, 0x34, 0x12},
     0x0000,
     all_on,
     "0000: e5 34 12  mov   a,$1234",
     0x0003},

    // 0x0400 + 3 - 2 and 0x0400 + 2 - 2
    {"cbne_back", {0x2E, 0x10, 0xFE}, 0x0400, all_on, "0400: 2e 10 fe  cbne  $10,$0401", 0x0403},
    {"bra_to_itself", {0x2F, 0xFE}, 0x0400, all_on, "0400: 2f fe     bra   $0400", 0x0402},
    {"dbnz_y_to_itself", {0xFE, 0xFE}, 0x0010, all_on, "0010: fe fe     dbnz  y,$0010", 0x0012},
    {"bbs_to_itself",
     {0x03, 0x10, 0xFD},
     0x0010,
     all_on,
     "0010: 03 10 fd  bbs0  $10,$0010",
     0x0013},
    // 0x0400 + 2 + 127 and 0x0400 + 2 - 128
    {"displacement_7f", {0x2F, 0x7F}, 0x0400, all_on, "0400: 2f 7f     bra   $0481", 0x0402},
    {"displacement_80", {0x2F, 0x80}, 0x0400, all_on, "0400: 2f 80     bra   $0382", 0x0402},
    // 0xfff0 + 2 + 0x20 = 0x10012 and 0x0002 + 2 - 128 = -0x7c
    {"target_wraps_past_top", {0x2F, 0x20}, 0xFFF0, all_on, "fff0: 2f 20     bra   $0012", 0xFFF2},
    {"target_wraps_below_zero",
     {0x2F, 0x80},
     0x0002,
     all_on,
     "0002: 2f 80     bra   $ff84",
     0x0004},
    {"no_rel_shows_stored_byte", {0x2F, 0x80}, 0x0002, no_rel, "0002: 2f 80     bra   $80", 0x0004},

    {"memory_bit_ffff",
     {0x4A, 0xFF, 0xFF},
     0x0000,
     all_on,
     "0000: 4a ff ff  and1  c,$1fff,7",
     0x0003},
    {"memory_bit_0000",
     {0x4A, 0x00, 0x00},
     0x0000,
     all_on,
     "0000: 4a 00 00  and1  c,$0000,0",
     0x0003},
    {"memory_bit_2000",
     {0x4A, 0x00, 0x20},
     0x0000,
     all_on,
     "0000: 4a 00 20  and1  c,$0000,1",
     0x0003},
    {"memory_bit_1fff",
     {0x4A, 0xFF, 0x1F},
     0x0000,
     all_on,
     "0000: 4a ff 1f  and1  c,$1fff,0",
     0x0003},
    {"memory_bit_inverted",
     {0x2A, 0x34, 0xB2},
     0x0000,
     all_on,
     "0000: 2a 34 b2  or1   c,!($1234,5)",
     0x0003},
    {"memory_bit_destination",
     {0xCA, 0x34, 0xB2},
     0x0000,
     all_on,
     "0000: ca 34 b2  mov1  $1234,5,c",
     0x0003},

    {"tcall_two_digits", {0xA1}, 0x0000, all_on, "0000: a1        tcall 10", 0x0001},
    {"pcall", {0x4F, 0x80}, 0x0000, all_on, "0000: 4f 80     pcall $80", 0x0002},
    {"filler_is_stop", {}, 0x1234, all_on, "1234: ff        stop", 0x1235},

    // At the top of memory the address column stays four digits and the bytes past FFFF come
    // from the start of the image.
    {"one_byte_at_ffff", {0xFF}, 0xFFFF, all_on, "ffff: ff        stop", 0x0000},
    {"two_bytes_at_ffff", {0xE8, 0x12}, 0xFFFF, all_on, "ffff: e8 12     mov   a,#$12", 0x0001},
    {"three_bytes_at_fffe",
     {0xE5, 0x34, 0x12},
     0xFFFE,
     all_on,
     "fffe: e5 34 12  mov   a,$1234",
     0x0001},
    {"three_bytes_at_ffff",
     {0x3F, 0x34, 0x12},
     0xFFFF,
     all_on,
     "ffff: 3f 34 12  call  $1234",
     0x0002},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; the image and the listing are made anew in the test body, so no row
// can see what another one left.
class LineFormat : public ::testing::TestWithParam<LineCase> {};

// Takes one row through two routes, the image with disassemble_one and the decoded record with
// format_line, and holds both to the same expected text.
TEST_P(LineFormat, ListsTheInstructionAndAdvancesPc) {
    const LineCase& c = GetParam();
    SpcRam ram;
    ram.fill(0xFF);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        // The sum is wider than 16 bits, and the cast brings it back into the image: for pc ffff
        // the second byte goes to 0000 and the third to 0001.
        ram[static_cast<std::uint16_t>(c.pc + i)] = c.bytes[i];
    }

    // Listed from the image, and rendered from the record decoded there: the same line.
    std::uint16_t pc = c.pc;
    ondrix_test::RecordingListing listing;
    // disassemble_one moves the pc it is given, so it gets the local copy; c.pc is still needed
    // unchanged for the second decode.
    EXPECT_TRUE(spc700::disassemble_one(pc, ram, c.format, listing));
    // An ASSERT, because the next line reads element 0, which does not exist if nothing was
    // written.
    ASSERT_EQ(listing.lines.size(), 1U);
    EXPECT_EQ(listing.lines[0], std::string(c.expected) + "\r\n");
    EXPECT_EQ(pc, c.next_pc);

    spc700::LineBuffer line;
    // Decodes at c.pc, since pc already stands behind the instruction by now.
    const std::size_t size = spc700::format_line(line, spc700::decode(ram, c.pc), c.format);
    // The returned size marks the end of the text, so the string is built from pointer and length
    // and does not look for a terminating null.
    EXPECT_EQ(std::string(line.data(), size), std::string(c.expected) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LineFormat, ::testing::ValuesIn(line_cases),
                         [](const ::testing::TestParamInfo<LineCase>& param) {
                             // With the row's name in place of an index, a single row can be
                             // picked by a test filter, and adding a row does not rename the
                             // others.
                             return std::string(param.param.name);
                         });

// The advance of pc must not hang on the listing's answer: a refused line is reported by the
// return value alone.
TEST(EmitLine, AdvancesPcEvenWhenTheWriteFails) {
    SpcRam ram;
    // Zero bytes decode as nop, one byte long, which is where the 0001 expected below comes from.
    ram.fill(0x00);
    std::uint16_t pc = 0x0000;
    ondrix_test::RecordingListing listing;
    listing.accepts = false;
    // decode reads pc while the arguments are evaluated, before emit_line can move it, so using pc
    // twice in this call is well defined.
    EXPECT_FALSE(spc700::emit_line(pc, spc700::decode(ram, pc), FormatSettings{}, listing));
    EXPECT_EQ(pc, 0x0001);
}

// Keeps what each drain hands it and fails the first drain. Its buffer holds a few lines, so that
// lines wait there for a later drain.
class FailingFirstDrain final : public spc700::BufferedListing<2 * spc700::line_capacity> {
  public:
    // Failed drains are recorded too, so the size is also the number of calls made.
    std::vector<std::string> drained;

  private:
    bool drain(std::span<const char> lines) override {
        // Copies the text, so that the record does not depend on what later happens to the buffer
        // that the span points into.
        drained.emplace_back(lines.data(), lines.size());
        // The entry is added before the size is looked at: the first call sees 1 and fails, the
        // second would see 2 and succeed. A later success would therefore be possible, and only
        // the base class remembering the failure keeps it from being asked for.
        return drained.size() > 1;
    }
};

TEST(ListingStream, DrainsNothingMoreAfterAFailedDrain) {
    const std::string line = "0400: 00        nop\r\n";
    FailingFirstDrain listing;
    // Succeeds because the line is only buffered; the failure comes out at the flush below.
    EXPECT_TRUE(listing.write_line(line));
    EXPECT_FALSE(listing.flush());
    // Enough lines to fill the buffer twice, and some left for the last flush.
    for (int i = 0; i < 20; ++i) {
        // Refused from the first one on, not just when the buffer would be full.
        EXPECT_FALSE(listing.write_line(line)) << "line " << i;
    }
    EXPECT_FALSE(listing.flush());
    // Exactly one entry, holding the first line alone: the line was not offered again, and none of
    // the twenty later ones reached drain.
    EXPECT_EQ(listing.drained, std::vector<std::string>{line});
}

// These rows call the formatter directly, with no image and no pc to advance, so they carry
// neither a start address nor a next one.
struct DataLineCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    FormatSettings format;
    const char* expected; // at 0408, without CR LF
};

// With the byte column on, ten blanks stand where an instruction's bytes would be, so db lines up
// with the mnemonics. A ninth byte is dropped, and with no bytes the text ends at db without
// padding behind it.
const DataLineCase data_line_cases[] = {
    {"eight_bytes",
     {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
     all_on,
     "0408:           db    $12,$34,$56,$78,$9a,$bc,$de,$f0"},
    {"one_byte", {0x00}, all_on, "0408:           db    $00"},
    {"no_address_column", {0xFF, 0x01}, no_addr, "          db    $ff,$01"},
    {"no_byte_column", {0xFF, 0x01}, no_hex, "0408: db    $ff,$01"},
    {"text_only", {0xFF, 0x01}, text_only, "db    $ff,$01"},
    {"more_than_eight_show_eight",
     {1, 2, 3, 4, 5, 6, 7, 8, 9},
     text_only,
     "db    $01,$02,$03,$04,$05,$06,$07,$08"},
    {"none", {}, text_only, "db"},
};

TEST(DataLine, ShowsItsBytesWithBlanksForTheByteColumn) {
    for (const DataLineCase& c : data_line_cases) {
        // One test runs the whole table, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        spc700::LineBuffer line;
        const std::size_t size = spc700::format_data_line(line, 0x0408, c.bytes, c.format);
        EXPECT_EQ(std::string(line.data(), size), std::string(c.expected) + "\r\n");
    }
}

} // namespace
