// What an instruction refers to: the one address that its operands name, and the kind of place
// that a label's name says it is.
#pragma once

#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spc700 {

// What an instruction refers to, in the order in which they decide a label's name: data, a
// place the program goes to, a subroutine.
enum class ReferenceKind : std::uint8_t {
    none,
    data,       // any other word operand: "dat_xxxx"
    location,   // a branch's target, jmp's word: "loc_xxxx"
    subroutine, // call's word, FF00 + pcall's byte, tcall's and brk's vector word: "sub_xxxx"
};
inline constexpr std::array<std::string_view, 4> reference_kind_names{"", "data", "location",
                                                                      "subroutine"};
constexpr std::string_view name(ReferenceKind kind) {
    return reference_kind_names[static_cast<std::size_t>(kind)];
}

struct Reference {
    ReferenceKind kind = ReferenceKind::none;
    std::uint16_t address = 0;
};

// The one address that an instruction refers to, if any: a branch's target (wrapped at 16
// bits), the word of jmp and call, the target of pcall, tcall and brk (read through the vector
// when the record was decoded from an image), any other word operand, or a memory bit's 13-bit
// address. Direct-page operands and immediates refer to nothing.
Reference reference_of(const Instruction& instruction);

} // namespace spc700
