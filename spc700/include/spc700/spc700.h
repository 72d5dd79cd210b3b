// The SPC700 decoder library: the memory image, the opcode table, the decoded instruction, the
// listing line, and the program's flow through the image.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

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
// The opcode table

// How the bytes after the opcode feed a template's operand markers, in marker order.
enum class OperandLayout : std::uint8_t {
    implied,     // no operand byte
    byte1,       // one marker on pc+1
    word1,       // one marker on the word at pc+1, low byte first
    byte1_byte2, // first marker on pc+1, second on pc+2
    byte2_byte1, // first marker on pc+2, second on pc+1
};

// What an operand stands for.
enum class OperandKind : std::uint8_t {
    none,
    immediate,           // "#$*b": a value, no address
    direct_page,         // "$*b", "($*b)": one direct-page address
    absolute,            // "$*w": one 16-bit address
    memory_bit,          // "$*m", "!($*m)": a 13-bit address and a bit number
    direct_page_indexed, // "$*b+x", "$*b+y", "($*b+x)", "($*b)+y": the direct-page base
    absolute_indexed,    // "$*w+x", "$*w+y", "($*w+x)": the 16-bit base
    relative,            // "$*r": a branch displacement, counted from the next instruction
    page_offset,         // pcall's "$*b": an offset into page FF00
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

// One row of the opcode table. "template" is a C++ keyword, hence template_text.
struct OpcodeEntry {
    const char* template_text; // the listing's text with "*b", "*w", "*m", "*r" operand markers
    std::uint8_t length;       // 1 to 3, the opcode byte included
    OperandLayout layout;
    std::array<OperandKind, 2> kinds; // of the first and second marker; none where absent
    FlowClass flow;
};

extern const std::array<OpcodeEntry, 256> opcode_table;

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

// ---------------------------------------------------------------------------------------------
// The decoded instruction

struct Operand {
    OperandKind kind = OperandKind::none;
    // The immediate, the address, the indexed base, the pcall offset, the memory bit's 13-bit
    // address, or a branch's target address (wrapped at 16 bits).
    std::uint16_t value = 0;
    std::uint8_t bit = 0;         // memory_bit: the bit number, 0 to 7
    std::int8_t displacement = 0; // relative: the displacement as stored
};

struct Instruction {
    std::uint16_t address = 0;
    std::uint8_t opcode = 0;
    std::uint8_t length = 1;
    std::array<std::uint8_t, 3> bytes{}; // the first `length` are the instruction's
    std::array<Operand, 2> operands{};   // in the order the listing shows them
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
inline constexpr std::size_t line_capacity = 64;
using LineBuffer = std::array<char, line_capacity>;
using LineRoom = std::span<char, line_capacity>;

// Renders the instruction as one listing line, CR LF included, and returns its size.
std::size_t format_line(LineRoom line, const Instruction& instruction,
                        const FormatSettings& format);

// The buffer of a listing stream: a base listed before ListingStream, so that the buffer exists
// before the stream that fills it.
template <std::size_t Size>
requires(Size >= line_capacity) struct ListingBuffer {
    std::array<char, Size> listing_buffer;
};

// Where the listing's lines go. Lines are formatted straight into the stream's buffer, which is
// drained whenever it has no room left for a whole line, and by flush. The front end drains it
// into a file; tests drain it into memory.
class ListingStream {
  public:
    ListingStream(const ListingStream&) = delete;
    ListingStream& operator=(const ListingStream&) = delete;

    // The room for the next line.
    LineRoom line_room() { return LineRoom(buffer_.data() + used_, line_capacity); }

    // Takes the first size characters of line_room() as one whole line; false when it, or any
    // line before it, could not be written.
    bool commit_line(std::size_t size) {
        used_ += size < line_capacity ? size : line_capacity;
        if (buffer_.size() - used_ < line_capacity) {
            drain_buffer();
        }
        return !failed_;
    }

    // Takes one whole line that was built elsewhere, at most line_capacity characters of it.
    bool write_line(std::span<const char> line) {
        const std::size_t size = line.size() < line_capacity ? line.size() : line_capacity;
        std::copy_n(line.data(), size, line_room().data());
        return commit_line(size);
    }

    // Drains what is buffered; false when any line could not be written.
    bool flush() {
        drain_buffer();
        return !failed_;
    }

  protected:
    // The buffer holds at least one whole line, and outlives the stream.
    template <std::size_t Size>
    requires(Size >= line_capacity) explicit ListingStream(std::array<char, Size>& buffer)
        : buffer_(buffer) {}
    ~ListingStream() = default;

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

} // namespace spc700
