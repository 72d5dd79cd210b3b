// End to end with -tables on, as a driver's author writes its dispatches: an instruction that
// leaves the index alone before the jump, an index that is a constant on one path, a guard in the
// caller before a call, stores that overwrite the index's byte, and the comment lines that say
// what was decided, in their place among the user's comments, aliases and labels.
#include "test_support.h"

#include <gtest/gtest.h>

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

// The inline table's routine at 0620: cmp a,#$01 / beq fast / dec a / asl a / mov y,a, then
// back: pop a / mov $20,a / pop a / mov $21,a / mov a,($20)+y / mov x,a / inc y /
// mov a,($20)+y / mov $21,a / mov $20,x / mov x,#$00 / jmp ($0020+x), and fast: mov y,#$00 /
// jmp back. Its caller at 0600: mov a,$f7 / beq out / cmp a,#$03 / bcs out / call 0620 / two
// words / out: ret, the handlers (mov a,#n / ret) after it, stops (ff) up to the routine.
std::string guarded_inline_table() {
    return bytes({0xE4, 0xF7, 0xF0, 0x0B, 0x68, 0x03, 0xB0, 0x07, 0x3F, 0x20, 0x06, 0x10, 0x06,
                  0x13, 0x06, 0x6F, 0xE8, 0x00, 0x6F, 0xE8, 0x01, 0x6F, 0xFF, 0xFF, 0xFF, 0xFF,
                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x68, 0x01, 0xF0, 0x18, 0x9C, 0x1C, 0xFD,
                  0xAE, 0xC4, 0x20, 0xAE, 0xC4, 0x21, 0xF7, 0x20, 0x5D, 0xFC, 0xF7, 0x20, 0xC4,
                  0x21, 0xD8, 0x20, 0xCD, 0x00, 0x1F, 0x20, 0x00, 0x8D, 0x00, 0x5F, 0x27, 0x06});
}

// The routine's lines from its cmp on, with their labels.
const std::vector<std::string> inline_routine_lines = {"0620: 68 01     cmp   a,#$01",
                                                       "0622: f0 18     beq   loc_063c",
                                                       "0624: 9c        dec   a",
                                                       "0625: 1c        asl   a",
                                                       "0626: fd        mov   y,a",
                                                       "loc_0627:  ; 063e",
                                                       "0627: ae        pop   a",
                                                       "0628: c4 20     mov   $20,a",
                                                       "062a: ae        pop   a",
                                                       "062b: c4 21     mov   $21,a",
                                                       "062d: f7 20     mov   a,($20)+y",
                                                       "062f: 5d        mov   x,a",
                                                       "0630: fc        inc   y",
                                                       "0631: f7 20     mov   a,($20)+y",
                                                       "0633: c4 21     mov   $21,a",
                                                       "0635: d8 20     mov   $20,x",
                                                       "0637: cd 00     mov   x,#$00",
                                                       "0639: 1f 20 00  jmp   ($0020+x)",
                                                       "loc_063c:  ; 0622",
                                                       "063c: 8d 00     mov   y,#$00",
                                                       "063e: 5f 27 06  jmp   loc_0627"};

std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class TableAcceptance : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");
    std::string info = scratch.path("names.info");

    ::testing::AssertionResult listed(const std::string& input, const std::string& load,
                                      std::vector<std::string> options,
                                      const std::vector<std::string>& lines) {
        write_file(in, input);
        options.insert(options.begin(), {"-load", load, "-pc", load, "-tables", "on"});
        return same_listing(listing_of_run(in, options, out), listing_of(lines));
    }
};

// cmp a,#$0a / bcs out / asl a / mov x,a / lsr a / jmp ($040c+x): the lsr leaves x alone, the
// guard bounds the table to ten words, and each handler is code.
TEST_F(TableAcceptance, AnInstructionThatLeavesTheIndexAloneBeforeTheJump) {
    std::vector<unsigned> program = {0xE4, 0x10, 0x68, 0x0A, 0xB0, 0x38,
                                     0x1C, 0x5D, 0x5C, 0x1F, 0x0C, 0x04};
    std::vector<std::string> lines = {"0400: e4 10     mov   a,$10",
                                      "0402: 68 0a     cmp   a,#$0a",
                                      "0404: b0 38     bcs   loc_043e",
                                      "0406: 1c        asl   a",
                                      "0407: 5d        mov   x,a",
                                      "0408: 5c        lsr   a",
                                      "0409: 1f 0c 04  jmp   (dat_040c+x)",
                                      "dat_040c:  ; 0409",
                                      "040c:           dw    loc_0420,loc_0423,loc_0426,loc_0429",
                                      "0414:           dw    loc_042c,loc_042f,loc_0432,loc_0435",
                                      "041c:           dw    loc_0438,loc_043b"};
    for (unsigned n = 0; n < 10; ++n) {
        program.insert(program.end(), {0x20 + 3 * n, 0x04});
    }
    for (unsigned n = 0; n < 10; ++n) {
        program.insert(program.end(), {0xE8, n, 0x6F});
        const unsigned at = 0x0420 + 3 * n;
        const unsigned word_line = 0x040C + 8 * (n / 4);
        char text[64];
        std::snprintf(text, sizeof text, "loc_%04x:  ; %04x", at, word_line);
        lines.emplace_back(text);
        std::snprintf(text, sizeof text, "%04x: e8 %02x     mov   a,#$%02x", at, n, n);
        lines.emplace_back(text);
        std::snprintf(text, sizeof text, "%04x: 6f        ret", at + 2);
        lines.emplace_back(text);
    }
    program.push_back(0x6F);
    lines.insert(lines.end(), {"loc_043e:  ; 0404", "043e: 6f        ret"});
    EXPECT_TRUE(listed(bytes(program), "0400", {"-labels", "on"}, lines));
}

// The guard in the caller bounds y (a of 1 or 2: 0 on the fast path, 2 on the other), so the
// two words after the call are its table, and the ret after them is reached by the branches.
TEST_F(TableAcceptance, AGuardInTheCallerAndAConstantIndexOnTheFastPath) {
    EXPECT_TRUE(
        listed(guarded_inline_table(), "0600", {"-labels", "on"},
               joined({"0600: e4 f7     mov   a,$f7", "0602: f0 0b     beq   loc_060f",
                       "0604: 68 03     cmp   a,#$03", "0606: b0 07     bcs   loc_060f",
                       "0608: 3f 20 06  call  sub_0620", "dat_060b:  ; 0608",
                       "060b:           dw    loc_0610,loc_0613", "loc_060f:  ; 0602, 0606",
                       "060f: 6f        ret", "loc_0610:  ; 060b", "0610: e8 00     mov   a,#$00",
                       "0612: 6f        ret", "loc_0613:  ; 060b", "0613: e8 01     mov   a,#$01",
                       "0615: 6f        ret", "0616:           db    $ff,$ff",
                       "0618:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                       "; takes its return address: the bytes after each call are its table",
                       "sub_0620:  ; 0608"},
                      inline_routine_lines)));
}

// The user's comment, the line of the aliases, then the decision, then the label line, whether
// the names come from one info file's two groups at the routine or at a refused jump, and the
// same in the source.
TEST_F(TableAcceptance, DecisionsStandAfterTheAliasesAndBeforeTheLabel) {
    write_file(info, "label { name \"Pops\"; addr $0620; };\n"
                     "label { name \"Takes\"; addr $0620; comment \"takes its words\"; };\n");
    EXPECT_TRUE(
        listed(guarded_inline_table(), "0600", {"-labels", "on", "-info", info},
               joined({"0600: e4 f7     mov   a,$f7",
                       "0602: f0 0b     beq   loc_060f",
                       "0604: 68 03     cmp   a,#$03",
                       "0606: b0 07     bcs   loc_060f",
                       "0608: 3f 20 06  call  Takes",
                       "dat_060b:  ; 0608",
                       "060b:           dw    loc_0610,loc_0613",
                       "loc_060f:  ; 0602, 0606",
                       "060f: 6f        ret",
                       "loc_0610:  ; 060b",
                       "0610: e8 00     mov   a,#$00",
                       "0612: 6f        ret",
                       "loc_0613:  ; 060b",
                       "0613: e8 01     mov   a,#$01",
                       "0615: 6f        ret",
                       "0616:           db    $ff,$ff",
                       "0618:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                       "; takes its words",
                       "; also Pops",
                       "; takes its return address: the bytes after each call are its table",
                       "Takes:  ; 0608"},
                      inline_routine_lines)));

    // mov a,$10 / and a,#$01 / asl a / mov x,a / jmp ($0180+x): refused, its table below 0200.
    write_file(info, "label { name \"First\"; addr $0406; };\n"
                     "label { name \"Second\"; addr $0406; comment \"the jump\"; };\n");
    const std::string refused = bytes({0xE4, 0x10, 0x28, 0x01, 0x1C, 0x5D, 0x1F, 0x80, 0x01, 0x6F});
    EXPECT_TRUE(listed(refused, "0400", {"-asar", "on", "-info", info},
                       {"arch spc700", "norom", "org $0000", "base $0400", "    mov   a,$10",
                        "    and   a,#$01", "    asl   a", "    mov   x,a", "; the jump",
                        "; also First", "; table not followed: table below 0200",
                        "Second:", "    jmp   ($0180+x)", "    db    $6f"}));
}

// mov a,$10 / bne the call / pop psw / call 0520, three words after it, then the popping
// routine dec a / asl a / mov y,a / pop a / mov $20,a / pop a / mov $21,a / mov a,($20)+y / ...
// On the path through pop psw P is unknown, so is the pointer: the path that knows it decides.
TEST_F(TableAcceptance, APathThatKnowsNoPointerLeavesTheCallToTheOthers) {
    std::vector<unsigned> program = {0xE4, 0x10, 0xD0, 0x01, 0x8E, 0x3F, 0x20, 0x05,
                                     0x0E, 0x05, 0x11, 0x05, 0x14, 0x05, 0xE8, 0x00,
                                     0x6F, 0xE8, 0x01, 0x6F, 0xE8, 0x02, 0x6F};
    program.resize(0x20, 0xFF);
    program.insert(program.end(),
                   {0x9C, 0x1C, 0xFD, 0xAE, 0xC4, 0x20, 0xAE, 0xC4, 0x21, 0xF7, 0x20, 0x5D,
                    0xFC, 0xF7, 0x20, 0xC4, 0x21, 0xD8, 0x20, 0xCD, 0x00, 0x1F, 0x20, 0x00});
    EXPECT_TRUE(listed(bytes(program), "0500", {},
                       {"0500: e4 10     mov   a,$10",
                        "0502: d0 01     bne   $0505",
                        "0504: 8e        pop   psw",
                        "0505: 3f 20 05  call  $0520",
                        "0508:           dw    $050e,$0511,$0514",
                        "050e: e8 00     mov   a,#$00",
                        "0510: 6f        ret",
                        "0511: e8 01     mov   a,#$01",
                        "0513: 6f        ret",
                        "0514: e8 02     mov   a,#$02",
                        "0516: 6f        ret",
                        "0517:           db    $ff",
                        "0518:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                        "; takes its return address: the bytes after each call are its table",
                        "0520: 9c        dec   a",
                        "0521: 1c        asl   a",
                        "0522: fd        mov   y,a",
                        "0523: ae        pop   a",
                        "0524: c4 20     mov   $20,a",
                        "0526: ae        pop   a",
                        "0527: c4 21     mov   $21,a",
                        "0529: f7 20     mov   a,($20)+y",
                        "052b: 5d        mov   x,a",
                        "052c: fc        inc   y",
                        "052d: f7 20     mov   a,($20)+y",
                        "052f: c4 21     mov   $21,a",
                        "0531: d8 20     mov   $20,x",
                        "0533: cd 00     mov   x,#$00",
                        "0535: 1f 20 00  jmp   ($0020+x)"}));
}

// mov $10,#$02, then a store that may overwrite $10 (or setp, after which $10 is 0110), then
// mov a,$10 / asl a / mov x,a / jmp (table+x): the index is any even value, the table of three
// words is bounded by its first handler, and every handler is code.
struct Clobber {
    const char* name;
    std::vector<unsigned> store;
    const char* text; // the store's line after its address and bytes
};

class ClobberedIndex : public ::testing::TestWithParam<Clobber> {};

TEST_P(ClobberedIndex, EveryHandlerIsReached) {
    const Clobber& clobber = GetParam();
    ScratchDir scratch;
    std::vector<unsigned> program = {0x8F, 0x02, 0x10};
    program.insert(program.end(), clobber.store.begin(), clobber.store.end());
    const unsigned load = 0x0704 + static_cast<unsigned>(clobber.store.size()) - 1;
    const unsigned jump = load + 4; // after mov a,$10 / asl a / mov x,a
    const unsigned table = jump + 3;
    const unsigned first = table + 6;
    program.insert(program.end(), {0xE4, 0x10, 0x1C, 0x5D, 0x1F, table & 0xFF, table >> 8});
    for (unsigned n = 0; n < 3; ++n) {
        program.insert(program.end(), {(first + 3 * n) & 0xFF, (first + 3 * n) >> 8});
    }
    for (unsigned n = 0; n < 3; ++n) {
        program.insert(program.end(), {0xE8, n, 0x6F});
    }
    std::string store_bytes;
    for (const unsigned value : clobber.store) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", value);
        store_bytes += hex;
    }
    store_bytes.resize(10, ' ');
    char text[96];
    std::vector<std::string> lines = {"0700: 8f 02 10  mov   $10,#$02",
                                      "0703: " + store_bytes + clobber.text};
    const auto add = [&](const char* format, auto... values) {
        std::snprintf(text, sizeof text, format, values...);
        lines.emplace_back(text);
    };
    add("%04x: e4 10     mov   a,$10", load);
    add("%04x: 1c        asl   a", load + 2);
    add("%04x: 5d        mov   x,a", load + 3);
    add("%04x: 1f %02x %02x  jmp   ($%04x+x)", jump, table & 0xFF, table >> 8, table);
    add("%04x:           dw    $%04x,$%04x,$%04x", table, first, first + 3, first + 6);
    for (unsigned n = 0; n < 3; ++n) {
        add("%04x: e8 %02x     mov   a,#$%02x", first + 3 * n, n, n);
        add("%04x: 6f        ret", first + 3 * n + 2);
    }
    const std::string in = scratch.path("in.bin");
    write_file(in, bytes(program));
    EXPECT_TRUE(same_listing(listing_of_run(in, {"-load", "0700", "-pc", "0700", "-tables", "on"},
                                            scratch.path("out.s")),
                             listing_of(lines)));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ClobberedIndex,
    ::testing::Values(Clobber{"x_indirect", {0xC6}, "mov   (x),a"},
                      Clobber{"x_increment", {0xAF}, "mov   (x)+,a"},
                      Clobber{"page_x", {0xD4, 0x00}, "mov   $00+x,a"},
                      Clobber{"pointer_y", {0xD7, 0x30}, "mov   ($30)+y,a"},
                      Clobber{"absolute_x", {0xD5, 0x00, 0x00}, "mov   $0000+x,a"},
                      Clobber{"setp", {0x40}, "setp"}),
    [](const ::testing::TestParamInfo<Clobber>& param) { return std::string(param.param.name); });

} // namespace
