// Following the program: which addresses of the image hold the start of an instruction, and
// what each instruction refers to.
#include "../table/decoding.h"
#include "references.h"
#include "user_ranges.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace spc700 {

std::size_t InstructionStarts::count() const {
    std::size_t total = 0;
    for (const std::uint64_t word : words_) {
        total += static_cast<std::size_t>(std::popcount(word));
    }
    return total;
}

std::uint32_t InstructionStarts::first_in(std::uint32_t from, std::uint32_t end) const {
    end = std::min<std::uint32_t>(end, spc_ram_size);
    while (from < end) {
        // The starts at and after from within its word.
        const std::uint64_t later = words_[from >> 6] >> (from & 63);
        if (later != 0) {
            return std::min<std::uint32_t>(
                from + static_cast<std::uint32_t>(std::countr_zero(later)), end);
        }
        from = (from | 63) + 1;
    }
    return end;
}

namespace {

// The fenced addresses, one bit each; none when fenced is null.
template <bool Fenced>
InstructionStarts follow_program(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                 const InstructionStarts* fenced) {
    // An address is recorded when it is first queued, so each is queued and decoded at most
    // once and the worklist never holds more than the whole image.
    InstructionStarts starts;
    std::vector<std::uint16_t> worklist;
    worklist.reserve(spc_ram_size);
    const auto follow = [&](std::uint16_t address) {
        if (starts.contains(address)) {
            return;
        }
        if constexpr (Fenced) {
            // Neither the opcode nor an operand byte may lie in a fence.
            if (fenced->contains(address)) {
                return;
            }
            const std::uint8_t length = opcode_rows[ram[address]].length;
            for (std::uint8_t i = 1; i < length; ++i) {
                if (fenced->contains(static_cast<std::uint16_t>(address + i))) {
                    return;
                }
            }
        }
        starts.insert(address);
        worklist.push_back(address);
    };
    for (const std::uint16_t entry : entries) {
        follow(entry);
    }
    while (!worklist.empty()) {
        const std::uint16_t address = worklist.back();
        worklist.pop_back();
        // Where the program goes after it: the next instruction unless the flow ends there, and
        // the target that the instruction names, read from its row without a whole record.
        const OpcodeEntry& row = opcode_rows[ram[address]];
        if (continues_to_next(row.flow)) {
            follow(static_cast<std::uint16_t>(address + row.length));
        }
        if (std::uint16_t target = 0; detail::target_in_image(row, ram, address, target)) {
            follow(target);
        }
    }
    return starts;
}

// Marks every address of the ranges, each ending at most at the top of memory.
void fence_ranges(std::span<const AddressRange> ranges, InstructionStarts& fence) {
    for (const AddressRange& range : ranges) {
        const std::uint32_t end = std::min<std::uint32_t>(range.end, spc_ram_size);
        for (std::uint32_t at = range.first; at < end; ++at) {
            fence.insert(static_cast<std::uint16_t>(at));
        }
    }
}

} // namespace

InstructionStarts find_instruction_starts(const SpcRam& ram,
                                          std::span<const std::uint16_t> entries) {
    return follow_program<false>(ram, entries, nullptr);
}

InstructionStarts find_instruction_starts(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                          const Info& info, std::span<const AddressRange> fenced) {
    const auto fence = std::make_unique<InstructionStarts>();
    fence_ranges(fenced, *fence);
    std::vector<std::uint16_t> all(entries.begin(), entries.end());
    detail::visit_user_ranges(
        ram, info, [&](std::uint16_t entry) { all.push_back(entry); },
        [&](const AddressRange& data) {
            fence_ranges({&data, 1}, *fence);
        });
    return follow_program<true>(ram, all, fence.get());
}

InstructionStarts find_instruction_starts(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                          std::span<const AddressRange> fenced) {
    const auto fence = std::make_unique<InstructionStarts>();
    fence_ranges(fenced, *fence);
    return follow_program<true>(ram, entries, fence.get());
}

Reference reference_of(const Instruction& instruction) { return detail::reference_in(instruction); }

} // namespace spc700
