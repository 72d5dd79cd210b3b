// The program's flow through the image: where its instructions start, followed from its entry
// points.
#pragma once

#include "spc700/info.h"
#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace spc700 {

// Whether the program can go on to the instruction after one of this class: not after bra, jmp,
// ret, reti, stop and sleep. Calls return to it, so they do.
constexpr bool continues_to_next(FlowClass flow) {
    switch (flow) {
    case FlowClass::always_branch:
    case FlowClass::jump:
    case FlowClass::indirect_jump:
    case FlowClass::subroutine_return:
    case FlowClass::halt:
        return false;
    default:
        return true;
    }
}

// Calls of every kind: call, pcall, tcall and brk push their return address.
constexpr bool is_call(FlowClass flow) {
    return flow == FlowClass::call || flow == FlowClass::page_call ||
           flow == FlowClass::table_call || flow == FlowClass::software_break;
}

// The addresses of the image at which instructions start, one bit for each.
class InstructionStarts {
  public:
    bool contains(std::uint16_t address) const {
        return (words_[address >> 6] >> (address & 63) & 1) != 0;
    }
    void insert(std::uint16_t address) {
        words_[address >> 6] |= std::uint64_t{1} << (address & 63);
    }
    void remove(std::uint16_t address) {
        words_[address >> 6] &= ~(std::uint64_t{1} << (address & 63));
    }
    // Inserts every address of other.
    void add(const InstructionStarts& other) {
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] |= other.words_[i];
        }
    }
    std::size_t count() const;
    // The first start at or after from and before end, or end when there is none; end is at most
    // 65,536. The work grows with end - from.
    std::uint32_t first_in(std::uint32_t from, std::uint32_t end) const;

  private:
    std::array<std::uint64_t, spc_ram_size / 64> words_{};
};

// Follows the program through the image from each entry point: every instruction reached is
// decoded once and recorded, then its successors are followed: the next instruction unless
// continues_to_next says otherwise, and the target that the instruction names (a branch's, a
// jump's or a call's, FF00 + pcall's byte, the word in tcall's or brk's vector). The target of
// jmp ($*w+x) cannot be known and is not followed. Addresses wrap at 16 bits. The work is at
// most one decode per address of the image, whatever the entry points.
InstructionStarts find_instruction_starts(const SpcRam& ram,
                                          std::span<const std::uint16_t> entries);

// The same, with the user's ranges: the start of each code range and each entry of a jump table
// are entry points too (entries of 0000 and FFFF are placeholders), and no instruction is
// decoded that holds a byte of a range of data, whatever reaches it, nor of the other fenced
// ranges.
InstructionStarts find_instruction_starts(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                          const Info& info,
                                          std::span<const AddressRange> fenced = {});

// The same, never decoding a byte of the fenced ranges: an instruction that starts in one or
// whose bytes reach into one is not recorded, nor followed. A range ends at most at 65,536.
InstructionStarts find_instruction_starts(const SpcRam& ram, std::span<const std::uint16_t> entries,
                                          std::span<const AddressRange> fenced);

} // namespace spc700
