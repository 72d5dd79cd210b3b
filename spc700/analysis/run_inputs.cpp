// A run's record as an input of the flow analysis: its executed starts as entry points, its data
// bytes as fences, and the starts that the static rules found settled against what ran.
#include "../table/opcode_table.h"

#include "spc700/machine.h"

#include <algorithm>
#include <memory>

namespace spc700 {

namespace {

// The runs of consecutive addresses of a set of addresses, as ranges.
std::vector<AddressRange> ranges_of(const InstructionStarts& addresses) {
    std::vector<AddressRange> ranges;
    // The end of each range is exclusive and 32 bits wide, so a run that reaches FFFF ends at
    // 10000.
    for (std::uint32_t at = addresses.first_in(0, spc_ram_size); at < spc_ram_size;) {
        std::uint32_t end = at + 1;
        // The bound is tested first, as the cast would turn 10000 into 0000 and join the run to
        // the start of memory.
        while (end < spc_ram_size && addresses.contains(static_cast<std::uint16_t>(end))) {
            ++end;
        }
        ranges.push_back({static_cast<std::uint16_t>(at), end});
        at = addresses.first_in(end, spc_ram_size);
    }
    return ranges;
}

// Calls visit in ascending order; the 32-bit counter lets the walk end after FFFF instead of
// wrapping.
template <typename Visit> void visit_starts(const InstructionStarts& starts, Visit visit) {
    for (std::uint32_t at = starts.first_in(0, spc_ram_size); at < spc_ram_size;
         at = starts.first_in(at + 1, spc_ram_size)) {
        visit(static_cast<std::uint16_t>(at));
    }
}

} // namespace

RunFlowInputs run_flow_inputs(const RunRecord& run, std::span<const AddressRange> fenced,
                              const Info* info) {
    RunFlowInputs inputs;
    visit_starts(run.executed_as_image,
                 [&](std::uint16_t start) { inputs.entries.push_back(start); });
    const auto given = std::make_unique<InstructionStarts>();
    for (const AddressRange& range : fenced) {
        for (std::uint32_t at = range.first; at < std::min<std::uint32_t>(range.end, spc_ram_size);
             ++at) {
            given->insert(static_cast<std::uint16_t>(at));
        }
    }
    // A copy, so that the run's record stays as it was.
    const auto fence = std::make_unique<InstructionStarts>(run.data_bytes);
    visit_starts(*given, [&](std::uint16_t at) { fence->insert(at); });
    InstructionStarts& kept = *fence;
    const auto keep_out = [&](std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t at = first; at < end; ++at) {
            kept.remove(static_cast<std::uint16_t>(at));
        }
    };
    // Bytes that ran as instructions leave the fence even where the caller fenced them or the run
    // also read them as data.
    visit_starts(run.instruction_bytes, [&](std::uint16_t at) { keep_out(at, at + 1u); });
    if (info != nullptr) {
        for (const UserRange& range : info->ranges) {
            // A user range's end is its last address, unlike the exclusive end of an AddressRange,
            // hence the 1 added.
            keep_out(range.start, range.end + 1u);
        }
    }
    // Taken before the caller's fences are removed from the set below, so read_as_data is always a
    // part of fenced. With data at 1000-1003, a given fence of 1002-1005 and 1003 executed, fenced
    // is 1000-1002 and 1004-1005, and read_as_data is 1000-1001.
    inputs.fenced = ranges_of(kept);
    visit_starts(*given, [&](std::uint16_t at) { kept.remove(at); });
    inputs.read_as_data = ranges_of(kept);
    return inputs;
}

InstructionStarts settle_run_starts(const InstructionStarts& starts, const RunRecord& run,
                                    const SpcRam& image) {
    // The bytes after the opcode of each instruction that ran as the image holds it.
    const auto inside = std::make_unique<InstructionStarts>();
    visit_starts(run.executed_as_image, [&](std::uint16_t start) {
        for (std::uint8_t i = 1; i < opcode_rows[image[start]].length; ++i) {
            inside->insert(static_cast<std::uint16_t>(start + i));
        }
    });
    InstructionStarts settled;
    visit_starts(starts, [&](std::uint16_t start) {
        // A start that ran as the image holds it is kept untested, even inside another instruction
        // that ran.
        if (!run.executed_as_image.contains(start)) {
            for (std::uint8_t i = 0; i < opcode_rows[image[start]].length; ++i) {
                const auto at = static_cast<std::uint16_t>(start + i);
                // With a three-byte instruction run at 0500, a start at 0501 is dropped for lying
                // inside it, and a two-byte one at 04FF for running over its opcode.
                if (inside->contains(at) || (i > 0 && run.executed_as_image.contains(at))) {
                    return;
                }
            }
        }
        settled.insert(start);
    });
    return settled;
}

} // namespace spc700
