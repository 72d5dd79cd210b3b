// The program's flow through the image, and what an instruction refers to.
#pragma once

#include "spc700/info.h"
#include "spc700/record.h"
#include "spc700/sound.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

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

// The addresses of the image at which instructions start, one bit for each.
class InstructionStarts {
  public:
    bool contains(std::uint16_t address) const {
        return (words_[address >> 6] >> (address & 63) & 1) != 0;
    }
    void insert(std::uint16_t address) {
        words_[address >> 6] |= std::uint64_t{1} << (address & 63);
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

// What an instruction refers to, in the order in which they decide a label's name: data, a
// place the program goes to, a subroutine.
enum class ReferenceKind : std::uint8_t {
    none,
    data,       // any other word operand: "dat_xxxx"
    location,   // a branch's target, jmp's word: "loc_xxxx"
    subroutine, // call's word, FF00 + pcall's byte, tcall's and brk's vector word: "sub_xxxx"
};
inline constexpr std::array<std::string_view, 4> reference_kind_names{"none", "data", "location",
                                                                      "subroutine"};

struct Reference {
    ReferenceKind kind = ReferenceKind::none;
    std::uint16_t address = 0;
};

// The one address that an instruction refers to, if any: a branch's target (wrapped at 16
// bits), the word of jmp and call, the target of pcall, tcall and brk (read through the vector
// when the record was decoded from an image), or any other word operand. Direct-page and
// memory-bit operands and immediates refer to nothing.
Reference reference_of(const Instruction& instruction);

} // namespace spc700
