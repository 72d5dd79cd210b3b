// End to end with -regs on: an access through dspdata names the DSP register that the code
// before it selected, followed along the lines: mov $f2,#$nn selects nn, and so does
// movw $f2,ya right after immediates into a and y; data lines, lines that a branch, jump or call
// reaches, other accesses to dspaddr and the end of the flow forget it.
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

struct SelectCase {
    const char* name;
    std::string input; // loaded at 0400 unless the options say otherwise
    std::vector<std::string> options;
    std::vector<std::string> expected;
};

// The select of flg, a write of dspdata and a read of it.
const std::string example = "\x8f\x6c\xf2"s // mov   $f2,#$6c
                            "\x8f\x20\xf3"s // mov   $f3,#$20
                            "\xe4\xf3"s;    // mov   a,$f3

// A whole image: the select of kon (8f 4c f2) at select, wrapping at the top, another right before
// access, and mov $f3,a at access.
std::string top_select_image(unsigned select, unsigned access) {
    std::string image(0x10000, '\xff');
    const std::string kon = "\x8f\x4c\xf2"s;
    for (unsigned i = 0; i < 3; ++i) {
        image[(select + i) % 0x10000] = kon[i];
        image[(access + 0x10000 - 3 + i) % 0x10000] = kon[i];
    }
    image[access] = '\xc4';
    image[access + 1] = '\xf3';
    return image;
}

// The write and the read after the select both name the register.
const std::vector<SelectCase> select_cases = {
    {"example",
     example,
     {"-load", "0200", "-pc", "0200", "-regs", "on"},
     {"0200: 8f 6c f2  mov   $f2,#$6c      ; dspaddr, flg",
      "0203: 8f 20 f3  mov   $f3,#$20      ; dspdata (flg)",
      "0206: e4 f3     mov   a,$f3         ; dspdata (flg)"}},
    {"without_regs",
     example,
     {"-load", "0200", "-pc", "0200"},
     {"0200: 8f 6c f2  mov   $f2,#$6c", "0203: 8f 20 f3  mov   $f3,#$20",
      "0206: e4 f3     mov   a,$f3"}},
    {"direct_page_word_and_memory_bit",
     "\x8f\x5c\xf2"s  // 0400 mov   $f2,#$5c
     "\xe4\xf3"s      // 0403 mov   a,$f3
     "\x8f\x7c\xf2"s  // 0405 mov   $f2,#$7c
     "\xc5\xf3\x00"s  // 0408 mov   $00f3,a
     "\x8f\x2d\xf2"s  // 040b mov   $f2,#$2d
     "\xaa\xf3\xe0"s, // 040e mov1  c,$00f3,7: e0f3, bit 7 of 00f3
     {"-regs", "on"},
     {"0400: 8f 5c f2  mov   $f2,#$5c      ; dspaddr, koff",
      "0403: e4 f3     mov   a,$f3         ; dspdata (koff)",
      "0405: 8f 7c f2  mov   $f2,#$7c      ; dspaddr, endx",
      "0408: c5 f3 00  mov   $00f3,a       ; dspdata (endx)",
      "040b: 8f 2d f2  mov   $f2,#$2d      ; dspaddr, pmon",
      "040e: aa f3 e0  mov1  c,$00f3,7     ; dspdata (pmon)"}},
    // 0a has no name; cc selects the mirror of 4c, kon.
    {"number_without_name_and_mirror",
     "\x8f\x0a\xf2"s  // 0400 mov   $f2,#$0a
     "\x8f\x20\xf3"s  // 0403 mov   $f3,#$20
     "\x8f\xcc\xf2"s  // 0406 mov   $f2,#$cc
     "\x8f\x01\xf3"s, // 0409 mov   $f3,#$01
     {"-regs", "on"},
     {"0400: 8f 0a f2  mov   $f2,#$0a      ; dspaddr",
      "0403: 8f 20 f3  mov   $f3,#$20      ; dspdata",
      "0406: 8f cc f2  mov   $f2,#$cc      ; dspaddr, kon",
      "0409: 8f 01 f3  mov   $f3,#$01      ; dspdata (kon)"}},
    // The second select names no dspdata; the access after it takes the second number.
    {"select_after_select",
     "\x8f\x6c\xf2"s  // 0400 mov   $f2,#$6c
     "\x8f\x4c\xf2"s  // 0403 mov   $f2,#$4c
     "\x8f\x01\xf3"s, // 0406 mov   $f3,#$01
     {"-regs", "on"},
     {"0400: 8f 6c f2  mov   $f2,#$6c      ; dspaddr, flg",
      "0403: 8f 4c f2  mov   $f2,#$4c      ; dspaddr, kon",
      "0406: 8f 01 f3  mov   $f3,#$01      ; dspdata (kon)"}},
    // Both operands reach dspdata, and each name is completed.
    {"every_name_in_the_comment",
     "\x8f\x72\xf2"s  // 0400 mov   $f2,#$72
     "\xfa\xf3\xf3"s, // 0403 mov   ($f3),($f3)
     {"-regs", "on"},
     {"0400: 8f 72 f2  mov   $f2,#$72      ; dspaddr, v7pitchl",
      "0403: fa f3 f3  mov   ($f3),($f3)   ; dspdata (v7pitchl), dspdata (v7pitchl)"}},
    // An immediate of f4 is a number, not the address of cpuio0.
    {"immediate_at_an_io_address",
     "\x8f\xf4\x12"s, // 0400 mov   $12,#$f4
     {"-regs", "on"},
     {"0400: 8f f4 12  mov   $12,#$f4"}},
    // Only mov $f2,#$nn selects: an or into dspaddr leaves the register unknown.
    {"or_into_dspaddr",
     "\x18\x4c\xf2"s // 0400 or    $f2,#$4c
     "\xc4\xf3"s,    // 0403 mov   $f3,a
     {"-regs", "on"},
     {"0400: 18 4c f2  or    $f2,#$4c      ; dspaddr",
      "0403: c4 f3     mov   $f3,a         ; dspdata"}},
    // The first line has no line before it, whatever the bytes before it in memory hold: a select
    // from ffff over the top to 0001, and one right before the first line.
    {"first_line_after_a_select_across_the_top",
     top_select_image(0xFFFF, 0x0400),
     {"-load", "0000", "-pc", "0400", "-stop", "0402", "-regs", "on"},
     {"0400: c4 f3     mov   $f3,a         ; dspdata"}},
    {"first_line_right_after_a_select_at_the_top",
     top_select_image(0xFFFD, 0x0000),
     {"-load", "0000", "-pc", "0000", "-stop", "0002", "-regs", "on"},
     {"0000: c4 f3     mov   $f3,a         ; dspdata"}},
    // With -flow on, the access is reached from its own entry after data that holds a select's
    // bytes: the line before it is a data line, not the instruction of a select.
    {"data_line_between",
     "\x8f\x6c\xf2"s // 0400 mov   $f2,#$6c
     "\x6f"s         // 0403 ret
     "\x8f\x4c\xf2"s // 0404 data
     "\x8f\x20\xf3"s // 0407 mov   $f3,#$20
     "\x6f"s,        // 040a ret
     {"-flow", "on", "-entry", "0400", "-entry", "0407", "-regs", "on"},
     {"0400: 8f 6c f2  mov   $f2,#$6c      ; dspaddr, flg", "0403: 6f        ret",
      "0404:           db    $8f,$4c,$f2", "0407: 8f 20 f3  mov   $f3,#$20      ; dspdata",
      "040a: 6f        ret"}},
};

// A line with its register comment: the columns and the text padded to 18 characters, then
// "  ; " and the names.
std::string commented(std::string line, const char* names) {
    line.resize(16 + 18, ' ');
    line += "  ; ";
    line += names;
    return line;
}

// The rule along the code, one case for each of its parts, all with -regs on.
const std::vector<SelectCase> along_the_code_cases = {
    {"unrelated_line_between",
     "\x8f\x02\xf2"s // 0400 mov   $f2,#$02
     "\xf5\x22\x07"s // 0403 mov   a,$0722+x
     "\xc4\xf3"s,    // 0406 mov   $f3,a
     {"-regs", "on"},
     {commented("0400: 8f 02 f2  mov   $f2,#$02", "dspaddr, v0pitchl"),
      "0403: f5 22 07  mov   a,$0722+x",
      commented("0406: c4 f3     mov   $f3,a", "dspdata (v0pitchl)")}},
    {"call_target_between",
     "\x8f\x4c\xf2"s  // 0400 mov   $f2,#$4c
     "\xc4\xf3"s      // 0403 mov   $f3,a
     "\x3f\x03\x04"s, // 0405 call  $0403
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"),
      commented("0403: c4 f3     mov   $f3,a", "dspdata"), "0405: 3f 03 04  call  $0403"}},
    {"branch_into_an_operand_byte",
     "\x8f\x4c\xf2"s // 0400 mov   $f2,#$4c
     "\x8f\x01\xf3"s // 0403 mov   $f3,#$01
     "\x2f\xfc"s,    // 0406 bra   $0404: 0406 + 2 - 4
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"),
      commented("0403: 8f 01 f3  mov   $f3,#$01", "dspdata (kon)"), "0406: 2f fc     bra   $0404"}},
    {"data_reference_to_the_access",
     "\x8f\x4c\xf2"s  // 0400 mov   $f2,#$4c
     "\xc4\xf3"s      // 0403 mov   $f3,a
     "\xe5\x03\x04"s, // 0405 mov   a,$0403
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"),
      commented("0403: c4 f3     mov   $f3,a", "dspdata (kon)"), "0405: e5 03 04  mov   a,$0403"}},
    {"pair_a_then_y",
     "\xe8\x4c\x8d\x01\xda\xf2\xc4\xf3"s, // mov a,#$4c; mov y,#$01; movw $f2,ya; mov $f3,a
     {"-regs", "on"},
     {"0400: e8 4c     mov   a,#$4c", "0402: 8d 01     mov   y,#$01",
      commented("0404: da f2     movw  $f2,ya", "dspaddr, dspdata (kon)"),
      commented("0406: c4 f3     mov   $f3,a", "dspdata (kon)")}},
    {"pair_y_then_a",
     "\x8d\x01\xe8\x4c\xda\xf2\xc4\xf3"s, // mov y,#$01; mov a,#$4c; movw $f2,ya; mov $f3,a
     {"-regs", "on"},
     {"0400: 8d 01     mov   y,#$01", "0402: e8 4c     mov   a,#$4c",
      commented("0404: da f2     movw  $f2,ya", "dspaddr, dspdata (kon)"),
      commented("0406: c4 f3     mov   $f3,a", "dspdata (kon)")}},
    {"pair_broken",
     "\xe8\x4c\x00\x8d\x01\xda\xf2\xc4\xf3"s, // mov a,#$4c; nop; mov y,#$01; movw; mov $f3,a
     {"-regs", "on"},
     {"0400: e8 4c     mov   a,#$4c", "0402: 00        nop", "0403: 8d 01     mov   y,#$01",
      commented("0405: da f2     movw  $f2,ya", "dspaddr"),
      commented("0407: c4 f3     mov   $f3,a", "dspdata")}},
    // 0a has no name: the movw names dspaddr alone.
    {"pair_without_a_name",
     "\xe8\x0a\x8d\x00\xda\xf2"s, // mov a,#$0a; mov y,#$00; movw $f2,ya
     {"-regs", "on"},
     {"0400: e8 0a     mov   a,#$0a", "0402: 8d 00     mov   y,#$00",
      commented("0404: da f2     movw  $f2,ya", "dspaddr")}},
    {"read_of_dspaddr_forgets",
     "\x8f\x4c\xf2\xe4\xf2\xc4\xf3"s, // mov $f2,#$4c; mov a,$f2; mov $f3,a
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"),
      commented("0403: e4 f2     mov   a,$f2", "dspaddr"),
      commented("0405: c4 f3     mov   $f3,a", "dspdata")}},
    // movw $f1,ya is named by its first address, control, and does not name dspaddr.
    {"word_at_f1_keeps",
     "\x8f\x4c\xf2\xda\xf1\xc4\xf3"s, // mov $f2,#$4c; movw $f1,ya; mov $f3,a
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"),
      commented("0403: da f1     movw  $f1,ya", "control"),
      commented("0405: c4 f3     mov   $f3,a", "dspdata (kon)")}},
    {"call_forgets",
     "\x8f\x4c\xf2\x3f\x00\x08\xc4\xf3"s, // mov $f2,#$4c; call $0800; mov $f3,a
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"), "0403: 3f 00 08  call  $0800",
      commented("0406: c4 f3     mov   $f3,a", "dspdata")}},
    // A select through a direct-page byte, its number in the instruction's third byte: unknown.
    {"select_from_a_direct_page_byte_forgets",
     "\x8f\x5c\xf2\xfa\x20\xf2\xc4\xf3\x6f"s, // mov $f2,#$5c; mov ($f2),($20); mov $f3,a; ret
     {"-regs", "on"},
     {commented("0400: 8f 5c f2  mov   $f2,#$5c", "dspaddr, koff"),
      commented("0403: fa 20 f2  mov   ($f2),($20)", "dspaddr"),
      commented("0406: c4 f3     mov   $f3,a", "dspdata"), "0408: 6f        ret"}},
    {"conditional_branch_keeps",
     "\x8f\x4c\xf2"s // 0400 mov   $f2,#$4c
     "\xd0\x02"s     // 0403 bne   $0407: 0403 + 2 + 2
     "\xc4\xf3"s     // 0405 mov   $f3,a
     "\x00"s,        // 0407 nop
     {"-regs", "on"},
     {commented("0400: 8f 4c f2  mov   $f2,#$4c", "dspaddr, kon"), "0403: d0 02     bne   $0407",
      commented("0405: c4 f3     mov   $f3,a", "dspdata (kon)"), "0407: 00        nop"}},
};

// With -labels on and -asar on: the padding to 24, and label lines between the two.
const std::vector<SelectCase> label_cases = {
    // Among the longest lines there are: the columns, the padding and twice a long name.
    {"every_name_with_labels_on",
     "\x8f\x72\xf2"s  // 0400 mov   $f2,#$72
     "\xfa\xf3\xf3"s, // 0403 mov   ($f3),($f3)
     {"-regs", "on", "-labels", "on"},
     {"0400: 8f 72 f2  mov   $f2,#$72            ; dspaddr, v7pitchl",
      "0403: fa f3 f3  mov   ($f3),($f3)         ; dspdata (v7pitchl), dspdata (v7pitchl)"}},
    // A select before a loop's label does not name the loop's accesses: the branch back reaches
    // them without the select.
    {"branch_target_between",
     "\x8f\x6c\xf2"s // 0400 mov   $f2,#$6c
     "\x8f\x20\xf3"s // 0403 mov   $f3,#$20
     "\x2f\xfb"s,    // 0406 bra   $0403: 0406 + 2 - 5
     {"-regs", "on", "-labels", "on"},
     {"0400: 8f 6c f2  mov   $f2,#$6c            ; dspaddr, flg", "loc_0403:  ; 0406",
      "0403: 8f 20 f3  mov   $f3,#$20            ; dspdata", "0406: 2f fb     bra   loc_0403"}},
    {"branch_target_between_in_the_source",
     "\x8f\x6c\xf2"s // 0400 mov   $f2,#$6c
     "\x8f\x20\xf3"s // 0403 mov   $f3,#$20
     "\x2f\xfb"s,    // 0406 bra   $0403: 0406 + 2 - 5
     {"-regs", "on", "-asar", "on"},
     {"arch spc700", "norom", "org $0000", "base $0400",
      "    mov   $f2,#$6c            ; dspaddr, flg", "loc_0403:  ; 0406",
      "    mov   $f3,#$20            ; dspdata", "    bra   loc_0403"}},
    // A branch into the operand byte of the write labels its line and does not forget the
    // register there.
    {"branch_into_an_operand_byte",
     "\x8f\x6c\xf2"s // 0400 mov   $f2,#$6c
     "\x8f\x20\xf3"s // 0403 mov   $f3,#$20
     "\xd0\xfc"s,    // 0406 bne   $0404: 0406 + 2 - 4
     {"-regs", "on", "-labels", "on"},
     {"0400: 8f 6c f2  mov   $f2,#$6c            ; dspaddr, flg", "loc_0403:  ; 0406",
      "0403: 8f 20 f3  mov   $f3,#$20            ; dspdata (flg)",
      "0406: d0 fc     bne   loc_0403+1"}},
    // A branch to the mov y does not break the pair: only the three lines count.
    {"pair_whatever_refers_to_it",
     "\xe8\x4c"s  // 0400 mov   a,#$4c
     "\x8d\x01"s  // 0402 mov   y,#$01
     "\xda\xf2"s  // 0404 movw  $f2,ya
     "\xc4\xf3"s  // 0406 mov   $f3,a
     "\x2f\xf8"s, // 0408 bra   $0402: 0408 + 2 - 8
     {"-regs", "on", "-labels", "on"},
     {"0400: e8 4c     mov   a,#$4c", "loc_0402:  ; 0408", "0402: 8d 01     mov   y,#$01",
      "0404: da f2     movw  $f2,ya              ; dspaddr, dspdata (kon)",
      "0406: c4 f3     mov   $f3,a               ; dspdata (kon)",
      "0408: 2f f8     bra   loc_0402"}},
};

void expect_listings(const std::vector<SelectCase>& cases) {
    const ScratchDir scratch;
    const std::string in = scratch.path("in.bin");
    const std::string out = scratch.path("out.s");
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, c.input);
        std::vector<std::string> options = {"-load", "0400", "-pc", "0400"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out), listing_of(c.expected)));
    }
}

TEST(DspSelect, AccessAfterTheSelectNamesTheRegister) { expect_listings(select_cases); }

TEST(DspSelect, LabelLinesDoNotCount) { expect_listings(label_cases); }

TEST(DspSelect, SelectionFollowsTheCode) { expect_listings(along_the_code_cases); }

// A byte of the user's data between the immediates breaks the pair of the movw, and between a
// select and an access forgets the register.
TEST(DspSelect, DataOfTheUsersBetweenThePairsLines) {
    const ScratchDir scratch;
    const std::string in = scratch.path("in.bin");
    const std::string info = scratch.path("in.info");
    const std::string out = scratch.path("out.s");
    write_file(in, "\xe8\x5c\xff\x8d\x00\xda\xf2\x6f"s);
    write_file(info, "range { start $0402; end $0402; type bytetable; };\n");
    EXPECT_TRUE(same_listing(
        listing_of_run(in, {"-load", "0400", "-pc", "0400", "-regs", "on", "-info", info}, out),
        listing_of({"0400: e8 5c     mov   a,#$5c", "0402:           db    $ff",
                    "0403: 8d 00     mov   y,#$00",
                    "0405: da f2     movw  $f2,ya              ; dspaddr",
                    "0407: 6f        ret"})));
    write_file(in, "\x8f\x5c\xf2\xff\xc4\xf3\x6f"s);
    write_file(info, "range { start $0403; end $0403; type bytetable; };\n");
    EXPECT_TRUE(same_listing(
        listing_of_run(in, {"-load", "0400", "-pc", "0400", "-regs", "on", "-info", info}, out),
        listing_of({"0400: 8f 5c f2  mov   $f2,#$5c            ; dspaddr, koff",
                    "0403:           db    $ff",
                    "0404: c4 f3     mov   $f3,a               ; dspdata",
                    "0406: 6f        ret"})));
}

} // namespace
