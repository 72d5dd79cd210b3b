// The asar source's header and end.
#include "asar_source.h"

#include <cstring>
#include <string_view>

namespace spc700::detail {

bool write_source_header(std::uint16_t base, ListingStream& listing) {
    for (const std::string_view header : {"arch spc700", "norom", "org $0000"}) {
        char* const start = listing.line_room().data();
        std::memcpy(start, header.data(), header.size());
        std::memcpy(start + header.size(), "\r\n", 2);
        if (!listing.commit_line(header.size() + 2)) {
            return false;
        }
    }
    char* const start = listing.line_room().data();
    std::memcpy(start, "base $", 6);
    formatting::put_word(start + 6, base);
    std::memcpy(start + 10, "\r\n", 2);
    return listing.commit_line(12);
}

bool write_source_end(const ListingRange& range, ListingStream& listing) {
    if (!range.stop_given || range.stop == 0x0000 || range.pc >= range.stop) {
        return true;
    }
    static constexpr std::string_view assertion = "    assert pc() <= $";
    char* const start = listing.line_room().data();
    std::memcpy(start, assertion.data(), assertion.size());
    formatting::put_word(start + assertion.size(), range.stop);
    std::memcpy(start + assertion.size() + 4, "\r\n", 2);
    return listing.commit_line(assertion.size() + 6);
}

} // namespace spc700::detail
