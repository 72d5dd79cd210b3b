// What the readers of the user's knowledge share: the characters, numbers and lines of a text,
// the form of their messages, the rule for the names that info files, WLA symbol files and label
// files give to addresses, and the labels of an Info indexed both ways. Each format's reader is in
// a file of its own, and read_info tells the formats apart.
#pragma once

#include "spc700/info.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace spc700::info_reading {

inline constexpr std::uint32_t top_address = 0xFFFF;
// Numbers read from text stop growing here, above every address and every size.
inline constexpr std::uint32_t saturated = 0x20000;
inline constexpr std::size_t longest_name = 64;

// -----------------------------------------------------------------------------------------------
// Characters and numbers

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline int digit_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    const char l = lower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : 99;
}

// The value of digits, the count of hex digits at a place, a text without its blanks, and the
// messages' forms (reading.cpp says more of each).
std::optional<std::uint32_t> parse_digits(std::string_view digits, std::uint32_t base);
std::size_t hex_digits_at(std::string_view text, std::size_t at);
std::string_view trim(std::string_view text);
std::string quoted(std::string_view kind, std::string_view text);
bool fail(InfoError& error, std::size_t line, std::string what);

// The lines of a text, LF or CR LF after each, counted from 1.
class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}

    bool next(std::string_view& line) {
        if (at_ >= text_.size()) {
            return false;
        }
        std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        line = text_.substr(at_, end - at_);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        at_ = end + 1;
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

// Blank lines and lines of ';' or '#' say nothing in any of the formats' headers.
bool is_aside(std::string_view line);

// -----------------------------------------------------------------------------------------------
// Names

// Why a name may name no address (empty for a valid name), the message that says so, and the
// message for a name that may not name an address; reading.cpp holds the rules.
std::string_view name_problem(std::string_view name);
std::string invalid_name(std::string_view name, std::string_view reason);
std::string problem_naming(std::string_view name, std::uint16_t address);

// A label without aliases.
inline UserLabel label_of(std::string name, std::uint16_t address, std::uint32_t size = 1,
                          std::string comment = {}) {
    UserLabel label;
    label.name = std::move(name);
    label.address = address;
    label.size = size;
    label.comment = std::move(comment);
    return label;
}

// The labels of an Info, one per address, each name standing for one address, indexed both
// ways.
class Labels {
  public:
    explicit Labels(std::vector<UserLabel>& labels) : labels_(labels) {
        for (std::size_t i = 0; i < labels_.size(); ++i) {
            by_address_[labels_[i].address] = i;
            by_name_[labels_[i].name] = labels_[i].address;
            for (const std::string& alias : labels_[i].aliases) {
                by_name_[alias] = labels_[i].address;
            }
        }
    }

    // Names label.address, the earlier name there becoming an alias; a message when the name
    // is not allowed there, else empty.
    std::string add(UserLabel label) {
        std::string problem = take_name(label.name, label.address);
        if (!problem.empty()) {
            return problem;
        }
        const auto at = by_address_.find(label.address);
        if (at == by_address_.end()) {
            by_address_.emplace(label.address, labels_.size());
            labels_.push_back(std::move(label));
            return {};
        }
        // The address's names in the order read; the new one is read last, unless it is one
        // of them again.
        UserLabel& earlier = labels_[at->second];
        std::vector<std::string> names = std::move(earlier.aliases);
        const std::size_t before = std::min(earlier.aliases_before, names.size());
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(before), std::move(earlier.name));
        const auto again = std::find(names.begin(), names.end(), label.name);
        label.aliases_before = static_cast<std::size_t>(again - names.begin());
        if (again != names.end()) {
            names.erase(again);
        }
        label.aliases = std::move(names);
        earlier = std::move(label);
        return {};
    }

    // Gives the named address another name, after its others; a message when the name is not
    // allowed there, else empty.
    std::string add_alias(std::uint16_t address, std::string name) {
        std::string problem = take_name(name, address);
        if (!problem.empty()) {
            return problem;
        }
        UserLabel& label = labels_[by_address_.at(address)];
        if (label.name != name &&
            std::find(label.aliases.begin(), label.aliases.end(), name) == label.aliases.end()) {
            label.aliases.push_back(std::move(name));
        }
        return {};
    }

    // Gives the label at address the comment; an address without a label keeps none.
    void set_comment(std::uint16_t address, std::string comment) {
        if (const auto at = by_address_.find(address); at != by_address_.end()) {
            labels_[at->second].comment = std::move(comment);
        }
    }

  private:
    // Lets name stand for address: refused when it breaks the rules, or when it is the name of
    // another address's label; an alias of another address is that address's no more.
    std::string take_name(const std::string& name, std::uint16_t address) {
        std::string problem = problem_naming(name, address);
        if (!problem.empty()) {
            return problem;
        }
        const auto named = by_name_.find(name);
        if (named == by_name_.end()) {
            by_name_.emplace(name, address);
            return {};
        }
        if (named->second == address) {
            return {};
        }
        UserLabel& other = labels_[by_address_.at(named->second)];
        if (other.name == name) {
            return quoted("repeated name", name);
        }
        if (const auto gone = std::find(other.aliases.begin(), other.aliases.end(), name);
            gone != other.aliases.end()) {
            if (static_cast<std::size_t>(gone - other.aliases.begin()) < other.aliases_before) {
                --other.aliases_before;
            }
            other.aliases.erase(gone);
        }
        named->second = address;
        return {};
    }

    std::vector<UserLabel>& labels_;
    std::unordered_map<std::uint16_t, std::size_t> by_address_;
    std::unordered_map<std::string, std::uint16_t> by_name_;
};

// The names that one symbol or label file gives: its first name at an address counts (what
// earlier files named there among its aliases), and its later names there are aliases.
class FileNames {
  public:
    explicit FileNames(Labels& labels) : labels_(labels), named_(std::size_t{top_address} + 1) {}

    // A message when the name is not allowed there, else empty.
    std::string add(UserLabel label) {
        const std::uint16_t address = label.address;
        if (named_[address]) {
            return labels_.add_alias(address, std::move(label.name));
        }
        named_[address] = true;
        return labels_.add(std::move(label));
    }

  private:
    Labels& labels_;
    std::vector<bool> named_;
};

// -----------------------------------------------------------------------------------------------
// The formats' readers

// An info file's groups, its labels and ranges added to labels and ranges.
bool read_info_file(std::string_view text, Labels& labels, std::vector<UserRange>& ranges,
                    InfoError& error);

// A WLA symbol file's labels and their comments added to labels.
bool read_wla(std::string_view text, Labels& labels, InfoError& error);

// A label file's row taken apart: "Type:AAAA[-BBBB]:name[:comment]".
struct LabelRow {
    std::string_view type;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string_view name;
    std::optional<std::string_view> comment;
};

// A row of that form taken apart, false for any other row; a label file's SpcRam rows added to
// labels.
bool read_label_row(std::string_view row, LabelRow& out);
bool read_label_file(std::string_view text, Labels& labels, InfoError& error);

} // namespace spc700::info_reading
