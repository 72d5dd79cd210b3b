// The label table of one listing, as the library's sources share it: which listed addresses the
// listing's instruction lines refer to, by which lines, and with which kind of reference.
#pragma once

#include "../text/text_forms.h"

#include <cstring>
#include <string_view>

#include "spc700/flow.h"
#include "spc700/listing.h"

namespace spc700 {

namespace detail {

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
    LabelName name_of(std::uint16_t address) const {
        // By kind of reference; none has no name.
        constexpr std::array<std::array<char, 4>, 4> prefixes{{{'?', '?', '?', '?'},
                                                               {'d', 'a', 't', '_'},
                                                               {'l', 'o', 'c', '_'},
                                                               {'s', 'u', 'b', '_'}}};
        LabelName name;
        std::memcpy(name.data(), prefixes[static_cast<std::size_t>(label_at(address))].data(), 4);
        formatting::put_word(name.data() + 4, address);
        return name;
    }
    // The label line of address: its name, ":  ; " and the referring lines, the first four and
    // how many more; CR LF included. Returns its size. Given a name, that one is written.
    std::size_t write_label_line(char* out, std::uint16_t address,
                                 std::string_view name = {}) const;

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

} // namespace spc700
