// The one follower of the program through the image, which the flow analysis and the table
// analysis share: its worklist, its fence, addresses that wrap at 16 bits, and the successor
// rule. What an analysis adds, it adds through the hooks.
#pragma once

#include "../table/decoding.h"

#include "spc700/flow.h"

#include <cstdint>
#include <vector>

namespace spc700::detail {

// Follows the program from the addresses given to follow: every instruction reached is decoded
// from its row once and recorded, then its successors are followed: the next instruction unless
// continues_to_next says otherwise or the hooks say that it does not return there, and the target
// that the instruction names. An address is recorded when it is first queued, so each is queued
// and decoded at most once and the worklist never holds more than the whole image.
//
// Hooks answers:
//   bool fenced(std::uint16_t address, std::uint8_t length): whether one of the instruction's
//       bytes lies in a fence, so that it is neither recorded nor followed;
//   bool returns(std::uint16_t address, const OpcodeEntry& row, std::uint16_t target): whether
//       a call whose target is known comes back to the instruction after it;
//   void reached(std::uint16_t address, const OpcodeEntry& row, bool targeted,
//                std::uint16_t target): what the analysis notes of each instruction followed,
//       which may follow more addresses.
template <typename Hooks> class Follower {
  public:
    Follower(const SpcRam& ram, Hooks& hooks) : ram_(ram), hooks_(hooks) {
        worklist_.reserve(spc_ram_size);
    }

    // Queues address, when it is new and not fenced.
    [[gnu::always_inline]] void follow(std::uint16_t address) {
        if (starts_.contains(address) ||
            hooks_.fenced(address, opcode_rows[ram_[address]].length)) {
            return;
        }
        starts_.insert(address);
        worklist_.push_back(address);
    }

    // Follows what is queued, as far as it goes.
    void run() {
        while (!worklist_.empty()) {
            const std::uint16_t address = worklist_.back();
            worklist_.pop_back();
            const OpcodeEntry& row = opcode_rows[ram_[address]];
            std::uint16_t target = 0;
            const bool targeted = target_in_image(row, ram_, address, target);
            if (continues_to_next(row.flow) &&
                (!targeted || !is_call(row.flow) || hooks_.returns(address, row, target))) {
                follow(static_cast<std::uint16_t>(address + row.length));
            }
            if (targeted) {
                follow(target);
            }
            hooks_.reached(address, row, targeted, target);
        }
    }

    const InstructionStarts& starts() const { return starts_; }

  private:
    const SpcRam& ram_;
    Hooks& hooks_;
    InstructionStarts starts_;
    std::vector<std::uint16_t> worklist_;
};

} // namespace spc700::detail
