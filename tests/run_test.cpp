// End to end: the built program on small fixtures, its listing, its messages and its exit status.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

using ondrix_test::expect_run;
using ondrix_test::filler_lines;
using ondrix_test::invalid_hex_line;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::names_in;
using ondrix_test::nop_lines;
using ondrix_test::open_failure_line;
using ondrix_test::ProcessSetup;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::usage_screen;
using ondrix_test::write_file;

// ONDRIX_SOURCE_DIR must be a string literal that the build defines. The sample is read from the
// source tree and must never be given as a listing, since a run replaces what the last word names.
const std::string sample_path = std::string(ONDRIX_SOURCE_DIR) + "/examples/sample.bin";
// The expected listing for load and pc 0400. ColumnsSwitchOff also derives its three expected
// texts from it, so a change in its columns or its branches reaches that test too.
const std::string sample_listing_path = std::string(ONDRIX_SOURCE_DIR) + "/examples/sample.s";

// File names beyond ASCII, in UTF-8: on Windows, "music" in Japanese lies outside the ANSI code
// page and the u with umlaut inside it, as another byte than its UTF-8 one.
const std::string music = "\xe9\x9f\xb3\xe6\xa5\xbd"; // U+97F3 U+697D
const std::string umlaut = "\xc3\xbc";                // U+00FC

// GoogleTest makes a new fixture object for each test, so no test sees the files of another. The
// runs within one test share the folder, though, and a later run finds what an earlier one left in
// it.
class Run : public ::testing::Test {
  protected:
    // Declared before in and out because members are initialised in the order of their
    // declaration, and both paths are built from it.
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");
};

TEST_F(Run, ListsTheSampleProgram) {
    // The input comes first and the listing last, with the options between them. The 0 and the
    // empty text are the exit status and the messages that the run must give.
    expect_run(run_ondrix({sample_path, "-load", "0400", "-pc", "0400", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), read_file(sample_listing_path)));
}

// Every opcode once, each followed by the bytes 12 b4 as far as its length goes, from 0400 on.
TEST_F(Run, ListsEveryOpcode) {
    const std::string fixtures = std::string(ONDRIX_SOURCE_DIR) + "/tests/fixtures/";
    // Branches are listed with their resolved targets, so the expected text holds for load address
    // 0400 only: at another address the same bytes give other targets.
    expect_run(run_ondrix({fixtures + "all_opcodes.bin", "-load", "0400", "-pc", "0400", out}), 0,
               "");
    EXPECT_TRUE(same_listing(read_file(out), read_file(fixtures + "all_opcodes.s")));
}

TEST_F(Run, LoadsAtZeroByDefaultAndStopsAtTheEndOfTheData) {
    // The length is given because the data starts with a zero byte: built from the literal alone,
    // the string would end there and be empty.
    write_file(in, std::string("\x00\xe8\x12", 3));
    expect_run(run_ondrix({in, out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out),
                             listing_of({"0000: 00        nop", "0001: e8 12     mov   a,#$12"})));
}

TEST_F(Run, EmptyInputListsTheWholeImage) {
    // With no data at load address 0000 the end of the data is 0000 as well, and a stop at 0000
    // means the top of memory, not an empty listing. StopRule has the same empty input at 0400,
    // where one line is listed.
    write_file(in, "");
    expect_run(run_ondrix({in, out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), filler_lines(0x0000, 0xFFFF)));
}

TEST_F(Run, InputFillingTheRoomRunsToTheTop) {
    // 10000 bytes (hex) from 0000 on end just past ffff. As a 16-bit address that end is 0000, and
    // the listing still has to reach ffff.
    write_file(in, std::string(0x10000, '\0'));
    expect_run(run_ondrix({in, out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0x0000, 0xFFFF)));
}

TEST_F(Run, InputBeyondTheRoomIsIgnoredSilently) {
    // Loading at ff00 leaves room for 0100 bytes (hex), so ff05 of the 10005 bytes do not fit. The
    // run must drop them with status 0 and without a message.
    write_file(in, std::string(0x10000 + 5, '\0'));
    expect_run(run_ondrix({in, "-load", "ff00", "-pc", "fffe", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0xFFFE, 0xFFFF)));
}

// The whole input is read before the listing replaces it.
TEST_F(Run, InputAndListingMayBeTheSameFile) {
    write_file(in, std::string("\x00\xe8\x12", 3));
    expect_run(run_ondrix({in, in}), 0, "");
    EXPECT_TRUE(same_listing(read_file(in),
                             listing_of({"0000: 00        nop", "0001: e8 12     mov   a,#$12"})));
    // The folder must hold the one file afterwards: a temporary file left beside the listing would
    // show up here.
    EXPECT_EQ(names_in(scratch.path("")), std::vector<std::string>{"in.bin"});
}

TEST_F(Run, AListingReplacesTheOldOneAndLeavesNothingBeside) {
    write_file(in, std::string("\x00", 1));
    // The old text has 39 characters and the new listing 21 with its line end, so a listing
    // written over the old file without cutting it short would leave a tail that the comparison
    // finds.
    write_file(out, "an old listing, longer than the new one");
    expect_run(run_ondrix({in, out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"0000: 00        nop"})));
    EXPECT_EQ(names_in(scratch.path("")), (std::vector<std::string>{"in.bin", "out.s"}));
}

// An input and a listing name are the least that a run needs. A single word is not taken as an
// input with a default listing name, and showing the screen counts as success, status 0.
TEST_F(Run, TooFewArgumentsShowTheUsageScreenAndTouchNoFile) {
    write_file(in, "keep");
    expect_run(run_ondrix({}), 0, usage_screen);
    expect_run(run_ondrix({in}), 0, usage_screen);
    expect_run(run_ondrix({out}), 0, usage_screen);
    EXPECT_TRUE(same_listing(read_file(in), "keep"));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The column switches, against the sample's hand-written listing.
TEST_F(Run, ColumnsSwitchOff) {
    const std::string listing = read_file(sample_listing_path);
    std::string without_addresses;
    std::string without_bytes;
    // Each line must end with a newline. Without one, find returns npos, adding 1 makes end 0, and
    // the loop would start again from the beginning without end.
    for (std::size_t start = 0; start < listing.size();) {
        const std::size_t end = listing.find('\n', start) + 1;
        const std::string line = listing.substr(start, end - start);
        // The address column is six characters wide, as in "0400: ", and the byte column the next
        // ten: three bytes at most, with their spaces, padded. In "0001: e8 12     mov   a,#$12"
        // the mnemonic therefore starts at index 16. A line shorter than that would make substr
        // throw.
        without_addresses += line.substr(6);
        without_bytes += line.substr(0, 6) + line.substr(16);
        start = end;
    }
    expect_run(run_ondrix({sample_path, "-load", "0400", "-pc", "0400", "-addr", "off", out}), 0,
               "");
    EXPECT_TRUE(same_listing(read_file(out), without_addresses));
    expect_run(run_ondrix({sample_path, "-load", "0400", "-pc", "0400", "-hex", "off", out}), 0,
               "");
    EXPECT_TRUE(same_listing(read_file(out), without_bytes));

    // With -rel off a branch shows its displacement byte instead of its target, which is the
    // branch's address + 2 + the signed byte. For f5, which is -11, the bne to 0418 stands at
    // 0421: 0421 + 2 - 11 = 0418. For 7f, which is 127, the bvs to 04bc stands at 043b.
    std::string stored_displacements = listing;
    for (const auto& [resolved, stored] :
         std::vector<std::pair<std::string, std::string>>{{"bne   $0418", "bne   $f5"},
                                                          {"beq   $0423", "beq   $fc"},
                                                          {"bra   $0423", "bra   $f5"},
                                                          {"bpl   $0457", "bpl   $20"},
                                                          {"bmi   $0479", "bmi   $40"},
                                                          {"bvc   $049b", "bvc   $60"},
                                                          {"bvs   $04bc", "bvs   $7f"}}) {
        // Only the first match is replaced, so each pair must stand for one line. The mnemonic is
        // part of the search text because beq and bra share the target 0423 but store different
        // bytes, fc and f5.
        const std::size_t at = stored_displacements.find(resolved);
        // ASSERT rather than EXPECT: replace throws when it is given npos as its position, so the
        // test must end here if the sample no longer holds the branch.
        ASSERT_NE(at, std::string::npos) << resolved;
        stored_displacements.replace(at, resolved.size(), stored);
    }
    expect_run(run_ondrix({sample_path, "-load", "0400", "-pc", "0400", "-rel", "off", out}), 0,
               "");
    EXPECT_TRUE(same_listing(read_file(out), stored_displacements));
}

TEST_F(Run, RegisterNamesInAComment) {
    // Select key-on in the DSP, write voice 0's bit to it, read the first port.
    write_file(in, std::string("\x8f\x4c\xf2\x8f\x01\xf3\xe4\xf4\x00", 9));
    // The name in brackets at $f3 is not in that instruction's own bytes: it comes from the value
    // 4c that the line before put into $f2. With both columns off, the comments line up after the
    // instruction text alone.
    expect_run(run_ondrix({in, "-addr", "off", "-hex", "off", "-regs", "on", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"mov   $f2,#$4c      ; dspaddr, kon",
                                                         "mov   $f3,#$01      ; dspdata (kon)",
                                                         "mov   a,$f4         ; cpuio0", "nop"})));
}

TEST_F(Run, LoadAbovePcListsTheFillerFirst) {
    write_file(in, std::string("\x00", 1));
    // -load does not move pc, which stays at 0000, so the 1024 filler bytes below 0400 are listed
    // before the data. The default stop is 0401, just after the one byte loaded.
    expect_run(run_ondrix({in, "-load", "0400", out}), 0, "");
    EXPECT_TRUE(
        same_listing(read_file(out), filler_lines(0x0000, 0x03FF) + "0400: 00        nop\r\n"));
}

TEST_F(Run, StopRule) {
    // One run of the table: the bytes of the input, the options between the input and the listing
    // name, and the whole listing expected.
    struct StopCase {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::string expected;
    };
    // Without -stop the listing ends where the data ends, at load address plus size: 0400 + 1 =
    // 0401 in the first case. The stop is tested between instructions, so the first line is listed
    // in any case and an instruction that crosses the stop is listed whole. Of several -stop
    // options the last one holds: with 0001 alone, eof_after_hex_stop would give one nop instead
    // of two. The arguments of filler_lines and nop_lines are first and last address, both
    // included.
    const std::vector<StopCase> cases = {
        // stop 0401 is below pc: the first line is always listed, and only it.
        {"pc_above_stop",
         std::string(1, '\0'),
         {"-load", "0400", "-pc", "0500"},
         filler_lines(0x0500, 0x0500)},
        {"empty_input_at_pc", "", {"-load", "0400", "-pc", "0400"}, filler_lines(0x0400, 0x0400)},
        {"explicit_stop", "", {"-pc", "fff0", "-stop", "fff2"}, filler_lines(0xFFF0, 0xFFF1)},
        {"stop_0000_runs_to_the_top",
         "",
         {"-pc", "fff0", "-stop", "0000"},
         filler_lines(0xFFF0, 0xFFFF)},
        {"stop_inside_an_instruction_lists_it_whole",
         "\xe5\x34\x12",
         {"-stop", "0001"},
         listing_of({"0000: e5 34 12  mov   a,$1234"})},
        // The operand's high byte comes from 0000, which holds the filler.
        {"top_of_memory_ends_the_run",
         "\xe5\x34",
         {"-load", "fffe", "-pc", "fffe", "-stop", "0000"},
         listing_of({"fffe: e5 34 ff  mov   a,$ff34"})},
        // pc wraps to 0001, below the stop, yet the run ends.
        {"top_of_memory_beats_the_stop",
         "\xe5\x34",
         {"-load", "fffe", "-pc", "fffe", "-stop", "ffff"},
         listing_of({"fffe: e5 34 ff  mov   a,$ff34"})},
        {"eof_after_hex_stop",
         std::string(2, '\0'),
         {"-stop", "0001", "-stop", "eof"},
         nop_lines(0x0000, 0x0001)},
        {"room_filled_exactly",
         std::string(0x100, '\0'),
         {"-load", "ff00", "-pc", "fffc"},
         nop_lines(0xFFFC, 0xFFFF)},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, c.input);
        // Every case writes to the same out, so each listing must replace the one before it
        // completely.
        EXPECT_TRUE(same_listing(listing_of_run(in, c.options, out), c.expected));
    }
}

TEST_F(Run, OddOptionWordsGiveTheListingNameAsAValue) {
    write_file(in, std::string("\x00", 1));
    // The last word is always the listing name, even when an option before it still wants a value,
    // and then it serves as both. As the value of -hex the path is not "off", so the byte column
    // stays.
    expect_run(run_ondrix({in, "-hex", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"0000: 00        nop"})));
    // Here the path is also the value of -pc. It is reported as invalid hex, yet pc keeps its
    // default 0000, the listing is written and the status stays 0.
    expect_run(run_ondrix({in, "-pc", out}), 0, invalid_hex_line(out));
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"0000: 00        nop"})));
}

TEST_F(Run, ListingNamedLikeAnOption) {
    write_file(in, std::string("\x00", 1));
    // Only the last part of the path looks like an option. The word is still taken as the listing
    // name, and -hex off leaves the mnemonic right after the address.
    const std::string listing = scratch.path("-load");
    expect_run(run_ondrix({in, "-hex", "off", listing}), 0, "");
    EXPECT_TRUE(same_listing(read_file(listing), listing_of({"0000: nop"})));
}

TEST_F(Run, HexErrorsComeBeforeTheOpenFailure) {
    const std::string missing = scratch.path("missing.bin");
    // All the options are read before a file is opened, so both bad values are reported, in the
    // order of the arguments, and the open failure last. Status 1 comes from the open failure, as
    // a bad value alone leaves it at 0. A 0x prefix is not accepted as hex.
    expect_run(run_ondrix({missing, "-pc", "zz", "-load", "0x10", out}), 1,
               invalid_hex_line("zz") + invalid_hex_line("0x10") + open_failure_line(missing));
}

TEST_F(Run, FileNamesBeyondAscii) {
    struct NameCase {
        const char* name;
        std::string input;
        std::string listing;
    };
    // The Japanese name is tried as input and as listing in separate runs, so that a failure shows
    // which of the two ways of opening a file loses the name.
    const std::vector<NameCase> cases = {
        {"japanese_input", music + ".bin", "out.s"},
        {"japanese_listing", "in.bin", music + ".s"},
        {"umlaut_input_and_listing", umlaut + ".bin", umlaut + ".s"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = scratch.path(c.input);
        const std::string listing = scratch.path(c.listing);
        write_file(input, std::string("\x00\xe8\x12", 3));
        expect_run(run_ondrix({input, listing}), 0, "");
        EXPECT_TRUE(same_listing(read_file(listing), listing_of({"0000: 00        nop",
                                                                 "0001: e8 12     mov   a,#$12"})));
    }
}

// A run that has to fail at opening a file. In each case one of the two paths is at fault, and
// names_input says which one the message must carry.
struct FaultCase {
    const char* name;
    std::string input;   // a path; "" for the scratch input
    std::string listing; // a path; "" for the scratch listing
    bool names_input;    // the message names the input, not the listing
};

TEST_F(Run, FilesThatCannotBeOpened) {
    write_file(in, std::string("\x00", 1));
    write_file(out, "keep");
    const std::vector<FaultCase> cases = {
        {"missing_input", scratch.path("missing.bin"), "", true},
        {"directory_input", scratch.path(""), "", true},
        {"missing_folder", "", scratch.path("none/out.s"), false},
        {"under_a_file", "", in + "/out.s", false},
        {"directory_listing", "", scratch.path(""), false},
        // Names beyond ASCII are echoed as received, in UTF-8.
        {"missing_umlaut_input", scratch.path(umlaut + ".bin"), "", true},
        {"listing_in_missing_japanese_folder", "", scratch.path(music + "/out.s"), false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.input.empty() ? in : c.input;
        const std::string listing = c.listing.empty() ? out : c.listing;
        // The message repeats the path as it was given on the command line, so the expected line
        // is built from the same string.
        expect_run(run_ondrix({input, listing}), 1,
                   open_failure_line(c.names_input ? input : listing));
        // Matters most where the input is at fault: out is then the listing of the run, and the
        // old text must outlive a run that had nothing to list.
        EXPECT_TRUE(same_listing(read_file(out), "keep"));
    }
}

// Every entry under a folder, by its path from there: a link as its text, a regular file as its
// bytes, a folder as nothing more.
std::map<std::string, std::string> entries_under(const std::string& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        // Asked first because is_regular_file follows a link: a symbolic link would be recorded
        // with the bytes of its target, and a link replaced by a plain copy would look unchanged.
        if (entry.is_symlink()) {
            entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            entries[name] = "file " + read_file(entry.path().string());
        } else {
            entries[name] = "folder";
        }
    }
    return entries;
}

// Both endings start with the bracket that closes the file name in "error: [name]". They are
// std::string because the cases append them to literals, and two literals cannot be added.
const std::string read_and_written = "] is both read and written\n";
const std::string listing_and_symbols = "] is both the listing and the symbol file\n";

// A run that would write a file where it reads one, or the symbol file where it writes the
// listing, stops before it opens any file, whatever the spelling of the names and however a
// file is linked: every file stays as it was and no file is made. Relative names lead from the
// scratch folder.
TEST_F(Run, NoFileThatTheRunReadsIsReplacedByWhatItWrites) {
    const std::string folder = scratch.path("");
    write_file(scratch.path("in.bin"), std::string("\x00", 1));
    write_file(scratch.path("names.info"), "label { name \"Start\"; addr $0000; };\n");
    write_file(scratch.path("my.sym"),
               listing_of({"; wla symbolic information file", "; generated by asar", "", "[labels]",
                           "00:0000 Start", "00:0000 Reset", "", "[sources]",
                           "0000 00000000 driver.asm"}));
    write_file(scratch.path("out.s"), "the old listing\r\n");
    // Has to exist for the names that lead through sub/.. to reach a file on systems that walk
    // each folder of a path.
    std::filesystem::create_directory(scratch.path("sub"));
    // The overloads that take an error_code report a failure in it instead of throwing, so a
    // system that cannot make one kind of link still runs the other cases.
    std::error_code no_symbolic_link;
    // The target is a relative name, which is resolved from the folder that holds the link, not
    // from the working folder of the test.
    std::filesystem::create_symlink("names.info", scratch.path("link.info"), no_symbolic_link);
    std::error_code no_hard_link;
    std::filesystem::create_hard_link(scratch.path("names.info"), scratch.path("hard.info"),
                                      no_hard_link);
    const std::string absolute_info = scratch.path("names.info");
    const std::string absolute_new = scratch.path("new.s");

    // Needs defaults to nothing, so only the cases that use link.info or hard.info have to name
    // the kind of link they depend on.
    enum class Needs { nothing, symbolic_link, hard_link };
    struct CollisionCase {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
        Needs needs = Needs::nothing;
    };
    const std::vector<CollisionCase> cases = {
        // The listing's name forgotten: the last word is -info's value and the listing.
        {"listing_name_forgotten",
         {"in.bin", "-load", "0000", "-info", "names.info"},
         "error: [names.info" + read_and_written},
        {"listing_with_dot",
         {"in.bin", "-info", "names.info", "./names.info"},
         "error: [./names.info" + read_and_written},
        {"listing_absolute",
         {"in.bin", "-info", "names.info", absolute_info},
         "error: [" + absolute_info + read_and_written},
        {"info_absolute",
         {"in.bin", "-info", absolute_info, "names.info"},
         "error: [names.info" + read_and_written},
        {"listing_through_a_parent",
         {"in.bin", "-info", "names.info", "sub/../names.info"},
         "error: [sub/../names.info" + read_and_written},
        // Each -info file counts.
        {"second_info_file",
         {"in.bin", "-info", "my.sym", "-info", "names.info", "names.info"},
         "error: [names.info" + read_and_written},
        {"listing_a_symbolic_link",
         {"in.bin", "-info", "names.info", "link.info"},
         "error: [link.info" + read_and_written,
         Needs::symbolic_link},
        {"listing_a_hard_link",
         {"in.bin", "-info", "hard.info", "names.info"},
         "error: [names.info" + read_and_written,
         Needs::hard_link},
        {"symbols_a_hard_link_of_info",
         {"in.bin", "-info", "names.info", "-symbols", "hard.info", "out.s"},
         "error: [hard.info" + read_and_written,
         Needs::hard_link},
        // Neither file exists yet: their paths are one.
        {"new_symbols_as_listing",
         {"in.bin", "-symbols", "new.s", "new.s"},
         "error: [new.s" + listing_and_symbols},
        {"new_symbols_as_absolute_listing",
         {"in.bin", "-symbols", "sub/../new.s", absolute_new},
         "error: [sub/../new.s" + listing_and_symbols},
        {"symbols_as_old_listing",
         {"in.bin", "-symbols", "out.s", "./out.s"},
         "error: [out.s" + listing_and_symbols},
        {"symbols_as_input",
         {"in.bin", "-symbols", "in.bin", "out.s"},
         "error: [in.bin" + read_and_written},
        // The input comes before the listing.
        {"symbols_as_input_named_as_listing",
         {"in.bin", "-symbols", "./in.bin", "in.bin"},
         "error: [./in.bin" + read_and_written},
        {"symbols_as_info",
         {"in.bin", "-info", "my.sym", "-symbols", "my.sym", "out.s"},
         "error: [my.sym" + read_and_written},
        // The listing against the -info files comes before the symbol file.
        {"listing_before_symbols",
         {"in.bin", "-symbols", "in.bin", "-info", "names.info", "names.info"},
         "error: [names.info" + read_and_written},
        // The options' hex errors come first, and stay.
        {"after_a_hex_error",
         {"in.bin", "-pc", "zz", "-info", "names.info", "names.info"},
         invalid_hex_line("zz") + "error: [names.info" + read_and_written},
    };
    // Taken once, after all the fixtures and links are made. Since no case may change the folder,
    // the same picture serves for all of them, and a change made by one case would show in the
    // later ones too.
    const std::map<std::string, std::string> before = entries_under(folder);
    ProcessSetup in_scratch;
    // The program runs with the scratch folder as its working folder, so that the relative names
    // and the absolute ones in the cases can mean the same file.
    in_scratch.folder = folder;
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows makes symbolic links for the privileged alone: there such a case is skipped.
        if ((c.needs == Needs::symbolic_link && no_symbolic_link) ||
            (c.needs == Needs::hard_link && no_hard_link)) {
            std::printf("[ SKIPPED  ] %s: no such link can be made here\n", c.name);
            // GTEST_SKIP would return from the whole test and drop the remaining cases, so the
            // loop only moves on to the next one.
            continue;
        }
        expect_run(run_ondrix(c.arguments, {}, in_scratch), 1, c.out);
        // Comparing whole maps finds a new file, a missing one, changed bytes and a link that has
        // become a file.
        EXPECT_EQ(entries_under(folder), before);
    }
}

// The input is read whole before the listing is made, also with the user's files.
TEST_F(Run, TheInputMayBeTheListingWithInfoAndSymbols) {
    const std::string info = scratch.path("names.info");
    const std::string symbols = scratch.path("out.sym");
    const std::string info_text = "label { name \"Start\"; addr $0000; };\n";
    write_file(in, std::string("\x00", 1));
    write_file(info, info_text);
    // The input is the one file read that the listing may replace: an -info file in the same place
    // is refused, as the test above shows. The label from names.info appears in the listing and in
    // the symbol file, while names.info keeps its text.
    expect_run(run_ondrix({in, "-info", info, "-symbols", symbols, in}), 0, "");
    EXPECT_TRUE(same_listing(read_file(in), listing_of({"Start:", "0000: 00        nop"})));
    EXPECT_EQ(read_file(info), info_text);
    EXPECT_EQ(read_file(symbols),
              listing_of({"; wla symbolic information file", "; generated by ondrix", "",
                          "[labels]", "00:0000 Start"}));
}

TEST_F(Run, HugeSparseInputReadsOnlyTheRoom) {
    write_file(in, "");
    // 6 GiB is more than 32 bits can count, so a size held in 32 bits would be cut to 2 GiB. ULL
    // keeps the shift from overflowing an int. The added bytes read as zeros, and where the file
    // system allows it they take no space on the disk.
    std::filesystem::resize_file(in, 6ULL << 30);
    // From fff0 on there is room for 16 bytes, all zeros, so the two lines from fffe are nops.
    expect_run(run_ondrix({in, "-load", "fff0", "-pc", "fffe", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0xFFFE, 0xFFFF)));
}

} // namespace
