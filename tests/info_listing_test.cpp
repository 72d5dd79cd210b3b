// End to end with -info and -symbols: the user's names and comments in the listing and the
// source, ranges listed by their type and fenced from the flow analysis, symbol files written
// with the listing and read back, and the messages of a file that cannot be read.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using ondrix_test::expect_run;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;

// 0400: mov $f2,#$6c / mov a,#$12 / call $0410 / mov $0013,a / ret / the words 1234 0201 /
// 0410: mov a,$11 / ret.
const std::string names_program = "\x8f\x6c\xf2\xe8\x12\x3f\x10\x04\xc5\x13\x00\x6f"
                                  "\x34\x12\x01\x02\xe4\x11\x6f"s;
const std::string names_info = "label { name \"Start\"; addr $0400; comment \"the entry\"; };\n"
                               "label { name \"Sub\"; addr $0410; };\n"
                               "# a variable of eight bytes in the direct page\n"
                               "LABEL { NAME \"Voices\"; ADDR $10; SIZE 8; };\n"
                               "range { start $040c; size 4; type wordtable; };\n";

class Info : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string info = scratch.path("driver.info");
    std::string out = scratch.path("out.s");

    std::string listed(const std::string& program, const std::string& info_text,
                       std::vector<std::string> options) {
        write_file(in, program);
        write_file(info, info_text);
        options.insert(options.begin(), {"-load", "0400", "-pc", "0400", "-info", info});
        return listing_of_run(in, options, out);
    }
};

TEST_F(Info, NamesAndCommentsStandForTheirAddresses) {
    EXPECT_TRUE(
        same_listing(listed(names_program, names_info, {}),
                     listing_of({"; the entry", "Start:", "0400: 8f 6c f2  mov   $f2,#$6c",
                                 "0403: e8 12     mov   a,#$12", "0405: 3f 10 04  call  Sub",
                                 // 0013 is the fourth byte of Voices at 0010.
                                 "0408: c5 13 00  mov   Voices+3,a", "040b: 6f        ret",
                                 "040c:           dw    $1234,$0201", "Sub:  ; 0405",
                                 "0410: e4 11     mov   a,$11", "0412: 6f        ret"})));
}

TEST_F(Info, TheSourceDefinesTheNamesThatNoLabelLineDoes) {
    EXPECT_TRUE(same_listing(
        listed(names_program, names_info, {"-asar", "on"}),
        listing_of({"arch spc700", "norom", "org $0000", "base $0400", "Voices = $0010",
                    "; the entry", "Start:", "    mov   $f2,#$6c", "    mov   a,#$12",
                    "    call  Sub", "    mov   Voices+3,a", "    ret", "    dw    $1234,$0201",
                    "Sub:  ; 0405", "    mov   a,$11", "    ret"})));
}

// A reference inside a line takes the name of the line's start, the user's where there is one,
// with the offset; a name of the user's on the byte itself comes first; a table's word follows
// the same rule. 0400: mov $10,#$05 / inc $0401 / mov a,$0407 / ret / a table of 0404.
TEST_F(Info, AReferenceInsideALineTakesTheNameOfItsStart) {
    const std::string program = "\x8f\x05\x10\xac\x01\x04\xe5\x07\x04\x6f\x04\x04"s;
    const std::string info_text = "label { name \"Patch\"; addr $0400; };\n"
                                  "label { name \"Operand\"; addr $0407; };\n"
                                  "range { start $040a; size 2; type addrtable; };\n";
    EXPECT_TRUE(same_listing(
        listed(program, info_text, {}),
        listing_of({"Patch:  ; 0403", "0400: 8f 05 10  mov   $10,#$05", "dat_0403:  ; 040a",
                    "0403: ac 01 04  inc   Patch+1", "0406: e5 07 04  mov   a,Operand",
                    "0409: 6f        ret", "040a:           dw    dat_0403+1"})));
    EXPECT_TRUE(
        same_listing(listed(program, info_text, {"-asar", "on"}),
                     listing_of({"arch spc700", "norom", "org $0000", "base $0400",
                                 "Operand = $0407", "Patch:  ; 0403", "    mov   $10,#$05",
                                 "dat_0403:  ; 040a", "    inc   Patch+1", "    mov   a,Operand",
                                 "    ret", "    dw    dat_0403+1"})));
}

// 0400: mov a,#$00 / mov x,a / jmp ($0406+x); a jump table of 040a and a placeholder; 040a: ret;
// a table of addresses; four bytes.
const std::string tables_program = "\xe8\x00\x5d\x1f\x06\x04"
                                   "\x0a\x04\x00\x00"
                                   "\x6f"
                                   "\x0a\x04\x06\x04"
                                   "\x01\x02\x03\x04"s;

TEST_F(Info, TablesAreListedAsWordsAndFollowed) {
    const std::string info_text =
        "range { start $0406; end $0409; type jumptable; name \"Handlers\"; };\n"
        "range { start $040b; end $040e; type addrtable; };\n"
        "range { start $040f; end $0412; type bytetable; comment \"raw bytes\"; };\n";
    // The jump table turns the flow analysis on: 040a is reached through it alone.
    EXPECT_TRUE(
        same_listing(listed(tables_program, info_text, {}),
                     listing_of({"0400: e8 00     mov   a,#$00", "0402: 5d        mov   x,a",
                                 "0403: 1f 06 04  jmp   (Handlers+x)", "Handlers:  ; 0403, 040b",
                                 "0406:           dw    loc_040a,$0000", "loc_040a:  ; 0406, 040b",
                                 "040a: 6f        ret", "040b:           dw    loc_040a,Handlers",
                                 // Data lines end at multiples of 8.
                                 "; raw bytes", "040f:           db    $01",
                                 "0410:           db    $02,$03,$04"})));
}

TEST_F(Info, RangesOfDataFenceTheFlowAndCutInstructions) {
    // mov a,#$00, then two bytes that would decode as bbs0, then ret.
    const std::string program = "\xe8\x00\x03\x10\x6f"s;
    const std::string fence = "range { start $0402; end $0403; type bytetable; };\n";
    EXPECT_TRUE(
        same_listing(listed(program, fence, {"-flow", "on"}),
                     listing_of({"0400: e8 00     mov   a,#$00", "0402:           db    $03,$10",
                                 "0404:           db    $6f"})));
    // The plain walk lists the range and goes on after it.
    EXPECT_TRUE(same_listing(listed(program, fence, {}),
                             listing_of({"0400: e8 00     mov   a,#$00",
                                         "0402:           db    $03,$10", "0404: 6f        ret"})));
    // mov a,$1234 would run into the range at 0401: its opcode is listed as data.
    EXPECT_TRUE(same_listing(
        listed("\xe5\x34\x12\x6f", "range { start $0401; end $0402; type bytetable; };\n", {}),
        listing_of({"0400:           db    $e5", "0401:           db    $34,$12",
                    "0403: 6f        ret"})));
}

TEST_F(Info, SymbolFilesHoldTheListingsLabelsAndReadBack) {
    const std::string wla = scratch.path("driver.sym");
    const std::string mlb = scratch.path("driver.mlb");
    const std::string first = listed(names_program, names_info, {"-symbols", wla});
    EXPECT_EQ(read_file(wla),
              listing_of({"; wla symbolic information file", "; generated by ondrix", "",
                          "[labels]", "00:0010 Voices", "00:0400 Start", "00:0410 Sub", "",
                          "[comments]", "00:0400 the entry"}));
    listed(names_program, names_info, {"-symbols", mlb});
    EXPECT_EQ(read_file(mlb), listing_of({"SpcRam:0010-0017:Voices", "SpcRam:0400:Start:the entry",
                                          "SpcRam:0410:Sub"}));
    // Read back with the ranges of the original, the names, sizes and comments give the same
    // listing.
    write_file(info, "range { start $040c; size 4; type wordtable; };\n");
    EXPECT_TRUE(same_listing(
        listing_of_run(in, {"-load", "0400", "-pc", "0400", "-info", info, "-info", mlb}, out),
        first));
}

// 0400: call $0406 / mov $0010,a / 0406: ret.
const std::string aliases_program = "\x3f\x06\x04\xc5\x10\x00\x6f"s;

// Of a symbol file's names for one address the first counts and the others follow "; also",
// after the user's comment; the source writes the same comment lines.
TEST_F(Info, TheOtherNamesOfAnAddressStandBeforeItsLabel) {
    const std::string wla = "[labels]\n00:0406 Sub\n00:0406 Helper\n00:0406 Tail\n\n"
                            "[comments]\n00:0406 the helper\n";
    EXPECT_TRUE(same_listing(
        listed(aliases_program, wla, {}),
        listing_of({"0400: 3f 06 04  call  Sub", "0403: c5 10 00  mov   $0010,a", "; the helper",
                    "; also Helper, Tail", "Sub:  ; 0400", "0406: 6f        ret"})));
    EXPECT_TRUE(same_listing(listed(aliases_program, wla, {"-asar", "on"}),
                             listing_of({"arch spc700", "norom", "org $0000", "base $0400",
                                         "    call  Sub", "    mov   $0010,a", "; the helper",
                                         "; also Helper, Tail", "Sub:  ; 0400", "    ret"})));
}

// The later group counts; a name that a later group gives to another address is that address's
// alone.
const std::string renamed_info = "label { name \"Sub\"; addr $0406; };\n"
                                 "label { name \"Tail\"; addr $0406; };\n"
                                 "label { name \"Helper\"; addr $0406; comment \"the helper\"; };\n"
                                 "label { name \"Sub\"; addr $0010; };\n";

TEST_F(Info, ANameGivenToAnotherAddressLeavesItsAliases) {
    EXPECT_TRUE(same_listing(
        listed(aliases_program, renamed_info, {}),
        listing_of({"0400: 3f 06 04  call  Helper", "0403: c5 10 00  mov   Sub,a", "; the helper",
                    "; also Tail", "Helper:  ; 0400", "0406: 6f        ret"})));
}

// A later file's name counts; the others, a symbol file's first name among them, stand in the
// order read, in the listing and in the symbol file written from it.
TEST_F(Info, ALaterFileKeepsTheOtherNamesInTheOrderRead) {
    const std::string later = scratch.path("later.info");
    const std::string wla = scratch.path("back.sym");
    write_file(later, "label { name \"Tail\"; addr $0406; };\n");
    EXPECT_TRUE(
        same_listing(listed(aliases_program, "[labels]\n00:0406 Sub\n00:0406 Helper\n",
                            {"-info", later, "-symbols", wla}),
                     listing_of({"0400: 3f 06 04  call  Tail", "0403: c5 10 00  mov   $0010,a",
                                 "; also Sub, Helper", "Tail:  ; 0400", "0406: 6f        ret"})));
    EXPECT_EQ(read_file(wla),
              listing_of({"; wla symbolic information file", "; generated by ondrix", "",
                          "[labels]", "00:0406 Tail", "00:0406 Sub", "00:0406 Helper"}));
}

// At most eight of the others, then how many more; names as long as allowed overrun the room of
// one line.
TEST_F(Info, AtMostEightAliasesAreListed) {
    const std::string n64(63, 'n');
    const struct {
        std::vector<std::string> aliases;
        std::string line;
    } cases[] = {
        {{"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"}, "; also N1, N2, N3, N4, N5, N6, N7, N8"},
        {{"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9"},
         "; also N1, N2, N3, N4, N5, N6, N7, N8 and 1 more"},
        {{"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "N10", "N11", "N12"},
         "; also N1, N2, N3, N4, N5, N6, N7, N8 and 4 more"},
        {{n64 + "1", n64 + "2", n64 + "3", n64 + "4", n64 + "5", n64 + "6", n64 + "7", n64 + "8",
          n64 + "9", n64 + "a"},
         "; also " + n64 + "1, " + n64 + "2, " + n64 + "3, " + n64 + "4, " + n64 + "5, " + n64 +
             "6, " + n64 + "7, " + n64 + "8 and 2 more"},
    };
    for (const auto& c : cases) {
        std::string wla = "[labels]\n00:0406 Sub\n";
        for (const std::string& alias : c.aliases) {
            wla += "00:0406 " + alias + "\n";
        }
        EXPECT_TRUE(
            same_listing(listed(aliases_program, wla, {}),
                         listing_of({"0400: 3f 06 04  call  Sub", "0403: c5 10 00  mov   $0010,a",
                                     c.line, "Sub:  ; 0400", "0406: 6f        ret"})));
    }
}

// The symbol file holds every name, the one that counts first at its address; read back, it gives
// the same listing.
TEST_F(Info, SymbolFilesHoldTheAliasesAndReadBack) {
    const std::string wla = scratch.path("aliases.sym");
    const std::string mlb = scratch.path("aliases.mlb");
    const std::string first = listed(aliases_program, renamed_info, {"-symbols", wla});
    EXPECT_EQ(read_file(wla),
              listing_of({"; wla symbolic information file", "; generated by ondrix", "",
                          "[labels]", "00:0010 Sub", "00:0406 Helper", "00:0406 Tail", "",
                          "[comments]", "00:0406 the helper"}));
    listed(aliases_program, renamed_info, {"-symbols", mlb});
    EXPECT_EQ(read_file(mlb),
              listing_of({"SpcRam:0010:Sub", "SpcRam:0406:Helper:the helper", "SpcRam:0406:Tail"}));
    for (const std::string& symbols : {wla, mlb}) {
        EXPECT_TRUE(same_listing(
            listing_of_run(in, {"-load", "0400", "-pc", "0400", "-info", symbols}, out), first))
            << symbols;
    }
}

// A name of several bytes that the listing lists keeps its size in the label file.
TEST_F(Info, ASymbolFileKeepsTheSizeOfAListedName) {
    const std::string mlb = scratch.path("driver.mlb");
    listed("\x00\x00\x00\x00\x6f"s, "label { name \"Buf\"; addr $0400; size 4; };\n",
           {"-symbols", mlb});
    EXPECT_EQ(read_file(mlb), listing_of({"SpcRam:0400-0403:Buf"}));
}

// A listing that starts inside a word of a table lists that byte alone, then the words as the
// table holds them.
TEST_F(Info, AListingThatStartsInsideATableWord) {
    EXPECT_TRUE(
        same_listing(listed(names_program, names_info, {"-pc", "040d"}),
                     listing_of({"040d:           db    $12", "040e:           dw    $0201",
                                 "Sub:", "0410: e4 11     mov   a,$11", "0412: 6f        ret"})));
}

// A label that a line refers to splits a table's dw line: each word after it is a reference
// from the line that lists it, and a reference into a word takes the name of that line's start.
TEST_F(Info, ALabelThatSplitsATableLineTakesTheWordsAfterIt) {
    struct SplitCase {
        const char* name;
        std::string program;
        const char* info_text;
        std::vector<std::string> lines;
    };
    const std::vector<SplitCase> cases = {
        // mov a,$0406 / ret / the words 0408 0409 / nop / nop.
        {"word_after_the_label",
         "\xe5\x06\x04\x6f\x08\x04\x09\x04\x00\x00"s,
         "range { start $0404; end $0407; type addrtable; };\n",
         {"0400: e5 06 04  mov   a,dat_0406", "0403: 6f        ret",
          "0404:           dw    dat_0408", "dat_0406:  ; 0400", "0406:           dw    dat_0409",
          "dat_0408:  ; 0404", "0408: 00        nop", "dat_0409:  ; 0406", "0409: 00        nop"}},
        // mov a,$0406 / ret / five words, the last the table's own start: its line is 0406's.
        {"word_back_to_the_start",
         "\xe5\x06\x04\x6f\x00\x00\x00\x00\x00\x00\x00\x00\x04\x04"s,
         "range { start $0404; end $040d; type addrtable; };\n",
         {"0400: e5 06 04  mov   a,dat_0406", "0403: 6f        ret", "dat_0404:  ; 0406",
          "0404:           dw    $0000", "dat_0406:  ; 0400",
          "0406:           dw    $0000,$0000,$0000,dat_0404"}},
        // mov a,$040a / mov a,$040b / ret / nop / two words: the second byte of the word at 040a
        // lies inside the line that 040a starts.
        {"reference_into_a_word_after_the_label",
         "\xe5\x0a\x04\xe5\x0b\x04\x6f\x00\x00\x00\x00\x00"s,
         "range { start $0408; end $040b; type addrtable; };\n",
         {"0400: e5 0a 04  mov   a,dat_040a", "0403: e5 0b 04  mov   a,dat_040a+1",
          "0406: 6f        ret", "0407: 00        nop", "0408:           dw    $0000",
          "dat_040a:  ; 0400, 0403", "040a:           dw    $0000"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_listing(listed(c.program, c.info_text, {}), listing_of(c.lines)));
    }
}

// A table's line stands once among the lines that refer to a place, however many of its words
// lead there, and the place takes the strongest kind of them.
TEST_F(Info, ATableLineRefersToAPlaceOnce) {
    const struct {
        const char* name;
        std::string program;
        const char* info_text;
        std::vector<std::string> lines;
    } cases[] = {
        // ret / the words 0405 0405 / ret.
        {"the_same_word_twice",
         "\x6f\x05\x04\x05\x04\x6f"s,
         "range { start $0401; end $0404; type addrtable; };\n",
         {"0400: 6f        ret", "0401:           dw    dat_0405,dat_0405", "dat_0405:  ; 0401",
          "0405: 6f        ret"}},
        // ret / the words 0401 0402, the second inside the line's first word.
        {"into_its_own_line",
         "\x6f\x01\x04\x02\x04\x6f"s,
         "range { start $0401; end $0404; type addrtable; };\n",
         {"0400: 6f        ret", "dat_0401:  ; 0401", "0401:           dw    dat_0401,dat_0401+1",
          "0405: 6f        ret"}},
        // ret / the words 0406 0405 / mov a,#$01 / ret, from a code range at 0405: the second
        // byte of the instruction, then its start.
        {"inside_then_the_start",
         "\x6f\x06\x04\x05\x04\xe8\x01\x6f"s,
         "range { start $0401; end $0404; type addrtable; };\n"
         "range { start $0405; end $0406; type code; };\n",
         {"0400: 6f        ret", "0401:           dw    loc_0405+1,loc_0405", "loc_0405:  ; 0401",
          "0405: e8 01     mov   a,#$01", "0407: 6f        ret"}},
        // ret / a jump table of 0405 twice / ret.
        {"a_jump_table_entry_twice",
         "\x6f\x05\x04\x05\x04\x6f"s,
         "range { start $0401; end $0404; type jumptable; };\n",
         {"0400: 6f        ret", "0401:           dw    loc_0405,loc_0405", "loc_0405:  ; 0401",
          "0405: 6f        ret"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_listing(listed(c.program, c.info_text, {}), listing_of(c.lines)));
    }
}

// Small programs with a range or a name each, listed from the load address: the ranges as
// entry points and fences of the flow, and the names inside the lines.
TEST_F(Info, RangesAndNamesInSmallPrograms) {
    struct RangeCase {
        const char* name;
        std::string load;
        std::string program;
        std::string info_text;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    };
    const std::string long_name = "ThePortThatTheMainProcessorReads0"; // 33 characters
    const std::vector<RangeCase> cases = {
        // A code range turns the flow on: what it does not reach is data.
        {"code_range_turns_the_flow_on",
         "0400",
         "\xe8\x01\x6f\xe8\x02\x6f"s,
         "range { start $0400; end $0402; type code; };\n",
         {},
         {"0400: e8 01     mov   a,#$01", "0402: 6f        ret",
          "0403:           db    $e8,$02,$6f"}},
        // So does a jump table, whose entry is reached.
        {"jump_table_turns_the_flow_on",
         "0400",
         "\x02\x04\xe8\x01\x6f\xe8\x02\x6f"s,
         "range { start $0400; end $0401; type jumptable; };\n",
         {},
         {"0400:           dw    loc_0402", "loc_0402:  ; 0400", "0402: e8 01     mov   a,#$01",
          "0404: 6f        ret", "0405:           db    $e8,$02,$6f"}},
        // The placeholder ffff is listed, not followed.
        {"placeholder_at_the_top",
         "fff0",
         "\xff\xff"s + std::string(14, '\xff'),
         "range { start $fff0; end $fff1; type jumptable; };\n",
         {},
         {"fff0:           dw    $ffff", "fff2:           db    $ff,$ff,$ff,$ff,$ff,$ff",
          "fff8:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff"}},
        // jmp $0403 into a range of one byte, its end included: the flow stops there.
        {"range_of_one_byte_fences_the_flow",
         "0400",
         "\x5f\x03\x04\xe8\x01\xe8\x02\x6f"s,
         "range { start $0403; end $0403; type bytetable; };\n",
         {"-flow", "on"},
         {"0400: 5f 03 04  jmp   loc_0403", "loc_0403:  ; 0400", "0403:           db    $e8",
          "0404:           db    $01,$e8,$02,$6f"}},
        // mov a,$1234 would run into the range with its last operand byte: it is cut to data,
        // and the flow ends before it.
        {"last_operand_byte_in_a_range",
         "0400",
         "\xe8\x01\xe5\x34\x12\xe8\x02\x6f"s,
         "range { start $0404; end $0404; type bytetable; };\n",
         {"-flow", "on"},
         {"0400: e8 01     mov   a,#$01", "0402:           db    $e5,$34",
          "0404:           db    $12", "0405:           db    $e8,$02,$6f"}},
        // The register comment after a name longer than the comment's column.
        {"long_name_before_a_register_comment",
         "0400",
         "\xe5\xf4\x00\x6f"s,
         "label { name \"" + long_name + "\"; addr $00f4; };\n",
         {"-regs", "on"},
         {"0400: e5 f4 00  mov   a," + long_name + "  ; cpuio0", "0403: 6f        ret"}},
        // Offsets into a name of the user's: one digit below 10, else hex with its zeros inside.
        {"offset_of_ten_into_a_name",
         "0400",
         "\xe5\x0a\x05\x6f"s,
         "label { name \"Voices\"; addr $0500; size $20; };\n",
         {},
         {"0400: e5 0a 05  mov   a,Voices+$a", "0403: 6f        ret"}},
        {"offset_with_zero_digits_into_a_name",
         "0400",
         "\xe5\x00\x06\x6f"s,
         "label { name \"Buffer\"; addr $0500; size $200; };\n",
         {},
         {"0400: e5 00 06  mov   a,Buffer+$100", "0403: 6f        ret"}},
        // A name on the first line's third byte: mov $0402,a could change the immediate, so the
        // two lines are no pair.
        {"name_on_a_pair_lines_operand_byte",
         "0400",
         "\x8f\x0b\x20\x8f\x04\x21\xf7\x20\xc5\x02\x04\x6f"s,
         "label { name \"Low\"; addr $0402; };\n",
         {},
         {"0400: 8f 0b 20  mov   $20,#$0b", "0403: 8f 04 21  mov   $21,#$04",
          "0406: f7 20     mov   a,($20)+y", "0408: c5 02 04  mov   Low,a", "040b: 6f        ret"}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, c.program);
        write_file(info, c.info_text);
        std::vector<std::string> options = {"-load", c.load, "-pc", c.load, "-info", info};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out), listing_of(c.lines)));
    }
}

TEST_F(Info, GeneratedLabelsAreWrittenToo) {
    const std::string wla = scratch.path("out.sym");
    write_file(in, "\x3f\x03\x04\x6f");
    listing_of_run(in, {"-load", "0400", "-pc", "0400", "-symbols", wla}, out);
    EXPECT_EQ(read_file(wla),
              listing_of({"; wla symbolic information file", "; generated by ondrix", "",
                          "[labels]", "00:0403 sub_0403"}));
}

TEST_F(Info, AFileThatCannotBeReadStopsTheRun) {
    write_file(in, names_program);
    write_file(out, "the old listing");
    struct Case {
        const char* text;
        const char* message; // after "error: [FILE]:"
    };
    const std::vector<Case> cases = {
        // A missing mark belongs after the token before it.
        {"label { name \"Start\";\n addr $0400\n};\n", "2: expected ';'"},
        {"label { name \"Start\";\n};\n", "2: missing attribute 'addr'"},
        {"lable { name \"Start\"; addr $0400; };\n", "1: unknown group 'lable'"},
    };
    for (const Case& c : cases) {
        write_file(info, c.text);
        expect_run(run_ondrix({in, "-info", info, out}), 1,
                   "error: [" + info + "]:" + c.message + "\n");
        EXPECT_EQ(read_file(out), "the old listing") << c.text;
    }
    // Far larger than any file of names for a 64 KB image: refused, not read into memory whole.
    std::filesystem::resize_file(info, 0);
    std::filesystem::resize_file(info, std::uintmax_t{100} << 20);
    expect_run(run_ondrix({in, "-info", info, out}), 1, ondrix_test::open_failure_line(info));
    EXPECT_EQ(read_file(out), "the old listing");
    const std::string missing = scratch.path("missing.info");
    expect_run(run_ondrix({in, "-info", missing, out}), 1, ondrix_test::open_failure_line(missing));
    EXPECT_EQ(read_file(out), "the old listing");
}

TEST_F(Info, NeitherFileReplacesItsOldOneWhenTheOtherFails) {
    write_file(in, names_program);
    write_file(out, "the old listing");
    const std::string unwritable = scratch.path("no/such/folder/out.sym");
    expect_run(run_ondrix({in, "-symbols", unwritable, out}), 1,
               ondrix_test::open_failure_line(unwritable));
    EXPECT_EQ(read_file(out), "the old listing");
}

} // namespace
