// Following the program: which addresses of the image hold the start of an instruction.
#include "spc700/spc700.h"

#include <vector>

namespace spc700 {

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
    while (!worklist.empty()) {
        const Instruction instruction = decode(ram, worklist.back());
        worklist.pop_back();
        if (continues_to_next(instruction.flow)) {
            follow(instruction.next_address());
        }
        if (instruction.has_target) {
            follow(instruction.target);
        }
    }
    return starts;
}

} // namespace spc700
