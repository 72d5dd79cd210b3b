// The "dw" lines of words, each word written as its value or as the name that stands for it: a
// dump's directory entries and the user's tables of words and addresses, in the listing's columns
// or asar's indent.
#pragma once

#include "text_forms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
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
static_assert(address_column + byte_column + longest_word_name + 2 * sizeof(TextForm::text) <=
                  line_capacity,
              "an instruction's text with such a name, its text after the name moved whole, "
              "must fit its buffer");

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

} // namespace spc700::formatting
