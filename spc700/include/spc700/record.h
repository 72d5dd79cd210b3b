// The memory image and the decoded instruction: what decoding fills, formatting renders and the
// analyses read, with the names of its mnemonics and registers.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace spc700 {

// ---------------------------------------------------------------------------------------------
// The image

inline constexpr std::size_t spc_ram_size = 0x10000;

// The processor's whole 64 KB address space. It is indexed by 16-bit addresses only, so no
// access can fall outside it; an index of any other type does not compile.
class SpcRam {
  public:
    constexpr std::uint8_t& operator[](std::uint16_t address) { return bytes_[address]; }
    constexpr const std::uint8_t& operator[](std::uint16_t address) const {
        return bytes_[address];
    }
    template <std::integral Index>
    requires(!std::same_as<Index, std::uint16_t>) void operator[](Index) const = delete;

    // The little-endian word at address; its high byte at address + 1, wrapping past FFFF.
    constexpr std::uint16_t word_at(std::uint16_t address) const {
        return static_cast<std::uint16_t>(bytes_[address] |
                                          bytes_[static_cast<std::uint16_t>(address + 1)] << 8);
    }

    constexpr void fill(std::uint8_t value) { bytes_.fill(value); }

    // The bytes from address to the top of memory: the room that a load at address may fill.
    std::span<std::uint8_t> room_from(std::uint16_t address) {
        return std::span<std::uint8_t>(bytes_).subspan(address);
    }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    std::array<std::uint8_t, spc_ram_size> bytes_{}; // zero until filled or loaded
};

// ---------------------------------------------------------------------------------------------
// A stretch of the image, [first, end).
struct AddressRange {
    std::uint16_t first = 0;
    std::uint32_t end = 0;

    friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

// ---------------------------------------------------------------------------------------------
// The decoded instruction. Each enum has a table of its enumerators' names, in the order of
// their values, and name() gives each enumerator's, for bindings and for text: the empty string
// for none.

// The instruction, as the processor's datasheet names it. The bit instructions are one mnemonic
// each, their bit number in the operand: set1 for set0 to set7, clr1 for clr0 to clr7, bbs and
// bbc for bbs0 to bbs7 and bbc0 to bbc7. "and" and "or" take an underscore in C++.
enum class Mnemonic : std::uint8_t {
    adc,
    addw,
    and_,
    and1,
    asl,
    bbc,
    bbs,
    bcc,
    bcs,
    beq,
    bmi,
    bne,
    bpl,
    bra,
    brk,
    bvc,
    bvs,
    call,
    cbne,
    clr1,
    clrc,
    clrp,
    clrv,
    cmp,
    cmpw,
    daa,
    das,
    dbnz,
    dec,
    decw,
    di,
    div,
    ei,
    eor,
    eor1,
    inc,
    incw,
    jmp,
    lsr,
    mov,
    mov1,
    movw,
    mul,
    nop,
    not1,
    notc,
    or_,
    or1,
    pcall,
    pop,
    push,
    ret,
    reti,
    rol,
    ror,
    sbc,
    set1,
    setc,
    setp,
    sleep,
    stop,
    subw,
    tcall,
    tclr1,
    tset1,
    xcn,
};
inline constexpr std::size_t mnemonic_count = static_cast<std::size_t>(Mnemonic::xcn) + 1;

// By Mnemonic's value.
inline constexpr std::array<std::string_view, mnemonic_count> mnemonic_names{
    "adc",  "addw", "and",  "and1", "asl",   "bbc",  "bbs",  "bcc",   "bcs",   "beq",   "bmi",
    "bne",  "bpl",  "bra",  "brk",  "bvc",   "bvs",  "call", "cbne",  "clr1",  "clrc",  "clrp",
    "clrv", "cmp",  "cmpw", "daa",  "das",   "dbnz", "dec",  "decw",  "di",    "div",   "ei",
    "eor",  "eor1", "inc",  "incw", "jmp",   "lsr",  "mov",  "mov1",  "movw",  "mul",   "nop",
    "not1", "notc", "or",   "or1",  "pcall", "pop",  "push", "ret",   "reti",  "rol",   "ror",
    "sbc",  "set1", "setc", "setp", "sleep", "stop", "subw", "tcall", "tclr1", "tset1", "xcn",
};

// The datasheet's name of a mnemonic: "mov", "set1", "bbs". The listing spells the bit
// instructions with their bit number (spelled_mnemonic, in text.h).
constexpr std::string_view name(Mnemonic mnemonic) {
    return mnemonic_names[static_cast<std::size_t>(mnemonic)];
}
constexpr std::string_view mnemonic_name(Mnemonic mnemonic) { return name(mnemonic); }

// What an operand stands for.
enum class OperandKind : std::uint8_t {
    none,
    cpu_register, // a, x, y, ya, sp, psw or the carry flag c; also (x), (y) and (x)+
    immediate,    // "#$12": a value, no address
    direct_page,  // "$12": an address in the direct page, as its offset
    absolute,     // "$1234": a 16-bit address
    memory_bit,   // "$1234,5": a 13-bit address and the number of a bit there
    relative,     // a branch displacement, counted from the next instruction
    page_offset,  // pcall's "$20": an offset into page FF00
    table_index,  // tcall's n, 0 to 15, shown in decimal: a vector below brk's
};

inline constexpr std::array<std::string_view, 9> operand_kind_names{
    "",           "cpu_register", "immediate",   "direct_page", "absolute",
    "memory_bit", "relative",     "page_offset", "table_index"};
static_assert(static_cast<std::size_t>(OperandKind::table_index) + 1 == operand_kind_names.size());
constexpr std::string_view name(OperandKind kind) {
    return operand_kind_names[static_cast<std::size_t>(kind)];
}

enum class Register : std::uint8_t { none, a, x, y, ya, sp, psw, c };
inline constexpr std::size_t register_count = static_cast<std::size_t>(Register::c) + 1;

inline constexpr std::array<std::string_view, register_count> register_names{
    "", "a", "x", "y", "ya", "sp", "psw", "c"};

// The listing's name of a register: "a", "ya", "psw", "c"; empty for none.
constexpr std::string_view name(Register which) {
    return register_names[static_cast<std::size_t>(which)];
}
constexpr std::string_view register_name(Register which) { return name(which); }

// The register that indexes an address: "$12+x", "$1234+y".
enum class Index : std::uint8_t { none, x, y };
inline constexpr std::array<std::string_view, 3> index_names{"", "x", "y"};
constexpr std::string_view name(Index index) {
    return index_names[static_cast<std::size_t>(index)];
}

// Whether the operand's address is itself read for the address that the instruction uses.
enum class Indirection : std::uint8_t {
    none,
    indirect,         // "(x)", "(y)", "(x)+": the address that the register holds
    indexed_indirect, // "($12+x)", "($1234+x)": the word at the indexed address
    indirect_indexed, // "($12)+y": the word at the address, then indexed
};
inline constexpr std::array<std::string_view, 4> indirection_names{
    "", "indirect", "indexed_indirect", "indirect_indexed"};
constexpr std::string_view name(Indirection indirection) {
    return indirection_names[static_cast<std::size_t>(indirection)];
}

struct Operand {
    OperandKind kind = OperandKind::none;
    Register cpu_register = Register::none; // cpu_register: which one
    Index index = Index::none;
    Indirection indirection = Indirection::none;
    bool post_increment = false; // "(x)+": x moves past the byte after the access
    bool inverted = false;       // memory_bit: "!($1234,5)", the complement of the bit
    // The immediate, the address, the page offset, the memory bit's 13-bit address, a branch's
    // target address (wrapped at 16 bits), or tcall's n. Registers have none.
    std::uint16_t value = 0;
    // The bit number, 0 to 7: a memory bit's, and that of the direct-page byte of set1, clr1,
    // bbs and bbc, which the opcode holds.
    std::uint8_t bit = 0;
    std::int8_t displacement = 0; // relative: the displacement as stored

    friend bool operator==(const Operand&, const Operand&) = default;
};

// Where the program goes after an instruction.
enum class FlowClass : std::uint8_t {
    falls_through,      // on to the next instruction
    conditional_branch, // to the target, or on to the next instruction
    always_branch,      // bra: to the target only
    jump,               // jmp $*w: to the word operand only
    indirect_jump,      // jmp ($*w+x): to a target that decoding cannot know
    call,               // call $*w: to the word operand, returning to the next instruction
    page_call,          // pcall: to FF00 + its byte, returning to the next instruction
    table_call,         // tcall n: through the vector word at FFDE - 2n, returning
    software_break,     // brk: through the vector word at FFDE, returning
    subroutine_return,  // ret, reti: to an address on the stack
    halt,               // stop, sleep: the flow ends
};
inline constexpr std::array<std::string_view, 11> flow_class_names{
    "falls_through", "conditional_branch", "always_branch", "jump",           "indirect_jump",
    "call",          "page_call",          "table_call",    "software_break", "subroutine_return",
    "halt"};
static_assert(static_cast<std::size_t>(FlowClass::halt) + 1 == flow_class_names.size());
constexpr std::string_view name(FlowClass flow) {
    return flow_class_names[static_cast<std::size_t>(flow)];
}

// One instruction, complete enough to be written in any syntax: its mnemonic, and every operand
// that the listing's text shows, registers included, in the order of the text.
struct Instruction {
    std::uint16_t address = 0;
    std::uint8_t opcode = 0;
    std::uint8_t length = 1;
    std::array<std::uint8_t, 3> bytes{}; // the first `length` are the instruction's
    Mnemonic mnemonic = Mnemonic::nop;
    std::array<Operand, 2> operands{};
    std::uint8_t operand_count = 0;
    FlowClass flow = FlowClass::falls_through;
    // Where the flow goes, when the instruction names it: a branch's target, jmp's and call's
    // word, FF00 + pcall's byte, or the word in a tcall's or brk's vector.
    bool has_target = false;
    std::uint16_t target = 0;
    std::uint16_t vector = 0; // table_call, software_break: the vector word's address

    // The address of the byte after the instruction, wrapped at 16 bits.
    constexpr std::uint16_t next_address() const {
        return static_cast<std::uint16_t>(address + length);
    }
    constexpr std::span<const Operand> operand_list() const {
        return std::span<const Operand>(operands).first(operand_count);
    }
    constexpr std::span<const std::uint8_t> byte_list() const {
        return std::span<const std::uint8_t>(bytes).first(length);
    }

    // Two records are equal when they mean the same instruction: the same address, bytes,
    // mnemonic, operands, flow and, where they have them, target and vector. What lies past the
    // length or the operand count is no part of the record.
    friend constexpr bool operator==(const Instruction& left, const Instruction& right) {
        const auto same = [](auto l, auto r) {
            return l.size() == r.size() && std::equal(l.begin(), l.end(), r.begin());
        };
        const bool through_vector =
            left.flow == FlowClass::table_call || left.flow == FlowClass::software_break;
        return left.address == right.address && left.opcode == right.opcode &&
               same(left.byte_list(), right.byte_list()) && left.mnemonic == right.mnemonic &&
               same(left.operand_list(), right.operand_list()) && left.flow == right.flow &&
               left.has_target == right.has_target &&
               (!left.has_target || left.target == right.target) &&
               (!through_vector || left.vector == right.vector);
    }
};

} // namespace spc700
