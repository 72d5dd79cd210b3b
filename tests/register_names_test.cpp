// The register comment: which operands name an I/O or DSP register, the names, and the comment's
// place on the line.
#include "spc700/spc700.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using spc700::FormatSettings;
using spc700::SpcRam;

// One row drives one test. The name becomes part of the test's name, so it must be unique and made
// of letters, digits and underscores only.
struct CommentCase {
    const char* name;
    std::vector<std::uint8_t> bytes; // placed from pc on; FF elsewhere
    std::uint16_t pc;
    bool columns; // address and byte columns on, or the text alone
    bool rel;
    const char* expected; // without CR LF
};

// Texts of 18 characters (and1 c,!(...)) end at the comment's two blanks; shorter ones are padded.
const CommentCase comment_cases[] = {
    {"dsp_select",
     {0x8F, 0x4C, 0xF2},
     0x0400,
     true,
     true,
     "0400: 8f 4c f2  mov   $f2,#$4c      ; dspaddr, kon"},
    {"dp_source", {0xE4, 0xF4}, 0x0409, true, true, "0409: e4 f4     mov   a,$f4         ; cpuio0"},
    {"dp_destination", {0xC4, 0xF1}, 0x0000, false, true, "mov   $f1,a         ; control"},
    {"dp_first_io_address", {0xE4, 0xF0}, 0x0000, false, true, "mov   a,$f0         ; test"},
    {"dp_last_io_address", {0xE4, 0xFF}, 0x0000, false, true, "mov   a,$ff         ; t2out"},
    {"dp_below_io", {0xE4, 0xEF}, 0x0000, false, true, "mov   a,$ef"},
    // Stored source first: FA src dst.
    {"two_names_destination_first",
     {0xFA, 0xF2, 0xF3},
     0x0000,
     false,
     true,
     "mov   ($f3),($f2)   ; dspdata, dspaddr"},
    {"second_operand_alone",
     {0x09, 0xF4, 0x10},
     0x0000,
     false,
     true,
     "or    ($10),($f4)   ; cpuio0"},
    // A word operation on $f4 also reaches $f5; its name is that of its first address.
    {"word_operation_first_address",
     {0xBA, 0xF4},
     0x0000,
     false,
     true,
     "movw  ya,$f4        ; cpuio0"},
    {"bit_test_branch", {0x03, 0xF5, 0x00}, 0x0000, false, true, "bbs0  $f5,$0003     ; cpuio1"},
    {"bit_test_branch_stored",
     {0x03, 0xF5, 0x00},
     0x0000,
     false,
     false,
     "bbs0  $f5,$00       ; cpuio1"},
    {"absolute_00f0", {0xC5, 0xF0, 0x00}, 0x0000, false, true, "mov   $00f0,a       ; test"},
    {"absolute_0100", {0xE5, 0x00, 0x01}, 0x0000, false, true, "mov   a,$0100"},
    {"absolute_01f0", {0xE5, 0xF0, 0x01}, 0x0000, false, true, "mov   a,$01f0"},
    // 60f3: address 00f3, bit 3; 20f3: address 00f3, bit 1.
    {"memory_bit_00f3", {0x0A, 0xF3, 0x60}, 0x0000, false, true, "or1   c,$00f3,3     ; dspdata"},
    {"memory_bit_inverted_longest_text",
     {0x6A, 0xF3, 0x20},
     0x0000,
     false,
     true,
     "and1  c,!($00f3,1)  ; dspdata"},
    {"memory_bit_01f3", {0x0A, 0xF3, 0x01}, 0x0000, false, true, "or1   c,$01f3,0"},

    // The DSP register number: its low seven bits, named where the register has a name.
    {"dsp_mirror_bit",
     {0x8F, 0xCC, 0xF2},
     0x0000,
     false,
     true,
     "mov   $f2,#$cc      ; dspaddr, kon"},
    {"dsp_voice_register",
     {0x8F, 0x72, 0xF2},
     0x0000,
     false,
     true,
     "mov   $f2,#$72      ; dspaddr, v7pitchl"},
    {"dsp_number_without_name",
     {0x8F, 0x1D, 0xF2},
     0x0000,
     false,
     true,
     "mov   $f2,#$1d      ; dspaddr"},
    {"dsp_number_to_dspdata",
     {0x8F, 0x4C, 0xF3},
     0x0000,
     false,
     true,
     "mov   $f3,#$4c      ; dspdata"},
    {"dsp_number_to_page_zero", {0x8F, 0x4C, 0x10}, 0x0000, false, true, "mov   $10,#$4c"},
    {"other_immediate_to_dspaddr",
     {0x18, 0x4C, 0xF2},
     0x0000,
     false,
     true,
     "or    $f2,#$4c      ; dspaddr"},

    // Operands that stand for no single address, or for a place in the program.
    {"immediate", {0xE8, 0xF2}, 0x0000, false, true, "mov   a,#$f2"},
    {"dp_indexed", {0xF4, 0xF4}, 0x0000, false, true, "mov   a,$f4+x"},
    {"dp_indexed_indirect", {0xE7, 0xF4}, 0x0000, false, true, "mov   a,($f4+x)"},
    {"dp_indirect_indexed", {0xF7, 0xF4}, 0x0000, false, true, "mov   a,($f4)+y"},
    {"absolute_indexed", {0xF6, 0xF4, 0x00}, 0x0000, false, true, "mov   a,$00f4+y"},
    {"jump_indexed", {0x1F, 0xF4, 0x00}, 0x0000, false, true, "jmp   ($00f4+x)"},
    {"jump", {0x5F, 0xF0, 0x00}, 0x0000, false, true, "jmp   $00f0"},
    {"call", {0x3F, 0xF1, 0x00}, 0x0000, false, true, "call  $00f1"},
    {"pcall", {0x4F, 0xF0}, 0x0000, false, true, "pcall $f0"},
    // 00f0 + 2 + 2
    {"branch_target", {0x2F, 0x02}, 0x00F0, false, true, "bra   $00f4"},
};

// GoogleTest finds this function through the type's namespace and prints the case's name in its
// messages instead of a dump of the struct's bytes.
void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

// The two columns are switched together, because a case expects either a whole line or the bare
// text.
FormatSettings regs_on(bool columns, bool rel) {
    FormatSettings format;
    format.address_column = columns;
    format.byte_column = columns;
    format.branch_targets = rel;
    format.register_comment = true;
    return format;
}

// The instantiated cases run under the suite name Cases/RegisterComment, apart from the plain TEST
// below that uses the name RegisterComment alone.
class RegisterComment : public ::testing::TestWithParam<CommentCase> {};

// Each case goes through two routes, disassemble_one writing to a listing and format_line on a
// decoded instruction. Both must give the same line, so a change to the comment in one route alone
// fails here.
TEST_P(RegisterComment, NamesTheRegistersOfTheOperands) {
    const CommentCase& c = GetParam();
    SpcRam ram;
    ram.fill(0xFF);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        // The cast wraps the address at 16 bits, so a case placed near ffff would continue at
        // 0000.
        ram[static_cast<std::uint16_t>(c.pc + i)] = c.bytes[i];
    }
    const FormatSettings format = regs_on(c.columns, c.rel);

    // The case is const, so the call works on a pc of its own, and c.pc still names the start for
    // the decode further down.
    std::uint16_t pc = c.pc;
    ondrix_test::RecordingListing listing;
    EXPECT_TRUE(spc700::disassemble_one(pc, ram, format, listing));
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(listing.lines.size(), 1U);
    EXPECT_EQ(listing.lines[0], std::string(c.expected) + "\r\n");

    spc700::LineBuffer line;
    const std::size_t size = spc700::format_line(line, spc700::decode(ram, c.pc), format);
    EXPECT_EQ(std::string(line.data(), size), std::string(c.expected) + "\r\n");
}

// Without this name function the cases would be numbered, and a failure would have to be counted
// out in the table.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterComment, ::testing::ValuesIn(comment_cases),
                         [](const ::testing::TestParamInfo<CommentCase>& param) {
                             return std::string(param.param.name);
                         });

// Every row, with I/O addresses in all its operand bytes: the line without the comment is the
// line of -regs off, and a comment starts after the text padded to 18 characters.
TEST(RegisterComment, LeavesEveryTextAsItIsAndStartsAtOneColumn) {
    // The two values are the addresses of dspaddr and dspdata. With 00 as the next byte, an
    // absolute operand reads 00f2 or 00f3, so direct-page and absolute rows both reach a named
    // register.
    for (const std::uint8_t operand : {std::uint8_t{0xF2}, std::uint8_t{0xF3}}) {
        for (unsigned opcode = 0; opcode < 256; ++opcode) {
            const std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(opcode), operand,
                                                     0x00};
            spc700::Instruction instruction;
            ASSERT_EQ(spc700::decode(bytes, 0x0400, instruction), spc700::DecodeStatus::ok);
            spc700::LineBuffer line;
            // The string is built only after both arguments are evaluated, so it sees the
            // formatted text whichever comes first. It also has to be a copy, since the next call
            // writes over the same buffer.
            const std::string plain(line.data(),
                                    spc700::format_line(line, instruction, FormatSettings{}));
            const std::string named(line.data(),
                                    spc700::format_line(line, instruction, regs_on(true, true)));
            SCOPED_TRACE(named);
            // Drops the CR LF, because in the other line the padding and the comment come before
            // the line end.
            const std::string text = plain.substr(0, plain.size() - 2);
            ASSERT_EQ(named.substr(0, text.size()), text);
            // Equal lines mean the instruction names no register, and then there is no comment
            // whose place could be checked.
            if (named != plain) {
                // The address column takes 6 characters, the byte column 10 and the padded text
                // 18, so the comment's two blanks start at offset 34. The text "mov   a,$f4" has
                // 11 characters and gets 7 blanks of padding before them.
                const std::size_t comment = 16 + 18;
                // Guarantees that the pieces cut out below lie within the line; substr throws when
                // its start is beyond the end.
                ASSERT_GT(named.size(), comment + 4);
                EXPECT_EQ(named.substr(text.size(), comment - text.size()),
                          std::string(comment - text.size(), ' '));
                EXPECT_EQ(named.substr(comment, 4), "  ; ");
                EXPECT_EQ(named.substr(named.size() - 2), "\r\n");
            }
        }
    }
}

TEST(RegisterNames, IoRegistersByAddress) {
    const std::vector<const char*> names = {
        "test",   "control", "dspaddr", "dspdata", "cpuio0", "cpuio1", "cpuio2", "cpuio3",
        "auxio4", "auxio5",  "t0div",   "t1div",   "t2div",  "t0out",  "t1out",  "t2out"};
    for (std::uint16_t i = 0; i < 16; ++i) {
        // The position in the list is the offset from 00f0, so the order of the names is part of
        // the check: the third, dspaddr, belongs to 00f2.
        const char* name = spc700::io_register_name(static_cast<std::uint16_t>(0x00F0 + i));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, names[i]);
    }
    // 00ef and 0100 are the neighbours on either side of the range. 01f0 and fff2 end in the same
    // low byte as a register, so a lookup by the low byte alone would fail here.
    for (const unsigned address : {0x0000U, 0x00EFU, 0x0100U, 0x01F0U, 0xFFF2U}) {
        EXPECT_EQ(spc700::io_register_name(static_cast<std::uint16_t>(address)), nullptr)
            << address;
    }
}

// Each voice's ten registers and echo tap by the pattern of their numbers; the globals by hand.
TEST(RegisterNames, DspRegistersByNumber) {
    // The position in this list is the low digit of the register number, from 0 for voll to 9 for
    // outx, so the order must stay.
    const std::vector<std::string> voice = {"voll",  "volr",  "pitchl", "pitchh", "srcn",
                                            "adsr1", "adsr2", "gain",   "envx",   "outx"};
    const std::vector<std::pair<unsigned, std::string>> globals = {
        {0x0C, "mvoll"}, {0x1C, "mvolr"}, {0x2C, "evoll"}, {0x3C, "evolr"}, {0x4C, "kon"},
        {0x5C, "koff"},  {0x6C, "flg"},   {0x7C, "endx"},  {0x0D, "efb"},   {0x2D, "pmon"},
        {0x3D, "non"},   {0x4D, "eon"},   {0x5D, "dir"},   {0x6D, "esa"},   {0x7D, "edl"}};
    // Entries that stay empty stand for numbers without a name, such as 1d. The steps below fill
    // 88 entries by pattern and 15 by hand.
    std::vector<std::string> expected(128);
    for (unsigned v = 0; v < 8; ++v) {
        for (unsigned r = 0; r < voice.size(); ++r) {
            // The high digit is the voice and the low digit the register: 7 * 16 + 2 = 72 hex
            // gives "v7pitchl".
            expected[v * 16 + r] = "v" + std::to_string(v) + voice[r];
        }
        expected[v * 16 + 0xF] = "fir" + std::to_string(v);
    }
    for (const auto& [number, name] : globals) {
        // The globals use low digits c and d, which the loop above leaves empty, so nothing is
        // overwritten.
        expected[number] = name;
    }
    for (unsigned number = 0; number < 256; ++number) {
        const char* name = spc700::dsp_register_name(static_cast<std::uint8_t>(number));
        // The top bit is ignored: cc and 4c both give "kon". Running to 255 checks each of the 128
        // entries twice, once with that bit set.
        const std::string& wanted = expected[number & 0x7F];
        SCOPED_TRACE(number);
        if (wanted.empty()) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            // One side is a std::string, so this compares characters. Two plain char pointers
            // would be compared by address, which is why the I/O test uses EXPECT_STREQ.
            EXPECT_EQ(name, wanted);
        }
    }
}

} // namespace
