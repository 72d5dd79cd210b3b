// The lines of data with a text of their own: words ("dw", a dump's directory entry or a table of
// the user's), a sample's BRR block with what its header says, and comment lines ("; " and a
// text), in the listing's columns or asar's indent.
#pragma once

#include "text_forms.h"

#include <string_view>

namespace spc700::formatting {

// One word of a "dw" line: its value, or the name that stands for it.
struct WordEntry {
    std::uint16_t value = 0;
    std::string_view name;
};

// The most words that one "dw" line shows, and the longest name that stands for one: a user's
// name of 64 characters with an offset into its bytes.
inline constexpr std::size_t word_line_words = 4;
inline constexpr std::size_t longest_word_name = 64 + 6;
static_assert(address_column + byte_column + 6 + word_line_words * (longest_word_name + 1) + 2 <=
                  line_capacity,
              "a word line must fit its buffer");

// "dw", four blanks and each word as "$xxxx" or its name, separated by commas; CR LF included.
inline std::size_t format_word_line(LineRoom line, std::uint16_t address,
                                    std::span<const WordEntry> words,
                                    const FormatSettings& format) {
    char* out = put_data_columns(line.data(), address, format);
    std::memcpy(out, "dw    ", 6);
    out += 6;
    const std::size_t shown = std::min(words.size(), word_line_words);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            *out++ = ',';
        }
        const std::size_t size = std::min(words[i].name.size(), longest_word_name);
        if (size != 0) {
            std::memcpy(out, words[i].name.data(), size);
            out += size;
        } else {
            *out++ = '$';
            put_word(out, words[i].value);
            out += 4;
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - line.data());
}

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
