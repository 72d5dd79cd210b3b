// Formatting: one record, or a run of data bytes, rendered as one listing line in a syntax, and
// the names of the registers that a line's comment gives.
#pragma once

#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace spc700 {

// The syntax of a line's text.
enum class Syntax : std::uint8_t {
    listing, // the listing's own: "push  psw", "mov   (x)+,a", "or1   c,!($1234,5)"
    asar,    // a source line for the asar assembler: four blanks, then "push  p", "mov   (x+),a"
};
inline constexpr std::array<std::string_view, 2> syntax_names{"listing", "asar"};
constexpr std::string_view name(Syntax syntax) {
    return syntax_names[static_cast<std::size_t>(syntax)];
}

// What one line needs: its columns, the form of branch operands, the register comment and the
// syntax. An asar line has no columns and always shows branch targets.
struct FormatSettings {
    bool branch_targets = true;    // branch operands shown as target addresses, not as stored
    bool address_column = true;    // each line starts with its address
    bool byte_column = true;       // then the instruction's bytes
    bool register_comment = false; // a comment naming the I/O and DSP registers addressed
    Syntax syntax = Syntax::listing;

    friend bool operator==(const FormatSettings&, const FormatSettings&) = default;
};

// The name of the I/O register at address, 00F0 to 00FF ("test" to "t2out"); nullptr for any
// other address. Direct-page operands reach these addresses while the direct page is page 0.
const char* io_register_name(std::uint16_t address);

// The name of the DSP register that number selects when written to dspaddr (00F2): that of its
// low seven bits, as the eighth only selects a read-only mirror; nullptr where it has no name.
const char* dsp_register_name(std::uint8_t number);

// Room for any line the formatter writes, CR LF included, a user's longest name in it: a buffer
// of its own, or the room for the next line in a listing's buffer.
inline constexpr std::size_t line_capacity = 512;
using LineBuffer = std::array<char, line_capacity>;
using LineRoom = std::span<char, line_capacity>;

// Renders the record as one line, CR LF included, and returns its size: the columns, the text
// that the record's mnemonic and operands make in the syntax, and the register comment, padded
// to 18 characters of text in the listing's syntax and to 24 in asar's. A line alone has no line
// before it, so dspdata names no DSP register.
std::size_t format_line(LineRoom line, const Instruction& instruction,
                        const FormatSettings& format);

// The most bytes that one data line shows.
inline constexpr std::size_t data_line_bytes = 8;

// Renders bytes that are not code, 1 to 8 of them (more are not shown), as one data line: the
// columns, blanks where the byte column would be, then "db" and each byte as "$xx", separated
// by commas; in asar's syntax four blanks and the "db" text. CR LF included. Returns its size.
std::size_t format_data_line(LineRoom line, std::uint16_t address,
                             std::span<const std::uint8_t> bytes, const FormatSettings& format);

} // namespace spc700
