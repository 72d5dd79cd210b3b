// Following the program: which addresses of the image hold the start of an instruction, and
// what each instruction refers to.
#include "../table/decoding.h"
#include "follower.h"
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

// What the plain flow adds to the follower: a fence, when Fenced, of the addresses in fenced, in
// which neither an opcode nor an operand byte may lie; every call returns; nothing is noted.
template <bool Fenced> struct PlainHooks {
    const InstructionStarts* fence;

    bool fenced(std::uint16_t address, std::uint8_t length) const {
        if constexpr (Fenced) {
            for (std::uint8_t i = 0; i < length; ++i) {
                if (fence->contains(static_cast<std::uint16_t>(address + i))) {
                    return true;
                }
            }
        }
        return false;
    }
    static bool returns(std::uint16_t, const OpcodeEntry&, std::uint16_t) { return true; }
    static void reached(std::uint16_t, const OpcodeEntry&, bool, std::uint16_t) {}
};

template <bool Fenced>
InstructionStarts follow_program(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                 const InstructionStarts* fenced) {
    PlainHooks<Fenced> hooks{fenced};
    const auto follower = std::make_unique<detail::Follower<PlainHooks<Fenced>>>(ram, hooks);
    for (const std::uint16_t entry : entries) {
        follower->follow(entry);
    }
    follower->run();
    return follower->starts();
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
