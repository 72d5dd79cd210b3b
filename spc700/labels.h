// The label table of one listing, as the library's sources share it: which listed addresses the
// listing's instruction lines refer to, by which lines, and with which kind of reference.
#pragma once

#include "instruction_text.h"

#include "spc700/spc700.h"

namespace spc700 {

namespace detail {

// Whether a branch reaches across the top of memory, below 0000 or above FFFF, before its target
// wraps at 16 bits.
inline bool reaches_across_the_top(const Instruction& instruction) {
    if (instruction.flow != FlowClass::conditional_branch &&
        instruction.flow != FlowClass::always_branch) {
        return false;
    }
    // The displacement is always the last operand.
    const Operand& branch = instruction.operands[instruction.operand_count - 1u];
    const int reached = instruction.address + instruction.length + branch.displacement;
    return reached < 0 || reached > 0xFFFF;
}

// The one address that an instruction refers to; reference_of, inlined for a row known when
// compiled.
[[gnu::always_inline]] inline Reference reference_in(const Instruction& instruction,
                                                     bool unwrapped_branches) {
    switch (instruction.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch:
        if (unwrapped_branches && reaches_across_the_top(instruction)) {
            return {};
        }
        return {ReferenceKind::location, instruction.target};
    case FlowClass::jump:
        return {ReferenceKind::location, instruction.target};
    case FlowClass::call:
    case FlowClass::page_call:
    case FlowClass::table_call:
    case FlowClass::software_break:
        if (!instruction.has_target) {
            return {};
        }
        return {ReferenceKind::subroutine, instruction.target};
    default:
        break;
    }
    for (std::size_t i = 0; i < instruction.operands.size(); ++i) {
        if (i < instruction.operand_count &&
            instruction.operands[i].kind == OperandKind::absolute) {
            return {ReferenceKind::data, instruction.operands[i].value};
        }
    }
    return {};
}

class LabelTable {
  public:
    // Nothing listed, nothing referred to; the referring lines are filled as they come.
    LabelTable() { marks_.fill(0); }

    // Addresses that the listing lists: where an instruction line starts, and data bytes.
    void note_instruction(std::uint16_t address) { marks_[address] |= listed; }
    void note_data(std::uint16_t address) { marks_[address] |= listed; }
    // One instruction line's reference; lines come in ascending order of their addresses.
    void note_reference(std::uint16_t line, const Reference& reference) {
        if (reference.kind == ReferenceKind::none) {
            return;
        }
        const std::uint16_t target = reference.address;
        const auto kind = static_cast<std::uint8_t>(reference.kind);
        if ((marks_[target] & kind_mask) == 0) {
            referrers_[target][0] = line;
            later_referrers_[target] = 0;
        } else if (++later_referrers_[target] < referrers_[target].size()) {
            // The first four are kept, the rest counted.
            referrers_[target][later_referrers_[target]] = line;
        }
        if ((marks_[target] & kind_mask) < kind) {
            marks_[target] = static_cast<std::uint8_t>((marks_[target] & ~kind_mask) | kind);
        }
    }

    // The label's kind at address: the strongest reference to it, when it is listed as the start
    // of an instruction or as data; none where no label stands.
    ReferenceKind label_at(std::uint16_t address) const {
        const std::uint8_t mark = marks_[address];
        return (mark & listed) != 0 ? static_cast<ReferenceKind>(mark & kind_mask)
                                    : ReferenceKind::none;
    }
    // The first label at or after from and before end, or end; end is at most 65,536.
    std::uint32_t first_label_in(std::uint32_t from, std::uint32_t end) const;
    LabelName name_of(std::uint16_t address) const;
    // The label line of address: its name, ":  ; " and the referring lines, the first four and
    // how many more; CR LF included. Returns its size.
    std::size_t write_label_line(char* out, std::uint16_t address) const;

  private:
    // Each address's mark: the strongest kind of reference to it, and whether the listing lists
    // it as an instruction start or a data byte.
    static constexpr std::uint8_t kind_mask = 0x03;
    static constexpr std::uint8_t listed = 0x04;
    static_assert(static_cast<std::uint8_t>(ReferenceKind::subroutine) <= kind_mask);

    std::array<std::uint8_t, spc_ram_size> marks_;
    // The first four referring lines of each address referred to, and how many came after the
    // first; valid where its mark holds a kind.
    std::array<std::array<std::uint16_t, 4>, spc_ram_size> referrers_;
    std::array<std::uint16_t, spc_ram_size> later_referrers_;
};

} // namespace detail

// write_listing with labels: the lines of the walk with the label lines, the names, and for asar
// its header and syntax.
bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const FormatSettings& format,
                            ListingStream& listing);

} // namespace spc700
