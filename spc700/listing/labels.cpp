// The label table: which listed addresses the listing's instructions refer to, their names and
// their label lines.
#include "labels.h"

#include "../text/text_forms.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace spc700 {

namespace detail {

// Builds one label line straight into out, which must have room for all of it, and returns the
// bytes written, with no terminating null. A given name wins over the user's, and the user's over
// a generated one.
std::size_t LabelTable::write_label_line(char* out, std::uint16_t address,
                                         std::string_view name) const {
    char* const start = out;
    if (name.empty()) {
        name = user_name(address);
        // Leaves before the referrer arrays are read, because their entries for an address hold
        // nothing valid until a reference is noted.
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
    // The stored count leaves out the first referrer. With 5 stored, count is 6, four addresses
    // are written and " and 2 more" follows.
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
        // Digits come out lowest first, so 12 is stored as '2', '1' and the next loop writes it
        // backwards.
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
