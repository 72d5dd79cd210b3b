// End to end with -flow on: the program's instructions listed as such, the other bytes as data
// lines, over the same range as the linear walk.
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using ondrix_test::invalid_hex_line;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;

class Flow : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");

    void expect_listing(const std::string& input, const std::vector<std::string>& options,
                        const std::vector<std::string>& lines, const std::string& printed = "") {
        write_file(in, input);
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out, printed), listing_of(lines)));
    }
};

// A small program in the top page, where pcall's targets and the tcall vectors are: a call to a
// loop, a pcall, a tcall through a vector, an indirect jump, and data between the routines.
std::string top_page_program() {
    std::string page(0x100, '\xff');
    const std::string code = "\x3f\x10\xff"s // ff00 call  $ff10
                             "\x4f\x20"s     // ff03 pcall $20
                             "\x51"s         // ff05 tcall 5, through ffde - 10 = ffd4
                             "\x1f\x30\xff"s // ff06 jmp   ($ff30+x)
                             "\x12\x34\x56\x78\x9a\xbc\xde"s // ff09 data
                             "\xcd\x03"s                     // ff10 mov   x,#$03
                             "\x1d"s                         // ff12 dec   x
                             "\xd0\xfd"s                     // ff13 bne   $ff12
                             "\x6f"s                         // ff15 ret
                             "\xaa\xbb"s                     // ff16 data
                             "\x01\x02\x03\x04\x05\x06\x07\x08"s
                             "\xe8\x01"s                 // ff20 mov   a,#$01
                             "\x6f"s                     // ff22 ret
                             "\x11\x22\x33\x44\x55"s     // ff23 data
                             "\xbc"s                     // ff28 inc   a
                             "\x7f"s                     // ff29 reti
                             "\x66\x77\x88\x99\x00\xff"s // ff2a data
                             "\x10\xff\x20\xff\x28\xff\x00\x00"s
                             "\x00\x00\x00\x00\x00\x00\x00\x00"s;
    page.replace(0, code.size(), code);
    page[0xD4] = '\x28'; // tcall 5's vector: ff28
    page[0xD5] = '\xff';
    return page;
}

TEST_F(Flow, ListsCodeAndDataApart) {
    const std::vector<std::string> options = {"-load", "ff00", "-pc",   "ff00",
                                              "-stop", "ff40", "-flow", "on"};
    expect_listing(top_page_program(), options,
                   {
                       "ff00: 3f 10 ff  call  $ff10",
                       "ff03: 4f 20     pcall $20",
                       "ff05: 51        tcall 5",
                       "ff06: 1f 30 ff  jmp   ($ff30+x)",
                       "ff09:           db    $12,$34,$56,$78,$9a,$bc,$de",
                       "ff10: cd 03     mov   x,#$03",
                       "ff12: 1d        dec   x",
                       "ff13: d0 fd     bne   $ff12",
                       "ff15: 6f        ret",
                       "ff16:           db    $aa,$bb",
                       "ff18:           db    $01,$02,$03,$04,$05,$06,$07,$08",
                       "ff20: e8 01     mov   a,#$01",
                       "ff22: 6f        ret",
                       "ff23:           db    $11,$22,$33,$44,$55",
                       "ff28: bc        inc   a",
                       "ff29: 7f        reti",
                       "ff2a:           db    $66,$77,$88,$99,$00,$ff",
                       "ff30:           db    $10,$ff,$20,$ff,$28,$ff,$00,$00",
                       "ff38:           db    $00,$00,$00,$00,$00,$00,$00,$00",
                   });

    std::vector<std::string> bare = options;
    bare.insert(bare.end(), {"-addr", "off", "-hex", "off", "-rel", "off"});
    expect_listing(top_page_program(), bare,
                   {"call  $ff10", "pcall $20", "tcall 5", "jmp   ($ff30+x)",
                    "db    $12,$34,$56,$78,$9a,$bc,$de", "mov   x,#$03", "dec   x", "bne   $fd",
                    "ret", "db    $aa,$bb", "db    $01,$02,$03,$04,$05,$06,$07,$08", "mov   a,#$01",
                    "ret", "db    $11,$22,$33,$44,$55", "inc   a", "reti",
                    "db    $66,$77,$88,$99,$00,$ff", "db    $10,$ff,$20,$ff,$28,$ff,$00,$00",
                    "db    $00,$00,$00,$00,$00,$00,$00,$00"});

    bare = options;
    bare.insert(bare.end(), {"-hex", "off", "-stop", "ff10"});
    expect_listing(top_page_program(), bare,
                   {"ff00: call  $ff10", "ff03: pcall $20", "ff05: tcall 5",
                    "ff06: jmp   ($ff30+x)", "ff09: db    $12,$34,$56,$78,$9a,$bc,$de"});
}

TEST_F(Flow, DataLinesEndAtTheNextStartAMultipleOfEightTheStopOrTheTop) {
    // From data into code: the data line ends where the entry's instruction starts.
    expect_listing("\x12\x34\x00\x6f"s,
                   {"-load", "0400", "-pc", "0400", "-flow", "on", "-entry", "0402"},
                   {"0400:           db    $12,$34", "0402: 00        nop", "0403: 6f        ret"});
    // Nothing reached in the range: lines of eight, on multiples of eight, the last cut by the
    // stop.
    expect_listing(std::string(20, '\x01'),
                   {"-load", "0403", "-pc", "0403", "-flow", "on", "-entry", "0000"},
                   {"0403:           db    $01,$01,$01,$01,$01",
                    "0408:           db    $01,$01,$01,$01,$01,$01,$01,$01",
                    "0410:           db    $01,$01,$01,$01,$01,$01,$01"});
    expect_listing("", {"-pc", "fffc", "-flow", "on", "-entry", "0000"},
                   {"fffc:           db    $ff,$ff,$ff,$ff"});
    // The stop below pc plays no part: the line ends at the multiple of eight, and the run with it.
    expect_listing("", {"-pc", "0404", "-stop", "0402", "-flow", "on", "-entry", "0000"},
                   {"0404:           db    $ff,$ff,$ff,$ff"});
}

TEST_F(Flow, AStartHiddenInsideAnInstructionIsNotListed) {
    // bra at 0402: 0402 + 2 - 3 = 0401, the operand of the mov at 0400.
    expect_listing("\xe8\x6f\x2f\xfd"s, {"-load", "0400", "-pc", "0400", "-flow", "on"},
                   {"0400: e8 6f     mov   a,#$6f", "0402: 2f fd     bra   $0401"});
}

TEST_F(Flow, EntriesAccumulateAndReplaceThePc) {
    const std::string input = "\x6f\x6f\x00\x6f"s;
    const std::vector<std::string> lines = {"0400:           db    $6f", "0401: 6f        ret",
                                            "0402:           db    $00", "0403: 6f        ret"};
    expect_listing(
        input, {"-load", "0400", "-pc", "0400", "-flow", "on", "-entry", "0401", "-entry", "0403"},
        lines);
    // A bad value adds 0000, which holds a stop outside the range.
    expect_listing(input,
                   {"-load", "0400", "-pc", "0400", "-entry", "0401", "-entry", "zz", "-flow", "on",
                    "-entry", "0403"},
                   lines, invalid_hex_line("zz"));
}

// pc at the stop lists one line, here the data before the entry's ret, whole.
TEST_F(Flow, APcAtTheStopInDataListsOneDataLine) {
    expect_listing(
        "\x11\x6f"s,
        {"-load", "0400", "-pc", "0400", "-stop", "0400", "-flow", "on", "-entry", "0401"},
        {"0400:           db    $11"});
}

TEST_F(Flow, OffOrWithoutFlowTheEntriesChangeNothingButTheirErrorLines) {
    expect_listing("\x04\x34\x00"s, {"-load", "0400", "-pc", "0400", "-entry", "0402"},
                   {"0400: 04 34     or    a,$34", "0402: 00        nop"});
    expect_listing("\x04\x34\x00"s, {"-load", "0400", "-pc", "0400", "-entry", "0x2"},
                   {"0400: 04 34     or    a,$34", "0402: 00        nop"}, invalid_hex_line("0x2"));
    expect_listing(
        "\x04\x34\x00"s,
        {"-load", "0400", "-pc", "0400", "-flow", "on", "-flow", "off", "-entry", "0402"},
        {"0400: 04 34     or    a,$34", "0402: 00        nop"});
}

} // namespace
