// The bounds of a recognised table: where it starts, the words it holds, and the entries that
// can be code.
#include "recognition.h"

#include <algorithm>

namespace spc700::table_analysis {

// Whether the program may go to entry: loaded, not inside a reached instruction, and its
// instruction in no data or table, this one included (its slots so far, from start to end).
bool Recognition::can_be_code(std::uint16_t entry, std::uint16_t start, std::uint32_t end) const {
    if (!loaded(entry) || fence_.contains(entry) ||
        (flow_->covers(entry) && !flow_->starts().contains(entry))) {
        return false;
    }
    // Nor may its instruction run into a table, this one included.
    const std::uint8_t length = opcode_rows[ram_[entry]].length;
    for (std::uint8_t i = 0; i < length; ++i) {
        const std::uint32_t at = entry + i;
        if (at >= spc_ram_size || fence_.contains(wrap(at)) || (at >= start && at < end)) {
            return false;
        }
    }
    return true;
}

// Bounds the candidate's table and, when it has an entry, accepts it: its entries followed,
// its bytes fenced. True when accepted.
bool Recognition::accept(const Candidate& candidate, std::span<const std::uint16_t> table_starts) {
    unsigned first_index = candidate.index.values.smallest();
    const unsigned last_index = candidate.index.guarded ? candidate.index.values.largest() : 254u;
    bool between = ((last_index - first_index) & 1) != 0;
    for (unsigned v = first_index; v <= last_index; ++v) {
        between = between || (candidate.index.values.contains(v) && ((v - first_index) & 1) != 0);
    }
    if (between) {
        refuse(candidate.dispatch, Refusal::index_between_words);
        return false;
    }
    // A slot that would hold the dispatching instruction's own bytes is one that the index
    // never takes (a base less 2 for an index from 1, the table right after the jump).
    const std::uint32_t dispatch_end =
        candidate.dispatch + std::uint32_t{opcode_rows[ram_[candidate.dispatch]].length};
    while (first_index <= last_index) {
        const std::uint32_t slot = candidate.base + first_index;
        if (slot + 1 < candidate.dispatch || slot >= dispatch_end) {
            break;
        }
        first_index += 2;
    }
    const auto start = wrap(candidate.base + first_index);
    if (first_index > last_index || flow_->covers(start) || closed_to_tables(start)) {
        refuse(candidate.dispatch, Refusal::table_inside_code);
        return false;
    }
    if (start < lowest_table || !loaded(start)) {
        refuse(candidate.dispatch,
               start < lowest_table ? Refusal::table_below_0200 : Refusal::table_not_loaded);
        return false;
    }
    DispatchTable table;
    table.address = start;
    table.form = candidate.form;
    table.dispatch = candidate.dispatch;
    table.readers = candidate.readers;
    std::uint32_t lowest_target = spc_ram_size;
    // Another dispatch's table ends this one, whatever its words look like.
    const auto next_table = std::upper_bound(table_starts.begin(), table_starts.end(), start);
    const std::uint32_t table_end = next_table == table_starts.end() ? spc_ram_size : *next_table;
    std::uint32_t end = start;    // past the last slot accepted
    std::uint32_t fenced = start; // past the last slot fenced
    for (unsigned index = first_index; index <= last_index; index += 2) {
        const std::uint32_t slot = start + (index - first_index);
        if (slot + 1 >= spc_ram_size || !loaded(slot) || !loaded(slot + 1) ||
            flow_->covers(wrap(slot)) || flow_->covers(wrap(slot + 1)) || closed_to_tables(slot) ||
            closed_to_tables(slot + 1) || slot >= lowest_target || slot + 1 >= table_end) {
            break;
        }
        const std::uint16_t entry = ram_.word_at(wrap(slot));
        if (is_placeholder(entry) || !candidate.index.values.contains(index)) {
            if (candidate.index.guarded) {
                end = slot + 2;
            }
            continue;
        }
        if (!can_be_code(entry, start, slot + 2)) {
            break;
        }
        end = slot + 2;
        for (; fenced < end; ++fenced) {
            fence_table_byte(fenced);
        }
        if (entry > start) {
            lowest_target = std::min<std::uint32_t>(lowest_target, entry);
        }
        table.targets.push_back(entry);
        add_root(entry);
        flow_->follow_from(entry);
    }
    if (table.targets.empty()) {
        refuse(candidate.dispatch, Refusal::entries_not_code);
        return false;
    }
    // A guarded table keeps its placeholders at the end; they are data too.
    for (; fenced < end; ++fenced) {
        fence_table_byte(fenced);
    }
    table.entry_count = static_cast<std::uint16_t>((end - start) / 2);
    if (candidate.form == DispatchForm::inline_table) {
        inline_done_.insert(candidate.dispatch);
    } else {
        done_.insert(candidate.dispatch);
    }
    tables_.push_back(std::move(table));
    return true;
}

} // namespace spc700::table_analysis
