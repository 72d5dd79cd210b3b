// The label table of one listing, as the library's sources share it: which listed addresses the
// listing's instruction lines refer to, by which lines, and with which kind of reference.
#pragma once

#include "../text/text_forms.h"
#include "user_names.h"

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

    // The user's names, which label their addresses wherever the listing lists them, referred
    // to or not; nullptr for none. They outlive the table.
    void use_names(const UserNames* users) { users_ = users; }
    const UserNames* users() const { return users_; }

    // Whether a label line stands before the line at address: a listed address that a line
    // refers to or that the user named.
    bool labelled(std::uint16_t address) const {
        if (label_at(address) != ReferenceKind::none) {
            return true;
        }
        return users_ != nullptr && (marks_[address] & listed) != 0 &&
               users_->label_at(address) != nullptr;
    }
    // The user's name of a labelled address, or empty for a generated one.
    std::string_view user_name(std::uint16_t address) const {
        const UserLabel* label = users_ == nullptr ? nullptr : users_->label_at(address);
        return label == nullptr ? std::string_view{} : std::string_view(label->name);
    }

    // The label's kind at address: the strongest reference to it, when it is listed as the start
    // of an instruction or as data; none where no line refers to it.
    ReferenceKind label_at(std::uint16_t address) const {
        const std::uint8_t mark = marks_[address];
        return (mark & listed) != 0 ? static_cast<ReferenceKind>(mark & kind_mask)
                                    : ReferenceKind::none;
    }
    // The strongest kind of reference to address, listed or not.
    ReferenceKind label_at_any(std::uint16_t address) const {
        return static_cast<ReferenceKind>(marks_[address] & kind_mask);
    }
    // The first label at or after from and before end, or end; end is at most 65,536.
    std::uint32_t first_label_in(std::uint32_t from, std::uint32_t end) const {
        for (; from < end; ++from) {
            if (labelled(static_cast<std::uint16_t>(from))) {
                return from;
            }
        }
        return end;
    }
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
    // how many more, or a user's name and ":" alone where no line refers to it; CR LF included.
    // Returns its size. Given a name (a sample's), that one is written.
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
    const UserNames* users_ = nullptr;
};

} // namespace detail

} // namespace spc700
