// The label table: which listed addresses the listing's instructions refer to, their names and
// their label lines.
#include "labels.h"

#include "../text/text_forms.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace spc700 {

namespace detail {

void LabelTable::add_referrer(std::uint16_t line, std::uint16_t target, ReferenceKind kind,
                              bool sorted) {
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

std::size_t LabelTable::write_label_line(char* out, std::uint16_t address,
                                         std::string_view name) const {
    char* const start = out;
    if (name.empty()) {
        name = user_name(address);
        if (!name.empty() && label_at(address) == ReferenceKind::none) {
            std::memcpy(out, name.data(), name.size());
            out += name.size();
            *out++ = ':';
            *out++ = '\r';
            *out++ = '\n';
            return static_cast<std::size_t>(out - start);
        }
    }
    if (name.empty()) {
        const LabelName own = name_of(address);
        std::memcpy(out, own.data(), own.size());
        out += own.size();
    } else {
        std::memcpy(out, name.data(), name.size());
        out += name.size();
    }
    std::memcpy(out, ":  ; ", 5);
    out += 5;
    const std::size_t count = std::size_t{later_referrers_[address]} + 1;
    const std::size_t shown = std::min(count, referrers_[address].size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            *out++ = ',';
            *out++ = ' ';
        }
        formatting::put_word(out, referrers_[address][i]);
        out += 4;
    }
    if (count > shown) {
        std::memcpy(out, " and ", 5);
        out += 5;
        char digits[8];
        std::size_t size = 0;
        for (std::size_t more = count - shown; more > 0; more /= 10) {
            digits[size++] = static_cast<char>('0' + more % 10);
        }
        while (size > 0) {
            *out++ = digits[--size];
        }
        std::memcpy(out, " more", 5);
        out += 5;
    }
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - start);
}

} // namespace detail

} // namespace spc700
