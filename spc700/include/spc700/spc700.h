// The SPC700 decoder library: the memory image, the opcode table, the decoded instruction, the
// listing line, and the program's flow through the image.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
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
// The decoded instruction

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

enum class Register : std::uint8_t { none, a, x, y, ya, sp, psw, c };

// The register that indexes an address: "$12+x", "$1234+y".
enum class Index : std::uint8_t { none, x, y };

// Whether the operand's address is itself read for the address that the instruction uses.
enum class Indirection : std::uint8_t {
    none,
    indirect,         // "(x)", "(y)", "(x)+": the address that the register holds
    indexed_indirect, // "($12+x)", "($1234+x)": the word at the indexed address
    indirect_indexed, // "($12)+y": the word at the address, then indexed
};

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
    std::uint8_t bit = 0;         // memory_bit: the bit number, 0 to 7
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

// One instruction, complete enough to be written in any syntax: its mnemonic, and every operand
// that the listing's text shows, registers included, in the order of the text.
struct Instruction {
    std::uint16_t address = 0;
    std::uint8_t opcode = 0;
    std::uint8_t length = 1;
    std::array<std::uint8_t, 3> bytes{}; // the first `length` are the instruction's
    std::string_view mnemonic = "nop";   // as the listing spells it: "mov", "bbs0", "tcall"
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
    std::span<const Operand> operand_list() const {
        return std::span<const Operand>(operands).first(operand_count);
    }
};

// Decodes the instruction at address. Bytes past FFFF come from the start of the image, and the
// vector of tcall and brk is read from the image.
Instruction decode(const SpcRam& ram, std::uint16_t address);

enum class DecodeStatus : std::uint8_t {
    ok,
    too_short, // the bytes end before the instruction does
};

// Decodes the instruction whose bytes start bytes, as if at address. The vector of tcall and brk
// is not among the bytes: such a record names its vector but has no target.
DecodeStatus decode(std::span<const std::uint8_t> bytes, std::uint16_t address,
                    Instruction& instruction);

// ---------------------------------------------------------------------------------------------
// The listing line

// What formatting reads: the columns, the form of branch operands, and the register comment.
struct FormatSettings {
    bool branch_targets = true;    // branch operands shown as target addresses, not as stored
    bool address_column = true;    // each line starts with its address
    bool byte_column = true;       // then the instruction's bytes
    bool register_comment = false; // a comment naming the I/O and DSP registers addressed
    bool labels = false;           // label lines, and names in place of the addresses they label
    bool asar = false;             // the listing as a source for the asar assembler, with labels

    friend bool operator==(const FormatSettings&, const FormatSettings&) = default;
};

// The name of the I/O register at address, 00F0 to 00FF ("test" to "t2out"); nullptr for any
// other address. Direct-page operands reach these addresses while the direct page is page 0.
const char* io_register_name(std::uint16_t address);

// The name of the DSP register that number selects when written to dspaddr (00F2): that of its
// low seven bits, as the eighth only selects a read-only mirror; nullptr where it has no name.
const char* dsp_register_name(std::uint8_t number);

// Room for any line the formatter writes, CR LF included: a buffer of its own, or the room for
// the next line in a listing's buffer.
inline constexpr std::size_t line_capacity = 128;
using LineBuffer = std::array<char, line_capacity>;
using LineRoom = std::span<char, line_capacity>;

// Renders the instruction as one listing line, CR LF included, and returns its size.
std::size_t format_line(LineRoom line, const Instruction& instruction,
                        const FormatSettings& format);

// Where the listing's lines go. Lines are formatted straight into the stream's buffer, which is
// drained whenever it has no room left for a whole line, and by flush. A stream is a
// BufferedListing, which owns the buffer; the front end drains it into a file, tests into memory.
class ListingStream {
  public:
    ListingStream(const ListingStream&) = delete;
    ListingStream& operator=(const ListingStream&) = delete;

    // The room for the next line.
    LineRoom line_room() { return LineRoom(buffer_.data() + used_, line_capacity); }

    // Takes the first size characters of line_room() as one whole line; false when it, or any
    // line before it, could not be written. No line is longer than the room.
    bool commit_line(std::size_t size) {
        assert(size <= line_capacity);
        used_ += size;
        if (buffer_.size() - used_ < line_capacity) {
            drain_buffer();
        }
        return !failed_;
    }

    // Takes one whole line that was built elsewhere.
    bool write_line(std::span<const char> line) {
        assert(line.size() <= line_capacity);
        std::copy_n(line.data(), line.size(), line_room().data());
        return commit_line(line.size());
    }

    // Drains what is buffered; false when any line could not be written.
    bool flush() {
        drain_buffer();
        return !failed_;
    }

  protected:
    ListingStream() = default;
    ~ListingStream() = default;

    // Called once, by BufferedListing, before any line: the buffer holds at least one whole line
    // and outlives the stream.
    void use_buffer(std::span<char> buffer) {
        assert(buffer.size() >= line_capacity);
        buffer_ = buffer;
    }

    // Writes lines, whole lines one after another, to where the listing goes; false when they
    // could not all be written. After a failure nothing more is drained.
    virtual bool drain(std::span<const char> lines) = 0;

  private:
    void drain_buffer() {
        if (used_ > 0 && !failed_ && !drain(buffer_.first(used_))) {
            failed_ = true;
        }
        used_ = 0;
    }

    std::span<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// A listing stream with a buffer of Size characters of its own; a class derived from it says
// where the lines go by its drain.
template <std::size_t Size>
requires(Size >= line_capacity) class BufferedListing : public ListingStream {
  protected:
    BufferedListing() { use_buffer(buffer_); }
    ~BufferedListing() = default;

  private:
    std::array<char, Size> buffer_;
};

// Writes the instruction's line to the listing in one write and advances pc past it, wrapping
// at 16 bits, whether or not the write succeeded. Returns the result of the write.
bool emit_line(std::uint16_t& pc, const Instruction& instruction, const FormatSettings& format,
               ListingStream& listing);

// Lists the instruction that the image holds at pc and advances pc past it.
bool disassemble_one(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                     ListingStream& listing);

// The most bytes that one data line shows.
inline constexpr std::size_t data_line_bytes = 8;

// Renders bytes that are not code, 1 to 8 of them (more are not shown), as one data line:
// the address column, blanks where the byte column would be, then "db" and each byte as "$xx",
// separated by commas; CR LF included. Returns its size.
std::size_t format_data_line(LineRoom line, std::uint16_t address,
                             std::span<const std::uint8_t> bytes, const FormatSettings& format);

// ---------------------------------------------------------------------------------------------
// The program's flow

// Whether the program can go on to the instruction after one of this class: not after bra, jmp,
// ret, reti, stop and sleep. Calls return to it, so they do.
constexpr bool continues_to_next(FlowClass flow) {
    switch (flow) {
    case FlowClass::always_branch:
    case FlowClass::jump:
    case FlowClass::indirect_jump:
    case FlowClass::subroutine_return:
    case FlowClass::halt:
        return false;
    default:
        return true;
    }
}

// The addresses of the image at which instructions start, one bit for each.
class InstructionStarts {
  public:
    bool contains(std::uint16_t address) const {
        return (words_[address >> 6] >> (address & 63) & 1) != 0;
    }
    void insert(std::uint16_t address) {
        words_[address >> 6] |= std::uint64_t{1} << (address & 63);
    }
    std::size_t count() const;
    // The first start at or after from and before end, or end when there is none; end is at most
    // 65,536. The work grows with end - from.
    std::uint32_t first_in(std::uint32_t from, std::uint32_t end) const;

  private:
    std::array<std::uint64_t, spc_ram_size / 64> words_{};
};

// Follows the program through the image from each entry point: every instruction reached is
// decoded once and recorded, then its successors are followed: the next instruction unless
// continues_to_next says otherwise, and the target that the instruction names (a branch's, a
// jump's or a call's, FF00 + pcall's byte, the word in tcall's or brk's vector). The target of
// jmp ($*w+x) cannot be known and is not followed. Addresses wrap at 16 bits. The work is at
// most one decode per address of the image, whatever the entry points.
InstructionStarts find_instruction_starts(const SpcRam& ram,
                                          std::span<const std::uint16_t> entries);

// ---------------------------------------------------------------------------------------------
// References

// What an instruction refers to, in the order in which they decide a label's name: data, a
// place the program goes to, a subroutine.
enum class ReferenceKind : std::uint8_t {
    none,
    data,       // any other word operand: "dat_xxxx"
    location,   // a branch's target, jmp's word: "loc_xxxx"
    subroutine, // call's word, FF00 + pcall's byte, tcall's and brk's vector word: "sub_xxxx"
};

struct Reference {
    ReferenceKind kind = ReferenceKind::none;
    std::uint16_t address = 0;
};

// The one address that an instruction refers to, if any: a branch's target (wrapped at 16 bits,
// or with unwrapped_branches none when the branch reaches across the top of memory), the word of
// jmp and call, the target of pcall, tcall and brk (read through the vector when the record was
// decoded from an image), or any other word operand. Direct-page and memory-bit operands and
// immediates refer to nothing.
Reference reference_of(const Instruction& instruction, bool unwrapped_branches = false);

// ---------------------------------------------------------------------------------------------
// The listing

// Where a listing starts, and where it stops: it always lists the line at pc, and ends after the
// first line after which the address is at or above stop, or after a line that reaches the top of
// memory. A stop of 0000 stands for the top of memory.
struct ListingRange {
    std::uint16_t pc = 0x0000;
    std::uint16_t stop = 0x0000;
};

// Writes the listing of range: every byte as part of an instruction or, given the starts that
// find_instruction_starts recorded, the instructions that start there and the other bytes as
// data lines, at most one 8-byte-aligned block's worth each. False when a line could not be
// written.
//
// With format.labels or format.asar, every listed instruction or data byte that a listed
// instruction refers to is labelled: a label line before the line that starts there ("name:  ; "
// and the referring lines' addresses), its name in place of the address in the referring
// operands of words and branches, and data lines split before it. With format.asar the listing
// is a source that asar assembles into exactly the bytes of the image from range.pc to where the
// last line ends: four header lines, then each line indented by four blanks, in asar's syntax,
// with an instruction that would run past the stop or the top of memory written as data.
bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const FormatSettings& format, ListingStream& listing);

} // namespace spc700
