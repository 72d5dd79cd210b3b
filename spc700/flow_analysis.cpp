// Following the program: which addresses of the image hold the start of an instruction.
#include "decoding.h"

#include <algorithm>
#include <bit>
#include <utility>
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

// Where the program goes after the instruction at address: the next instruction unless the flow
// ends there, and the target that the instruction names. Compiled once per opcode.
template <std::size_t Opcode, typename Follow>
void follow_opcode(const SpcRam& ram, std::uint16_t address, Follow& follow) {
    Instruction instruction;
    detail::decode_opcode<Opcode>(ram, address, instruction);
    if (continues_to_next(instruction.flow)) {
        follow(instruction.next_address());
    }
    if (instruction.has_target) {
        follow(instruction.target);
    }
}

} // namespace

InstructionStarts find_instruction_starts(const SpcRam& ram,
                                          std::span<const std::uint16_t> entries) {
    // An address is recorded when it is first queued, so each is queued and decoded at most
    // once and the worklist never holds more than the whole image.
    InstructionStarts starts;
    std::vector<std::uint16_t> worklist;
    worklist.reserve(spc_ram_size);
    const auto follow = [&](std::uint16_t address) {
        if (!starts.contains(address)) {
            starts.insert(address);
            worklist.push_back(address);
        }
    };
    for (const std::uint16_t entry : entries) {
        follow(entry);
    }
    using FollowFunction = void (*)(const SpcRam&, std::uint16_t, decltype(follow)&);
    static constexpr std::array<FollowFunction, 256> followers =
        []<std::size_t... Opcodes>(std::index_sequence<Opcodes...>) {
        return std::array<FollowFunction, 256>{&follow_opcode<Opcodes, decltype(follow)>...};
    }
    (std::make_index_sequence<256>{});
    while (!worklist.empty()) {
        const std::uint16_t address = worklist.back();
        worklist.pop_back();
        followers[ram[address]](ram, address, follow);
    }
    return starts;
}

} // namespace spc700
