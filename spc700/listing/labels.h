// The label table of one listing, as the library's sources share it: which listed addresses the
// listing's instruction lines refer to, by which lines, and with which kind of reference.
#pragma once

#include "../text/digits.h"
#include "../text/text_writer.h"
#include "user_names.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <vector>

#include "spc700/flow.h"
#include "spc700/listing.h"
#include "spc700/references.h"
#include "spc700/tables.h"

namespace spc700 {

namespace detail {

// One bit for each address of the image.
class AddressBits {
  public:
    bool contains(std::uint16_t address) const {
        return (words_[address >> 6] >> (address & 63) & 1) != 0;
    }
    void insert(std::uint16_t address) {
        words_[address >> 6] |= std::uint64_t{1} << (address & 63);
    }
    void erase(std::uint16_t address) {
        words_[address >> 6] &= ~(std::uint64_t{1} << (address & 63));
    }
    // Calls visit(address) for every address held, in ascending order.
    template <typename Visit> void for_each(Visit visit) const {
        for (std::size_t word = 0; word < words_.size(); ++word) {
            for (std::uint64_t bits = words_[word]; bits != 0; bits &= bits - 1) {
                visit(static_cast<std::uint16_t>(word * 64 +
                                                 static_cast<std::size_t>(std::countr_zero(bits))));
            }
        }
    }

  private:
    std::array<std::uint64_t, spc_ram_size / 64> words_{};
};

class LabelTable {
  public:
    // Nothing listed, nothing referred to; the referring lines are filled as they come.
    LabelTable() { marks_.fill(0); }

    // Addresses that the listing lists: where a line starts, and data bytes.
    void note_instruction(std::uint16_t address) { marks_[address] |= listed; }
    void note_data(std::uint16_t address) { marks_[address] |= listed; }
    // A line that starts at address and stands for the bytes up to end: its later bytes lie
    // inside it, where no line starts, each at its offset from the start; lines do not overlap,
    // so no byte inside one is listed by another.
    void note_line(std::uint16_t address, std::uint32_t end) {
        marks_[address] |= listed;
        const std::uint32_t last = std::min<std::uint32_t>(end, spc_ram_size);
        for (std::uint32_t at = address + 1u; at < last; ++at) {
            marks_[at] |= static_cast<std::uint8_t>((at - address) << offset_shift);
        }
    }
    // An instruction's line, of one to three bytes.
    void note_instruction_line(std::uint16_t address, std::uint8_t length) {
        marks_[address] |= listed;
        if (length > 1 && address < 0xFFFF) {
            marks_[address + 1u] |= std::uint8_t{1} << offset_shift;
            if (length > 2 && address < 0xFFFE) {
                marks_[address + 2u] |= std::uint8_t{2} << offset_shift;
            }
        }
    }
    // A dw line's words: each word's first byte listed, its second inside the line.
    void note_word_line(std::uint16_t address, std::uint32_t end) {
        for (std::uint32_t at = address; at < end; at += 2) {
            marks_[at] |= listed;
            if (at + 1 < end) {
                marks_[at + 1] |= static_cast<std::uint8_t>((at + 1 - address) << offset_shift);
            }
        }
    }
    // A dw line's words as the walk that finds where such lines break lists them: each word's
    // first byte listed, its second byte neither listed nor inside a line, so that only a
    // reference to a word's start labels it.
    void note_word_starts(std::uint16_t address, std::uint32_t end) {
        for (std::uint32_t at = address; at < end; at += 2) {
            marks_[at] |= listed;
            word_starts_.insert(static_cast<std::uint16_t>(at));
        }
    }
    // The words' starts noted by note_word_starts that a line refers to: there a dw line breaks.
    AddressBits referred_word_starts() const {
        AddressBits referred;
        word_starts_.for_each([&](std::uint16_t at) {
            if (label_at(at) != ReferenceKind::none) {
                referred.insert(at);
            }
        });
        return referred;
    }
    // Nothing listed, nothing referred to, as a new table; the user's names stay.
    void clear() {
        marks_.fill(0);
        control_targets_ = {};
        pairs_ = {};
        word_starts_ = {};
    }

    // The offset of address from the start of the listed line that holds it, where no line
    // starts there; 0 for a listed address and one outside the listed lines.
    unsigned offset_inside(std::uint16_t address) const {
        return (marks_[address] & offset_mask) >> offset_shift;
    }
    // Whether an operand's address lies in the listed range: where a listed line starts, a data
    // byte, or inside a line.
    bool in_listed_lines(std::uint16_t address) const {
        return (marks_[address] & (listed | offset_mask)) != 0;
    }

    // The address that a reference to target is noted at: the start of the line that holds it,
    // when it lies inside a line and no name of the user's covers it, else target itself.
    std::uint16_t referred_address(std::uint16_t target) const {
        const unsigned offset = offset_inside(target);
        if (offset == 0 || (users_ != nullptr && users_->label_covering(target) != nullptr)) {
            return target;
        }
        return static_cast<std::uint16_t>(target - offset);
    }

    // One line's reference, at the address that referred_address gives (or at its own address,
    // without inside); lines come in ascending order of their addresses. A reference into a
    // line's later bytes is marked at its start. Recorded says that the walk may record its
    // references (record_references), which the others never pay for.
    template <bool Recorded = false>
    void note_reference(std::uint16_t line, const Reference& reference, bool inside = true) {
        if (reference.kind == ReferenceKind::none) {
            return;
        }
        const std::uint16_t target =
            inside ? referred_address(reference.address) : reference.address;
        if (target != reference.address) {
            marks_[target] |= entered_inside;
        }
        add_referrer<Recorded>(line, target, reference.kind, false);
    }
    // A further reference from a line that already refers to the same place: the place's kind
    // grows to the stronger, its referring lines stay as they are.
    void note_reference_again(const Reference& reference) {
        const std::uint16_t target = referred_address(reference.address);
        if (target != reference.address) {
            marks_[target] |= entered_inside;
        }
        const auto strength = static_cast<std::uint8_t>(reference.kind);
        if ((marks_[target] & kind_mask) < strength) {
            marks_[target] = static_cast<std::uint8_t>((marks_[target] & ~kind_mask) | strength);
        }
    }
    // A reference noted after the walk, from a line that may come before others already noted:
    // its line takes its place among the first four in order.
    template <bool Recorded = false>
    void note_later_reference(std::uint16_t line, const Reference& reference) {
        add_referrer<Recorded>(line, referred_address(reference.address), reference.kind, true);
    }
    // After a walk that noted each reference at its own address, with no name of the user's and
    // no line that refers to two addresses: every reference into a line's later bytes moves to
    // the line's start, among its referring lines in order, as note_reference would have noted it.
    // Eight marks at a time, and of them only those that hold a reference inside a line, in
    // ascending order: a move changes no mark after its own.
    void move_inside_references() {
        for (std::uint32_t block = 0; block < spc_ram_size; block += 8) {
            for (std::uint64_t inside = inside_references(block); inside != 0;
                 inside &= inside - 1) {
                move_inside_reference(block +
                                      static_cast<std::uint32_t>(std::countr_zero(inside)) / 8);
            }
        }
    }
    // Moves the reference noted at at, inside a line, to the line's start.
    void move_inside_reference(std::uint32_t at) {
        const std::uint8_t mark = marks_[at];
        const auto start = static_cast<std::uint16_t>(at - ((mark & offset_mask) >> offset_shift));
        const auto kind = static_cast<ReferenceKind>(mark & kind_mask);
        const std::size_t count = std::size_t{later_referrers_[at]} + 1;
        const std::size_t shown = std::min(count, referrers_[at].size());
        for (std::size_t i = 0; i < shown; ++i) {
            add_referrer(referrers_[at][i], start, kind, true);
        }
        later_referrers_[start] =
            static_cast<std::uint16_t>(later_referrers_[start] + (count - shown));
        marks_[at] = static_cast<std::uint8_t>(mark & ~kind_mask);
        marks_[start] |= entered_inside;
    }
    // Whether a reference into a later byte of the line at address was noted.
    bool entered_inside_at(std::uint16_t address) const {
        return (marks_[address] & entered_inside) != 0;
    }

    // The places that listed instructions branch, jump or call to, as they write them: the DSP
    // register is forgotten before the lines there.
    void note_control_target(std::uint16_t address) { control_targets_.insert(address); }
    bool control_target(std::uint16_t address) const { return control_targets_.contains(address); }

    // The address pairs in immediates: each pair's first line, where the second pass writes both
    // immediates by name (see LabelNotes).
    AddressBits& pairs() { return pairs_; }
    const AddressBits& pairs() const { return pairs_; }
    bool pair_starts(std::uint16_t address) const { return pairs_.contains(address); }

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
    // One reference as the table notes it: the address whose label line lists it, the line that
    // refers, and the reference's kind.
    struct ReferenceNote {
        std::uint16_t target;
        std::uint16_t line;
        ReferenceKind kind;
    };
    // Where each reference is also noted, in the order noted, beyond the first four that a label
    // line shows; nullptr for nowhere. Only the references noted as Recorded, by walks that note
    // each reference where its label line lists it (not those that move references inside lines
    // afterwards).
    void record_references(std::vector<ReferenceNote>* notes) { recorded_ = notes; }
    // The references recorded so far dropped, for a walk that notes them all again.
    void forget_recorded_references() {
        if (recorded_ != nullptr) {
            recorded_->clear();
        }
    }

    // The label line of address: its name, ":  ; " and the referring lines, the first four and
    // how many more, or a user's name and ":" alone where no line refers to it; CR LF included.
    // Returns its size. Given a name (a sample's), that one is written.
    std::size_t write_label_line(char* out, std::uint16_t address,
                                 std::string_view name = {}) const;

  private:
    // Each address's mark: the strongest kind of reference to it, whether the listing lists it
    // as a line's start or a data byte, its offset inside the line that holds it where it is not
    // listed (at most 8, in a sample's block), and for a line's start whether a reference into
    // its later bytes was noted there.
    static constexpr std::uint8_t kind_mask = 0x03;
    static constexpr std::uint8_t listed = 0x04;
    static constexpr unsigned offset_shift = 3;
    static constexpr std::uint8_t offset_mask = 0x78;
    static constexpr std::uint8_t entered_inside = 0x80;
    static_assert(static_cast<std::uint8_t>(ReferenceKind::subroutine) <= kind_mask);

    // Which of the eight marks from at hold both a kind and an offset, as the top bit of each
    // one's byte, the first mark's lowest: each byte's kind bits and offset bits plus 0x7f reach
    // its top bit exactly when they are not all 0, and no sum carries into the next byte.
    std::uint64_t inside_references(std::uint32_t at) const {
        std::uint64_t marks = 0;
        std::memcpy(&marks, marks_.data() + at, sizeof marks);
        if constexpr (std::endian::native != std::endian::little) {
            // The first mark in the lowest byte, as on a little-endian machine.
            std::uint64_t swapped = 0;
            for (unsigned i = 0; i < 8; ++i) {
                swapped = swapped << 8 | (marks >> (8 * i) & 0xFF);
            }
            marks = swapped;
        }
        constexpr std::uint64_t ones = 0x0101010101010101;
        const std::uint64_t kinds = (marks & ones * kind_mask) + ones * 0x7F;
        const std::uint64_t offsets = (marks & ones * offset_mask) + ones * 0x7F;
        return kinds & offsets & ones * 0x80;
    }

    // Out of line: the walks that may record keep their size.
    [[gnu::noinline]] void record_reference(const ReferenceNote& note) {
        recorded_->push_back(note);
    }

    template <bool Recorded = false>
    void add_referrer(std::uint16_t line, std::uint16_t target, ReferenceKind kind, bool sorted) {
        if constexpr (Recorded) {
            if (recorded_ != nullptr) {
                record_reference({target, line, kind});
            }
        }
        const auto strength = static_cast<std::uint8_t>(kind);
        std::array<std::uint16_t, 4>& first = referrers_[target];
        if ((marks_[target] & kind_mask) == 0) {
            first[0] = line;
            later_referrers_[target] = 0;
        } else {
            // The first four are kept in ascending order, the rest counted.
            const std::size_t count = std::size_t{later_referrers_[target]} + 1;
            ++later_referrers_[target];
            std::size_t place = std::min(count, first.size());
            if (sorted) {
                while (place > 0 && first[place - 1] > line) {
                    if (place < first.size()) {
                        first[place] = first[place - 1];
                    }
                    --place;
                }
            }
            if (place < first.size()) {
                first[place] = line;
            }
        }
        if ((marks_[target] & kind_mask) < strength) {
            marks_[target] = static_cast<std::uint8_t>((marks_[target] & ~kind_mask) | strength);
        }
    }

    std::array<std::uint8_t, spc_ram_size> marks_;
    // The first four referring lines of each address referred to, and how many came after the
    // first; valid where its mark holds a kind.
    std::array<std::array<std::uint16_t, 4>, spc_ram_size> referrers_;
    std::array<std::uint16_t, spc_ram_size> later_referrers_;
    AddressBits control_targets_;
    AddressBits pairs_;
    AddressBits word_starts_;
    const UserNames* users_ = nullptr;
    std::vector<ReferenceNote>* recorded_ = nullptr;
};

// The references of the listing with labels that write_listing writes for range with settings,
// a dump's too when given: each as its label line lists it, in notes in the order noted, and
// the addresses that have a label line in labelled.
void note_listing_references(const SpcRam& ram, const ListingRange& range,
                             const InstructionStarts* starts, const ListingSettings& settings,
                             const SoundFile* sound, std::vector<LabelTable::ReferenceNote>& notes,
                             AddressBits& labelled);

} // namespace detail

} // namespace spc700
