// The tables that a program dispatches through, recognised as it is followed: their forms,
// bounds and entries, and what the recognition decided at the sites it refused.
#pragma once

#include "spc700/flow.h"
#include "spc700/info.h"
#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace spc700 {

// How a recognised table's entries are reached.
enum class DispatchForm : std::uint8_t {
    indexed_jump,          // jmp ($*w+x), the table at w plus the index
    pushed_return,         // mov a,$*w+1+r / push a / mov a,$*w+r / push a, then ret
    pushed_return_pointer, // the same through a direct-page pointer, decw or dec between the loads
    inline_table,          // the words right after a call to a routine that pops its return address
};
inline constexpr std::array<std::string_view, 4> dispatch_form_names{
    "indexed_jump", "pushed_return", "pushed_return_pointer", "inline_table"};
constexpr std::string_view name(DispatchForm form) {
    return dispatch_form_names[static_cast<std::size_t>(form)];
}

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
inline constexpr std::array<std::string_view, 7> refusal_names{
    "index_not_bounded", "pointer_not_known", "index_between_words", "table_below_0200",
    "table_not_loaded",  "table_inside_code", "entries_not_code"};
constexpr std::string_view name(Refusal reason) {
    return refusal_names[static_cast<std::size_t>(reason)];
}
// As the listing's comment line gives them: "; table not followed: index not bounded".
inline constexpr std::array<std::string_view, 7> refusal_texts{"index not bounded",
                                                               "pointer not known",
                                                               "index between words",
                                                               "table below 0200",
                                                               "table outside the loaded bytes",
                                                               "table inside code or another table",
                                                               "entries not code"};
constexpr std::string_view text(Refusal reason) {
    return refusal_texts[static_cast<std::size_t>(reason)];
}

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
    // Of the fenced bytes, those that a run read or wrote as data and nothing else fences: no
    // instruction is decoded there, but a table may lie there (a dispatch reads its words).
    std::span<const AddressRange> read_as_data;
    // Starts that the program is followed from without being entry points (a run's): what an
    // index holds there comes from the paths into them.
    std::span<const std::uint16_t> followed;
};

// Follows the program as find_instruction_starts does, and also through the tables that it
// dispatches through, by the fixed rules that the manual states, until nothing new is reached:
// the entries of jmp ($*w+x) tables and pushed-return tables, calls to routines that pop their
// return address (whose inline tables do not fall through), and branches that a reached store
// patches (both ways). No instruction is decoded in a recognised table.
TableAnalysis find_tables(const SpcRam& ram, std::span<const std::uint16_t> entries,
                          const TableSettings& settings = {});

} // namespace spc700
