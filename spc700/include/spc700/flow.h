// The program's flow through the image, and what an instruction refers to.
#pragma once

#include "spc700/info.h"
#include "spc700/record.h"
#include "spc700/sound.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace spc700 {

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

// Calls of every kind: call, pcall, tcall and brk push their return address.
constexpr bool is_call(FlowClass flow) {
    return flow == FlowClass::call || flow == FlowClass::page_call ||
           flow == FlowClass::table_call || flow == FlowClass::software_break;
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

// The same, with the user's ranges: the start of each code range and each entry of a jump table
// are entry points too (entries of 0000 and FFFF are placeholders), and no instruction is
// decoded that holds a byte of a range of data, whatever reaches it, nor of the other fenced
// ranges.
InstructionStarts find_instruction_starts(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                          const Info& info,
                                          std::span<const AddressRange> fenced = {});

// The same, never decoding a byte of the fenced ranges: an instruction that starts in one or
// whose bytes reach into one is not recorded, nor followed. A range ends at most at 65,536.
InstructionStarts find_instruction_starts(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                          std::span<const AddressRange> fenced);

// How a recognised table's entries are reached.
enum class DispatchForm : std::uint8_t {
    indexed_jump,          // jmp ($*w+x), the table at w plus the index
    pushed_return,         // mov a,$*w+1+r / push a / mov a,$*w+r / push a, then ret
    pushed_return_pointer, // the same through a direct-page pointer, decw or dec between the loads
    inline_table,          // the words right after a call to a routine that pops its return address
};
inline constexpr std::array<std::string_view, 4> dispatch_form_names{
    "indexed_jump", "pushed_return", "pushed_return_pointer", "inline_table"};

// A table of code addresses that the program dispatches through.
struct DispatchTable {
    std::uint16_t address = 0;     // the first entry's
    std::uint16_t entry_count = 0; // entries of entry_size bytes, placeholders included
    std::uint8_t entry_size = 2;
    DispatchForm form = DispatchForm::indexed_jump;
    // The dispatching instruction: the jmp, the first load of a pushed return, or the call
    // before an inline table.
    std::uint16_t dispatch = 0;
    // The instructions that read the table, the dispatching one included, in ascending order.
    std::vector<std::uint16_t> readers;
    // The entries followed, in the order of the table: no placeholders (0000, FFFF), and no
    // slot that the index cannot reach.
    std::vector<std::uint16_t> targets;

    friend bool operator==(const DispatchTable&, const DispatchTable&) = default;
};

// Why a site that matched a dispatch form has no table.
enum class Refusal : std::uint8_t {
    index_not_bounded,   // a path leaves the index unknown, or the paths are too many
    pointer_not_known,   // the pointer of a pushed return is not one constant on every path
    index_between_words, // the index takes values an odd number apart
    table_below_0200,    // the base or the table in the direct page or the stack's page
    table_not_loaded,    // the table outside the loaded bytes
    table_inside_code,   // the table's first word in a reached instruction or another table
    entries_not_code,    // no entry of the table can be code
};
// As the listing's comment line gives them: "; table not followed: index not bounded".
inline constexpr std::array<std::string_view, 7> refusal_texts{"index not bounded",
                                                               "pointer not known",
                                                               "index between words",
                                                               "table below 0200",
                                                               "table outside the loaded bytes",
                                                               "table inside code or another table",
                                                               "entries not code"};

// A dispatching instruction whose table was refused, and why.
struct RefusedSite {
    std::uint16_t dispatch = 0;
    Refusal reason = Refusal::index_not_bounded;

    friend bool operator==(const RefusedSite&, const RefusedSite&) = default;
};

// A table of data that reached indexed reads read (mov a,!w+x and the compares and arithmetic of
// that form), from the base plus the smallest index to the base plus the largest: listed as data.
struct DataTable {
    std::uint16_t address = 0; // the first byte read
    std::uint16_t length = 0;  // in bytes, at least 1
    // 2 for a table of pointers to data, whose words are listed: their low bytes and high bytes
    // loaded into a direct-page pair that the program uses as a pointer.
    std::uint8_t entry_size = 1;
    // The instructions that read the table, in ascending order.
    std::vector<std::uint16_t> readers;

    friend bool operator==(const DataTable&, const DataTable&) = default;
};

// The program followed through its tables.
struct TableAnalysis {
    InstructionStarts starts;
    std::vector<DispatchTable> tables;           // in ascending order of their addresses
    std::vector<std::uint16_t> patched_branches; // branches that a reached store writes into
    std::vector<std::uint16_t> popping_routines; // routines that take their return address
    std::vector<RefusedSite> refused;            // in ascending order of their addresses
    std::vector<DataTable> data;                 // in ascending order of their addresses
};

// What the recognition must know beyond the image and the entry points: which bytes were
// loaded (entries and tables outside them are refused), the user's ranges, and ranges of data
// that no instruction may be decoded in (a dump's).
struct TableSettings {
    AddressRange loaded{0x0000, spc_ram_size};
    const Info* info = nullptr;
    std::span<const AddressRange> fenced;
};

// Follows the program as find_instruction_starts does, and also through the tables that it
// dispatches through, by the fixed rules that the README states, until nothing new is reached:
// the entries of jmp ($*w+x) tables and pushed-return tables, calls to routines that pop their
// return address (whose inline tables do not fall through), and branches that a reached store
// patches (both ways). No instruction is decoded in a recognised table.
TableAnalysis find_tables(const SpcRam& ram, std::span<const std::uint16_t> entries,
                          const TableSettings& settings = {});

// What an instruction refers to, in the order in which they decide a label's name: data, a
// place the program goes to, a subroutine.
enum class ReferenceKind : std::uint8_t {
    none,
    data,       // any other word operand: "dat_xxxx"
    location,   // a branch's target, jmp's word: "loc_xxxx"
    subroutine, // call's word, FF00 + pcall's byte, tcall's and brk's vector word: "sub_xxxx"
};
inline constexpr std::array<std::string_view, 4> reference_kind_names{"none", "data", "location",
                                                                      "subroutine"};

struct Reference {
    ReferenceKind kind = ReferenceKind::none;
    std::uint16_t address = 0;
};

// The one address that an instruction refers to, if any: a branch's target (wrapped at 16
// bits), the word of jmp and call, the target of pcall, tcall and brk (read through the vector
// when the record was decoded from an image), any other word operand, or a memory bit's 13-bit
// address. Direct-page operands and immediates refer to nothing.
Reference reference_of(const Instruction& instruction);

} // namespace spc700
