// The tables of pointers to data and the pointers that their targets hold in turn: the loads of
// a direct-page pair from a table of words, and the words read through such a pair into another
// pair that the program uses as a pointer too.
#pragma once

#include "index_search.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace spc700::table_analysis {

// The direct-page bytes that a reached instruction uses as a pointer: ($d)+y, read or written.
std::array<bool, 256> pointers_used(const SpcRam& ram, std::span<const std::uint16_t> order);

// Two stores that load a direct-page pair with a pointer from a table of pointers, its low byte
// and then its high byte.
struct PointerLoad {
    std::uint16_t low_store;  // mov $d,a
    std::uint16_t high_store; // mov $d+1,a
    std::uint8_t pair;        // d
    std::size_t table;        // the table's index in the list of tables of data
};

// The loads of a pointer that the reads of a table of words make: the low byte's read,
// mov $d,a, an inc of its index register or nothing, the high byte's read and mov $d+1,a, one
// after another, where a reached instruction uses $d as a pointer. Each is added to loads, from
// table; true when there is one.
bool pointer_loads(const SpcRam& ram, std::span<const std::uint16_t> readers,
                   const std::array<bool, 256>& pointers, std::size_t table,
                   std::vector<PointerLoad>& loads);

// What the search for pointers through pointers reads: the flow of the last round, its edges and
// the search back from a read, the entry points, the fence and the loaded bytes.
struct PointerFlow {
    const SpcRam& ram;
    const Flow& flow;
    const Edges& edges;
    IndexSearch& search;
    const AddressSet& roots;
    const AddressSet& fence;
    AddressRange loaded;
};

// How many instructions the search back from a read through a pointer goes through before it
// gives up on the pointer's loads.
constexpr std::size_t pointer_search_steps = 256;

// The words read through the pointers that loads load from the tables of pointers, where the
// program uses them as pointers in turn, added to tables as tables of pointers of their own;
// tables stay in ascending order of their addresses.
void add_pointers_through_pointers(const PointerFlow& program,
                                   const std::array<bool, 256>& pointers,
                                   std::vector<PointerLoad> loads, std::vector<DataTable>& tables);

} // namespace spc700::table_analysis
