// The user's names, comments and ranges laid over the image for a listing: by address, which
// label starts or covers it, which comment stands before it, and which range holds it.
#pragma once

#include "walk.h"

#include "spc700/info.h"
#include "spc700/record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace spc700::detail {

class UserNames {
  public:
    // Only what the info holds takes room: a table of recognised ranges alone has no labels.
    explicit UserNames(const Info& info)
        : info_(info), starts_(info.labels.empty() ? 0 : spc_ram_size, none),
          covers_(info.labels.empty() ? 0 : spc_ram_size, none),
          comments_(std::any_of(info.ranges.begin(), info.ranges.end(),
                                [](const UserRange& range) { return !range.comment.empty(); })
                        ? spc_ram_size
                        : 0,
                    none),
          ranges_(spc_ram_size, none) {
        for (std::size_t i = 0; i < info.labels.size(); ++i) {
            const UserLabel& label = info.labels[i];
            starts_[label.address] = static_cast<std::int32_t>(i);
            for (std::uint32_t at = label.address; at < label.address + label.size; ++at) {
                if (at < spc_ram_size && covers_[at] == none) {
                    covers_[at] = static_cast<std::int32_t>(i);
                }
            }
        }
        for (std::size_t i = 0; i < info.ranges.size(); ++i) {
            const UserRange& range = info.ranges[i];
            for (std::uint32_t at = range.start; at <= range.end; ++at) {
                ranges_[at] = static_cast<std::int32_t>(i);
            }
            if (!range.comment.empty()) {
                comments_[range.start] = static_cast<std::int32_t>(i);
            }
        }
    }

    // The user's label that starts at address, or nullptr.
    const UserLabel* label_at(std::uint16_t address) const {
        return starts_.empty() || starts_[address] == none ? nullptr
                                                           : &info_.labels[index(starts_[address])];
    }
    // The label whose bytes hold address, or nullptr; a label of its own there comes first.
    const UserLabel* label_covering(std::uint16_t address) const {
        if (const UserLabel* own = label_at(address)) {
            return own;
        }
        return covers_.empty() || covers_[address] == none ? nullptr
                                                           : &info_.labels[index(covers_[address])];
    }
    // The comment lines before the line at address: its label's, else an unnamed range's.
    std::string_view comment_at(std::uint16_t address) const {
        if (const UserLabel* label = label_at(address);
            label != nullptr && !label->comment.empty()) {
            return label->comment;
        }
        return comments_.empty() || comments_[address] == none
                   ? std::string_view{}
                   : info_.ranges[index(comments_[address])].comment;
    }
    // The range that holds address, or nullptr.
    const UserRange* range_at(std::uint16_t address) const {
        return ranges_[address] == none ? nullptr : &info_.ranges[index(ranges_[address])];
    }
    // Whether address is in a range of data, which the listing lists by its type.
    bool is_data(std::uint16_t address) const {
        const UserRange* range = range_at(address);
        return range != nullptr && range->type != RangeType::code;
    }
    const Info& info() const { return info_; }

    // The line that a range of data lists at address, before the end of a listing with stop when
    // it lies above address (ListingRange::end_above): bytes up to the next multiple of 8 from the
    // range's start... as data lines end, words four to a line from the range's start; each at the
    // range's end, and before an address where labelled(address) says a label stands. A word never
    // straddles two lines: a word cut short by the range's end, the stop or the top of memory is
    // listed as bytes.
    template <typename Labelled>
    RangeLine range_line(std::uint16_t address, std::uint16_t stop, Labelled labelled) const {
        const UserRange* range = range_at(address);
        if (range == nullptr || range->type == RangeType::code) {
            return {};
        }
        const std::uint32_t end =
            std::min(range->end + 1u, ListingRange{address, stop}.end_above(address));
        const bool words = range->type != RangeType::bytetable;
        if (words && ((address - range->start) & 1) != 0) {
            // A listing that starts inside a word lists its second byte alone, and the words
            // after it as they stand.
            return {address + 1u, false};
        }
        if (words && end - address >= 2) {
            std::uint32_t line_end = std::min<std::uint32_t>(end, address + 8u);
            line_end = address + ((line_end - address) & ~1u);
            for (std::uint32_t at = address + 2u; at < line_end; at += 2) {
                if (labelled(static_cast<std::uint16_t>(at))) {
                    return {at, true};
                }
            }
            return {line_end, true};
        }
        std::uint32_t line_end = std::min<std::uint32_t>(end, (address | 7u) + 1u);
        for (std::uint32_t at = address + 1u; at < line_end; ++at) {
            if (labelled(static_cast<std::uint16_t>(at))) {
                return {at, false};
            }
        }
        return {line_end, false};
    }

    // The first address from from up to end where a range of data starts, or end.
    std::uint32_t next_data_start(std::uint32_t from, std::uint32_t end) const {
        for (; from < end; ++from) {
            if (is_data(static_cast<std::uint16_t>(from)) &&
                !is_data(static_cast<std::uint16_t>(from - 1))) {
                return from;
            }
        }
        return end;
    }

  private:
    static constexpr std::int32_t none = -1;
    static std::size_t index(std::int32_t i) { return static_cast<std::size_t>(i); }

    const Info& info_;
    std::vector<std::int32_t> starts_;
    std::vector<std::int32_t> covers_;
    std::vector<std::int32_t> comments_;
    std::vector<std::int32_t> ranges_;
};

// A name and an offset into its bytes, as a word operand writes it: "Voices", "Voices+3",
// "Table+$10"; below, an offset below the name: "Table-2", "Table-$da". An offset is one decimal
// digit below 10, else "$" and lower-case hex. Returns its size; out holds at least
// name_room_size characters.
inline constexpr std::size_t name_room_size = 64 + 6;

inline std::size_t write_name_with_offset(char* out, std::string_view name, std::uint32_t offset,
                                          bool below = false) {
    // A generated name, "loc_xxxx" and the like, the most common, in one move of constant size.
    constexpr std::size_t generated_size = 8;
    std::size_t size = generated_size;
    if (name.size() == generated_size) {
        std::memcpy(out, name.data(), generated_size);
    } else {
        size = name.copy(out, 64);
    }
    if (offset == 0) {
        return size;
    }
    out[size++] = below ? '-' : '+';
    if (offset < 10) {
        out[size++] = static_cast<char>('0' + offset);
        return size;
    }
    out[size++] = '$';
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (offset >> static_cast<unsigned>(shift)) & 0xF;
        if (digit != 0 || !leading) {
            out[size++] = "0123456789abcdef"[digit];
            leading = false;
        }
    }
    return size;
}

} // namespace spc700::detail
