// The opcode table: one row per opcode, as the processor's datasheet gives it. Each row holds the
// listing's text of the instruction (its template) and, as columns, what the instruction is: its
// length, how its bytes feed its operands, its flow class, its mnemonic and its operands' shapes.
// A compile-time check beside the text writer (text/row_check.cpp) proves that every template
// is exactly what the writer makes of its row's columns.
#pragma once

#include "spc700/record.h"

#include <array>
#include <cstdint>

namespace spc700 {

// How the bytes after the opcode feed the operands that take a value, in the order of the text.
enum class OperandLayout : std::uint8_t {
    implied,     // no operand byte
    byte1,       // one value from pc+1
    word1,       // one value from the word at pc+1, low byte first
    byte1_byte2, // the first from pc+1, the second from pc+2
    byte2_byte1, // the first from pc+2, the second from pc+1
};

// One row of the opcode table. "template" is a C++ keyword, hence template_text.
struct OpcodeEntry {
    const char* template_text; // the listing's text, "*b", "*w", "*m", "*r" where values go
    std::uint8_t length;       // 1 to 3, the opcode byte included
    OperandLayout layout;
    FlowClass flow;
    Mnemonic mnemonic;
    // Every operand of the text, registers included, in text order: all that the record's
    // operand holds but the value that the bytes supply. Unused places are of kind none.
    std::array<Operand, 2> operands;

    constexpr std::uint8_t operand_count() const {
        return static_cast<std::uint8_t>((operands[0].kind != OperandKind::none) +
                                         (operands[1].kind != OperandKind::none));
    }
};

// Offsets from pc that the first and second operand values read at.
using OperandOffsets = std::array<std::uint8_t, 2>;

// The offsets of each layout, in the order of the values; unused positions are 0.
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

// Whether an operand of this kind takes its value from the instruction's bytes.
constexpr bool takes_value(OperandKind kind) {
    return kind != OperandKind::none && kind != OperandKind::cpu_register &&
           kind != OperandKind::table_index;
}

// The short names of the table's columns stay in here.
namespace table_columns {

using enum OperandLayout;
using enum Mnemonic;

// Flow classes.
inline constexpr FlowClass next = FlowClass::falls_through;
inline constexpr FlowClass branch = FlowClass::conditional_branch;
inline constexpr FlowClass always = FlowClass::always_branch;
inline constexpr FlowClass jump = FlowClass::jump;
inline constexpr FlowClass jumpx = FlowClass::indirect_jump;
inline constexpr FlowClass calls = FlowClass::call;
inline constexpr FlowClass pcalls = FlowClass::page_call;
inline constexpr FlowClass tcalls = FlowClass::table_call;
inline constexpr FlowClass breaks = FlowClass::software_break;
inline constexpr FlowClass returns = FlowClass::subroutine_return;
inline constexpr FlowClass halts = FlowClass::halt;

// Operand shapes, named for their text.
constexpr Operand cpu(Register which, Indirection indirection = Indirection::none,
                      bool post_increment = false) {
    return {OperandKind::cpu_register, which, Index::none, indirection, post_increment};
}
constexpr Operand address(OperandKind kind, Index index = Index::none,
                          Indirection indirection = Indirection::none) {
    return {kind, Register::none, index, indirection};
}
inline constexpr Operand a = cpu(Register::a);
inline constexpr Operand x = cpu(Register::x);
inline constexpr Operand y = cpu(Register::y);
inline constexpr Operand ya = cpu(Register::ya);
inline constexpr Operand sp = cpu(Register::sp);
inline constexpr Operand psw = cpu(Register::psw);
inline constexpr Operand c = cpu(Register::c);
inline constexpr Operand at_x = cpu(Register::x, Indirection::indirect);           // (x)
inline constexpr Operand at_y = cpu(Register::y, Indirection::indirect);           // (y)
inline constexpr Operand at_x_inc = cpu(Register::x, Indirection::indirect, true); // (x)+
inline constexpr Operand imm = address(OperandKind::immediate);                    // #$*b
inline constexpr Operand dp = address(OperandKind::direct_page);                   // $*b
inline constexpr Operand dp_x = address(OperandKind::direct_page, Index::x);       // $*b+x
inline constexpr Operand dp_y = address(OperandKind::direct_page, Index::y);       // $*b+y
inline constexpr Operand dp_x_at =                                                 // ($*b+x)
    address(OperandKind::direct_page, Index::x, Indirection::indexed_indirect);
inline constexpr Operand dp_at_y = // ($*b)+y
    address(OperandKind::direct_page, Index::y, Indirection::indirect_indexed);
inline constexpr Operand word = address(OperandKind::absolute);             // $*w
inline constexpr Operand word_x = address(OperandKind::absolute, Index::x); // $*w+x
inline constexpr Operand word_y = address(OperandKind::absolute, Index::y); // $*w+y
inline constexpr Operand word_x_at =                                        // ($*w+x)
    address(OperandKind::absolute, Index::x, Indirection::indexed_indirect);
inline constexpr Operand mbit = address(OperandKind::memory_bit); // $*m
inline constexpr Operand not_mbit = {OperandKind::memory_bit, Register::none, Index::none,
                                     Indirection::none,       false,          true}; // !($*m)
inline constexpr Operand rel = address(OperandKind::relative);                       // $*r
inline constexpr Operand upage = address(OperandKind::page_offset);                  // pcall's $*b
// tcall n's number, n from 0 to 15.
constexpr Operand vec(std::uint16_t n) {
    Operand operand = address(OperandKind::table_index);
    operand.value = n;
    return operand;
}
// The direct-page byte of set1, clr1, bbs and bbc, with the bit number that the opcode holds.
constexpr Operand dp_bit(std::uint8_t bit) {
    Operand operand = dp;
    operand.bit = bit;
    return operand;
}

// Every byte value is an instruction, so the table has no gaps and no fallback row. Lengths and
// operand order follow the processor's encoding; the text is the listing's own syntax.
// Rows marked byte2_byte1 name the destination first although the instruction stores it in its
// third byte: "mov   $*b,#$*b" is 8F imm dp, "mov   ($*b),($*b)" is FA src dst.
// clang-format off
inline constexpr std::array<OpcodeEntry, 256> opcode_rows{{
    //                  template         length layout      flow     mnemonic operands
    // 0x0_ ------------------------------------------------------------
    /* 0x00 */ {"nop",                1, implied,     next,    nop,   {}},
    /* 0x01 */ {"tcall 0",            1, implied,     tcalls,  tcall, {vec(0)}},
    /* 0x02 */ {"set0  $*b",          2, byte1,       next,    set1,  {dp_bit(0)}},
    /* 0x03 */ {"bbs0  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(0), rel}},
    /* 0x04 */ {"or    a,$*b",        2, byte1,       next,    or_,   {a, dp}},
    /* 0x05 */ {"or    a,$*w",        3, word1,       next,    or_,   {a, word}},
    /* 0x06 */ {"or    a,(x)",        1, implied,     next,    or_,   {a, at_x}},
    /* 0x07 */ {"or    a,($*b+x)",    2, byte1,       next,    or_,   {a, dp_x_at}},
    /* 0x08 */ {"or    a,#$*b",       2, byte1,       next,    or_,   {a, imm}},
    /* 0x09 */ {"or    ($*b),($*b)",  3, byte2_byte1, next,    or_,   {dp, dp}},
    /* 0x0A */ {"or1   c,$*m",        3, word1,       next,    or1,   {c, mbit}},
    /* 0x0B */ {"asl   $*b",          2, byte1,       next,    asl,   {dp}},
    /* 0x0C */ {"asl   $*w",          3, word1,       next,    asl,   {word}},
    /* 0x0D */ {"push  psw",          1, implied,     next,    push,  {psw}},
    /* 0x0E */ {"tset1 $*w",          3, word1,       next,    tset1, {word}},
    /* 0x0F */ {"brk",                1, implied,     breaks,  brk,   {}},
    // 0x1_ ------------------------------------------------------------
    /* 0x10 */ {"bpl   $*r",          2, byte1,       branch,  bpl,   {rel}},
    /* 0x11 */ {"tcall 1",            1, implied,     tcalls,  tcall, {vec(1)}},
    /* 0x12 */ {"clr0  $*b",          2, byte1,       next,    clr1,  {dp_bit(0)}},
    /* 0x13 */ {"bbc0  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(0), rel}},
    /* 0x14 */ {"or    a,$*b+x",      2, byte1,       next,    or_,   {a, dp_x}},
    /* 0x15 */ {"or    a,$*w+x",      3, word1,       next,    or_,   {a, word_x}},
    /* 0x16 */ {"or    a,$*w+y",      3, word1,       next,    or_,   {a, word_y}},
    /* 0x17 */ {"or    a,($*b)+y",    2, byte1,       next,    or_,   {a, dp_at_y}},
    /* 0x18 */ {"or    $*b,#$*b",     3, byte2_byte1, next,    or_,   {dp, imm}},
    /* 0x19 */ {"or    (x),(y)",      1, implied,     next,    or_,   {at_x, at_y}},
    /* 0x1A */ {"decw  $*b",          2, byte1,       next,    decw,  {dp}},
    /* 0x1B */ {"asl   $*b+x",        2, byte1,       next,    asl,   {dp_x}},
    /* 0x1C */ {"asl   a",            1, implied,     next,    asl,   {a}},
    /* 0x1D */ {"dec   x",            1, implied,     next,    dec,   {x}},
    /* 0x1E */ {"cmp   x,$*w",        3, word1,       next,    cmp,   {x, word}},
    /* 0x1F */ {"jmp   ($*w+x)",      3, word1,       jumpx,   jmp,   {word_x_at}},
    // 0x2_ ------------------------------------------------------------
    /* 0x20 */ {"clrp",               1, implied,     next,    clrp,  {}},
    /* 0x21 */ {"tcall 2",            1, implied,     tcalls,  tcall, {vec(2)}},
    /* 0x22 */ {"set1  $*b",          2, byte1,       next,    set1,  {dp_bit(1)}},
    /* 0x23 */ {"bbs1  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(1), rel}},
    /* 0x24 */ {"and   a,$*b",        2, byte1,       next,    and_,  {a, dp}},
    /* 0x25 */ {"and   a,$*w",        3, word1,       next,    and_,  {a, word}},
    /* 0x26 */ {"and   a,(x)",        1, implied,     next,    and_,  {a, at_x}},
    /* 0x27 */ {"and   a,($*b+x)",    2, byte1,       next,    and_,  {a, dp_x_at}},
    /* 0x28 */ {"and   a,#$*b",       2, byte1,       next,    and_,  {a, imm}},
    /* 0x29 */ {"and   ($*b),($*b)",  3, byte2_byte1, next,    and_,  {dp, dp}},
    /* 0x2A */ {"or1   c,!($*m)",     3, word1,       next,    or1,   {c, not_mbit}},
    /* 0x2B */ {"rol   $*b",          2, byte1,       next,    rol,   {dp}},
    /* 0x2C */ {"rol   $*w",          3, word1,       next,    rol,   {word}},
    /* 0x2D */ {"push  a",            1, implied,     next,    push,  {a}},
    /* 0x2E */ {"cbne  $*b,$*r",      3, byte1_byte2, branch,  cbne,  {dp, rel}},
    /* 0x2F */ {"bra   $*r",          2, byte1,       always,  bra,   {rel}},
    // 0x3_ ------------------------------------------------------------
    /* 0x30 */ {"bmi   $*r",          2, byte1,       branch,  bmi,   {rel}},
    /* 0x31 */ {"tcall 3",            1, implied,     tcalls,  tcall, {vec(3)}},
    /* 0x32 */ {"clr1  $*b",          2, byte1,       next,    clr1,  {dp_bit(1)}},
    /* 0x33 */ {"bbc1  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(1), rel}},
    /* 0x34 */ {"and   a,$*b+x",      2, byte1,       next,    and_,  {a, dp_x}},
    /* 0x35 */ {"and   a,$*w+x",      3, word1,       next,    and_,  {a, word_x}},
    /* 0x36 */ {"and   a,$*w+y",      3, word1,       next,    and_,  {a, word_y}},
    /* 0x37 */ {"and   a,($*b)+y",    2, byte1,       next,    and_,  {a, dp_at_y}},
    /* 0x38 */ {"and   $*b,#$*b",     3, byte2_byte1, next,    and_,  {dp, imm}},
    /* 0x39 */ {"and   (x),(y)",      1, implied,     next,    and_,  {at_x, at_y}},
    /* 0x3A */ {"incw  $*b",          2, byte1,       next,    incw,  {dp}},
    /* 0x3B */ {"rol   $*b+x",        2, byte1,       next,    rol,   {dp_x}},
    /* 0x3C */ {"rol   a",            1, implied,     next,    rol,   {a}},
    /* 0x3D */ {"inc   x",            1, implied,     next,    inc,   {x}},
    /* 0x3E */ {"cmp   x,$*b",        2, byte1,       next,    cmp,   {x, dp}},
    /* 0x3F */ {"call  $*w",          3, word1,       calls,   call,  {word}},
    // 0x4_ ------------------------------------------------------------
    /* 0x40 */ {"setp",               1, implied,     next,    setp,  {}},
    /* 0x41 */ {"tcall 4",            1, implied,     tcalls,  tcall, {vec(4)}},
    /* 0x42 */ {"set2  $*b",          2, byte1,       next,    set1,  {dp_bit(2)}},
    /* 0x43 */ {"bbs2  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(2), rel}},
    /* 0x44 */ {"eor   a,$*b",        2, byte1,       next,    eor,   {a, dp}},
    /* 0x45 */ {"eor   a,$*w",        3, word1,       next,    eor,   {a, word}},
    /* 0x46 */ {"eor   a,(x)",        1, implied,     next,    eor,   {a, at_x}},
    /* 0x47 */ {"eor   a,($*b+x)",    2, byte1,       next,    eor,   {a, dp_x_at}},
    /* 0x48 */ {"eor   a,#$*b",       2, byte1,       next,    eor,   {a, imm}},
    /* 0x49 */ {"eor   ($*b),($*b)",  3, byte2_byte1, next,    eor,   {dp, dp}},
    /* 0x4A */ {"and1  c,$*m",        3, word1,       next,    and1,  {c, mbit}},
    /* 0x4B */ {"lsr   $*b",          2, byte1,       next,    lsr,   {dp}},
    /* 0x4C */ {"lsr   $*w",          3, word1,       next,    lsr,   {word}},
    /* 0x4D */ {"push  x",            1, implied,     next,    push,  {x}},
    /* 0x4E */ {"tclr1 $*w",          3, word1,       next,    tclr1, {word}},
    /* 0x4F */ {"pcall $*b",          2, byte1,       pcalls,  pcall, {upage}},
    // 0x5_ ------------------------------------------------------------
    /* 0x50 */ {"bvc   $*r",          2, byte1,       branch,  bvc,   {rel}},
    /* 0x51 */ {"tcall 5",            1, implied,     tcalls,  tcall, {vec(5)}},
    /* 0x52 */ {"clr2  $*b",          2, byte1,       next,    clr1,  {dp_bit(2)}},
    /* 0x53 */ {"bbc2  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(2), rel}},
    /* 0x54 */ {"eor   a,$*b+x",      2, byte1,       next,    eor,   {a, dp_x}},
    /* 0x55 */ {"eor   a,$*w+x",      3, word1,       next,    eor,   {a, word_x}},
    /* 0x56 */ {"eor   a,$*w+y",      3, word1,       next,    eor,   {a, word_y}},
    /* 0x57 */ {"eor   a,($*b)+y",    2, byte1,       next,    eor,   {a, dp_at_y}},
    /* 0x58 */ {"eor   $*b,#$*b",     3, byte2_byte1, next,    eor,   {dp, imm}},
    /* 0x59 */ {"eor   (x),(y)",      1, implied,     next,    eor,   {at_x, at_y}},
    /* 0x5A */ {"cmpw  ya,$*b",       2, byte1,       next,    cmpw,  {ya, dp}},
    /* 0x5B */ {"lsr   $*b+x",        2, byte1,       next,    lsr,   {dp_x}},
    /* 0x5C */ {"lsr   a",            1, implied,     next,    lsr,   {a}},
    /* 0x5D */ {"mov   x,a",          1, implied,     next,    mov,   {x, a}},
    /* 0x5E */ {"cmp   y,$*w",        3, word1,       next,    cmp,   {y, word}},
    /* 0x5F */ {"jmp   $*w",          3, word1,       jump,    jmp,   {word}},
    // 0x6_ ------------------------------------------------------------
    /* 0x60 */ {"clrc",               1, implied,     next,    clrc,  {}},
    /* 0x61 */ {"tcall 6",            1, implied,     tcalls,  tcall, {vec(6)}},
    /* 0x62 */ {"set3  $*b",          2, byte1,       next,    set1,  {dp_bit(3)}},
    /* 0x63 */ {"bbs3  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(3), rel}},
    /* 0x64 */ {"cmp   a,$*b",        2, byte1,       next,    cmp,   {a, dp}},
    /* 0x65 */ {"cmp   a,$*w",        3, word1,       next,    cmp,   {a, word}},
    /* 0x66 */ {"cmp   a,(x)",        1, implied,     next,    cmp,   {a, at_x}},
    /* 0x67 */ {"cmp   a,($*b+x)",    2, byte1,       next,    cmp,   {a, dp_x_at}},
    /* 0x68 */ {"cmp   a,#$*b",       2, byte1,       next,    cmp,   {a, imm}},
    /* 0x69 */ {"cmp   ($*b),($*b)",  3, byte2_byte1, next,    cmp,   {dp, dp}},
    /* 0x6A */ {"and1  c,!($*m)",     3, word1,       next,    and1,  {c, not_mbit}},
    /* 0x6B */ {"ror   $*b",          2, byte1,       next,    ror,   {dp}},
    /* 0x6C */ {"ror   $*w",          3, word1,       next,    ror,   {word}},
    /* 0x6D */ {"push  y",            1, implied,     next,    push,  {y}},
    /* 0x6E */ {"dbnz  $*b,$*r",      3, byte1_byte2, branch,  dbnz,  {dp, rel}},
    /* 0x6F */ {"ret",                1, implied,     returns, ret,   {}},
    // 0x7_ ------------------------------------------------------------
    /* 0x70 */ {"bvs   $*r",          2, byte1,       branch,  bvs,   {rel}},
    /* 0x71 */ {"tcall 7",            1, implied,     tcalls,  tcall, {vec(7)}},
    /* 0x72 */ {"clr3  $*b",          2, byte1,       next,    clr1,  {dp_bit(3)}},
    /* 0x73 */ {"bbc3  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(3), rel}},
    /* 0x74 */ {"cmp   a,$*b+x",      2, byte1,       next,    cmp,   {a, dp_x}},
    /* 0x75 */ {"cmp   a,$*w+x",      3, word1,       next,    cmp,   {a, word_x}},
    /* 0x76 */ {"cmp   a,$*w+y",      3, word1,       next,    cmp,   {a, word_y}},
    /* 0x77 */ {"cmp   a,($*b)+y",    2, byte1,       next,    cmp,   {a, dp_at_y}},
    /* 0x78 */ {"cmp   $*b,#$*b",     3, byte2_byte1, next,    cmp,   {dp, imm}},
    /* 0x79 */ {"cmp   (x),(y)",      1, implied,     next,    cmp,   {at_x, at_y}},
    /* 0x7A */ {"addw  ya,$*b",       2, byte1,       next,    addw,  {ya, dp}},
    /* 0x7B */ {"ror   $*b+x",        2, byte1,       next,    ror,   {dp_x}},
    /* 0x7C */ {"ror   a",            1, implied,     next,    ror,   {a}},
    /* 0x7D */ {"mov   a,x",          1, implied,     next,    mov,   {a, x}},
    /* 0x7E */ {"cmp   y,$*b",        2, byte1,       next,    cmp,   {y, dp}},
    /* 0x7F */ {"reti",               1, implied,     returns, reti,  {}},
    // 0x8_ ------------------------------------------------------------
    /* 0x80 */ {"setc",               1, implied,     next,    setc,  {}},
    /* 0x81 */ {"tcall 8",            1, implied,     tcalls,  tcall, {vec(8)}},
    /* 0x82 */ {"set4  $*b",          2, byte1,       next,    set1,  {dp_bit(4)}},
    /* 0x83 */ {"bbs4  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(4), rel}},
    /* 0x84 */ {"adc   a,$*b",        2, byte1,       next,    adc,   {a, dp}},
    /* 0x85 */ {"adc   a,$*w",        3, word1,       next,    adc,   {a, word}},
    /* 0x86 */ {"adc   a,(x)",        1, implied,     next,    adc,   {a, at_x}},
    /* 0x87 */ {"adc   a,($*b+x)",    2, byte1,       next,    adc,   {a, dp_x_at}},
    /* 0x88 */ {"adc   a,#$*b",       2, byte1,       next,    adc,   {a, imm}},
    /* 0x89 */ {"adc   ($*b),($*b)",  3, byte2_byte1, next,    adc,   {dp, dp}},
    /* 0x8A */ {"eor1  c,$*m",        3, word1,       next,    eor1,  {c, mbit}},
    /* 0x8B */ {"dec   $*b",          2, byte1,       next,    dec,   {dp}},
    /* 0x8C */ {"dec   $*w",          3, word1,       next,    dec,   {word}},
    /* 0x8D */ {"mov   y,#$*b",       2, byte1,       next,    mov,   {y, imm}},
    /* 0x8E */ {"pop   psw",          1, implied,     next,    pop,   {psw}},
    /* 0x8F */ {"mov   $*b,#$*b",     3, byte2_byte1, next,    mov,   {dp, imm}},
    // 0x9_ ------------------------------------------------------------
    /* 0x90 */ {"bcc   $*r",          2, byte1,       branch,  bcc,   {rel}},
    /* 0x91 */ {"tcall 9",            1, implied,     tcalls,  tcall, {vec(9)}},
    /* 0x92 */ {"clr4  $*b",          2, byte1,       next,    clr1,  {dp_bit(4)}},
    /* 0x93 */ {"bbc4  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(4), rel}},
    /* 0x94 */ {"adc   a,$*b+x",      2, byte1,       next,    adc,   {a, dp_x}},
    /* 0x95 */ {"adc   a,$*w+x",      3, word1,       next,    adc,   {a, word_x}},
    /* 0x96 */ {"adc   a,$*w+y",      3, word1,       next,    adc,   {a, word_y}},
    /* 0x97 */ {"adc   a,($*b)+y",    2, byte1,       next,    adc,   {a, dp_at_y}},
    /* 0x98 */ {"adc   $*b,#$*b",     3, byte2_byte1, next,    adc,   {dp, imm}},
    /* 0x99 */ {"adc   (x),(y)",      1, implied,     next,    adc,   {at_x, at_y}},
    /* 0x9A */ {"subw  ya,$*b",       2, byte1,       next,    subw,  {ya, dp}},
    /* 0x9B */ {"dec   $*b+x",        2, byte1,       next,    dec,   {dp_x}},
    /* 0x9C */ {"dec   a",            1, implied,     next,    dec,   {a}},
    /* 0x9D */ {"mov   x,sp",         1, implied,     next,    mov,   {x, sp}},
    /* 0x9E */ {"div   ya,x",         1, implied,     next,    div,   {ya, x}},
    /* 0x9F */ {"xcn   a",            1, implied,     next,    xcn,   {a}},
    // 0xA_ ------------------------------------------------------------
    /* 0xA0 */ {"ei",                 1, implied,     next,    ei,    {}},
    /* 0xA1 */ {"tcall 10",           1, implied,     tcalls,  tcall, {vec(10)}},
    /* 0xA2 */ {"set5  $*b",          2, byte1,       next,    set1,  {dp_bit(5)}},
    /* 0xA3 */ {"bbs5  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(5), rel}},
    /* 0xA4 */ {"sbc   a,$*b",        2, byte1,       next,    sbc,   {a, dp}},
    /* 0xA5 */ {"sbc   a,$*w",        3, word1,       next,    sbc,   {a, word}},
    /* 0xA6 */ {"sbc   a,(x)",        1, implied,     next,    sbc,   {a, at_x}},
    /* 0xA7 */ {"sbc   a,($*b+x)",    2, byte1,       next,    sbc,   {a, dp_x_at}},
    /* 0xA8 */ {"sbc   a,#$*b",       2, byte1,       next,    sbc,   {a, imm}},
    /* 0xA9 */ {"sbc   ($*b),($*b)",  3, byte2_byte1, next,    sbc,   {dp, dp}},
    /* 0xAA */ {"mov1  c,$*m",        3, word1,       next,    mov1,  {c, mbit}},
    /* 0xAB */ {"inc   $*b",          2, byte1,       next,    inc,   {dp}},
    /* 0xAC */ {"inc   $*w",          3, word1,       next,    inc,   {word}},
    /* 0xAD */ {"cmp   y,#$*b",       2, byte1,       next,    cmp,   {y, imm}},
    /* 0xAE */ {"pop   a",            1, implied,     next,    pop,   {a}},
    /* 0xAF */ {"mov   (x)+,a",       1, implied,     next,    mov,   {at_x_inc, a}},
    // 0xB_ ------------------------------------------------------------
    /* 0xB0 */ {"bcs   $*r",          2, byte1,       branch,  bcs,   {rel}},
    /* 0xB1 */ {"tcall 11",           1, implied,     tcalls,  tcall, {vec(11)}},
    /* 0xB2 */ {"clr5  $*b",          2, byte1,       next,    clr1,  {dp_bit(5)}},
    /* 0xB3 */ {"bbc5  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(5), rel}},
    /* 0xB4 */ {"sbc   a,$*b+x",      2, byte1,       next,    sbc,   {a, dp_x}},
    /* 0xB5 */ {"sbc   a,$*w+x",      3, word1,       next,    sbc,   {a, word_x}},
    /* 0xB6 */ {"sbc   a,$*w+y",      3, word1,       next,    sbc,   {a, word_y}},
    /* 0xB7 */ {"sbc   a,($*b)+y",    2, byte1,       next,    sbc,   {a, dp_at_y}},
    /* 0xB8 */ {"sbc   $*b,#$*b",     3, byte2_byte1, next,    sbc,   {dp, imm}},
    /* 0xB9 */ {"sbc   (x),(y)",      1, implied,     next,    sbc,   {at_x, at_y}},
    /* 0xBA */ {"movw  ya,$*b",       2, byte1,       next,    movw,  {ya, dp}},
    /* 0xBB */ {"inc   $*b+x",        2, byte1,       next,    inc,   {dp_x}},
    /* 0xBC */ {"inc   a",            1, implied,     next,    inc,   {a}},
    /* 0xBD */ {"mov   sp,x",         1, implied,     next,    mov,   {sp, x}},
    /* 0xBE */ {"das   a",            1, implied,     next,    das,   {a}},
    /* 0xBF */ {"mov   a,(x)+",       1, implied,     next,    mov,   {a, at_x_inc}},
    // 0xC_ ------------------------------------------------------------
    /* 0xC0 */ {"di",                 1, implied,     next,    di,    {}},
    /* 0xC1 */ {"tcall 12",           1, implied,     tcalls,  tcall, {vec(12)}},
    /* 0xC2 */ {"set6  $*b",          2, byte1,       next,    set1,  {dp_bit(6)}},
    /* 0xC3 */ {"bbs6  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(6), rel}},
    /* 0xC4 */ {"mov   $*b,a",        2, byte1,       next,    mov,   {dp, a}},
    /* 0xC5 */ {"mov   $*w,a",        3, word1,       next,    mov,   {word, a}},
    /* 0xC6 */ {"mov   (x),a",        1, implied,     next,    mov,   {at_x, a}},
    /* 0xC7 */ {"mov   ($*b+x),a",    2, byte1,       next,    mov,   {dp_x_at, a}},
    /* 0xC8 */ {"cmp   x,#$*b",       2, byte1,       next,    cmp,   {x, imm}},
    /* 0xC9 */ {"mov   $*w,x",        3, word1,       next,    mov,   {word, x}},
    /* 0xCA */ {"mov1  $*m,c",        3, word1,       next,    mov1,  {mbit, c}},
    /* 0xCB */ {"mov   $*b,y",        2, byte1,       next,    mov,   {dp, y}},
    /* 0xCC */ {"mov   $*w,y",        3, word1,       next,    mov,   {word, y}},
    /* 0xCD */ {"mov   x,#$*b",       2, byte1,       next,    mov,   {x, imm}},
    /* 0xCE */ {"pop   x",            1, implied,     next,    pop,   {x}},
    /* 0xCF */ {"mul   ya",           1, implied,     next,    mul,   {ya}},
    // 0xD_ ------------------------------------------------------------
    /* 0xD0 */ {"bne   $*r",          2, byte1,       branch,  bne,   {rel}},
    /* 0xD1 */ {"tcall 13",           1, implied,     tcalls,  tcall, {vec(13)}},
    /* 0xD2 */ {"clr6  $*b",          2, byte1,       next,    clr1,  {dp_bit(6)}},
    /* 0xD3 */ {"bbc6  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(6), rel}},
    /* 0xD4 */ {"mov   $*b+x,a",      2, byte1,       next,    mov,   {dp_x, a}},
    /* 0xD5 */ {"mov   $*w+x,a",      3, word1,       next,    mov,   {word_x, a}},
    /* 0xD6 */ {"mov   $*w+y,a",      3, word1,       next,    mov,   {word_y, a}},
    /* 0xD7 */ {"mov   ($*b)+y,a",    2, byte1,       next,    mov,   {dp_at_y, a}},
    /* 0xD8 */ {"mov   $*b,x",        2, byte1,       next,    mov,   {dp, x}},
    /* 0xD9 */ {"mov   $*b+y,x",      2, byte1,       next,    mov,   {dp_y, x}},
    /* 0xDA */ {"movw  $*b,ya",       2, byte1,       next,    movw,  {dp, ya}},
    /* 0xDB */ {"mov   $*b+x,y",      2, byte1,       next,    mov,   {dp_x, y}},
    /* 0xDC */ {"dec   y",            1, implied,     next,    dec,   {y}},
    /* 0xDD */ {"mov   a,y",          1, implied,     next,    mov,   {a, y}},
    /* 0xDE */ {"cbne  $*b+x,$*r",    3, byte1_byte2, branch,  cbne,  {dp_x, rel}},
    /* 0xDF */ {"daa   a",            1, implied,     next,    daa,   {a}},
    // 0xE_ ------------------------------------------------------------
    /* 0xE0 */ {"clrv",               1, implied,     next,    clrv,  {}},
    /* 0xE1 */ {"tcall 14",           1, implied,     tcalls,  tcall, {vec(14)}},
    /* 0xE2 */ {"set7  $*b",          2, byte1,       next,    set1,  {dp_bit(7)}},
    /* 0xE3 */ {"bbs7  $*b,$*r",      3, byte1_byte2, branch,  bbs,   {dp_bit(7), rel}},
    /* 0xE4 */ {"mov   a,$*b",        2, byte1,       next,    mov,   {a, dp}},
    /* 0xE5 */ {"mov   a,$*w",        3, word1,       next,    mov,   {a, word}},
    /* 0xE6 */ {"mov   a,(x)",        1, implied,     next,    mov,   {a, at_x}},
    /* 0xE7 */ {"mov   a,($*b+x)",    2, byte1,       next,    mov,   {a, dp_x_at}},
    /* 0xE8 */ {"mov   a,#$*b",       2, byte1,       next,    mov,   {a, imm}},
    /* 0xE9 */ {"mov   x,$*w",        3, word1,       next,    mov,   {x, word}},
    /* 0xEA */ {"not1  $*m",          3, word1,       next,    not1,  {mbit}},
    /* 0xEB */ {"mov   y,$*b",        2, byte1,       next,    mov,   {y, dp}},
    /* 0xEC */ {"mov   y,$*w",        3, word1,       next,    mov,   {y, word}},
    /* 0xED */ {"notc",               1, implied,     next,    notc,  {}},
    /* 0xEE */ {"pop   y",            1, implied,     next,    pop,   {y}},
    /* 0xEF */ {"sleep",              1, implied,     halts,   sleep, {}},
    // 0xF_ ------------------------------------------------------------
    /* 0xF0 */ {"beq   $*r",          2, byte1,       branch,  beq,   {rel}},
    /* 0xF1 */ {"tcall 15",           1, implied,     tcalls,  tcall, {vec(15)}},
    /* 0xF2 */ {"clr7  $*b",          2, byte1,       next,    clr1,  {dp_bit(7)}},
    /* 0xF3 */ {"bbc7  $*b,$*r",      3, byte1_byte2, branch,  bbc,   {dp_bit(7), rel}},
    /* 0xF4 */ {"mov   a,$*b+x",      2, byte1,       next,    mov,   {a, dp_x}},
    /* 0xF5 */ {"mov   a,$*w+x",      3, word1,       next,    mov,   {a, word_x}},
    /* 0xF6 */ {"mov   a,$*w+y",      3, word1,       next,    mov,   {a, word_y}},
    /* 0xF7 */ {"mov   a,($*b)+y",    2, byte1,       next,    mov,   {a, dp_at_y}},
    /* 0xF8 */ {"mov   x,$*b",        2, byte1,       next,    mov,   {x, dp}},
    /* 0xF9 */ {"mov   x,$*b+y",      2, byte1,       next,    mov,   {x, dp_y}},
    /* 0xFA */ {"mov   ($*b),($*b)",  3, byte2_byte1, next,    mov,   {dp, dp}},
    /* 0xFB */ {"mov   y,$*b+x",      2, byte1,       next,    mov,   {y, dp_x}},
    /* 0xFC */ {"inc   y",            1, implied,     next,    inc,   {y}},
    /* 0xFD */ {"mov   y,a",          1, implied,     next,    mov,   {y, a}},
    /* 0xFE */ {"dbnz  y,$*r",        2, byte1,       branch,  dbnz,  {y, rel}},
    /* 0xFF */ {"stop",               1, implied,     halts,   stop,  {}},
}};
// clang-format on

} // namespace table_columns

using table_columns::opcode_rows;

} // namespace spc700
