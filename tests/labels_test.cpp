// End to end with -labels on and -asar on: label lines before the addresses that lines refer to,
// names in place of those addresses, and the listing as a source that asar assembles back into
// the image.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::read_file;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;

const std::string fixtures = std::string(ONDRIX_SOURCE_DIR) + "/tests/fixtures/";

// An asar source: its four opening lines, base being the address the listing starts at, then the
// lines.
std::string asar_source(const std::string& base, const std::vector<std::string>& lines) {
    return listing_of({"arch spc700", "norom", "org $0000", "base $" + base}) + listing_of(lines);
}

// The asar lines of a stretch of the FF filler, one stop per address from first to last.
std::string asar_filler(unsigned first, unsigned last) {
    std::string lines;
    for (unsigned address = first; address <= last; ++address) {
        lines += "    stop\r\n";
    }
    return lines;
}

class Labels : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");

    // Runs the program on input with these options and compares the whole listing.
    void expect_listing(const std::string& input, const std::vector<std::string>& options,
                        const std::string& expected) {
        write_file(in, input);
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out), expected));
    }
};

// Every opcode once, each followed by the bytes 12 b4 as far as its length goes, from 0400 on.
// Only branch targets fall inside the listed range, some of them into an instruction's operand
// bytes, which refer to its line by name and offset; the words, the memory bits, the pcall
// targets and the vectors (ffff, from the filler) lie outside it.
TEST_F(Labels, GoldenListingsOfEveryOpcode) {
    struct GoldenCase {
        const char* name;
        std::vector<std::string> options;
        const char* fixture;
    };
    const std::vector<GoldenCase> cases = {
        {"asar", {"-asar", "on"}, "all_opcodes.asm"},
        {"asar_has_labels_whatever_labels_says",
         {"-labels", "off", "-asar", "on"},
         "all_opcodes.asm"},
        {"asar_with_labels", {"-labels", "on", "-asar", "on"}, "all_opcodes.asm"},
        {"asar_ignores_the_columns_and_rel",
         {"-addr", "off", "-hex", "off", "-rel", "off", "-asar", "on"},
         "all_opcodes.asm"},
        {"labels", {"-labels", "on"}, "all_opcodes_labels.s"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"-load", "0400", "-pc", "0400"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_TRUE(same_listing(listing_of_run(fixtures + "all_opcodes.bin", options, out),
                                 read_file(fixtures + c.fixture)));
    }
}

// A program at 0000: a routine at 0014 that is called, branched to and written (sub wins), a
// loop at 0017 that six lines branch or jump to and a word and a memory bit read (loc wins over
// dat), and a table at 0022 that is only indexed (dat). An immediate and a direct-page operand
// hold labelled addresses too and refer to nothing; a jump into the call's operand byte refers
// to the call's line, by its name and the offset; a call outside the range keeps its number.
const std::string references_program = "\x3f\x14\x00"s // 0000 call  $0014
                                       "\xe8\x14"s     // 0003 mov   a,#$14
                                       "\xe4\x14"s     // 0005 mov   a,$14
                                       "\x1f\x22\x00"s // 0007 jmp   ($0022+x)
                                       "\x5f\x01\x00"s // 000a jmp   $0001, the call's operand
                                       "\x3f\x34\x12"s // 000d call  $1234
                                       "\x90\x05"s     // 0010 bcc   $0017: 0010 + 2 + 5
                                       "\x2f\x00"s     // 0012 bra   $0014: 0012 + 2 + 0
                                       "\xc5\x14\x00"s // 0014 mov   $0014,a
                                       "\xbc"s         // 0017 inc   a
                                       "\xd0\xfd"s     // 0018 bne   $0017: 0018 + 2 - 3
                                       "\xe5\x17\x00"s // 001a mov   a,$0017
                                       "\xf0\xf8"s     // 001d beq   $0017: 001d + 2 - 8
                                       "\x2e\x14\xf5"s // 001f cbne  $14,$0017: 001f + 3 - 11
                                       "\xf5\x22\x00"s // 0022 mov   a,$0022+x
                                       "\x4a\x17\x00"s // 0025 and1  c,$0017,0
                                       "\x5f\x17\x00"s // 0028 jmp   $0017
                                       "\x6f"s;        // 002b ret

const std::vector<std::string> references_listing = {
    "loc_0000:  ; 000a",
    "0000: 3f 14 00  call  sub_0014",
    "0003: e8 14     mov   a,#$14",
    "0005: e4 14     mov   a,$14",
    "0007: 1f 22 00  jmp   (dat_0022+x)",
    "000a: 5f 01 00  jmp   loc_0000+1",
    "000d: 3f 34 12  call  $1234",
    "0010: 90 05     bcc   loc_0017",
    "0012: 2f 00     bra   sub_0014",
    "sub_0014:  ; 0000, 0012, 0014",
    "0014: c5 14 00  mov   sub_0014,a",
    "loc_0017:  ; 0010, 0018, 001a, 001d and 3 more",
    "0017: bc        inc   a",
    "0018: d0 fd     bne   loc_0017",
    "001a: e5 17 00  mov   a,loc_0017",
    "001d: f0 f8     beq   loc_0017",
    "001f: 2e 14 f5  cbne  $14,loc_0017",
    "dat_0022:  ; 0007, 0022",
    "0022: f5 22 00  mov   a,dat_0022+x",
    "0025: 4a 17 00  and1  c,loc_0017,0",
    "0028: 5f 17 00  jmp   loc_0017",
    "002b: 6f        ret",
};

TEST_F(Labels, NamesTheAddressesThatLinesReferTo) {
    expect_listing(references_program, {"-labels", "on"}, listing_of(references_listing));
    expect_listing(references_program, {"-asar", "on"},
                   asar_source("0000", {
                                           "loc_0000:  ; 000a",
                                           "    call  sub_0014",
                                           "    mov   a,#$14",
                                           "    mov   a,$14",
                                           "    jmp   (dat_0022+x)",
                                           "    jmp   loc_0000+1",
                                           "    call  $1234",
                                           "    bcc   loc_0017",
                                           "    bra   sub_0014",
                                           "sub_0014:  ; 0000, 0012, 0014",
                                           "    mov   sub_0014,a",
                                           "loc_0017:  ; 0010, 0018, 001a, 001d and 3 more",
                                           "    inc   a",
                                           "    bne   loc_0017",
                                           "    mov   a,loc_0017",
                                           "    beq   loc_0017",
                                           "    cbne  $14,loc_0017",
                                           "dat_0022:  ; 0007, 0022",
                                           "    mov   a,dat_0022+x",
                                           "    and1  c,loc_0017.0",
                                           "    jmp   loc_0017",
                                           "    ret",
                                       }));
}

// The label line lists the first four and counts the rest in decimal, whatever the columns.
TEST_F(Labels, ReferencesBeyondFourAreCounted) {
    // A nop at 0000 and fourteen bra back to it: the one at 0001 + 2k holds -(3 + 2k).
    std::string input = "\x00"s;
    std::vector<std::string> lines = {"loc_0000:  ; 0001, 0003, 0005, 0007 and 10 more", "nop"};
    for (int k = 0; k < 14; ++k) {
        input += '\x2f';
        input += static_cast<char>(-(3 + 2 * k));
        lines.push_back("bra   loc_0000");
    }
    expect_listing(input, {"-labels", "on", "-addr", "off", "-hex", "off"}, listing_of(lines));
}

// A relative operand still shows its stored displacement and still counts as a reference.
TEST_F(Labels, RelOffKeepsTheDisplacement) {
    std::vector<std::string> lines = references_listing;
    for (const auto& [named, stored] : std::vector<std::pair<std::string, std::string>>{
             {"bcc   loc_0017", "bcc   $05"},
             {"bra   sub_0014", "bra   $00"},
             {"bne   loc_0017", "bne   $fd"},
             {"beq   loc_0017", "beq   $f8"},
             {"cbne  $14,loc_0017", "cbne  $14,$f5"}}) {
        bool replaced = false;
        for (std::string& line : lines) {
            const std::size_t at = line.find(named);
            if (at != std::string::npos) {
                line.replace(at, named.size(), stored);
                replaced = true;
            }
        }
        ASSERT_TRUE(replaced) << named;
    }
    expect_listing(references_program, {"-labels", "on", "-rel", "off"}, listing_of(lines));
}

// With -flow on, a labelled data byte starts a data line of its own. Bytes 0408 to 040a would
// decode as call $040f, but data lines refer to nothing.
TEST_F(Labels, LabelsSplitDataLines) {
    const std::string input = "\xf5\x0c\x04"s                          // 0400 mov   a,$040c+x
                              "\xe5\x0e\x04"s                          // 0403 mov   a,$040e
                              "\x6f"s                                  // 0406 ret
                              "\x00\x3f\x0f\x04\x11\x22\x33\x44\x55"s; // 0407 data
    const std::vector<std::string> options = {"-load", "0400", "-pc", "0400", "-flow", "on"};
    std::vector<std::string> labels = options;
    labels.insert(labels.end(), {"-labels", "on"});
    expect_listing(input, labels,
                   listing_of({
                       "0400: f5 0c 04  mov   a,dat_040c+x",
                       "0403: e5 0e 04  mov   a,dat_040e",
                       "0406: 6f        ret",
                       "0407:           db    $00",
                       "0408:           db    $3f,$0f,$04,$11",
                       "dat_040c:  ; 0400",
                       "040c:           db    $22,$33",
                       "dat_040e:  ; 0403",
                       "040e:           db    $44,$55",
                   }));
    std::vector<std::string> asar = options;
    asar.insert(asar.end(), {"-asar", "on"});
    expect_listing(input, asar,
                   asar_source("0400", {
                                           "    mov   a,dat_040c+x",
                                           "    mov   a,dat_040e",
                                           "    ret",
                                           "    db    $00",
                                           "    db    $3f,$0f,$04,$11",
                                           "dat_040c:  ; 0400",
                                           "    db    $22,$33",
                                           "dat_040e:  ; 0403",
                                           "    db    $44,$55",
                                       }));
}

// A reference to the last byte that a data line would hold, 040f of 0408-040f, ends the line
// before it.
TEST_F(Labels, AReferenceToTheLastByteOfADataLineSplitsIt) {
    const std::string input = "\xe5\x0f\x04"s // 0400 mov   a,$040f
                              "\x6f"s         // 0403 ret
                              "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e"s;
    expect_listing(input, {"-load", "0400", "-pc", "0400", "-flow", "on", "-labels", "on"},
                   listing_of({
                       "0400: e5 0f 04  mov   a,dat_040f",
                       "0403: 6f        ret",
                       "0404:           db    $01,$02,$03,$04",
                       "0408:           db    $05,$06,$07,$08,$09,$0a,$0b",
                       "dat_040f:  ; 0400",
                       "040f:           db    $0c",
                       "0410:           db    $0d,$0e",
                   }));
}

// With labels, a line with a register comment pads its text to 24 characters; the names follow
// the address also when it is written as a label.
TEST_F(Labels, RegisterCommentsPadTo24) {
    const std::string io_program = "\xe5\xf4\x00"s  // 00f0 mov   a,$00f4
                                   "\x00"s          // 00f3 nop
                                   "\xc4\xf5"s      // 00f4 mov   $f5,a
                                   "\xaa\xf4\x60"s  // 00f6 mov1  c,$00f4,3: 60f4, bit 3 of 00f4
                                   "\x5f\xf0\x00"s; // 00f9 jmp   $00f0
    expect_listing(io_program, {"-load", "00f0", "-pc", "00f0", "-regs", "on", "-labels", "on"},
                   listing_of({
                       "loc_00f0:  ; 00f9",
                       "00f0: e5 f4 00  mov   a,dat_00f4          ; cpuio0",
                       "00f3: 00        nop",
                       "dat_00f4:  ; 00f0, 00f6",
                       "00f4: c4 f5     mov   $f5,a               ; cpuio1",
                       "00f6: aa f4 60  mov1  c,dat_00f4,3        ; cpuio0",
                       "00f9: 5f f0 00  jmp   loc_00f0",
                   }));
    expect_listing(io_program, {"-load", "00f0", "-pc", "00f0", "-regs", "on", "-asar", "on"},
                   asar_source("00f0", {
                                           "loc_00f0:  ; 00f9",
                                           "    mov   a,dat_00f4          ; cpuio0",
                                           "    nop",
                                           "dat_00f4:  ; 00f0, 00f6",
                                           "    mov   $f5,a               ; cpuio1",
                                           "    mov1  c,dat_00f4.3        ; cpuio0",
                                           "    jmp   loc_00f0",
                                       }));

    // 0000 + 3 - 0x80 wraps to ff83; unwrapped in the source, its text is 22 characters.
    const std::string bit_branch = "\x03\xf4\x80"s; // 0000 bbs0  $f4,$ff83
    expect_listing(bit_branch, {"-regs", "on", "-labels", "on"},
                   listing_of({"0000: 03 f4 80  bbs0  $f4,$ff83           ; cpuio0"}));
    expect_listing(bit_branch, {"-regs", "on", "-asar", "on"},
                   asar_source("0000", {"    bbs0  $f4,$ff83-$10000    ; cpuio0"}));
}

// In the source, an instruction that starts below the stop and runs past it, or runs past ffff,
// is a data line of its bytes up to there; its address can still be labelled, and it refers to
// nothing and names no register. The listing without -asar lists it whole, as ever.
TEST_F(Labels, InstructionsPastTheStopOrTheTopAreDataInTheSource) {
    struct ClipCase {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::string expected;
    };
    const std::string jump_back = "\x2f\x00"s      // 0400 bra   $0402: 0400 + 2 + 0
                                  "\x5f\x00\x04"s; // 0402 jmp   $0400
    // The input fills the room to the top: the end of the data is the top of memory.
    const std::string call_at_the_top = "\x2f\x02"s  // fffa bra   $fffe: fffa + 2 + 2
                                        "\x00\x00"s  // fffc nop, nop
                                        "\x3f\xfa"s; // fffe call  $fffa, ff from 0000
    const std::vector<ClipCase> cases = {
        {"stop_inside_the_jump",
         jump_back,
         {"-load", "0400", "-pc", "0400", "-stop", "0404", "-asar", "on"},
         asar_source("0400", {"    bra   loc_0402", "loc_0402:  ; 0400", "    db    $5f,$00",
                              "    assert pc() <= $0404"})},
        {"end_of_the_data_inside_the_jump",
         jump_back.substr(0, 4),
         {"-load", "0400", "-pc", "0400", "-asar", "on"},
         asar_source("0400", {"    bra   loc_0402", "loc_0402:  ; 0400", "    db    $5f,$00"})},
        {"whole_jump_refers",
         jump_back,
         {"-load", "0400", "-pc", "0400", "-asar", "on"},
         asar_source("0400", {"loc_0400:  ; 0402", "    bra   loc_0402", "loc_0402:  ; 0400",
                              "    jmp   loc_0400"})},
        {"listing_keeps_it_whole",
         jump_back,
         {"-load", "0400", "-pc", "0400", "-stop", "0404", "-labels", "on"},
         listing_of({"loc_0400:  ; 0402", "0400: 2f 00     bra   loc_0402", "loc_0402:  ; 0400",
                     "0402: 5f 00 04  jmp   loc_0400"})},
        {"no_register_comment",
         "\xe5\xf4\x00"s, // 0400 mov   a,$00f4, cut by the stop
         {"-load", "0400", "-pc", "0400", "-stop", "0402", "-regs", "on", "-asar", "on"},
         asar_source("0400", {"    db    $e5,$f4", "    assert pc() <= $0402"})},
        {"top_of_memory",
         call_at_the_top,
         {"-load", "fffa", "-pc", "fffa", "-asar", "on"},
         asar_source("fffa", {"    bra   loc_fffe", "    nop", "    nop", "loc_fffe:  ; fffa",
                              "    db    $3f,$fa"})},
        {"top_of_memory_listing",
         call_at_the_top,
         {"-load", "fffa", "-pc", "fffa", "-labels", "on"},
         listing_of({"sub_fffa:  ; fffe", "fffa: 2f 02     bra   loc_fffe", "fffc: 00        nop",
                     "fffd: 00        nop", "loc_fffe:  ; fffa",
                     "fffe: 3f fa ff  call  sub_fffa"})},
        // pc at or above a non-zero stop: the one instruction, whole up to ffff.
        {"pc_at_the_stop",
         "\xe8\x12"s, // 0400 mov   a,#$12
         {"-load", "0400", "-pc", "0400", "-stop", "0400", "-asar", "on"},
         asar_source("0400", {"    mov   a,#$12"})},
        {"pc_above_the_stop",
         "\x00\x00\x5f\x00\x04"s, // 0402 jmp   $0400, outside the range
         {"-load", "0400", "-pc", "0402", "-stop", "0401", "-asar", "on"},
         asar_source("0402", {"    jmp   $0400"})},
        {"pc_above_the_stop_at_the_top",
         "\xe5\x34"s, // fffe mov   a,$ff34
         {"-load", "fffe", "-pc", "fffe", "-stop", "0400", "-asar", "on"},
         asar_source("fffe", {"    db    $e5,$34"})},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_listing(c.input, c.options, c.expected);
    }
}

// A source that ends at a stop given as -stop x, above the start, asserts that its code ends there;
// one that ends at the end of the data, at the top of memory or after the one line from a start at
// or above the stop does not, and neither does the listing.
TEST_F(Labels, TheSourceAssertsAGivenStop) {
    struct StopCase {
        const char* name;
        std::vector<std::string> stop;
        std::string expected;
    };
    const std::string program = "\xe8\x12\x6f"s; // 0400 mov   a,#$12; 0402 ret
    const std::string source = asar_source("0400", {"    mov   a,#$12", "    ret"});
    const std::vector<StopCase> cases = {
        {"stop", {"-stop", "0403"}, source + listing_of({"    assert pc() <= $0403"})},
        {"stop_in_upper_case_past_the_data",
         {"-stop", "040A"},
         source + asar_filler(0x0403, 0x0409) + listing_of({"    assert pc() <= $040a"})},
        {"no_stop", {}, source},
        {"stop_eof", {"-stop", "eof"}, source},
        {"stop_eof_after_a_stop", {"-stop", "0403", "-stop", "eof"}, source},
        {"stop_0000", {"-stop", "0000"}, source + asar_filler(0x0403, 0xFFFF)},
        {"start_at_the_stop", {"-stop", "0400"}, asar_source("0400", {"    mov   a,#$12"})},
        {"start_above_the_stop", {"-stop", "03ff"}, asar_source("0400", {"    mov   a,#$12"})},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"-load", "0400", "-pc", "0400", "-asar", "on"};
        options.insert(options.end(), c.stop.begin(), c.stop.end());
        expect_listing(program, options, c.expected);
    }
    expect_listing(program, {"-load", "0400", "-pc", "0400", "-stop", "0403", "-labels", "on"},
                   listing_of({"0400: e8 12     mov   a,#$12", "0402: 6f        ret"}));
}

// In the source, a run of 16 or more equal bytes among data lines with no other line between them
// is one fill line, found across the lines' 8-byte boundaries: the data line before it ends where
// it starts, the one after it ends at the next boundary. A label ends such a stretch, and so does
// the end of the range. The listing keeps its data lines.
TEST_F(Labels, TheSourceFillsRunsOfEqualDataBytes) {
    struct RunCase {
        const char* name;
        std::string input; // from 0400, ret first; -flow on lists the rest as data
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    const auto ret_then = [](const std::string& data) { return "\x6f"s + data; };
    const std::string around = "\x05\x06"s; // 0401, 0402
    const std::string after = "\x07\x08\x09\x0a\x0b\x0c"s;
    const std::vector<RunCase> cases = {
        {"15_equal_bytes",
         ret_then(around + std::string(15, '\xaa') + after), // aa at 0403-0411
         {},
         {"    ret", "    db    $05,$06,$aa,$aa,$aa,$aa,$aa",
          "    db    $aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa",
          "    db    $aa,$aa,$07,$08,$09,$0a,$0b,$0c"}},
        {"16_equal_bytes",
         ret_then(around + std::string(16, '\xaa') + after), // aa at 0403-0412
         {},
         {"    ret", "    db    $05,$06", "    fillbyte $aa : fill 16",
          "    db    $07,$08,$09,$0a,$0b", "    db    $0c"}},
        {"two_runs_one_after_the_other",
         ret_then(std::string(16, '\x00') + std::string(17, '\x11')), // 0401-0410, 0411-0421
         {},
         {"    ret", "    fillbyte $00 : fill 16", "    fillbyte $11 : fill 17"}},
        // mov a,$040b labels the eighth of 30 zeros at 0404-0421: 7 before it, 23 from it on.
        {"run_cut_by_a_label",
         "\xe5\x0b\x04\x6f"s + std::string(30, '\x00') + "\x01"s,
         {},
         {"    mov   a,dat_040b", "    ret", "    db    $00,$00,$00,$00", "    db    $00,$00,$00",
          "dat_040b:  ; 0400", "    fillbyte $00 : fill 23", "    db    $01"}},
        {"run_up_to_the_stop",
         ret_then(std::string(40, '\x00')), // 0401-0428, cut at 0418
         {"-stop", "0418"},
         {"    ret", "    fillbyte $00 : fill 23", "    assert pc() <= $0418"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"-load", "0400", "-pc",   "0400",
                                            "-flow", "on",   "-asar", "on"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        expect_listing(c.input, options, asar_source("0400", c.lines));
    }
    expect_listing(
        ret_then(around + std::string(16, '\xaa') + after),
        {"-load", "0400", "-pc", "0400", "-flow", "on", "-labels", "on"},
        listing_of({"0400: 6f        ret", "0401:           db    $05,$06,$aa,$aa,$aa,$aa,$aa",
                    "0408:           db    $aa,$aa,$aa,$aa,$aa,$aa,$aa,$aa",
                    "0410:           db    $aa,$aa,$aa,$07,$08,$09,$0a,$0b",
                    "0418:           db    $0c"}));
}

// The whole image: branches at 0002 and fffb and fffe whose targets cross the top of memory.
// In the listing they refer to the wrapped targets; in the source they are written unwrapped and
// refer to nothing.
TEST_F(Labels, BranchesAcrossTheTop) {
    std::string image(0x10000, '\xff');
    image.replace(0x0000, 4,
                  "\x00\x00\x2f\x80"s); // nop, nop, bra: 0002 + 2 - 0x80 = -0x7c, ff84 wrapped
    image.replace(0xFFFB, 3, "\xd3\xe9\x5f"s); // bbc6 $e9: fffb + 3 + 0x5f = 1005d
    image.replace(0xFFFE, 2, "\x2f\x10"s);     // bra: fffe + 2 + 0x10 = 10010
    expect_listing(
        image, {"-labels", "on"},
        listing_of(
            {"0000: 00        nop", "0001: 00        nop", "0002: 2f 80     bra   loc_ff84"}) +
            ondrix_test::filler_lines(0x0004, 0x000F) + listing_of({"loc_0010:  ; fffe"}) +
            ondrix_test::filler_lines(0x0010, 0x005C) + listing_of({"loc_005d:  ; fffb"}) +
            ondrix_test::filler_lines(0x005D, 0xFF83) + listing_of({"loc_ff84:  ; 0002"}) +
            ondrix_test::filler_lines(0xFF84, 0xFFFA) +
            listing_of({"fffb: d3 e9 5f  bbc6  $e9,loc_005d", "fffe: 2f 10     bra   loc_0010"}));
    expect_listing(image, {"-asar", "on"},
                   asar_source("0000", {"    nop", "    nop", "    bra   $ff84-$10000"}) +
                       asar_filler(0x0004, 0xFFFA) +
                       listing_of({"    bbc6  $e9,$1005d", "    bra   $10010"}));
}

// Targets at the very edges: exactly 10000 crosses the top, ffff and 0000 do not. Each lies outside
// the one line listed, so it keeps its number.
TEST_F(Labels, SourceBranchesToTheEdgesOfMemory) {
    struct EdgeCase {
        const char* name;
        std::string input;
        std::string base;
        std::string line;
    };
    const std::vector<EdgeCase> cases = {
        {"bit_branch_to_10000", "\x03\x12\x01"s, "fffc", "    bbs0  $12,$10000"}, // fffc + 3 + 1
        {"bra_to_ffff", "\x2f\x0d"s, "fff0", "    bra   $ffff"},                  // fff0 + 2 + 0x0d
        {"bra_to_0000", "\x2f\xee"s, "0010", "    bra   $0000"},                  // 0010 + 2 - 0x12
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_listing(c.input, {"-load", c.base, "-pc", c.base, "-asar", "on"},
                       asar_source(c.base, {c.line}));
    }
}

// pcall refers to ff00 + its byte, tcall and brk to the words in their vectors, all as sub, and
// their operands stay as they are; a pcall into the jmp's operand byte labels the jmp's line.
TEST_F(Labels, PageCallsTableCallsAndBreakReferToTheirTargets) {
    std::string page(0x100, '\xff');
    const std::string code = "\x4f\x10"s     // ff00 pcall $10: ff00 + 0x10
                             "\x31"s         // ff02 tcall 3, through ffde - 6 = ffd8
                             "\x0f"s         // ff03 brk, through ffde
                             "\x11"s         // ff04 tcall 1, through ffdc: 1234, outside
                             "\x4f\x0b"s     // ff05 pcall $0b: ff0b, the jmp's operand byte
                             "\x3f\x16\xff"s // ff07 call  $ff16
                             "\x5f\x13\xff"s // ff0a jmp   $ff13
                             "\xe5\x10\xff"s // ff0d mov   a,$ff10
                             "\x6f\x00\x00"s // ff10 ret, nop, nop
                             "\x6f\x00\x00"s // ff13 ret, nop, nop
                             "\x7f"s;        // ff16 reti
    page.replace(0, code.size(), code);
    page.replace(0xD8, 2, "\x13\xff"s);         // tcall 3's vector: ff13
    page.replace(0xDC, 4, "\x34\x12\x16\xff"s); // tcall 1's: 1234; brk's: ff16
    const std::vector<std::string> range = {"-load", "ff00", "-pc", "ff00", "-stop", "ff17"};
    std::vector<std::string> options = range;
    options.insert(options.end(), {"-labels", "on"});
    expect_listing(page, options,
                   listing_of({
                       "ff00: 4f 10     pcall $10",
                       "ff02: 31        tcall 3",
                       "ff03: 0f        brk",
                       "ff04: 11        tcall 1",
                       "ff05: 4f 0b     pcall $0b",
                       "ff07: 3f 16 ff  call  sub_ff16",
                       "sub_ff0a:  ; ff05",
                       "ff0a: 5f 13 ff  jmp   sub_ff13",
                       "ff0d: e5 10 ff  mov   a,sub_ff10",
                       "sub_ff10:  ; ff00, ff0d",
                       "ff10: 6f        ret",
                       "ff11: 00        nop",
                       "ff12: 00        nop",
                       "sub_ff13:  ; ff02, ff0a",
                       "ff13: 6f        ret",
                       "ff14: 00        nop",
                       "ff15: 00        nop",
                       "sub_ff16:  ; ff03, ff07",
                       "ff16: 7f        reti",
                   }));
    options = range;
    options.insert(options.end(), {"-asar", "on"});
    expect_listing(page, options,
                   asar_source("ff00", {
                                           "    pcall $10",
                                           "    tcall 3",
                                           "    brk",
                                           "    tcall 1",
                                           "    pcall $0b",
                                           "    call  sub_ff16",
                                           "sub_ff0a:  ; ff05",
                                           "    jmp   sub_ff13",
                                           "    mov   a,sub_ff10",
                                           "sub_ff10:  ; ff00, ff0d",
                                           "    ret",
                                           "    nop",
                                           "    nop",
                                           "sub_ff13:  ; ff02, ff0a",
                                           "    ret",
                                           "    nop",
                                           "    nop",
                                           "sub_ff16:  ; ff03, ff07",
                                           "    reti",
                                           "    assert pc() <= $ff17",
                                       }));
}

// A word operand and a branch into the operand byte of the line at 0200 refer to that line: its
// label, by the strongest kind (loc), and the name with the offset.
TEST_F(Labels, AReferenceInsideALineNamesItsStartAndTheOffset) {
    const std::string input = "\x8f\x05\x10"s // 0200 mov   $10,#$05
                              "\xac\x01\x02"s // 0203 inc   $0201, the immediate
                              "\xd0\xf9"s     // 0206 bne   $0201: 0206 + 2 - 7
                              "\x6f"s;        // 0208 ret
    expect_listing(input, {"-load", "0200", "-pc", "0200", "-labels", "on"},
                   listing_of({
                       "loc_0200:  ; 0203, 0206",
                       "0200: 8f 05 10  mov   $10,#$05",
                       "0203: ac 01 02  inc   loc_0200+1",
                       "0206: d0 f9     bne   loc_0200+1",
                       "0208: 6f        ret",
                   }));
    expect_listing(input, {"-load", "0200", "-pc", "0200", "-asar", "on"},
                   asar_source("0200", {
                                           "loc_0200:  ; 0203, 0206",
                                           "    mov   $10,#$05",
                                           "    inc   loc_0200+1",
                                           "    bne   loc_0200+1",
                                           "    ret",
                                       }));
}

// A memory bit's address is a dat reference: by name, inside a line by name and offset, in the
// listing's shape of each operand and in asar's, the inverted one in parentheses.
TEST_F(Labels, MemoryBitsReferToTheirAddress) {
    // Each word holds the 13-bit address below the bit: 020c | 3 << 13 = 620c, and so on.
    const std::string input = "\xaa\x0c\x62"s // 0200 mov1  c,$020c,3
                              "\xea\x0d\xa2"s // 0203 not1  $020d,5
                              "\x2a\x0c\x82"s // 0206 or1   c,!($020c,4)
                              "\xca\x0d\xa2"s // 0209 mov1  $020d,5,c
                              "\xe8\x00"s     // 020c mov   a,#$00
                              "\x6f"s;        // 020e ret
    expect_listing(input, {"-load", "0200", "-pc", "0200", "-labels", "on"},
                   listing_of({
                       "0200: aa 0c 62  mov1  c,dat_020c,3",
                       "0203: ea 0d a2  not1  dat_020c+1,5",
                       "0206: 2a 0c 82  or1   c,!(dat_020c,4)",
                       "0209: ca 0d a2  mov1  dat_020c+1,5,c",
                       "dat_020c:  ; 0200, 0203, 0206, 0209",
                       "020c: e8 00     mov   a,#$00",
                       "020e: 6f        ret",
                   }));
    expect_listing(input, {"-load", "0200", "-pc", "0200", "-asar", "on"},
                   asar_source("0200", {
                                           "    mov1  c,dat_020c.3",
                                           "    not1  dat_020c+1.5",
                                           "    or1   c,!(dat_020c).4",
                                           "    mov1  dat_020c+1.5,c",
                                           "dat_020c:  ; 0200, 0203, 0206, 0209",
                                           "    mov   a,#$00",
                                           "    ret",
                                       }));
}

// Two immediates stored as one word and read through it as a pointer: a and y before movw, and
// two "mov $dp,#" with the high byte first, whose address lies inside the line at 0210.
TEST_F(Labels, AddressPairsInImmediatesAreWrittenByName) {
    const std::string input = "\xe8\x10"s     // 0200 mov   a,#$10
                              "\x8d\x02"s     // 0202 mov   y,#$02
                              "\xda\x04"s     // 0204 movw  $04,ya
                              "\x8f\x02\x07"s // 0206 mov   $07,#$02
                              "\x8f\x11\x06"s // 0209 mov   $06,#$11
                              "\xf7\x04"s     // 020c mov   a,($04)+y
                              "\xf7\x06"s     // 020e mov   a,($06)+y
                              "\xe5\x34\x12"s // 0210 mov   a,$1234
                              "\x6f"s;        // 0213 ret
    expect_listing(input, {"-load", "0200", "-pc", "0200", "-labels", "on"},
                   listing_of({
                       "0200: e8 10     mov   a,#<dat_0210",
                       "0202: 8d 02     mov   y,#>dat_0210",
                       "0204: da 04     movw  $04,ya",
                       "0206: 8f 02 07  mov   $07,#>dat_0210+1",
                       "0209: 8f 11 06  mov   $06,#<dat_0210+1",
                       "020c: f7 04     mov   a,($04)+y",
                       "020e: f7 06     mov   a,($06)+y",
                       "dat_0210:  ; 0200, 0202, 0206, 0209",
                       "0210: e5 34 12  mov   a,$1234",
                       "0213: 6f        ret",
                   }));
    expect_listing(input, {"-load", "0200", "-pc", "0200", "-asar", "on"},
                   asar_source("0200", {
                                           "    mov   a,#dat_0210&$ff",
                                           "    mov   y,#dat_0210>>8",
                                           "    movw  $04,ya",
                                           "    mov   $07,#dat_0210+1>>8",
                                           "    mov   $06,#dat_0210+1&$ff",
                                           "    mov   a,($04)+y",
                                           "    mov   a,($06)+y",
                                           "dat_0210:  ; 0200, 0202, 0206, 0209",
                                           "    mov   a,$1234",
                                           "    ret",
                                       }));
}

// Pairs that the rule is not sure of keep their numbers, and refer to nothing. Each program
// starts at 0200, the address that its immediates would form, and ends in ret or a read through
// the pointer.
TEST_F(Labels, PairsThatAreNotSureKeepTheirNumbers) {
    struct PairCase {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    };
    const std::vector<PairCase> cases = {
        {"movw_to_the_dsp",
         "\xe8\x00\x8d\x02\xda\xf2\xf7\xf2\x6f"s,
         {"mov   a,#$00", "mov   y,#$02", "movw  $f2,ya", "mov   a,($f2)+y", "ret"}},
        {"high_byte_in_the_io_registers",
         "\x8f\x00\xef\x8f\x02\xf0\xf7\xef\x6f"s,
         {"mov   $ef,#$00", "mov   $f0,#$02", "mov   a,($ef)+y", "ret"}},
        {"a_write_between",
         "\x8f\x00\x04\xab\x04\x8f\x02\x05\xf7\x04\x6f"s,
         {"mov   $04,#$00", "inc   $04", "mov   $05,#$02", "mov   a,($04)+y", "ret"}},
        {"a_register_changed_between",
         "\xe8\x00\xbc\x8d\x02\xda\x04\xf7\x04\x6f"s,
         {"mov   a,#$00", "inc   a", "mov   y,#$02", "movw  $04,ya", "mov   a,($04)+y", "ret"}},
        {"never_read_as_a_pointer",
         "\xe8\x00\x8d\x02\xda\x04\xe7\x04\x6f"s,
         {"mov   a,#$00", "mov   y,#$02", "movw  $04,ya", "mov   a,($04+x)", "ret"}},
        {"outside_the_listed_range",
         "\xe8\x00\x8d\x03\xda\x04\xf7\x04\x6f"s,
         {"mov   a,#$00", "mov   y,#$03", "movw  $04,ya", "mov   a,($04)+y", "ret"}},
        // The third line writes $04 again after the pair of the first two: no pair at all.
        {"three_writes_in_a_row",
         "\x8f\x00\x04\x8f\x02\x05\x8f\x09\x04\xf7\x04\x6f"s,
         {"mov   $04,#$00", "mov   $05,#$02", "mov   $04,#$09", "mov   a,($04)+y", "ret"}},
        // The second line also forms the shape with the third, whose byte is an I/O register's:
        // that shape is no pair, and still no pair stands beside it.
        {"neighbour_in_the_io_registers",
         "\x8f\x00\xee\x8f\x02\xef\x8f\x00\xf0\xf7\xee"s,
         {"mov   $ee,#$00", "mov   $ef,#$02", "mov   $f0,#$00", "mov   a,($ee)+y"}},
        // The same byte written twice is no shape: 0202 stays a number.
        {"the_same_byte_twice",
         "\x8f\x02\x20\x8f\x02\x20\xf7\x20\x6f"s,
         {"mov   $20,#$02", "mov   $20,#$02", "mov   a,($20)+y", "ret"}},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_listing(
            c.input,
            {"-load", "0200", "-pc", "0200", "-labels", "on", "-addr", "off", "-hex", "off"},
            listing_of(c.lines));
    }

    // A branch to the pair's second line enters the stretch there: the label stands between the
    // two immediates, and they keep their numbers.
    const std::string entered = "\xe8\x00"s // 0200 mov   a,#$00
                                "\x8d\x02"s // 0202 mov   y,#$02
                                "\xda\x04"s // 0204 movw  $04,ya
                                "\xf7\x04"s // 0206 mov   a,($04)+y
                                "\xd0\xf8"s // 0208 bne   $0202: 0208 + 2 - 8
                                "\x6f"s;    // 020a ret
    expect_listing(entered, {"-load", "0200", "-pc", "0200", "-asar", "on"},
                   asar_source("0200", {
                                           "    mov   a,#$00",
                                           "loc_0202:  ; 0208",
                                           "    mov   y,#$02",
                                           "    movw  $04,ya",
                                           "    mov   a,($04)+y",
                                           "    bne   loc_0202",
                                           "    ret",
                                       }));
}

// Small programs, each listed from its load address: the referring lines beyond four, the DSP
// register across a data label, a reference to the top byte and a fill run before an
// instruction written as data.
TEST_F(Labels, SmallProgramsAtTheEdges) {
    struct EdgeCase {
        const char* name;
        std::string load;
        std::string program;
        std::vector<std::string> options;
        std::string expected;
    };
    std::string six_reads;
    for (int i = 0; i < 6; ++i) {
        six_reads += "\xe5\x01\x04"s; // mov a,$0401
    }
    const std::vector<EdgeCase> cases = {
        // Six lines refer into the line at 0400: the first four and the count of the others.
        {"six_references_inside_a_line",
         "0400",
         "\xe5\x00\x12"s + six_reads + "\x6f"s,
         {"-labels", "on"},
         listing_of({"dat_0400:  ; 0403, 0406, 0409, 040c and 2 more",
                     "0400: e5 00 12  mov   a,$1200", "0403: e5 01 04  mov   a,dat_0400+1",
                     "0406: e5 01 04  mov   a,dat_0400+1", "0409: e5 01 04  mov   a,dat_0400+1",
                     "040c: e5 01 04  mov   a,dat_0400+1", "040f: e5 01 04  mov   a,dat_0400+1",
                     "0412: e5 01 04  mov   a,dat_0400+1", "0415: 6f        ret"})},
        // A data reference's label does not forget the selected DSP register; only a branch's,
        // jump's or call's does.
        {"dsp_register_across_a_data_label",
         "0400",
         "\x8f\x5c\xf2\xe5\x06\x04\xc4\xf3"s,
         {"-labels", "on", "-regs", "on"},
         listing_of({"0400: 8f 5c f2  mov   $f2,#$5c            ; dspaddr, koff",
                     "0403: e5 06 04  mov   a,dat_0406", "dat_0406:  ; 0403",
                     "0406: c4 f3     mov   $f3,a               ; dspdata (koff)"})},
        // mov a,$ffff reads the last byte of the line that ends at the top of memory.
        {"reference_to_the_top_byte",
         "fff0",
         "\xe5\xff\xff"s + std::string(11, '\0') + "\xe5\x12"s,
         {"-asar", "on"},
         asar_source("fff0", {"    mov   a,dat_fffe+1", "    nop", "    nop", "    nop", "    nop",
                              "    nop", "    nop", "    nop", "    nop", "    nop", "    nop",
                              "    nop", "dat_fffe:  ; fff0", "    db    $e5,$12"})},
        // The only entry, at 0412, runs past the stop and is written as data, apart from the run
        // of 17 equal bytes before it.
        {"fill_run_before_an_instruction_cut_to_data",
         "0400",
         "\x6f"s + std::string(17, '\x0c') + "\x0c\x0c\x0c"s,
         {"-flow", "on", "-entry", "0412", "-asar", "on", "-stop", "0414"},
         asar_source("0400", {"    db    $6f", "    fillbyte $0c : fill 17", "    db    $0c,$0c",
                              "    assert pc() <= $0414"})},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = {"-load", c.load, "-pc", c.load};
        options.insert(options.end(), c.options.begin(), c.options.end());
        expect_listing(c.program, options, c.expected);
    }
}

// Seventeen ranges of one byte each, the fifteen in the middle equal: each range its own data
// line, held while a run may still form, and too short for one.
TEST_F(Labels, SeventeenOneByteRangesInTheSource) {
    std::string info_text;
    for (unsigned at = 0x0400; at <= 0x0410; ++at) {
        char range[64];
        std::snprintf(range, sizeof range, "range { start $%04x; end $%04x; type bytetable; };\n",
                      at, at);
        info_text += range;
    }
    const std::string info = scratch.path("ranges.info");
    write_file(info, info_text);
    std::vector<std::string> lines = {"    db    $11"};
    lines.insert(lines.end(), 15, "    db    $00");
    lines.push_back("    db    $22");
    expect_listing("\x11"s + std::string(15, '\0') + "\x22"s,
                   {"-load", "0400", "-pc", "0400", "-info", info, "-asar", "on"},
                   asar_source("0400", lines));
}

// A sound-file dump saved at 0a53: the header's signature and saved counter, then the image, the
// filler with a loop at 0a53.
std::string dump_saved_at_0a53() {
    std::string header(0x100, '\0');
    header.replace(0, 27, "SNES-SPC700 Sound File Data"s);
    header[0x25] = '\x53';
    header[0x26] = '\x0a';
    std::string ram(0x10000, '\xff');
    // mov a,#$12; mov $f2,#$34; bra $0a53: 0a58 + 2 - 7
    ram.replace(0x0A53, 7, "\xe8\x12\x8f\x34\xf2\x2f\xf9"s);
    return header + ram;
}

// The base line holds where the listing starts: -pc, not an entry point; with -spc on, the saved
// counter unless -pc says otherwise.
TEST_F(Labels, BaseIsWhereTheListingStarts) {
    struct BaseCase {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::string expected;
    };
    const std::string nops = "\x00\x00\x6f"s; // 0400 nop, nop, ret
    const std::vector<BaseCase> cases = {
        {"pc",
         nops,
         {"-load", "0400", "-pc", "0401", "-asar", "on"},
         asar_source("0401", {"    nop", "    ret"})},
        {"pc_not_the_entry",
         nops,
         {"-load", "0400", "-pc", "0400", "-flow", "on", "-entry", "0402", "-asar", "on"},
         asar_source("0400", {"    db    $00,$00", "    ret"})},
        {"saved_counter",
         dump_saved_at_0a53(),
         {"-spc", "on", "-stop", "0a5a", "-asar", "on"},
         asar_source("0a53", {"loc_0a53:  ; 0a58", "    mov   a,#$12", "    mov   $f2,#$34",
                              "    bra   loc_0a53", "    assert pc() <= $0a5a"})},
        {"pc_over_the_saved_counter",
         dump_saved_at_0a53(),
         {"-spc", "on", "-pc", "0a55", "-stop", "0a5a", "-asar", "on"},
         asar_source("0a55",
                     {"    mov   $f2,#$34", "    bra   $0a53", "    assert pc() <= $0a5a"})},
        {"saved_counter_as_the_entry",
         dump_saved_at_0a53(),
         {"-spc", "on", "-pc", "0a50", "-flow", "on", "-stop", "0a5a", "-asar", "on"},
         asar_source("0a50",
                     {"    db    $ff,$ff,$ff", "loc_0a53:  ; 0a58", "    mov   a,#$12",
                      "    mov   $f2,#$34", "    bra   loc_0a53", "    assert pc() <= $0a5a"})},
    };
    for (const BaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_listing(c.input, c.options, c.expected);
    }
}

// Both options off, given or not, list exactly as before they existed.
TEST_F(Labels, OffListsAsWithoutTheOptions) {
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{},
                                               {"-labels", "off", "-asar", "off"},
                                               {"-labels", "on", "-labels", "off"},
                                               {"-asar", "on", "-asar", "off"},
                                               {"-labels", "yes", "-asar", "1"}}) {
        SCOPED_TRACE(options.empty() ? "none" : options[0] + " " + options[1]);
        std::vector<std::string> arguments = {"-load", "0400", "-pc", "0400"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        EXPECT_TRUE(same_listing(listing_of_run(fixtures + "all_opcodes.bin", arguments, out),
                                 read_file(fixtures + "all_opcodes.s")));
    }

    write_file(in, references_program);
    for (std::vector<std::string> options :
         std::vector<std::vector<std::string>>{{"-flow", "on", "-regs", "on", "-entry", "0017"},
                                               {"-rel", "off", "-hex", "off"},
                                               {"-addr", "off", "-regs", "on"}}) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        const std::string without = listing_of_run(in, options, out);
        options.insert(options.end(), {"-labels", "off", "-asar", "off"});
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out), without));
    }
}

} // namespace
