// What every fuzz target checks of a listing line, and how it stops on a violation.
#pragma once

#include "spc700/spc700.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ondrix_fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view line) {
    std::fprintf(stderr, "violated: %s in [%.*s]\n", what, static_cast<int>(line.size()),
                 line.data());
    std::abort();
}

inline void require(bool holds, const char* what, std::string_view line) {
    if (!holds) {
        fail(what, line);
    }
}

// A line of the listing: printable text of at most 34 characters (53 for a data line of eight
// bytes), then CR LF; with the address column on, it starts with the line's address.
inline void check_line(std::string_view line, bool addr, std::uint16_t address,
                       std::size_t longest = 34) {
    require(line.size() >= 2 && line.substr(line.size() - 2) == "\r\n", "CR LF at the end", line);
    const std::string_view text = line.substr(0, line.size() - 2);
    require(text.size() >= 2 && text.size() <= longest, "2 to 34 characters, 53 with data", line);
    for (const char c : text) {
        require(c >= 0x20 && c <= 0x7E, "printable characters", line);
        require(c != '*', "no operand marker left", line);
    }
    if (addr) {
        static const char digits[] = "0123456789abcdef";
        const char expected[] = {digits[address >> 12],
                                 digits[(address >> 8) & 0xF],
                                 digits[(address >> 4) & 0xF],
                                 digits[address & 0xF],
                                 ':',
                                 ' '};
        require(text.substr(0, 6) == std::string_view(expected, 6), "the address column", line);
    }
}

} // namespace ondrix_fuzz
