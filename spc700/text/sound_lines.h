// The lines of a dump's sound data and of comments: a sample's BRR block with what its header
// says, and comment lines ("; " and a text), in the listing's columns or asar's indent.
#pragma once

#include "text_forms.h"

#include <string_view>

namespace spc700::formatting {

inline constexpr std::size_t brr_block_bytes = 9;
static_assert(address_column + byte_column + 6 + brr_block_bytes * 4 - 1 + 34 <= line_capacity,
              "a block line must fit its buffer");

// A sample's block: its nine bytes as a data line, then "  ; brr shift S, filter F" from its
// header, ", loop" and ", end" when those bits are set. CR LF included.
inline std::size_t format_block_line(LineRoom line, std::uint16_t address,
                                     std::span<const std::uint8_t> bytes,
                                     const FormatSettings& format) {
    char* out = put_data_columns(line.data(), address, format);
    std::memcpy(out, "db    ", 6);
    out += 6;
    const std::size_t shown = std::min(bytes.size(), brr_block_bytes);
    for (std::size_t i = 0; i < shown; ++i) {
        std::memcpy(out, data_bytes[bytes[i]].data(), 4);
        out += 4;
    }
    --out; // the last byte's comma
    const std::uint8_t header = bytes.empty() ? 0 : bytes[0];
    const unsigned shift = header >> 4;
    const unsigned filter = header >> 2 & 3;
    constexpr std::string_view lead = "  ; brr shift ";
    std::memcpy(out, lead.data(), lead.size());
    out += lead.size();
    if (shift >= 10) {
        *out++ = '1';
    }
    *out++ = static_cast<char>('0' + shift % 10);
    std::memcpy(out, ", filter ", 9);
    out += 9;
    *out++ = static_cast<char>('0' + filter);
    if ((header & 0x02) != 0) {
        std::memcpy(out, ", loop", 6);
        out += 6;
    }
    if ((header & 0x01) != 0) {
        std::memcpy(out, ", end", 5);
        out += 5;
    }
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - line.data());
}

// A comment line, "; " and its text at column 0 in either syntax, CR LF included, written to the
// listing in pieces that fit its lines' room, as a tag's text may be longer.
inline bool write_comment_line(ListingStream& listing, std::string_view text) {
    const bool written = listing.write_text("; ") && listing.write_text(text);
    return listing.write_text("\r\n") && written;
}

} // namespace spc700::formatting
