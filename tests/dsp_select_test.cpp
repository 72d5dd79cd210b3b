// End to end with -regs on: an access through dspdata right after mov $f2,#$nn names the DSP
// register that nn selected.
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

// Only the line right after the select names the register; the read after it does not.
const std::vector<SelectCase> select_cases = {
    {"example",
     example,
     {"-load", "0200", "-pc", "0200", "-regs", "on"},
     {"0200: 8f 6c f2  mov   $f2,#$6c      ; dspaddr, flg",
      "0203: 8f 20 f3  mov   $f3,#$20      ; dspdata (flg)",
      "0206: e4 f3     mov   a,$f3         ; dspdata"}},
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

// With -labels on and -asar on: the padding to 24, and label lines between the two.
const std::vector<SelectCase> label_cases = {
    // Among the longest lines there are: the columns, the padding and twice a long name.
    {"every_name_with_labels_on",
     "\x8f\x72\xf2"s  // 0400 mov   $f2,#$72
     "\xfa\xf3\xf3"s, // 0403 mov   ($f3),($f3)
     {"-regs", "on", "-labels", "on"},
     {"0400: 8f 72 f2  mov   $f2,#$72            ; dspaddr, v7pitchl",
      "0403: fa f3 f3  mov   ($f3),($f3)         ; dspdata (v7pitchl), dspdata (v7pitchl)"}},
    // A label line does not count, nor does the branch that lands between the two.
    {"label_line_between",
     "\x8f\x6c\xf2"s // 0400 mov   $f2,#$6c
     "\x8f\x20\xf3"s // 0403 mov   $f3,#$20
     "\x2f\xfb"s,    // 0406 bra   $0403: 0406 + 2 - 5
     {"-regs", "on", "-labels", "on"},
     {"0400: 8f 6c f2  mov   $f2,#$6c            ; dspaddr, flg", "loc_0403:  ; 0406",
      "0403: 8f 20 f3  mov   $f3,#$20            ; dspdata (flg)",
      "0406: 2f fb     bra   loc_0403"}},
    {"label_line_between_in_the_source",
     "\x8f\x6c\xf2"s // 0400 mov   $f2,#$6c
     "\x8f\x20\xf3"s // 0403 mov   $f3,#$20
     "\x2f\xfb"s,    // 0406 bra   $0403: 0406 + 2 - 5
     {"-regs", "on", "-asar", "on"},
     {"arch spc700", "norom", "org $0000", "base $0400",
      "    mov   $f2,#$6c            ; dspaddr, flg", "loc_0403:  ; 0406",
      "    mov   $f3,#$20            ; dspdata (flg)", "    bra   loc_0403"}},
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

} // namespace
