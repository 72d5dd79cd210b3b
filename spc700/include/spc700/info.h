// What the user knows of an image: names for its addresses, with comments, and ranges that say
// what its bytes are. Read from info files, WLA symbol files and label files; the listing's
// labels are written back as symbol files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spc700 {

// A name for address and the size - 1 bytes after it, which are written name+k.
struct UserLabel {
    std::string name;
    std::uint16_t address = 0;
    std::uint32_t size = 1; // 1 to 65,536 - address
    // Lines of "; text" before the label line; '\n' separates lines. Empty for none.
    std::string comment;
    // The address's other names, in the order read: listed in a comment before the label line
    // and written back after name.
    std::vector<std::string> aliases;
    // How many of aliases were read before name, so that a name that a later file gives the
    // address takes name's place among them where it was read.
    std::size_t aliases_before = 0;

    friend bool operator==(const UserLabel&, const UserLabel&) = default;
};

enum class RangeType : std::uint8_t {
    code,      // an entry point for the flow analysis at its start
    bytetable, // data bytes, "db" lines
    wordtable, // words, "dw" lines of "$xxxx"
    addrtable, // words that are addresses: "dw" lines of names, each a reference
    jumptable, // words that are code addresses: entry points and references
};
// As info files name them.
inline constexpr std::array<std::string_view, 5> range_type_names{"code", "bytetable", "wordtable",
                                                                  "addrtable", "jumptable"};
constexpr std::string_view name(RangeType type) {
    return range_type_names[static_cast<std::size_t>(type)];
}

// Whether an entry of a table of code addresses is a placeholder for an unused slot: listed,
// never followed.
constexpr bool is_placeholder(std::uint16_t entry) { return entry == 0x0000 || entry == 0xFFFF; }

// Bytes from start to end, both included.
struct UserRange {
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    RangeType type = RangeType::bytetable;
    std::string name;     // labels start; empty for none
    std::string comment;  // as a label's
    std::size_t line = 0; // where the range stands in its file, for messages

    friend bool operator==(const UserRange&, const UserRange&) = default;
};

struct Info {
    std::vector<UserLabel> labels; // one per address; each name, aliases included, once
    std::vector<UserRange> ranges; // none overlapping
};

// The first problem in a file: its line (counted from 1) and what it is, as the message
// "error: [FILE]:LINE: WHAT" gives them.
struct InfoError {
    std::size_t line = 0;
    std::string what;
};

// Adds what a file's text says to info: an info file, a WLA symbol file or a label file, told by
// its content, after a UTF-8 byte-order mark if one starts it. A later group of an info file, or
// a later file, names an address anew, and the earlier name becomes an alias; in a symbol or
// label file the first name of an address counts and the others are its aliases. A name that a
// later group gives to another address leaves the aliases of its earlier one. On a problem,
// returns false with error set; info is then unspecified.
bool read_info(std::string_view text, Info& info, InfoError& error);

// One label of a listing, as a symbol file holds it.
struct Symbol {
    std::uint16_t address = 0;
    std::string name;
    std::uint32_t size = 1;
    std::string comment;              // '\n' separates lines
    std::vector<std::string> aliases; // written right after name, in this order
};

enum class SymbolFormat : std::uint8_t {
    wla, // "[labels]" rows "00:AAAA name", as assemblers write them
    mlb, // "SpcRam:AAAA:name" rows, as debuggers import them
};
inline constexpr std::array<std::string_view, 2> symbol_format_names{"wla", "mlb"};
constexpr std::string_view name(SymbolFormat format) {
    return symbol_format_names[static_cast<std::size_t>(format)];
}

// The symbol file of symbols, sorted by address then name, each symbol's aliases right after it,
// CR LF after every line.
std::string write_symbols(std::vector<Symbol> symbols, SymbolFormat format);

// Whether name may name an address: one or more of A-Z, a-z, 0-9 and _, not starting with a
// digit, at most 64 characters, and not a mnemonic or a register, without regard to case.
bool is_valid_label_name(std::string_view name);

} // namespace spc700
