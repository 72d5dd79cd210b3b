// End to end with -run: a small driver that patches its own branch and selects a DSP register
// from a table, listed with and without the run, from an image and from a dump.
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;

// At 0200: a store into the displacement of the bra at 0209, which sends it to 0210 instead
// of 020b; there a DSP register number read from the table at 0230 is selected and written.
std::string driver() {
    std::string bytes = "\xe8\x05"s         // 0200 mov   a,#$05
                        "\xc5\x0a\x02"s     // 0202 mov   $020a,a
                        "\x00\x00\x00\x00"s // 0205 nop (four of them)
                        "\x2f\x00"s         // 0209 bra   $020b, patched to bra $0210
                        "\xef"s             // 020b sleep
                        "\xff\xff\xff\xff"s // 020c
                        "\xf5\x30\x02"s     // 0210 mov   a,$0230+x
                        "\xc4\xf2"s         // 0213 mov   $f2,a
                        "\x8f\x01\xf3"s     // 0215 mov   $f3,#$01
                        "\xef"s;            // 0218 sleep
    bytes.resize(0x30, '\xff');
    return bytes + "\x4c"s; // 0230 kon
}

const std::vector<std::string> common_lines = {"0200: e8 05     mov   a,#$05",
                                               "0202: c5 0a 02  mov   $020a,a",
                                               "0205: 00        nop",
                                               "0206: 00        nop",
                                               "0207: 00        nop",
                                               "0208: 00        nop",
                                               "0209: 2f 00     bra   $020b",
                                               "020b: ef        sleep",
                                               "020c:           db    $ff,$ff,$ff,$ff"};

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

class RunOption : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");

    void expect_listing(const std::string& input, const std::vector<std::string>& options,
                        const std::vector<std::string>& lines) {
        write_file(in, input);
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out), listing_of(lines)));
    }
};

TEST_F(RunOption, ListsWhatRanAsCodeAndNamesTheRegisterThatItReached) {
    const std::vector<std::string> options = {"-load", "200", "-pc", "200", "-regs", "on"};
    const std::vector<std::string> fill = {"0220:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                                           "0228:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                                           "0230:           db    $4c"};
    expect_listing(
        driver(), joined(options, {"-flow", "on"}),
        joined(joined(common_lines, {"0210:           db    $f5,$30,$02,$c4,$f2,$8f,$01,$f3",
                                     "0218:           db    $ef,$ff,$ff,$ff,$ff,$ff,$ff,$ff"}),
               fill));
    // The run executes 0200-0209 and 0210-0218: eleven instructions.
    const std::vector<std::string> ran =
        joined(joined({"; run: 0 s, 11 instructions, 11 starts, ended by sleep", "; dsp kon: 0215"},
                      common_lines),
               {"0210: f5 30 02  mov   a,$0230+x", "0213: c4 f2     mov   $f2,a         ; dspaddr",
                "0215: 8f 01 f3  mov   $f3,#$01      ; dspdata (kon)", "0218: ef        sleep",
                "0219:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff"});
    expect_listing(driver(), joined(options, {"-run", "1"}), joined(ran, fill));
    expect_listing(driver(), joined(options, {"-run", "0001", "-flow", "off"}), joined(ran, fill));
}

// At 0200 a guarded dispatch through the table at 0210 with the index that 0220 holds: the run
// reads the table's first word as data and takes its first entry only. The table stays a table
// and its second entry code, as without the run.
TEST_F(RunOption, KeepsTheTablesThatTheProgramReadsThrough) {
    std::string bytes = "\xe5\x20\x02"s     // 0200 mov   a,$0220
                        "\x68\x02"s         // 0203 cmp   a,#$02
                        "\xb0\x05"s         // 0205 bcs   $020c
                        "\x1c"s             // 0207 asl   a
                        "\x5d"s             // 0208 mov   x,a
                        "\x1f\x10\x02"s     // 0209 jmp   ($0210+x)
                        "\xef\xff\xff\xff"s // 020c sleep
                        "\x14\x02\x17\x02"s // 0210 dw    $0214,$0217
                        "\xe8\x01\xef"s     // 0214 mov   a,#$01 / sleep
                        "\xe8\x02\xef"s;    // 0217 mov   a,#$02 / sleep
    bytes.resize(0x20, '\xff');
    const std::vector<std::string> lines = {"0200: e5 20 02  mov   a,$0220",
                                            "0203: 68 02     cmp   a,#$02",
                                            "0205: b0 05     bcs   $020c",
                                            "0207: 1c        asl   a",
                                            "0208: 5d        mov   x,a",
                                            "0209: 1f 10 02  jmp   ($0210+x)",
                                            "020c: ef        sleep",
                                            "020d:           db    $ff,$ff,$ff",
                                            "0210:           dw    $0214,$0217",
                                            "0214: e8 01     mov   a,#$01",
                                            "0216: ef        sleep",
                                            "0217: e8 02     mov   a,#$02",
                                            "0219: ef        sleep",
                                            "021a:           db    $ff,$ff,$ff,$ff,$ff,$ff",
                                            "0220:           db    $00"};
    const std::vector<std::string> options = {"-load", "200", "-pc", "200", "-tables", "on"};
    expect_listing(bytes + "\x00"s, options, lines);
    expect_listing(bytes + "\x00"s, joined(options, {"-run", "1"}),
                   joined({"; run: 0 s, 8 instructions, 8 starts, ended by sleep"}, lines));
}

TEST_F(RunOption, ZeroSecondsIsNoRun) {
    write_file(in, driver());
    const std::string plain = listing_of_run(in, {"-load", "200", "-pc", "200"}, out);
    EXPECT_TRUE(
        same_listing(listing_of_run(in, {"-load", "200", "-pc", "200", "-run", "0"}, out), plain));
}

TEST_F(RunOption, CommentsFollowAnAsarSourcesHeader) {
    expect_listing(driver(),
                   {"-load", "200", "-pc", "200", "-stop", "20c", "-run", "1", "-asar", "on"},
                   {"arch spc700", "norom", "org $0000", "base $0200",
                    "; run: 0 s, 11 instructions, 11 starts, ended by sleep", "; dsp kon: 0215",
                    "    mov   a,#$05", "    mov   dat_0209+1,a", "    nop", "    nop", "    nop",
                    "    nop", "dat_0209:  ; 0202", "    bra   loc_020b", "loc_020b:  ; 0209",
                    "    sleep", "    assert pc() <= $020c"});
}

// movw $f2,ya selects with A, read from the table at 0230 (koff), what Y is written to.
TEST_F(RunOption, NamesTheRegisterThatAPairedWriteReached) {
    std::string bytes = "\xe5\x30\x02"s // 0200 mov   a,$0230
                        "\x8d\x01"s     // 0203 mov   y,#$01
                        "\xda\xf2"s     // 0205 movw  $f2,ya
                        "\xef"s;        // 0207 sleep
    bytes.resize(0x30, '\xff');
    expect_listing(
        bytes + "\x5c"s, {"-load", "200", "-pc", "200", "-stop", "208", "-run", "1", "-regs", "on"},
        {"; run: 0 s, 4 instructions, 4 starts, ended by sleep", "; dsp koff: 0205",
         "0200: e5 30 02  mov   a,$0230", "0203: 8d 01     mov   y,#$01",
         "0205: da f2     movw  $f2,ya        ; dspaddr, dspdata (koff)", "0207: ef        sleep"});
}

// The driver in a dump whose saved state is at 0210, X 1 so that the table's next byte is read.
std::string driver_dump() {
    std::string dump(0x10200, '\0');
    dump.replace(0, 27, "SNES-SPC700 Sound File Data");
    dump[0x25] = '\x10';
    dump[0x26] = '\x02';
    dump[0x28] = '\x01';                            // X
    dump[0x2B] = '\xef';                            // SP
    const std::string program = driver() + "\x2d"s; // 0231 pmon
    dump.replace(0x100 + 0x200, program.size(), program);
    return dump;
}

TEST_F(RunOption, StartsFromADumpsSavedStateAndListsFromThePcPair) {
    expect_listing(
        driver_dump(), {"-spc", "on", "-pc", "210", "-stop", "219", "-run", "3c", "-regs", "on"},
        {"; run: 0 s, 4 instructions, 4 starts, ended by sleep", "; dsp pmon: 0215",
         "0210: f5 30 02  mov   a,$0230+x", "0213: c4 f2     mov   $f2,a         ; dspaddr",
         "0215: 8f 01 f3  mov   $f3,#$01      ; dspdata (pmon)", "0218: ef        sleep"});
}

// Without a -pc pair, the listing of a run from a dump starts at 0000, not at the saved pc.
TEST_F(RunOption, ListsADumpFromItsStartWithoutAPcPair) {
    expect_listing(driver_dump(), {"-spc", "on", "-stop", "10", "-run", "1"},
                   {"; run: 0 s, 4 instructions, 4 starts, ended by sleep", "; dsp pmon: 0215",
                    "0000:           db    $00,$00,$00,$00,$00,$00,$00,$00",
                    "0008:           db    $00,$00,$00,$00,$00,$00,$00,$00"});
}

// A dump's summary comes first, its last line the samples', then the run's lines, then code.
TEST_F(RunOption, CommentsFollowADumpsSummary) {
    write_file(in, driver_dump());
    const std::string listing = listing_of_run(
        in, {"-spc", "on", "-sound", "on", "-pc", "210", "-stop", "213", "-run", "1"}, out);
    const std::size_t samples = listing.find("\r\n; samples ");
    ASSERT_NE(samples, std::string::npos);
    const std::size_t run = listing.find("\r\n", samples + 2) + 2;
    EXPECT_EQ(listing.substr(run),
              listing_of({"; run: 0 s, 4 instructions, 4 starts, ended by sleep",
                          "; dsp pmon: 0215", "0210: f5 30 02  mov   a,$0230+x"}));
}

} // namespace
