// End to end with -spc on: sound-file dumps that the tests build themselves, listed from their
// saved program counter, and the files that are refused.
#include "sound_file_test.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using ondrix_test::expect_run;
using ondrix_test::filler_lines;
using ondrix_test::invalid_hex_line;
using ondrix_test::listing_of;
using ondrix_test::nop_lines;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::same_listing;
using ondrix_test::write_file;
using ondrix_test::sound_file::dump;
using ondrix_test::sound_file::header;
using ondrix_test::sound_file::loop;
using ondrix_test::sound_file::ram;
using ondrix_test::sound_file::shortest_dump;
using ondrix_test::sound_file::SoundFile;

// ram() stores 5f 53 0a at 0000, and the operand is low byte first, so 53 0a reads as $0a53. The
// instruction fills 0000 to 0002, which is why the cases that expect this line alone stop at 0003:
// the stop address itself is not listed.
const std::string jump = listing_of({"0000: 5f 53 0a  jmp   $0a53"});

// The loop takes seven bytes, 0a53 to 0a59, so the filler resumes at 0a5a and runs to ffbf, before
// the 64 nops. The expected text ends at ffff, so the 80 hex bytes and the "extra" that dump()
// appends after the RAM must not show up in the listing.
TEST_F(SoundFile, ListsTheRamFromTheSavedCounterToTheTop) {
    write_file(in, dump());
    expect_run(run_ondrix({in, "-spc", "on", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out),
                             loop + filler_lines(0x0A5A, 0xFFBF) + nop_lines(0xFFC0, 0xFFFF)));
}

// A dump's image starts at 0000 whatever -load says, so a table below the load address is
// still recognised. 0200: mov a,$10 / cmp a,#$02 / bcs $020b / asl a / mov x,a /
// jmp ($0300+x) / ret; the table at 0300 and its two handlers, ret each.
TEST_F(SoundFile, LoadDoesNotMoveTheImageOfADump) {
    std::string image = ram();
    image.replace(0x0200, 12, "\xe4\x10\x68\x02\xb0\x05\x1c\x5d\x1f\x00\x03\x6f"s);
    image.replace(0x0300, 4, "\x10\x03\x11\x03"s);
    image.replace(0x0310, 2, "\x6f\x6f"s);
    write_file(in, header(0x0200) + image);
    expect_run(run_ondrix({in, "-spc", "on", "-load", "0400", "-tables", "on", "-pc", "0300",
                           "-stop", "0304", out}),
               0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"0300:           dw    $0310,$0311"})));
}

TEST_F(SoundFile, OptionsAroundTheDump) {
    struct DumpCase {
        const char* name;
        std::vector<std::string> options;
        std::string printed;
        std::string expected;
    };
    // Each row's options go between the input and the output path. In the last row the dump is
    // listed raw, so the 0100 header bytes move the loop from 0a53 to 0b53. The branch is
    // relative: f9 is -7, counted from 0b5a, so its target moves along to 0b53.
    const std::vector<DumpCase> cases = {
        {"hex_stop", {"-spc", "on", "-stop", "0a5a"}, "", loop},
        {"eof_after_hex_stop",
         {"-spc", "on", "-stop", "0a5a", "-stop", "eof"},
         "",
         loop + filler_lines(0x0A5A, 0xFFBF) + nop_lines(0xFFC0, 0xFFFF)},
        {"pc_before", {"-pc", "0000", "-spc", "on", "-stop", "0003"}, "", jump},
        {"pc_after", {"-spc", "on", "-pc", "0000", "-stop", "0003"}, "", jump},
        // A bad value still counts as a -pc pair: 0000, not the saved counter.
        {"invalid_pc", {"-spc", "on", "-pc", "zz", "-stop", "0003"}, invalid_hex_line("zz"), jump},
        {"load_ignored", {"-load", "0400", "-spc", "on", "-stop", "0a5a"}, "", loop},
        {"invalid_load_still_reported",
         {"-spc", "on", "-load", "04x0", "-stop", "0a5a"},
         invalid_hex_line("04x0"),
         loop},
        {"other_value_keeps_it_on", {"-spc", "on", "-spc", "yes", "-stop", "0a5a"}, "", loop},
        // Listed raw: the header is code at 0000 (53 is bbc2), the RAM 256 bytes up.
        {"off_after_on",
         {"-spc", "on", "-spc", "off", "-stop", "0003"},
         "",
         listing_of({"0000: 53 4e 45  bbc2  $4e,$0048"})},
        {"off_after_on_shifts_the_ram",
         {"-spc", "on", "-spc", "off", "-pc", "0b53", "-stop", "0b5a"},
         "",
         listing_of({
             "0b53: e8 12     mov   a,#$12",
             "0b55: 8f 34 f2  mov   $f2,#$34",
             "0b58: 2f f9     bra   $0b53",
         })},
    };
    write_file(in, dump());
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {in};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(out);
        expect_run(run_ondrix(arguments), 0, c.printed);
        EXPECT_TRUE(same_listing(read_file(out), c.expected));
    }
}

// The saved counter is an entry point of the flow analysis; -pc only moves the listing's start.
TEST_F(SoundFile, TheSavedCounterIsAnEntryPoint) {
    // Data lines break at multiples of eight. Five filler bytes complete the line at 0000 after
    // the three jump bytes, or fill 0003 to 0007 when the jump is decoded as code.
    const std::string ffs = "$ff,$ff,$ff,$ff,$ff";
    write_file(in, dump());
    expect_run(run_ondrix({in, "-spc", "on", "-flow", "on", "-stop", "0a5a", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), loop));
    // The loop only branches to itself, so no flow leads from the saved counter to 0000. The jump
    // there is therefore listed as data, although the listing starts on it.
    expect_run(run_ondrix({in, "-spc", "on", "-flow", "on", "-pc", "0000", "-stop", "0010", out}),
               0, "");
    EXPECT_TRUE(
        same_listing(read_file(out), listing_of({"0000:           db    $5f,$53,$0a," + ffs,
                                                 "0008:           db    $ff,$ff,$ff," + ffs})));
    // With 0000 as an entry the same three bytes become code, and data resumes at 0003.
    expect_run(run_ondrix({in, "-spc", "on", "-flow", "on", "-pc", "0000", "-entry", "0000",
                           "-stop", "0010", out}),
               0, "");
    EXPECT_TRUE(same_listing(read_file(out),
                             jump + listing_of({"0003:           db    " + ffs,
                                                "0008:           db    $ff,$ff,$ff," + ffs})));
}

// The loop at the saved counter is reached from it alone; an -entry elsewhere does not take its
// place.
TEST_F(SoundFile, TheSavedCounterStaysAnEntryPointBesideEntries) {
    write_file(in, dump());
    // 0500 holds the ff filler, the SPC700's stop opcode, so the flow from that entry does not run
    // on into the loop.
    expect_run(
        run_ondrix({in, "-spc", "on", "-flow", "on", "-entry", "0500", "-stop", "0a5a", out}), 0,
        "");
    EXPECT_TRUE(same_listing(read_file(out), loop));
}

TEST_F(SoundFile, OffAfterOnListsLikeNoOption) {
    write_file(in, dump());
    expect_run(run_ondrix({in, out}), 0, "");
    // The plain listing is the yardstick and must be read before the next run writes to the same
    // path.
    const std::string raw = read_file(out);
    expect_run(run_ondrix({in, "-spc", "on", "-spc", "off", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), raw));
}

// The header and the RAM suffice, and the version text is not checked.
TEST_F(SoundFile, ShortestDump) {
    // A counter of fffe leaves two nops to list, and the listing must end at ffff without wrapping
    // to 0000.
    write_file(in, header(0xFFFE, "") + ram());
    // An assertion that ends the test, since the run below tests the lower size limit only if the
    // file has exactly that size.
    ASSERT_EQ(std::filesystem::file_size(in), shortest_dump);
    expect_run(run_ondrix({in, "-spc", "on", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0xFFFE, 0xFFFF)));
}

TEST_F(SoundFile, RefusedFiles) {
    struct RefusedCase {
        const char* name;
        std::string input;
    };
    // The signature is 27 bytes long, so indexes 0 and 26 are its ends. Both changes only switch
    // the letter case, which shows that the comparison is exact and covers the full length.
    std::string first_wrong = dump();
    first_wrong[0] = 's';
    std::string last_wrong = dump();
    last_wrong[26] = 'A';
    const std::vector<RefusedCase> cases = {
        {"short_by_one_byte", dump().substr(0, shortest_dump - 1)},
        {"empty", ""},
        {"first_signature_byte_wrong", first_wrong},
        {"last_signature_byte_wrong", last_wrong},
        {"raw_code", ram()},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, c.input);
        // Written anew for each case, so that every refusal is seen to leave an existing listing
        // untouched.
        write_file(out, "keep");
        expect_run(run_ondrix({in, "-spc", "on", out}), 1,
                   "error: not a sound file: [" + in + "]\n");
        EXPECT_TRUE(same_listing(read_file(out), "keep"));
    }

    // The hex error lines come first; a missing listing is not created.
    std::filesystem::remove(out);
    // The input is still the last case of the table, the bare RAM, so this run is refused too.
    expect_run(run_ondrix({in, "-pc", "g", "-spc", "on", out}), 1,
               invalid_hex_line("g") + "error: not a sound file: [" + in + "]\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(SoundFile, FilesThatCannotBeOpenedKeepTheirMessage) {
    const std::string missing = scratch.path("missing.spc");
    expect_run(run_ondrix({missing, "-spc", "on", out}), 1, "error opening: [" + missing + "]\n");
    // On Linux a directory can be opened for reading and fails only when read, yet the message
    // expected is the one for a missing file.
    const std::string folder = scratch.path("");
    expect_run(run_ondrix({folder, "-spc", "on", out}), 1, "error opening: [" + folder + "]\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
