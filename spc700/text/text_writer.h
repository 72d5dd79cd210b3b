// The text writer as the library's sources share it: the public writer of an instruction's text
// (spc700/text.h), a label's generated name, and the sink that writes the text itself.
#pragma once

#include "spc700/text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spc700::detail {

using spc700::Field;
using spc700::field_width;
using spc700::ImmediateHalf;
using spc700::longest_instruction_text;
using spc700::TextOptions;
using spc700::write_text;
using spc700::text_rules::hex_digit;

// A label's name, "sub_xxxx", "loc_xxxx" or "dat_xxxx".
inline constexpr std::size_t label_name_size = 8;
using LabelName = std::array<char, label_name_size>;

// A sink that writes the text itself, from the record's values, with no bound: its room holds
// any text that the writer makes with the names that it is given.
class CharSink {
  public:
    constexpr explicit CharSink(char* out) : start_(out), out_(out) {}

    constexpr void text(std::string_view text) {
        for (const char c : text) {
            *out_++ = c;
        }
    }
    constexpr void character(char c) { *out_++ = c; }
    constexpr void name(std::size_t, std::string_view name) { text(name); }
    constexpr void field(Field field, std::size_t, const Operand& operand, char separator) {
        switch (field) {
        case Field::byte:
            digits(operand.value, 2);
            break;
        case Field::word:
        case Field::target:
            digits(operand.value, 4);
            break;
        case Field::memory_bit:
            digits(operand.value, 4);
            character(separator);
            character(static_cast<char>('0' + (operand.bit & 7)));
            break;
        case Field::displacement:
            digits(static_cast<std::uint8_t>(operand.displacement), 2);
            break;
        case Field::none:
            break;
        }
    }
    constexpr std::size_t size() const { return static_cast<std::size_t>(out_ - start_); }

  private:
    constexpr void digits(unsigned value, int count) {
        for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) {
            *out_++ = hex_digit(value >> static_cast<unsigned>(shift));
        }
    }

    char* start_;
    char* out_;
};

// Writes the instruction's text at out and returns its size.
inline std::size_t write_instruction_text(char* out, const Instruction& instruction,
                                          const TextOptions& options) {
    CharSink sink(out);
    write_text(sink, instruction, options);
    return sink.size();
}

} // namespace spc700::detail
