// End to end with -tables on: the tables of data that bounded indexed reads read, each listed as
// data from its first byte read, labelled there and named by its readers with their base's
// offset.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using ondrix_test::bytes;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;

class DataTables : public ondrix_test::TablesListing {};

// mov a,$10 / cmp a,#$04 / bcs to the ret / clrc / adc a,#$da / mov x,a / mov a,$0336+x: the
// index takes da to dd, so the read reads 0410 to 0413, and the bytes after them are no part of
// the table.
const std::string biased_read =
    bytes({0xE4, 0x10, 0x68, 0x04, 0xB0, 0x09, 0x60, 0x88, 0xDA, 0x5D, 0xF5, 0x36,
           0x03, 0xC4, 0x20, 0x6F, 0x01, 0x02, 0x03, 0x04, 0xE8, 0x00, 0x6F});

TEST_F(DataTables, ABiasedReadNamesTheTableByItsStart) {
    expect_listing(biased_read, "0400", {"-labels", "on"},
                   {"0400: e4 10     mov   a,$10", "0402: 68 04     cmp   a,#$04",
                    "0404: b0 09     bcs   loc_040f", "0406: 60        clrc",
                    "0407: 88 da     adc   a,#$da", "0409: 5d        mov   x,a",
                    "040a: f5 36 03  mov   a,dat_0410-$da+x", "040d: c4 20     mov   $20,a",
                    "loc_040f:  ; 0404", "040f: 6f        ret", "dat_0410:  ; 040a",
                    "0410:           db    $01,$02,$03,$04", "0414:           db    $e8,$00,$6f"});
    expect_listing(biased_read, "0400", {"-asar", "on"},
                   {"arch spc700", "norom", "org $0000", "base $0400", "    mov   a,$10",
                    "    cmp   a,#$04", "    bcs   loc_040f", "    clrc", "    adc   a,#$da",
                    "    mov   x,a", "    mov   a,dat_0410-$da+x", "    mov   $20,a",
                    "loc_040f:  ; 0404", "    ret", "dat_0410:  ; 040a",
                    "    db    $01,$02,$03,$04", "    db    $e8,$00,$6f"});
}

// mov a,$10 / cmp a,#$03 / bcs to the ret / asl a / mov x,a / mov a,$0413+x / mov $22,a /
// mov a,$0414+x / mov $23,a: the two reads of a table of words, its low bytes and its high
// bytes, read one table from 0413 to 0418; the second names it with its offset.
TEST_F(DataTables, TheHighBytesOfATableOfWordsReadTheSameTable) {
    expect_listing(
        bytes({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0C, 0x1C, 0x5D, 0xF5, 0x13, 0x04, 0xC4, 0x22,
               0xF5, 0x14, 0x04, 0xC4, 0x23, 0x6F, 0x30, 0x04, 0x33, 0x04, 0x36, 0x04, 0xAA}),
        "0400", {"-labels", "on"},
        {"0400: e4 10     mov   a,$10", "0402: 68 03     cmp   a,#$03",
         "0404: b0 0c     bcs   loc_0412", "0406: 1c        asl   a", "0407: 5d        mov   x,a",
         "0408: f5 13 04  mov   a,dat_0413+x", "040b: c4 22     mov   $22,a",
         "040d: f5 14 04  mov   a,dat_0413+1+x", "0410: c4 23     mov   $23,a", "loc_0412:  ; 0404",
         "0412: 6f        ret", "dat_0413:  ; 0408, 040d",
         "0413:           db    $30,$04,$33,$04,$36", "0418:           db    $04",
         "0419:           db    $aa"});
}

// mov a,$10 / cmp a,#$04 / bcs to the ret / asl a / mov x,a / mov a,$0420+x / mov $22,a / inc x /
// mov a,$0420+x / mov $23,a / mov y,#$00 / mov a,($22)+y: a table of pointers to data, its words
// by name but the placeholder; its fourth word, 9000, points outside the listed lines and ends
// it.
const std::string pointer_table =
    bytes({0xE4, 0x10, 0x68, 0x04, 0xB0, 0x11, 0x1C, 0x5D, 0xF5, 0x20, 0x04, 0xC4, 0x22, 0x3D,
           0xF5, 0x20, 0x04, 0xC4, 0x23, 0x8D, 0x00, 0xF7, 0x22, 0x6F, 0x11, 0x22, 0x33, 0x44,
           0x55, 0x66, 0x77, 0x88, 0x18, 0x04, 0x00, 0x00, 0x1C, 0x04, 0x00, 0x90});
const std::vector<std::string> pointer_table_lines = {
    "0400: e4 10     mov   a,$10",
    "0402: 68 04     cmp   a,#$04",
    "0404: b0 11     bcs   loc_0417",
    "0406: 1c        asl   a",
    "0407: 5d        mov   x,a",
    "0408: f5 20 04  mov   a,dat_0420+x",
    "040b: c4 22     mov   $22,a",
    "040d: 3d        inc   x",
    "040e: f5 20 04  mov   a,dat_0420+x",
    "0411: c4 23     mov   $23,a",
    "0413: 8d 00     mov   y,#$00",
    "0415: f7 22     mov   a,($22)+y",
    "loc_0417:  ; 0404",
    "0417: 6f        ret",
    "dat_0418:  ; 0420",
    "0418:           db    $11,$22,$33,$44",
    "dat_041c:  ; 0420",
    "041c:           db    $55,$66,$77,$88",
    "dat_0420:  ; 0408, 040e",
    "0420:           dw    dat_0418,$0000,dat_041c",
    "0426:           db    $00,$90"};

TEST_F(DataTables, ATableOfPointersToData) {
    expect_listing(pointer_table, "0400", {"-labels", "on"}, pointer_table_lines);
}

// The same loaded at 0000 and listed from there: the placeholder 0000 lies in the listed lines,
// and still stays a number, with no label at 0000.
TEST_F(DataTables, APlaceholderStaysANumberInTheListedLines) {
    write_file(in, std::string(0x400, '\0') + pointer_table);
    std::vector<std::string> lines;
    for (unsigned line = 0; line < 0x400; line += 8) {
        char address[5];
        std::snprintf(address, sizeof address, "%04x", line);
        lines.push_back(std::string(address) + ":           db    $00,$00,$00,$00,$00,$00,$00,$00");
    }
    lines.insert(lines.end(), pointer_table_lines.begin(), pointer_table_lines.end());
    EXPECT_TRUE(
        same_listing(listing_of_run(in, {"-entry", "0400", "-tables", "on", "-labels", "on"}, out),
                     listing_of(lines)));
}

// A table of pointers whose targets hold pointers in turn: mov a,$10 / cmp a,#$02 / bcs to the
// ret / asl a / mov x,a / mov a,$0429+x / mov $20,a / inc x / mov a,$0429+x / mov $21,a loads
// $20 from the table at 0429 (0431 and 042d); then mov a,$11 / and a,#$01 / asl a / mov y,a (y
// 0 or 2) / mov a,($20)+y / mov $22,a / inc y / mov a,($20)+y / mov $23,a reads a word at each
// target into $22, which mov y,#$00 / mov a,($22)+y uses as a pointer: the two words at each
// target are pointers too, to the bytes at 0435 and 0438, the placeholder a number.
std::vector<unsigned> pointers_through_pointers() {
    return {0xE4, 0x10, 0x68, 0x02, 0xB0, 0x22, 0x1C, 0x5D, 0xF5, 0x29, 0x04, 0xC4,
            0x20, 0x3D, 0xF5, 0x29, 0x04, 0xC4, 0x21, 0xE4, 0x11, 0x28, 0x01, 0x1C,
            0xFD, 0xF7, 0x20, 0xC4, 0x22, 0xFC, 0xF7, 0x20, 0xC4, 0x23, 0x8D, 0x00,
            0xF7, 0x22, 0xC4, 0x30, 0x6F, 0x2D, 0x04, 0x31, 0x04, 0x35, 0x04, 0x00,
            0x00, 0x38, 0x04, 0x35, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
}
const std::vector<std::string> through_pointers_code = {"0400: e4 10     mov   a,$10",
                                                        "0402: 68 02     cmp   a,#$02",
                                                        "0404: b0 22     bcs   loc_0428",
                                                        "0406: 1c        asl   a",
                                                        "0407: 5d        mov   x,a",
                                                        "0408: f5 29 04  mov   a,dat_0429+x",
                                                        "040b: c4 20     mov   $20,a",
                                                        "040d: 3d        inc   x",
                                                        "040e: f5 29 04  mov   a,dat_0429+x",
                                                        "0411: c4 21     mov   $21,a",
                                                        "0413: e4 11     mov   a,$11",
                                                        "0415: 28 01     and   a,#$01",
                                                        "0417: 1c        asl   a",
                                                        "0418: fd        mov   y,a",
                                                        "0419: f7 20     mov   a,($20)+y",
                                                        "041b: c4 22     mov   $22,a",
                                                        "041d: fc        inc   y",
                                                        "041e: f7 20     mov   a,($20)+y",
                                                        "0420: c4 23     mov   $23,a",
                                                        "0422: 8d 00     mov   y,#$00",
                                                        "0424: f7 22     mov   a,($22)+y",
                                                        "0426: c4 30     mov   $30,a",
                                                        "loc_0428:  ; 0404",
                                                        "0428: 6f        ret",
                                                        "dat_0429:  ; 0408, 040e",
                                                        "0429:           dw    dat_042d,dat_0431"};

std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST_F(DataTables, PointersThroughPointersAreTablesOfPointers) {
    expect_listing(
        bytes(pointers_through_pointers()), "0400", {"-labels", "on"},
        joined(through_pointers_code,
               {"dat_042d:  ; 0419, 041e, 0429", "042d:           dw    dat_0435,$0000",
                "dat_0431:  ; 0419, 041e, 0429", "0431:           dw    dat_0438,dat_0435",
                "dat_0435:  ; 042d, 0431", "0435:           db    $01,$02,$03", "dat_0438:  ; 0431",
                "0438:           db    $04,$05,$06"}));
}

// The same program with one instruction changed, where the words at the targets stay bytes.
struct Refusal {
    const char* name;
    unsigned address;
    std::vector<unsigned> replaced;
    const char* line; // the changed line
};

class PointersThroughPointersRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(PointersThroughPointersRefused, TheTargetsStayBytes) {
    const Refusal& refusal = GetParam();
    std::vector<unsigned> program = pointers_through_pointers();
    std::copy(refusal.replaced.begin(), refusal.replaced.end(),
              program.begin() + (refusal.address - 0x0400));
    std::vector<std::string> lines = through_pointers_code;
    char address[5];
    std::snprintf(address, sizeof address, "%04x", refusal.address);
    for (std::string& line : lines) {
        if (line.compare(0, 4, address) == 0) {
            line = refusal.line;
        }
    }
    lines.insert(lines.end(), {"dat_042d:  ; 0429", "042d:           db    $35,$04,$00",
                               "0430:           db    $00", "dat_0431:  ; 0429",
                               "0431:           db    $38,$04,$35,$04,$01,$02,$03",
                               "0438:           db    $04,$05,$06"});
    ScratchDir scratch;
    const std::string in = scratch.path("in.bin");
    write_file(in, bytes(program));
    EXPECT_TRUE(same_listing(
        listing_of_run(in, {"-load", "0400", "-pc", "0400", "-tables", "on", "-labels", "on"},
                       scratch.path("out.s")),
        listing_of(lines)));
}

// and a,#$ff leaves y any even value; the second pair read as a byte, never as a pointer;
// $20 written between its load from the table and the read through it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointersThroughPointersRefused,
    ::testing::Values(
        Refusal{"y_unknown", 0x0415, {0x28, 0xFF}, "0415: 28 ff     and   a,#$ff"},
        Refusal{"pair_not_a_pointer", 0x0424, {0xE4, 0x22}, "0424: e4 22     mov   a,$22"},
        Refusal{"pointer_written_between", 0x0413, {0xC4, 0x20}, "0413: c4 20     mov   $20,a"}),
    [](const ::testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

// The index takes da to e1, but the bra over the table reaches 0414: the table is 0411 to 0413,
// and the code after it stays code.
TEST_F(DataTables, ATableEndsBeforeReachedCode) {
    expect_listing(
        bytes({0xE4, 0x10, 0x68, 0x08, 0xB0, 0x0E, 0x60, 0x88, 0xDA, 0x5D, 0xF5,
               0x37, 0x03, 0xC4, 0x20, 0x2F, 0x03, 0x01, 0x02, 0x03, 0x6F}),
        "0400", {"-labels", "on"},
        {"0400: e4 10     mov   a,$10", "0402: 68 08     cmp   a,#$08",
         "0404: b0 0e     bcs   loc_0414", "0406: 60        clrc", "0407: 88 da     adc   a,#$da",
         "0409: 5d        mov   x,a", "040a: f5 37 03  mov   a,dat_0411-$da+x",
         "040d: c4 20     mov   $20,a", "040f: 2f 03     bra   loc_0414", "dat_0411:  ; 040a",
         "0411:           db    $01,$02,$03", "loc_0414:  ; 0404, 040f", "0414: 6f        ret"});
}

// mov a,$10 / cmp a,#$02 / bcs to the ret / mov x,a / mov a,$010d+x: the read reads 010d and
// 010e, in the stack's page, which holds no table: the bytes stay one line of data, which the
// read names as any word operand.
TEST_F(DataTables, NoTableBelow0200) {
    expect_listing(bytes({0xE4, 0x10, 0x68, 0x02, 0xB0, 0x06, 0x5D, 0xF5, 0x0D, 0x01, 0xC4, 0x20,
                          0x6F, 0x01, 0x02, 0x03}),
                   "0100", {"-labels", "on"},
                   {"0100: e4 10     mov   a,$10", "0102: 68 02     cmp   a,#$02",
                    "0104: b0 06     bcs   loc_010c", "0106: 5d        mov   x,a",
                    "0107: f5 0d 01  mov   a,dat_010d+x", "010a: c4 20     mov   $20,a",
                    "loc_010c:  ; 0104", "010c: 6f        ret", "dat_010d:  ; 0107",
                    "010d:           db    $01,$02,$03"});
}

} // namespace
