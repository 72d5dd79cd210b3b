// What the user's ranges give a flow analysis: entry points (a code range's start, a jump
// table's entries) and ranges of data that no instruction may be decoded in.
#pragma once

#include "spc700/info.h"
#include "spc700/record.h"
#include "spc700/sound.h"

#include <cstdint>

namespace spc700::detail {

// Calls entry with each entry point that the ranges give, and data with each range of data (a
// table of any type), in the order of the ranges.
template <typename Entry, typename Data>
void visit_user_ranges(const SpcRam& ram, const Info& info, Entry entry, Data data) {
    for (const UserRange& range : info.ranges) {
        if (range.type == RangeType::code) {
            entry(range.start);
            continue;
        }
        data(AddressRange{range.start, range.end + 1u});
        if (range.type == RangeType::jumptable) {
            for (std::uint32_t at = range.start; at + 1 <= range.end; at += 2) {
                const std::uint16_t word = ram.word_at(static_cast<std::uint16_t>(at));
                if (!is_placeholder(word)) {
                    entry(word);
                }
            }
        }
    }
}

} // namespace spc700::detail
