// The characters, numbers, lines and names that the readers of the user's knowledge share, and
// the rule for the names that all three formats give to addresses.
#include "reading.h"

#include "spc700/record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace spc700::info_reading {

// -----------------------------------------------------------------------------------------------
// Characters and numbers

// The value of digits in base 16 or 10, saturated; none when empty or when a character is no
// digit of the base.
std::optional<std::uint32_t> parse_digits(std::string_view digits, std::uint32_t base) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint32_t>(digit_value(c));
        if (digit >= base) {
            return std::nullopt;
        }
        value = std::min(value * base + digit, saturated);
    }
    return value;
}

std::size_t hex_digits_at(std::string_view text, std::size_t at) {
    std::size_t count = 0;
    while (at + count < text.size() && digit_value(text[at + count]) < 16) {
        ++count;
    }
    return count;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// "KIND 'TEXT'", the form of most messages.
std::string quoted(std::string_view kind, std::string_view text) {
    std::string what(kind);
    what += " '";
    what += text;
    what += '\'';
    return what;
}

bool fail(InfoError& error, std::size_t line, std::string what) {
    error.line = line;
    error.what = std::move(what);
    return false;
}

// Blank lines and lines of ';' or '#' say nothing in any of the formats' headers.
bool is_aside(std::string_view line) {
    const std::string_view text = trim(line);
    return text.empty() || text.front() == ';' || text.front() == '#';
}

// -----------------------------------------------------------------------------------------------
// Names

namespace {

// The registers as operands write them, which asar reads as registers wherever they stand.
bool is_register(std::string_view name) {
    static constexpr std::array<std::string_view, 8> registers{"a",  "x",   "y", "ya",
                                                               "sp", "psw", "p", "c"};
    return std::any_of(registers.begin(), registers.end(),
                       [name](std::string_view r) { return equals_ignoring_case(name, r); });
}

bool is_mnemonic(std::string_view name) {
    for (const std::string_view mnemonic : mnemonic_names) {
        if (equals_ignoring_case(name, mnemonic)) {
            return true;
        }
    }
    // asar's spellings of tset1 and tclr1.
    if (equals_ignoring_case(name, "tset") || equals_ignoring_case(name, "tclr")) {
        return true;
    }
    // The bit instructions spelled with their bit number: set0 to set7, clr0, bbs0, bbc0.
    if (name.size() == 4 && name[3] >= '0' && name[3] <= '7') {
        for (const std::string_view stem : {"set", "clr", "bbs", "bbc"}) {
            if (equals_ignoring_case(name.substr(0, 3), stem)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Why name may name no address, as the message "invalid name 'NAME' (REASON)" gives it; empty
// for a valid name.
std::string_view name_problem(std::string_view name) {
    const bool characters = std::all_of(
        name.begin(), name.end(), [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
    if (name.empty() || is_digit(name.front()) || !characters) {
        return "not a name";
    }
    if (name.size() > longest_name) {
        return "too long";
    }
    if (is_register(name)) {
        return "a register";
    }
    if (is_mnemonic(name)) {
        return "a mnemonic";
    }
    return {};
}

namespace {

// The address that a name of the listing's own form stands for: sub_, loc_ or dat_ and four
// hex digits.
std::optional<std::uint16_t> generated_address(std::string_view name) {
    if (name.size() != 8 || name[3] != '_' || hex_digits_at(name, 4) != 4) {
        return std::nullopt;
    }
    const std::string_view prefix = name.substr(0, 3);
    if (prefix != "sub" && prefix != "loc" && prefix != "dat") {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*parse_digits(name.substr(4), 16));
}

} // namespace

std::string invalid_name(std::string_view name, std::string_view reason) {
    std::string what = quoted("invalid name", name);
    what += " (";
    what += reason;
    what += ')';
    return what;
}

// The message for a name that may not name address, else empty: a name against the rules, or
// the listing's own form for another address.
std::string problem_naming(std::string_view name, std::uint16_t address) {
    if (const std::string_view reason = name_problem(name); !reason.empty()) {
        return invalid_name(name, reason);
    }
    if (const auto own = generated_address(name); own && *own != address) {
        static constexpr char digits[] = "0123456789abcdef";
        std::string reason = "generated for ";
        for (int shift = 12; shift >= 0; shift -= 4) {
            reason += digits[(*own >> shift) & 0xF];
        }
        return invalid_name(name, reason);
    }
    return {};
}

} // namespace spc700::info_reading
