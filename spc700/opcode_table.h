// The opcode table: the rows as compile-time data, from which the decoder's operand shapes and
// the formatter's text forms are built. It is the library's own; callers see decoded records.
#pragma once

#include "spc700/spc700.h"

namespace spc700 {

// How the bytes after the opcode feed a template's operand markers, in marker order.
enum class OperandLayout : std::uint8_t {
    implied,     // no operand byte
    byte1,       // one marker on pc+1
    word1,       // one marker on the word at pc+1, low byte first
    byte1_byte2, // first marker on pc+1, second on pc+2
    byte2_byte1, // first marker on pc+2, second on pc+1
};

// One row of the opcode table. "template" is a C++ keyword, hence template_text.
struct OpcodeEntry {
    const char* template_text; // the listing's text with "*b", "*w", "*m", "*r" operand markers
    std::uint8_t length;       // 1 to 3, the opcode byte included
    OperandLayout layout;
    FlowClass flow;
};

// Offsets from pc that the first and second operand markers read at.
using OperandOffsets = std::array<std::uint8_t, 2>;

// The operand offsets of each layout, in marker order; unused positions are 0.
constexpr OperandOffsets operand_offsets(OperandLayout layout) {
    switch (layout) {
    case OperandLayout::implied:
        return {0, 0};
    case OperandLayout::byte1:
    case OperandLayout::word1:
        return {1, 0};
    case OperandLayout::byte1_byte2:
        return {1, 2};
    case OperandLayout::byte2_byte1:
        return {2, 1};
    }
    return {0, 0};
}

// The short names of the table's columns stay in here.
namespace table_columns {

using enum OperandLayout;

// Flow classes, in short.
constexpr FlowClass next = FlowClass::falls_through;
constexpr FlowClass branch = FlowClass::conditional_branch;
constexpr FlowClass bra = FlowClass::always_branch;
constexpr FlowClass jump = FlowClass::jump;
constexpr FlowClass jumpx = FlowClass::indirect_jump;
constexpr FlowClass call = FlowClass::call;
constexpr FlowClass pcall = FlowClass::page_call;
constexpr FlowClass tcall = FlowClass::table_call;
constexpr FlowClass brk = FlowClass::software_break;
constexpr FlowClass ret = FlowClass::subroutine_return;
constexpr FlowClass halt = FlowClass::halt;

// Every byte value is an instruction, so the table has no gaps and no fallback row. Lengths and
// operand order follow the processor's encoding; the text is the listing's own syntax.
// Rows marked byte2_byte1 name the destination first although the instruction stores it in its
// third byte: "mov   $*b,#$*b" is 8F imm dp, "mov   ($*b),($*b)" is FA src dst.
// The flow class says where the program goes after the instruction; what each operand is
// follows from the template's text (operand_shapes.h).
// clang-format off
inline constexpr std::array<OpcodeEntry, 256> opcode_rows{{
    // 0x0_ ------------------------------------------------------------
    /* 0x00 */ {"nop",                1, implied,     next},
    /* 0x01 */ {"tcall 0",            1, implied,     tcall},
    /* 0x02 */ {"set0  $*b",          2, byte1,       next},
    /* 0x03 */ {"bbs0  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x04 */ {"or    a,$*b",        2, byte1,       next},
    /* 0x05 */ {"or    a,$*w",        3, word1,       next},
    /* 0x06 */ {"or    a,(x)",        1, implied,     next},
    /* 0x07 */ {"or    a,($*b+x)",    2, byte1,       next},
    /* 0x08 */ {"or    a,#$*b",       2, byte1,       next},
    /* 0x09 */ {"or    ($*b),($*b)",  3, byte2_byte1, next},
    /* 0x0A */ {"or1   c,$*m",        3, word1,       next},
    /* 0x0B */ {"asl   $*b",          2, byte1,       next},
    /* 0x0C */ {"asl   $*w",          3, word1,       next},
    /* 0x0D */ {"push  psw",          1, implied,     next},
    /* 0x0E */ {"tset1 $*w",          3, word1,       next},
    /* 0x0F */ {"brk",                1, implied,     brk},
    // 0x1_ ------------------------------------------------------------
    /* 0x10 */ {"bpl   $*r",          2, byte1,       branch},
    /* 0x11 */ {"tcall 1",            1, implied,     tcall},
    /* 0x12 */ {"clr0  $*b",          2, byte1,       next},
    /* 0x13 */ {"bbc0  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x14 */ {"or    a,$*b+x",      2, byte1,       next},
    /* 0x15 */ {"or    a,$*w+x",      3, word1,       next},
    /* 0x16 */ {"or    a,$*w+y",      3, word1,       next},
    /* 0x17 */ {"or    a,($*b)+y",    2, byte1,       next},
    /* 0x18 */ {"or    $*b,#$*b",     3, byte2_byte1, next},
    /* 0x19 */ {"or    (x),(y)",      1, implied,     next},
    /* 0x1A */ {"decw  $*b",          2, byte1,       next},
    /* 0x1B */ {"asl   $*b+x",        2, byte1,       next},
    /* 0x1C */ {"asl   a",            1, implied,     next},
    /* 0x1D */ {"dec   x",            1, implied,     next},
    /* 0x1E */ {"cmp   x,$*w",        3, word1,       next},
    /* 0x1F */ {"jmp   ($*w+x)",      3, word1,       jumpx},
    // 0x2_ ------------------------------------------------------------
    /* 0x20 */ {"clrp",               1, implied,     next},
    /* 0x21 */ {"tcall 2",            1, implied,     tcall},
    /* 0x22 */ {"set1  $*b",          2, byte1,       next},
    /* 0x23 */ {"bbs1  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x24 */ {"and   a,$*b",        2, byte1,       next},
    /* 0x25 */ {"and   a,$*w",        3, word1,       next},
    /* 0x26 */ {"and   a,(x)",        1, implied,     next},
    /* 0x27 */ {"and   a,($*b+x)",    2, byte1,       next},
    /* 0x28 */ {"and   a,#$*b",       2, byte1,       next},
    /* 0x29 */ {"and   ($*b),($*b)",  3, byte2_byte1, next},
    /* 0x2A */ {"or1   c,!($*m)",     3, word1,       next},
    /* 0x2B */ {"rol   $*b",          2, byte1,       next},
    /* 0x2C */ {"rol   $*w",          3, word1,       next},
    /* 0x2D */ {"push  a",            1, implied,     next},
    /* 0x2E */ {"cbne  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x2F */ {"bra   $*r",          2, byte1,       bra},
    // 0x3_ ------------------------------------------------------------
    /* 0x30 */ {"bmi   $*r",          2, byte1,       branch},
    /* 0x31 */ {"tcall 3",            1, implied,     tcall},
    /* 0x32 */ {"clr1  $*b",          2, byte1,       next},
    /* 0x33 */ {"bbc1  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x34 */ {"and   a,$*b+x",      2, byte1,       next},
    /* 0x35 */ {"and   a,$*w+x",      3, word1,       next},
    /* 0x36 */ {"and   a,$*w+y",      3, word1,       next},
    /* 0x37 */ {"and   a,($*b)+y",    2, byte1,       next},
    /* 0x38 */ {"and   $*b,#$*b",     3, byte2_byte1, next},
    /* 0x39 */ {"and   (x),(y)",      1, implied,     next},
    /* 0x3A */ {"incw  $*b",          2, byte1,       next},
    /* 0x3B */ {"rol   $*b+x",        2, byte1,       next},
    /* 0x3C */ {"rol   a",            1, implied,     next},
    /* 0x3D */ {"inc   x",            1, implied,     next},
    /* 0x3E */ {"cmp   x,$*b",        2, byte1,       next},
    /* 0x3F */ {"call  $*w",          3, word1,       call},
    // 0x4_ ------------------------------------------------------------
    /* 0x40 */ {"setp",               1, implied,     next},
    /* 0x41 */ {"tcall 4",            1, implied,     tcall},
    /* 0x42 */ {"set2  $*b",          2, byte1,       next},
    /* 0x43 */ {"bbs2  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x44 */ {"eor   a,$*b",        2, byte1,       next},
    /* 0x45 */ {"eor   a,$*w",        3, word1,       next},
    /* 0x46 */ {"eor   a,(x)",        1, implied,     next},
    /* 0x47 */ {"eor   a,($*b+x)",    2, byte1,       next},
    /* 0x48 */ {"eor   a,#$*b",       2, byte1,       next},
    /* 0x49 */ {"eor   ($*b),($*b)",  3, byte2_byte1, next},
    /* 0x4A */ {"and1  c,$*m",        3, word1,       next},
    /* 0x4B */ {"lsr   $*b",          2, byte1,       next},
    /* 0x4C */ {"lsr   $*w",          3, word1,       next},
    /* 0x4D */ {"push  x",            1, implied,     next},
    /* 0x4E */ {"tclr1 $*w",          3, word1,       next},
    /* 0x4F */ {"pcall $*b",          2, byte1,       pcall},
    // 0x5_ ------------------------------------------------------------
    /* 0x50 */ {"bvc   $*r",          2, byte1,       branch},
    /* 0x51 */ {"tcall 5",            1, implied,     tcall},
    /* 0x52 */ {"clr2  $*b",          2, byte1,       next},
    /* 0x53 */ {"bbc2  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x54 */ {"eor   a,$*b+x",      2, byte1,       next},
    /* 0x55 */ {"eor   a,$*w+x",      3, word1,       next},
    /* 0x56 */ {"eor   a,$*w+y",      3, word1,       next},
    /* 0x57 */ {"eor   a,($*b)+y",    2, byte1,       next},
    /* 0x58 */ {"eor   $*b,#$*b",     3, byte2_byte1, next},
    /* 0x59 */ {"eor   (x),(y)",      1, implied,     next},
    /* 0x5A */ {"cmpw  ya,$*b",       2, byte1,       next},
    /* 0x5B */ {"lsr   $*b+x",        2, byte1,       next},
    /* 0x5C */ {"lsr   a",            1, implied,     next},
    /* 0x5D */ {"mov   x,a",          1, implied,     next},
    /* 0x5E */ {"cmp   y,$*w",        3, word1,       next},
    /* 0x5F */ {"jmp   $*w",          3, word1,       jump},
    // 0x6_ ------------------------------------------------------------
    /* 0x60 */ {"clrc",               1, implied,     next},
    /* 0x61 */ {"tcall 6",            1, implied,     tcall},
    /* 0x62 */ {"set3  $*b",          2, byte1,       next},
    /* 0x63 */ {"bbs3  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x64 */ {"cmp   a,$*b",        2, byte1,       next},
    /* 0x65 */ {"cmp   a,$*w",        3, word1,       next},
    /* 0x66 */ {"cmp   a,(x)",        1, implied,     next},
    /* 0x67 */ {"cmp   a,($*b+x)",    2, byte1,       next},
    /* 0x68 */ {"cmp   a,#$*b",       2, byte1,       next},
    /* 0x69 */ {"cmp   ($*b),($*b)",  3, byte2_byte1, next},
    /* 0x6A */ {"and1  c,!($*m)",     3, word1,       next},
    /* 0x6B */ {"ror   $*b",          2, byte1,       next},
    /* 0x6C */ {"ror   $*w",          3, word1,       next},
    /* 0x6D */ {"push  y",            1, implied,     next},
    /* 0x6E */ {"dbnz  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x6F */ {"ret",                1, implied,     ret},
    // 0x7_ ------------------------------------------------------------
    /* 0x70 */ {"bvs   $*r",          2, byte1,       branch},
    /* 0x71 */ {"tcall 7",            1, implied,     tcall},
    /* 0x72 */ {"clr3  $*b",          2, byte1,       next},
    /* 0x73 */ {"bbc3  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x74 */ {"cmp   a,$*b+x",      2, byte1,       next},
    /* 0x75 */ {"cmp   a,$*w+x",      3, word1,       next},
    /* 0x76 */ {"cmp   a,$*w+y",      3, word1,       next},
    /* 0x77 */ {"cmp   a,($*b)+y",    2, byte1,       next},
    /* 0x78 */ {"cmp   $*b,#$*b",     3, byte2_byte1, next},
    /* 0x79 */ {"cmp   (x),(y)",      1, implied,     next},
    /* 0x7A */ {"addw  ya,$*b",       2, byte1,       next},
    /* 0x7B */ {"ror   $*b+x",        2, byte1,       next},
    /* 0x7C */ {"ror   a",            1, implied,     next},
    /* 0x7D */ {"mov   a,x",          1, implied,     next},
    /* 0x7E */ {"cmp   y,$*b",        2, byte1,       next},
    /* 0x7F */ {"reti",               1, implied,     ret},
    // 0x8_ ------------------------------------------------------------
    /* 0x80 */ {"setc",               1, implied,     next},
    /* 0x81 */ {"tcall 8",            1, implied,     tcall},
    /* 0x82 */ {"set4  $*b",          2, byte1,       next},
    /* 0x83 */ {"bbs4  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x84 */ {"adc   a,$*b",        2, byte1,       next},
    /* 0x85 */ {"adc   a,$*w",        3, word1,       next},
    /* 0x86 */ {"adc   a,(x)",        1, implied,     next},
    /* 0x87 */ {"adc   a,($*b+x)",    2, byte1,       next},
    /* 0x88 */ {"adc   a,#$*b",       2, byte1,       next},
    /* 0x89 */ {"adc   ($*b),($*b)",  3, byte2_byte1, next},
    /* 0x8A */ {"eor1  c,$*m",        3, word1,       next},
    /* 0x8B */ {"dec   $*b",          2, byte1,       next},
    /* 0x8C */ {"dec   $*w",          3, word1,       next},
    /* 0x8D */ {"mov   y,#$*b",       2, byte1,       next},
    /* 0x8E */ {"pop   psw",          1, implied,     next},
    /* 0x8F */ {"mov   $*b,#$*b",     3, byte2_byte1, next},
    // 0x9_ ------------------------------------------------------------
    /* 0x90 */ {"bcc   $*r",          2, byte1,       branch},
    /* 0x91 */ {"tcall 9",            1, implied,     tcall},
    /* 0x92 */ {"clr4  $*b",          2, byte1,       next},
    /* 0x93 */ {"bbc4  $*b,$*r",      3, byte1_byte2, branch},
    /* 0x94 */ {"adc   a,$*b+x",      2, byte1,       next},
    /* 0x95 */ {"adc   a,$*w+x",      3, word1,       next},
    /* 0x96 */ {"adc   a,$*w+y",      3, word1,       next},
    /* 0x97 */ {"adc   a,($*b)+y",    2, byte1,       next},
    /* 0x98 */ {"adc   $*b,#$*b",     3, byte2_byte1, next},
    /* 0x99 */ {"adc   (x),(y)",      1, implied,     next},
    /* 0x9A */ {"subw  ya,$*b",       2, byte1,       next},
    /* 0x9B */ {"dec   $*b+x",        2, byte1,       next},
    /* 0x9C */ {"dec   a",            1, implied,     next},
    /* 0x9D */ {"mov   x,sp",         1, implied,     next},
    /* 0x9E */ {"div   ya,x",         1, implied,     next},
    /* 0x9F */ {"xcn   a",            1, implied,     next},
    // 0xA_ ------------------------------------------------------------
    /* 0xA0 */ {"ei",                 1, implied,     next},
    /* 0xA1 */ {"tcall 10",           1, implied,     tcall},
    /* 0xA2 */ {"set5  $*b",          2, byte1,       next},
    /* 0xA3 */ {"bbs5  $*b,$*r",      3, byte1_byte2, branch},
    /* 0xA4 */ {"sbc   a,$*b",        2, byte1,       next},
    /* 0xA5 */ {"sbc   a,$*w",        3, word1,       next},
    /* 0xA6 */ {"sbc   a,(x)",        1, implied,     next},
    /* 0xA7 */ {"sbc   a,($*b+x)",    2, byte1,       next},
    /* 0xA8 */ {"sbc   a,#$*b",       2, byte1,       next},
    /* 0xA9 */ {"sbc   ($*b),($*b)",  3, byte2_byte1, next},
    /* 0xAA */ {"mov1  c,$*m",        3, word1,       next},
    /* 0xAB */ {"inc   $*b",          2, byte1,       next},
    /* 0xAC */ {"inc   $*w",          3, word1,       next},
    /* 0xAD */ {"cmp   y,#$*b",       2, byte1,       next},
    /* 0xAE */ {"pop   a",            1, implied,     next},
    /* 0xAF */ {"mov   (x)+,a",       1, implied,     next},
    // 0xB_ ------------------------------------------------------------
    /* 0xB0 */ {"bcs   $*r",          2, byte1,       branch},
    /* 0xB1 */ {"tcall 11",           1, implied,     tcall},
    /* 0xB2 */ {"clr5  $*b",          2, byte1,       next},
    /* 0xB3 */ {"bbc5  $*b,$*r",      3, byte1_byte2, branch},
    /* 0xB4 */ {"sbc   a,$*b+x",      2, byte1,       next},
    /* 0xB5 */ {"sbc   a,$*w+x",      3, word1,       next},
    /* 0xB6 */ {"sbc   a,$*w+y",      3, word1,       next},
    /* 0xB7 */ {"sbc   a,($*b)+y",    2, byte1,       next},
    /* 0xB8 */ {"sbc   $*b,#$*b",     3, byte2_byte1, next},
    /* 0xB9 */ {"sbc   (x),(y)",      1, implied,     next},
    /* 0xBA */ {"movw  ya,$*b",       2, byte1,       next},
    /* 0xBB */ {"inc   $*b+x",        2, byte1,       next},
    /* 0xBC */ {"inc   a",            1, implied,     next},
    /* 0xBD */ {"mov   sp,x",         1, implied,     next},
    /* 0xBE */ {"das   a",            1, implied,     next},
    /* 0xBF */ {"mov   a,(x)+",       1, implied,     next},
    // 0xC_ ------------------------------------------------------------
    /* 0xC0 */ {"di",                 1, implied,     next},
    /* 0xC1 */ {"tcall 12",           1, implied,     tcall},
    /* 0xC2 */ {"set6  $*b",          2, byte1,       next},
    /* 0xC3 */ {"bbs6  $*b,$*r",      3, byte1_byte2, branch},
    /* 0xC4 */ {"mov   $*b,a",        2, byte1,       next},
    /* 0xC5 */ {"mov   $*w,a",        3, word1,       next},
    /* 0xC6 */ {"mov   (x),a",        1, implied,     next},
    /* 0xC7 */ {"mov   ($*b+x),a",    2, byte1,       next},
    /* 0xC8 */ {"cmp   x,#$*b",       2, byte1,       next},
    /* 0xC9 */ {"mov   $*w,x",        3, word1,       next},
    /* 0xCA */ {"mov1  $*m,c",        3, word1,       next},
    /* 0xCB */ {"mov   $*b,y",        2, byte1,       next},
    /* 0xCC */ {"mov   $*w,y",        3, word1,       next},
    /* 0xCD */ {"mov   x,#$*b",       2, byte1,       next},
    /* 0xCE */ {"pop   x",            1, implied,     next},
    /* 0xCF */ {"mul   ya",           1, implied,     next},
    // 0xD_ ------------------------------------------------------------
    /* 0xD0 */ {"bne   $*r",          2, byte1,       branch},
    /* 0xD1 */ {"tcall 13",           1, implied,     tcall},
    /* 0xD2 */ {"clr6  $*b",          2, byte1,       next},
    /* 0xD3 */ {"bbc6  $*b,$*r",      3, byte1_byte2, branch},
    /* 0xD4 */ {"mov   $*b+x,a",      2, byte1,       next},
    /* 0xD5 */ {"mov   $*w+x,a",      3, word1,       next},
    /* 0xD6 */ {"mov   $*w+y,a",      3, word1,       next},
    /* 0xD7 */ {"mov   ($*b)+y,a",    2, byte1,       next},
    /* 0xD8 */ {"mov   $*b,x",        2, byte1,       next},
    /* 0xD9 */ {"mov   $*b+y,x",      2, byte1,       next},
    /* 0xDA */ {"movw  $*b,ya",       2, byte1,       next},
    /* 0xDB */ {"mov   $*b+x,y",      2, byte1,       next},
    /* 0xDC */ {"dec   y",            1, implied,     next},
    /* 0xDD */ {"mov   a,y",          1, implied,     next},
    /* 0xDE */ {"cbne  $*b+x,$*r",    3, byte1_byte2, branch},
    /* 0xDF */ {"daa   a",            1, implied,     next},
    // 0xE_ ------------------------------------------------------------
    /* 0xE0 */ {"clrv",               1, implied,     next},
    /* 0xE1 */ {"tcall 14",           1, implied,     tcall},
    /* 0xE2 */ {"set7  $*b",          2, byte1,       next},
    /* 0xE3 */ {"bbs7  $*b,$*r",      3, byte1_byte2, branch},
    /* 0xE4 */ {"mov   a,$*b",        2, byte1,       next},
    /* 0xE5 */ {"mov   a,$*w",        3, word1,       next},
    /* 0xE6 */ {"mov   a,(x)",        1, implied,     next},
    /* 0xE7 */ {"mov   a,($*b+x)",    2, byte1,       next},
    /* 0xE8 */ {"mov   a,#$*b",       2, byte1,       next},
    /* 0xE9 */ {"mov   x,$*w",        3, word1,       next},
    /* 0xEA */ {"not1  $*m",          3, word1,       next},
    /* 0xEB */ {"mov   y,$*b",        2, byte1,       next},
    /* 0xEC */ {"mov   y,$*w",        3, word1,       next},
    /* 0xED */ {"notc",               1, implied,     next},
    /* 0xEE */ {"pop   y",            1, implied,     next},
    /* 0xEF */ {"sleep",              1, implied,     halt},
    // 0xF_ ------------------------------------------------------------
    /* 0xF0 */ {"beq   $*r",          2, byte1,       branch},
    /* 0xF1 */ {"tcall 15",           1, implied,     tcall},
    /* 0xF2 */ {"clr7  $*b",          2, byte1,       next},
    /* 0xF3 */ {"bbc7  $*b,$*r",      3, byte1_byte2, branch},
    /* 0xF4 */ {"mov   a,$*b+x",      2, byte1,       next},
    /* 0xF5 */ {"mov   a,$*w+x",      3, word1,       next},
    /* 0xF6 */ {"mov   a,$*w+y",      3, word1,       next},
    /* 0xF7 */ {"mov   a,($*b)+y",    2, byte1,       next},
    /* 0xF8 */ {"mov   x,$*b",        2, byte1,       next},
    /* 0xF9 */ {"mov   x,$*b+y",      2, byte1,       next},
    /* 0xFA */ {"mov   ($*b),($*b)",  3, byte2_byte1, next},
    /* 0xFB */ {"mov   y,$*b+x",      2, byte1,       next},
    /* 0xFC */ {"inc   y",            1, implied,     next},
    /* 0xFD */ {"mov   y,a",          1, implied,     next},
    /* 0xFE */ {"dbnz  y,$*r",        2, byte1,       branch},
    /* 0xFF */ {"stop",               1, implied,     halt},
}};
// clang-format on

} // namespace table_columns

using table_columns::opcode_rows;

} // namespace spc700
