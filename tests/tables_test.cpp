// End to end with -tables on: small hand-assembled drivers, one for each way of dispatching
// through a table, and their listings, in which each recognised table is a "dw" line and its
// handlers are code.
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ondrix_test::bytes;
using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::same_listing;
using ondrix_test::write_file;

// mov a,$10 / cmp a,#$03 / bcs to the ret at 0413 / asl a / mov x,a / jmp ($040b+x), its table
// right after it and three handlers (mov a,#n / ret) after the table; with last as the table's
// third word.
std::string indexed_jump(unsigned last) {
    return bytes({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0D, 0x1C,        0x5D,      0x1F,
                  0x0B, 0x04, 0x11, 0x04, 0x14, 0x04, last & 0xFF, last >> 8, 0xE8,
                  0x00, 0x6F, 0xE8, 0x01, 0x6F, 0xE8, 0x02,        0x6F});
}

class Tables : public ondrix_test::TablesListing {};

TEST_F(Tables, IndexedJumpBoundedByItsGuard) {
    expect_listing(indexed_jump(0x0417), "0400", {},
                   {"0400: e4 10     mov   a,$10", "0402: 68 03     cmp   a,#$03",
                    "0404: b0 0d     bcs   $0413", "0406: 1c        asl   a",
                    "0407: 5d        mov   x,a", "0408: 1f 0b 04  jmp   ($040b+x)",
                    "040b:           dw    $0411,$0414,$0417", "0411: e8 00     mov   a,#$00",
                    "0413: 6f        ret", "0414: e8 01     mov   a,#$01", "0416: 6f        ret",
                    "0417: e8 02     mov   a,#$02", "0419: 6f        ret"});
}

// Two words of one line that name one handler: its label line lists that line once.
TEST_F(Tables, ALineThatNamesAHandlerTwiceIsOneReferrer) {
    expect_listing(indexed_jump(0x0411), "0400", {"-labels", "on"},
                   {"0400: e4 10     mov   a,$10", "0402: 68 03     cmp   a,#$03",
                    "0404: b0 0d     bcs   loc_0413", "0406: 1c        asl   a",
                    "0407: 5d        mov   x,a", "0408: 1f 0b 04  jmp   (dat_040b+x)",
                    "dat_040b:  ; 0408", "040b:           dw    loc_0411,loc_0414,loc_0411",
                    "loc_0411:  ; 040b", "0411: e8 00     mov   a,#$00", "loc_0413:  ; 0404",
                    "0413: 6f        ret", "loc_0414:  ; 040b", "0414: e8 01     mov   a,#$01",
                    "0416: 6f        ret", "0417:           db    $e8",
                    "0418:           db    $02,$6f"});
}

// The entries as references of the table's line, the jmp as the referrer of the table's start.
TEST_F(Tables, IndexedJumpWithLabelsAndAsASource) {
    expect_listing(indexed_jump(0x0417), "0400", {"-labels", "on"},
                   {"0400: e4 10     mov   a,$10", "0402: 68 03     cmp   a,#$03",
                    "0404: b0 0d     bcs   loc_0413", "0406: 1c        asl   a",
                    "0407: 5d        mov   x,a", "0408: 1f 0b 04  jmp   (dat_040b+x)",
                    "dat_040b:  ; 0408", "040b:           dw    loc_0411,loc_0414,loc_0417",
                    "loc_0411:  ; 040b", "0411: e8 00     mov   a,#$00", "loc_0413:  ; 0404",
                    "0413: 6f        ret", "loc_0414:  ; 040b", "0414: e8 01     mov   a,#$01",
                    "0416: 6f        ret", "loc_0417:  ; 040b", "0417: e8 02     mov   a,#$02",
                    "0419: 6f        ret"});
    expect_listing(indexed_jump(0x0417), "0400", {"-asar", "on"},
                   {"arch spc700",
                    "norom",
                    "org $0000",
                    "base $0400",
                    "    mov   a,$10",
                    "    cmp   a,#$03",
                    "    bcs   loc_0413",
                    "    asl   a",
                    "    mov   x,a",
                    "    jmp   (dat_040b+x)",
                    "dat_040b:  ; 0408",
                    "    dw    loc_0411,loc_0414,loc_0417",
                    "loc_0411:  ; 040b",
                    "    mov   a,#$00",
                    "loc_0413:  ; 0404",
                    "    ret",
                    "loc_0414:  ; 040b",
                    "    mov   a,#$01",
                    "    ret",
                    "loc_0417:  ; 040b",
                    "    mov   a,#$02",
                    "    ret"});
}

// jmp ($0409+x) for the table at 040b, an index from 1: the jump names the table less 2.
TEST_F(Tables, AnIndexedOperandNamesTheTableItReads) {
    const std::string program =
        bytes({0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0B, 0x1C, 0x5D, 0x1F, 0x09, 0x04,
               0x0F, 0x04, 0x12, 0x04, 0xE8, 0x00, 0x6F, 0xE8, 0x01, 0x6F});
    expect_listing(program, "0400", {"-labels", "on"},
                   {"0400: e4 10     mov   a,$10", "0402: 68 03     cmp   a,#$03",
                    "0404: b0 0b     bcs   loc_0411", "0406: 1c        asl   a",
                    "0407: 5d        mov   x,a", "0408: 1f 09 04  jmp   (dat_040b-2+x)",
                    "dat_040b:  ; 0408", "040b:           dw    loc_040f,loc_0412",
                    "loc_040f:  ; 040b", "040f: e8 00     mov   a,#$00", "loc_0411:  ; 0404",
                    "0411: 6f        ret", "loc_0412:  ; 040b", "0412: e8 01     mov   a,#$01",
                    "0414: 6f        ret"});
    expect_listing(program, "0400", {"-asar", "on"},
                   {"arch spc700", "norom", "org $0000", "base $0400", "    mov   a,$10",
                    "    cmp   a,#$03", "    bcs   loc_0411", "    asl   a", "    mov   x,a",
                    "    jmp   (dat_040b-2+x)", "dat_040b:  ; 0408", "    dw    loc_040f,loc_0412",
                    "loc_040f:  ; 040b", "    mov   a,#$00", "loc_0411:  ; 0404", "    ret",
                    "loc_0412:  ; 040b", "    mov   a,#$01", "    ret"});
}

// A listing that starts inside a word lists its second byte alone, then the table's words.
// mov a,$0415 labels the second word of the recognised table at 0413, whose line breaks there:
// the words after it are references from the line at 0415.
TEST_F(Tables, ALabelInsideATableTakesTheWordsAfterIt) {
    expect_listing(bytes({0xE5, 0x15, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x10, 0x68, 0x03,
                          0xB0, 0x0D, 0x1C, 0x5D, 0x1F, 0x13, 0x04, 0x19, 0x04, 0x1C, 0x04, 0x1F,
                          0x04, 0xE8, 0x00, 0x6F, 0xE8, 0x01, 0x6F, 0xE8, 0x02, 0x6F}),
                   "0400", {"-labels", "on"},
                   {"0400: e5 15 04  mov   a,dat_0415",
                    "0403: 00        nop",
                    "0404: 00        nop",
                    "0405: 00        nop",
                    "0406: 00        nop",
                    "0407: 00        nop",
                    "0408: e4 10     mov   a,$10",
                    "040a: 68 03     cmp   a,#$03",
                    "040c: b0 0d     bcs   loc_041b",
                    "040e: 1c        asl   a",
                    "040f: 5d        mov   x,a",
                    "0410: 1f 13 04  jmp   (dat_0413+x)",
                    "dat_0413:  ; 0410",
                    "0413:           dw    loc_0419",
                    "dat_0415:  ; 0400",
                    "0415:           dw    loc_041c,loc_041f",
                    "loc_0419:  ; 0413",
                    "0419: e8 00     mov   a,#$00",
                    "loc_041b:  ; 040c",
                    "041b: 6f        ret",
                    "loc_041c:  ; 0415",
                    "041c: e8 01     mov   a,#$01",
                    "041e: 6f        ret",
                    "loc_041f:  ; 0415",
                    "041f: e8 02     mov   a,#$02",
                    "0421: 6f        ret"});
}

TEST_F(Tables, AListingThatStartsInsideAWord) {
    expect_listing(indexed_jump(0x0417), "0400", {"-pc", "040c", "-entry", "0400", "-labels", "on"},
                   {"040c:           db    $04", "040d:           dw    loc_0414,loc_0417",
                    "0411: e8 00     mov   a,#$00", "0413: 6f        ret", "loc_0414:  ; 040d",
                    "0414: e8 01     mov   a,#$01", "0416: 6f        ret", "loc_0417:  ; 040d",
                    "0417: e8 02     mov   a,#$02", "0419: 6f        ret"});
}

// The third word points into the operand of the first handler: the table ends before it, and
// the third handler, which nothing else reaches, stays data.
TEST_F(Tables, AnEntryInsideAnInstructionEndsTheTable) {
    expect_listing(indexed_jump(0x0412), "0400", {},
                   {"0400: e4 10     mov   a,$10", "0402: 68 03     cmp   a,#$03",
                    "0404: b0 0d     bcs   $0413", "0406: 1c        asl   a",
                    "0407: 5d        mov   x,a", "0408: 1f 0b 04  jmp   ($040b+x)",
                    "040b:           dw    $0411,$0414", "040f:           db    $12",
                    "0410:           db    $04", "0411: e8 00     mov   a,#$00",
                    "0413: 6f        ret", "0414: e8 01     mov   a,#$01", "0416: 6f        ret",
                    "0417:           db    $e8", "0418:           db    $02,$6f"});
}

// mov a,$10 / mov x,a / jmp ($0406+x): nothing bounds the index, and asl a did not build it, so
// the words after the jump stay data.
TEST_F(Tables, AnUnboundIndexMakesNoTable) {
    expect_listing(bytes({0xE4, 0x10, 0x5D, 0x1F, 0x06, 0x04, 0x08, 0x04, 0x6F}), "0400", {},
                   {"0400: e4 10     mov   a,$10", "0402: 5d        mov   x,a",
                    "; table not followed: index not bounded", "0403: 1f 06 04  jmp   ($0406+x)",
                    "0406:           db    $08,$04", "0408:           db    $6f"});
}

// Commands fd to ff, doubled to fa, fc and fe, index the loads from 0417 + y: the table starts
// at 0511, right after the ret that takes the pushed address; its unused slot is a placeholder.
// The loads name the table less their bias.
TEST_F(Tables, PushedReturnFromABiasedBaseWithAPlaceholder) {
    expect_listing(bytes({0xE4, 0x10, 0x68, 0xFD, 0x90, 0x0A, 0x1C, 0xFD, 0xF6, 0x18,
                          0x04, 0x2D, 0xF6, 0x17, 0x04, 0x2D, 0x6F, 0x17, 0x05, 0x00,
                          0x00, 0x1A, 0x05, 0xE8, 0x00, 0x6F, 0xE8, 0x01, 0x6F}),
                   "0500", {"-labels", "on"},
                   {"0500: e4 10     mov   a,$10", "0502: 68 fd     cmp   a,#$fd",
                    "0504: 90 0a     bcc   loc_0510", "0506: 1c        asl   a",
                    "0507: fd        mov   y,a", "0508: f6 18 04  mov   a,dat_0511-$f9+y",
                    "050b: 2d        push  a", "050c: f6 17 04  mov   a,dat_0511-$fa+y",
                    "050f: 2d        push  a", "loc_0510:  ; 0504", "0510: 6f        ret",
                    "dat_0511:  ; 0508, 050c", "0511:           dw    loc_0517,$0000,loc_051a",
                    "loc_0517:  ; 0511", "0517: e8 00     mov   a,#$00", "0519: 6f        ret",
                    "loc_051a:  ; 0511", "051a: e8 01     mov   a,#$01", "051c: 6f        ret"});
}

// A pointer at $14 set to 0618, read high byte first, decremented, read again: the table at
// 0617.
TEST_F(Tables, PushedReturnThroughAPointer) {
    expect_listing(
        bytes({0x8F, 0x18, 0x14, 0x8F, 0x06, 0x15, 0xE4, 0x10, 0x68, 0x03, 0xB0, 0x0A, 0x1C,
               0xFD, 0xF7, 0x14, 0x2D, 0x1A, 0x14, 0xF7, 0x14, 0x2D, 0x6F, 0x1D, 0x06, 0x20,
               0x06, 0x23, 0x06, 0xE8, 0x00, 0x6F, 0xE8, 0x01, 0x6F, 0xE8, 0x02, 0x6F}),
        "0600", {},
        {"0600: 8f 18 14  mov   $14,#$18",
         "0603: 8f 06 15  mov   $15,#$06",
         "0606: e4 10     mov   a,$10",
         "0608: 68 03     cmp   a,#$03",
         "060a: b0 0a     bcs   $0616",
         "060c: 1c        asl   a",
         "060d: fd        mov   y,a",
         "060e: f7 14     mov   a,($14)+y",
         "0610: 2d        push  a",
         "0611: 1a 14     decw  $14",
         "0613: f7 14     mov   a,($14)+y",
         "0615: 2d        push  a",
         "0616: 6f        ret",
         "0617:           dw    $061d,$0620,$0623",
         "061d: e8 00     mov   a,#$00",
         "061f: 6f        ret",
         "0620: e8 01     mov   a,#$01",
         "0622: 6f        ret",
         "0623: e8 02     mov   a,#$02",
         "0625: 6f        ret"});
}

// The routine at 0714 pops its return address into $20 and $21 and jumps through the word that
// its index picks there: the call does not return, its words are a table, ended by the first
// handler, and the bytes after the call are no code.
TEST_F(Tables, InlineTableAfterACallToARoutineThatPopsItsReturn) {
    expect_listing(
        bytes({0xE4, 0x10, 0x3F, 0x14, 0x07, 0x0B, 0x07, 0x0E, 0x07, 0x11, 0x07, 0xE8, 0x00, 0x6F,
               0xE8, 0x01, 0x6F, 0xE8, 0x02, 0x6F, 0x68, 0x01, 0xF0, 0x1C, 0x9C, 0x1C, 0xFD, 0xAE,
               0xC5, 0x20, 0x00, 0xAE, 0xC5, 0x21, 0x00, 0xF7, 0x20, 0x5D, 0xFC, 0xF7, 0x20, 0xC5,
               0x21, 0x00, 0xC9, 0x20, 0x00, 0xCD, 0x00, 0x1F, 0x20, 0x00, 0x6F}),
        "0700", {},
        {"0700: e4 10     mov   a,$10",
         "0702: 3f 14 07  call  $0714",
         "0705:           dw    $070b,$070e,$0711",
         "070b: e8 00     mov   a,#$00",
         "070d: 6f        ret",
         "070e: e8 01     mov   a,#$01",
         "0710: 6f        ret",
         "0711: e8 02     mov   a,#$02",
         "0713: 6f        ret",
         "; takes its return address: the bytes after each call are its table",
         "0714: 68 01     cmp   a,#$01",
         "0716: f0 1c     beq   $0734",
         "0718: 9c        dec   a",
         "0719: 1c        asl   a",
         "071a: fd        mov   y,a",
         "071b: ae        pop   a",
         "071c: c5 20 00  mov   $0020,a",
         "071f: ae        pop   a",
         "0720: c5 21 00  mov   $0021,a",
         "0723: f7 20     mov   a,($20)+y",
         "0725: 5d        mov   x,a",
         "0726: fc        inc   y",
         "0727: f7 20     mov   a,($20)+y",
         "0729: c5 21 00  mov   $0021,a",
         "072c: c9 20 00  mov   $0020,x",
         "072f: cd 00     mov   x,#$00",
         "0731: 1f 20 00  jmp   ($0020+x)",
         "0734: 6f        ret"});
}

// The popping routine with its user's comment and its label: the user's comment lines first,
// then what the recognition decided, then the label line.
TEST_F(Tables, DecisionsStandAfterTheUsersCommentsAndBeforeTheLabel) {
    const std::string info = scratch.path("names.info");
    write_file(info, "range { start $0714; end $0714; type code; comment \"pops\"; };\n");
    expect_listing(
        bytes({0xE4, 0x10, 0x3F, 0x14, 0x07, 0x0B, 0x07, 0x0E, 0x07, 0x11, 0x07, 0xE8, 0x00, 0x6F,
               0xE8, 0x01, 0x6F, 0xE8, 0x02, 0x6F, 0x68, 0x01, 0xF0, 0x1C, 0x9C, 0x1C, 0xFD, 0xAE,
               0xC5, 0x20, 0x00, 0xAE, 0xC5, 0x21, 0x00, 0xF7, 0x20, 0x5D, 0xFC, 0xF7, 0x20, 0xC5,
               0x21, 0x00, 0xC9, 0x20, 0x00, 0xCD, 0x00, 0x1F, 0x20, 0x00, 0x6F}),
        "0700", {"-labels", "on", "-info", info},
        {"0700: e4 10     mov   a,$10",
         "0702: 3f 14 07  call  sub_0714",
         "dat_0705:  ; 0702",
         "0705:           dw    loc_070b,loc_070e,loc_0711",
         "loc_070b:  ; 0705",
         "070b: e8 00     mov   a,#$00",
         "070d: 6f        ret",
         "loc_070e:  ; 0705",
         "070e: e8 01     mov   a,#$01",
         "0710: 6f        ret",
         "loc_0711:  ; 0705",
         "0711: e8 02     mov   a,#$02",
         "0713: 6f        ret",
         "; pops",
         "; takes its return address: the bytes after each call are its table",
         "sub_0714:  ; 0702",
         "0714: 68 01     cmp   a,#$01",
         "0716: f0 1c     beq   loc_0734",
         "0718: 9c        dec   a",
         "0719: 1c        asl   a",
         "071a: fd        mov   y,a",
         "071b: ae        pop   a",
         "071c: c5 20 00  mov   $0020,a",
         "071f: ae        pop   a",
         "0720: c5 21 00  mov   $0021,a",
         "0723: f7 20     mov   a,($20)+y",
         "0725: 5d        mov   x,a",
         "0726: fc        inc   y",
         "0727: f7 20     mov   a,($20)+y",
         "0729: c5 21 00  mov   $0021,a",
         "072c: c9 20 00  mov   $0020,x",
         "072f: cd 00     mov   x,#$00",
         "0731: 1f 20 00  jmp   ($0020+x)",
         "loc_0734:  ; 0716",
         "0734: 6f        ret"});
}

// The rules that still refuse, each with its reason: a table below 0200 (x from and a,#1 /
// asl a, two values), and entries that cannot be code (each one inside the jump itself).
TEST_F(Tables, RefusedTablesSayWhy) {
    expect_listing(bytes({0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x80, 0x01, 0x6F}), "0400", {},
                   {"0400: e4 10     mov   a,$10", "0402: 28 01     and   a,#$01",
                    "0404: 1c        asl   a", "0405: 5d        mov   x,a",
                    "; table not followed: table below 0200", "0406: 1f 80 01  jmp   ($0180+x)",
                    "0409:           db    $6f"});
    expect_listing(
        bytes({0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x09, 0x04, 0x07, 0x04, 0x07, 0x04}),
        "0400", {},
        {"0400: e4 10     mov   a,$10", "0402: 28 01     and   a,#$01", "0404: 1c        asl   a",
         "0405: 5d        mov   x,a", "; table not followed: entries not code",
         "0406: 1f 09 04  jmp   ($0409+x)", "0409:           db    $07,$04,$07,$04"});
}

// mov a,#0 / mov $0906,a, a store into the displacement of the bra at 0905: the code after the
// bra is reached too.
TEST_F(Tables, PatchedBranchGoesBothWays) {
    const std::string program = bytes({0xE8, 0x00, 0xC5, 0x06, 0x09, 0x2F, 0x02, 0xE8, 0x01, 0x6F});
    expect_listing(program, "0900", {},
                   {"0900: e8 00     mov   a,#$00", "0902: c5 06 09  mov   $0906,a",
                    "0905: 2f 02     bra   $0909", "0907: e8 01     mov   a,#$01",
                    "0909: 6f        ret"});
    // Without the option the flow does not go there.
    write_file(in, program);
    EXPECT_TRUE(
        same_listing(listing_of_run(in, {"-load", "0900", "-pc", "0900", "-flow", "on"}, out),
                     listing_of({"0900: e8 00     mov   a,#$00", "0902: c5 06 09  mov   $0906,a",
                                 "0905: 2f 02     bra   $0909", "0907:           db    $e8",
                                 "0908:           db    $01", "0909: 6f        ret"})));
}

} // namespace
