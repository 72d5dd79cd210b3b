// The readers of the user's knowledge: info files, WLA symbol files and label files, told apart
// by their first line, and the rule for the names that all three give to addresses.
#include "spc700/info.h"
#include "spc700/record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace spc700 {

namespace {

constexpr std::uint32_t top_address = 0xFFFF;
// Numbers read from text stop growing here, above every address and every size.
constexpr std::uint32_t saturated = 0x20000;
constexpr std::size_t longest_name = 64;

// -----------------------------------------------------------------------------------------------
// Characters and numbers

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

int digit_value(char c) {
    if (is_digit(c)) {
        return c - '0';
    }
    const char l = lower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : 99;
}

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
bool is_aside(std::string_view line) {
    const std::string_view text = trim(line);
    return text.empty() || text.front() == ';' || text.front() == '#';
}

// -----------------------------------------------------------------------------------------------
// Names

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

// A label without aliases.
UserLabel label_of(std::string name, std::uint16_t address, std::uint32_t size = 1,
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
        UserLabel& earlier = labels_[at->second];
        label.aliases = std::move(earlier.aliases);
        std::erase(label.aliases, label.name);
        if (earlier.name != label.name) {
            label.aliases.push_back(std::move(earlier.name));
        }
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
        std::erase(other.aliases, name);
        named->second = address;
        return {};
    }

    std::vector<UserLabel>& labels_;
    std::unordered_map<std::uint16_t, std::size_t> by_address_;
    std::unordered_map<std::string, std::uint16_t> by_name_;
};

// -----------------------------------------------------------------------------------------------
// Info files

// The ranges of an Info by start address. None overlap, so they are in the order of their ends
// too.
class Ranges {
  public:
    explicit Ranges(std::vector<UserRange>& ranges) : ranges_(ranges) {
        for (std::size_t i = 0; i < ranges_.size(); ++i) {
            by_start_[ranges_[i].start] = i;
        }
    }

    // The lowest range that shares a byte with start to end, if any.
    const UserRange* overlapping(std::uint16_t start, std::uint16_t end) const {
        auto at = by_start_.lower_bound(start);
        if (at != by_start_.begin()) {
            const UserRange& below = ranges_[std::prev(at)->second];
            if (below.end >= start) {
                return &below;
            }
        }
        if (at != by_start_.end() && at->first <= end) {
            return &ranges_[at->second];
        }
        return nullptr;
    }

    void add(UserRange range) {
        by_start_[range.start] = ranges_.size();
        ranges_.push_back(std::move(range));
    }

  private:
    std::vector<UserRange>& ranges_;
    std::map<std::uint16_t, std::size_t> by_start_;
};

enum class TokenKind : std::uint8_t { word, string, open, close, semicolon, end };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view text; // a word's characters; a string's without its quotes
    std::size_t line = 1;
};

bool ends_word(char c) {
    return is_blank(c) || c == '\n' || c == '{' || c == '}' || c == ';' || c == '"' || c == '#';
}

// The words, strings and marks of an info file, '#' comments skipped.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : text_(text) {}

    // The next token; false at a string that its line ends before closing. The end of the text
    // is a token standing on the line of the last one.
    bool next(Token& token, InfoError& error) {
        skip_blanks_and_comments();
        previous_line_ = current_line_;
        if (at_ == text_.size()) {
            token = {TokenKind::end, {}, current_line_};
            return true;
        }
        current_line_ = line_;
        const char c = text_[at_];
        if (c == '{' || c == '}' || c == ';') {
            const TokenKind kind = c == '{'   ? TokenKind::open
                                   : c == '}' ? TokenKind::close
                                              : TokenKind::semicolon;
            token = {kind, text_.substr(at_++, 1), line_};
            return true;
        }
        if (c == '"') {
            const std::size_t start = at_ + 1;
            std::size_t close = start;
            while (close < text_.size() && text_[close] != '"' && text_[close] != '\n') {
                ++close;
            }
            if (close == text_.size() || text_[close] != '"') {
                return fail(error, line_, "expected '\"'");
            }
            token = {TokenKind::string, text_.substr(start, close - start), line_};
            at_ = close + 1;
            return true;
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && !ends_word(text_[at_])) {
            ++at_;
        }
        token = {TokenKind::word, text_.substr(start, at_ - start), line_};
        return true;
    }

    // The line of the token before the last one read: where a missing mark belongs.
    std::size_t previous_line() const { return previous_line_; }

  private:
    void skip_blanks_and_comments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (is_blank(c)) {
                ++at_;
            } else if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n') {
                    ++at_;
                }
            } else {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    std::size_t current_line_ = 1;
    std::size_t previous_line_ = 1;
};

// A token as the file writes it, for messages.
std::string written(const Token& token) {
    if (token.kind != TokenKind::string) {
        return std::string(token.text);
    }
    std::string text = "\"";
    text += token.text;
    text += '"';
    return text;
}

enum class Field : std::uint8_t { name, addr, size, comment, start, end, type };
constexpr std::size_t field_count = 7;

enum class ValueKind : std::uint8_t { number, string, type };

struct AttributeRow {
    std::string_view name;
    Field field;
    ValueKind value;
};

constexpr std::array<AttributeRow, 4> label_attributes{{
    {"name", Field::name, ValueKind::string},
    {"addr", Field::addr, ValueKind::number},
    {"size", Field::size, ValueKind::number},
    {"comment", Field::comment, ValueKind::string},
}};

constexpr std::array<AttributeRow, 6> range_attributes{{
    {"start", Field::start, ValueKind::number},
    {"end", Field::end, ValueKind::number},
    {"size", Field::size, ValueKind::number},
    {"type", Field::type, ValueKind::type},
    {"name", Field::name, ValueKind::string},
    {"comment", Field::comment, ValueKind::string},
}};

struct TypeRow {
    std::string_view name;
    RangeType type;
};

constexpr std::array<TypeRow, 5> range_types{{
    {"code", RangeType::code},
    {"bytetable", RangeType::bytetable},
    {"wordtable", RangeType::wordtable},
    {"addrtable", RangeType::addrtable},
    {"jumptable", RangeType::jumptable},
}};

// What one group's attributes say.
struct Group {
    bool is_range = false;
    std::size_t line = 0;       // of its name
    std::size_t close_line = 0; // of its '}'
    std::array<bool, field_count> given{};
    std::array<std::uint32_t, field_count> numbers{};
    std::string name;
    std::string comment;
    RangeType type = RangeType::bytetable;

    bool has(Field field) const { return given[static_cast<std::size_t>(field)]; }
    std::uint32_t number(Field field) const { return numbers[static_cast<std::size_t>(field)]; }
};

class InfoParser {
  public:
    InfoParser(std::string_view text, Labels& labels, Ranges& ranges, InfoError& error)
        : tokens_(text), labels_(labels), ranges_(ranges), error_(error) {}

    bool parse() {
        for (;;) {
            Token token;
            if (!tokens_.next(token, error_)) {
                return false;
            }
            if (token.kind == TokenKind::end) {
                return true;
            }
            const bool is_label =
                token.kind == TokenKind::word && equals_ignoring_case(token.text, "label");
            const bool is_range =
                token.kind == TokenKind::word && equals_ignoring_case(token.text, "range");
            if (!is_label && !is_range) {
                return fail(error_, token.line, quoted("unknown group", written(token)));
            }
            Group group;
            group.is_range = is_range;
            group.line = token.line;
            if (!read_group(group) ||
                !(is_range ? add_range(std::move(group)) : add_label(std::move(group)))) {
                return false;
            }
        }
    }

  private:
    // Reads the next token, which must be of kind; a missing mark belongs after the token
    // before it.
    bool expect(TokenKind kind, std::string_view what) {
        Token token;
        if (!tokens_.next(token, error_)) {
            return false;
        }
        return token.kind == kind || fail(error_, tokens_.previous_line(), std::string(what));
    }

    bool read_group(Group& group) {
        if (!expect(TokenKind::open, "expected '{'")) {
            return false;
        }
        for (;;) {
            Token token;
            if (!tokens_.next(token, error_)) {
                return false;
            }
            if (token.kind == TokenKind::close) {
                group.close_line = token.line;
                return expect(TokenKind::semicolon, "expected ';'");
            }
            if (token.kind == TokenKind::end) {
                return fail(error_, tokens_.previous_line(), "expected '}'");
            }
            if (token.kind != TokenKind::word) {
                return fail(error_, token.line, quoted("unknown attribute", written(token)));
            }
            if (!read_attribute(group, token) || !expect(TokenKind::semicolon, "expected ';'")) {
                return false;
            }
        }
    }

    bool read_attribute(Group& group, const Token& attribute) {
        const auto& rows = group.is_range ? std::span<const AttributeRow>(range_attributes)
                                          : std::span<const AttributeRow>(label_attributes);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const AttributeRow& r) {
            return equals_ignoring_case(r.name, attribute.text);
        });
        const std::size_t line = attribute.line;
        if (row == rows.end()) {
            return fail(error_, line, quoted("unknown attribute", attribute.text));
        }
        // A range's end and size are two ways of writing one bound.
        const bool repeated =
            group.has(row->field) ||
            (group.is_range && row->field == Field::end && group.has(Field::size)) ||
            (group.is_range && row->field == Field::size && group.has(Field::end));
        if (repeated) {
            return fail(error_, line, quoted("repeated attribute", attribute.text));
        }
        const auto field = static_cast<std::size_t>(row->field);
        group.given[field] = true;
        Token value;
        if (!tokens_.next(value, error_)) {
            return false;
        }
        switch (row->value) {
        case ValueKind::number:
            return read_number(value, row->field, line, group.numbers[field]);
        case ValueKind::string:
            if (value.kind != TokenKind::string) {
                return fail(error_, line, "expected '\"'");
            }
            if (row->field == Field::comment) {
                group.comment = value.text;
                return true;
            }
            group.name = value.text;
            if (const std::string_view reason = name_problem(group.name); !reason.empty()) {
                return fail(error_, line, invalid_name(group.name, reason));
            }
            return true;
        case ValueKind::type:
            return read_type(value, line, group.type);
        }
        return true;
    }

    bool read_number(const Token& value, Field field, std::size_t line, std::uint32_t& number) {
        if (value.kind != TokenKind::word && value.kind != TokenKind::string) {
            return fail(error_, line, quoted("bad number", "")); // no value before the mark
        }
        const std::string_view text =
            value.kind == TokenKind::word ? value.text : std::string_view{};
        const auto parsed =
            text.starts_with('$') ? parse_digits(text.substr(1), 16) : parse_digits(text, 10);
        if (!parsed || (field == Field::size && *parsed == 0)) {
            return fail(error_, line, quoted("bad number", written(value)));
        }
        if (field != Field::size && *parsed > top_address) {
            return fail(error_, line, "address above ffff");
        }
        number = *parsed;
        return true;
    }

    // An unknown type is reported as an unknown attribute value, the word as written: the
    // user sees which word on the line is not understood.
    bool read_type(const Token& value, std::size_t line, RangeType& type) {
        if (value.kind == TokenKind::word) {
            for (const TypeRow& row : range_types) {
                if (equals_ignoring_case(row.name, value.text)) {
                    type = row.type;
                    return true;
                }
            }
        }
        const std::string text = value.kind == TokenKind::word || value.kind == TokenKind::string
                                     ? written(value)
                                     : std::string{};
        return fail(error_, line, quoted("unknown attribute", text));
    }

    bool require(const Group& group, Field field, std::string_view name) {
        return group.has(field) ||
               fail(error_, group.close_line, quoted("missing attribute", name));
    }

    bool add_label(Group group) {
        if (!require(group, Field::name, "name") || !require(group, Field::addr, "addr")) {
            return false;
        }
        const std::uint32_t address = group.number(Field::addr);
        const std::uint32_t size = group.has(Field::size) ? group.number(Field::size) : 1;
        if (address + size - 1 > top_address) {
            return fail(error_, group.close_line, "address above ffff");
        }
        std::string problem =
            labels_.add(label_of(std::move(group.name), static_cast<std::uint16_t>(address), size,
                                 std::move(group.comment)));
        return problem.empty() || fail(error_, group.close_line, std::move(problem));
    }

    bool add_range(Group group) {
        if (!require(group, Field::start, "start") ||
            (!group.has(Field::size) && !require(group, Field::end, "end")) ||
            !require(group, Field::type, "type")) {
            return false;
        }
        const std::uint32_t start = group.number(Field::start);
        const std::uint32_t end = group.has(Field::end) ? group.number(Field::end)
                                                        : start + group.number(Field::size) - 1;
        if (end > top_address) {
            return fail(error_, group.close_line, "address above ffff");
        }
        if (end < start) {
            return fail(error_, group.close_line, "end before start");
        }
        UserRange range;
        range.start = static_cast<std::uint16_t>(start);
        range.end = static_cast<std::uint16_t>(end);
        range.type = group.type;
        range.line = group.line;
        if (const UserRange* other = ranges_.overlapping(range.start, range.end)) {
            std::string what = "overlaps the range at line ";
            what += std::to_string(other->line);
            return fail(error_, group.close_line, std::move(what));
        }
        // A named range's comment goes with the label at its start.
        if (group.has(Field::name)) {
            range.name = group.name;
            std::string problem = labels_.add(
                label_of(std::move(group.name), range.start, 1, std::move(group.comment)));
            if (!problem.empty()) {
                return fail(error_, group.close_line, std::move(problem));
            }
        } else {
            range.comment = std::move(group.comment);
        }
        ranges_.add(std::move(range));
        return true;
    }

    Tokens tokens_;
    Labels& labels_;
    Ranges& ranges_;
    InfoError& error_;
};

// -----------------------------------------------------------------------------------------------
// WLA symbol files

// "BB:AAAA" at the start of a row, and the rest of the row after it.
bool read_bank_address(std::string_view row, std::uint32_t& bank, std::uint16_t& address,
                       std::string_view& rest) {
    if (row.size() < 7 || hex_digits_at(row, 0) != 2 || row[2] != ':' ||
        hex_digits_at(row, 3) < 4) {
        return false;
    }
    bank = *parse_digits(row.substr(0, 2), 16);
    address = static_cast<std::uint16_t>(*parse_digits(row.substr(3, 4), 16));
    rest = row.substr(7);
    return true;
}

// Labels of bank 00 in [labels]; their comments in [comments], one row a line. Names that asar
// keeps for itself (":pos_1_0", "Main.loop") are skipped; of several names for one address the
// first counts and the others are its aliases. A comment for an address without a label is
// dropped.
bool read_wla(std::string_view text, Labels& labels, InfoError& error) {
    enum class Section : std::uint8_t { other, label_rows, comment_rows };
    Section section = Section::other;
    std::vector<bool> named(std::size_t{top_address} + 1, false);
    std::map<std::uint16_t, std::string> comments;
    Lines lines(text);
    for (std::string_view line; lines.next(line);) {
        const std::string_view row = trim(line);
        if (is_aside(row)) {
            continue;
        }
        if (row.front() == '[' && row.back() == ']') {
            const std::string_view name = row.substr(1, row.size() - 2);
            section = equals_ignoring_case(name, "labels")     ? Section::label_rows
                      : equals_ignoring_case(name, "comments") ? Section::comment_rows
                                                               : Section::other;
            continue;
        }
        if (section == Section::other) {
            continue;
        }
        std::uint32_t bank = 0;
        std::uint16_t address = 0;
        std::string_view rest;
        if (!read_bank_address(row, bank, address, rest) ||
            (!rest.empty() && !is_blank(rest.front()))) {
            return fail(error, lines.number(), "bad row");
        }
        if (section == Section::comment_rows) {
            if (bank == 0) {
                const auto [comment, fresh] = comments.try_emplace(address);
                if (!fresh) {
                    comment->second += '\n';
                }
                comment->second += rest.empty() ? rest : rest.substr(1);
            }
            continue;
        }
        const std::string_view after = trim(rest);
        const std::size_t name_end = std::min(after.size(), after.find_first_of(" \t"));
        const std::string_view name = after.substr(0, name_end);
        const std::string_view tail = trim(after.substr(name_end));
        if (name.empty() || (!tail.empty() && tail.front() != ';')) {
            return fail(error, lines.number(), "bad row");
        }
        if (bank != 0 || name.front() == ':' || name.find('.') != std::string_view::npos) {
            continue;
        }
        std::string problem = named[address] ? labels.add_alias(address, std::string(name))
                                             : labels.add(label_of(std::string(name), address));
        named[address] = true;
        if (!problem.empty()) {
            return fail(error, lines.number(), std::move(problem));
        }
    }
    for (auto& [address, comment] : comments) {
        labels.set_comment(address, std::move(comment));
    }
    return true;
}

// -----------------------------------------------------------------------------------------------
// Label files

// A label file's row taken apart: "Type:AAAA[-BBBB]:name[:comment]".
struct LabelRow {
    std::string_view type;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string_view name;
    std::optional<std::string_view> comment;
};

// Reads "Type:AAAA[-BBBB]:" and what follows; false when the row has not that form.
bool read_label_row(std::string_view row, LabelRow& out) {
    std::size_t at = 0;
    while (at < row.size() && is_letter(row[at])) {
        ++at;
    }
    if (at == 0 || at == row.size() || row[at] != ':') {
        return false;
    }
    out.type = row.substr(0, at);
    ++at;
    const std::size_t start_digits = hex_digits_at(row, at);
    if (start_digits == 0) {
        return false;
    }
    out.start = *parse_digits(row.substr(at, start_digits), 16);
    out.end = out.start;
    at += start_digits;
    if (at < row.size() && row[at] == '-') {
        const std::size_t end_digits = hex_digits_at(row, ++at);
        if (end_digits == 0) {
            return false;
        }
        out.end = *parse_digits(row.substr(at, end_digits), 16);
        at += end_digits;
    }
    if (at == row.size() || row[at] != ':') {
        return false;
    }
    const std::string_view rest = row.substr(at + 1);
    const std::size_t colon = rest.find(':');
    out.name = rest.substr(0, colon);
    out.comment.reset();
    if (colon != std::string_view::npos) {
        out.comment = rest.substr(colon + 1);
    }
    return true;
}

// A label file's comment: "\n" stands for a line break.
std::string unescape_comment(std::string_view text) {
    std::string comment;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            comment += '\n';
            ++i;
        } else {
            comment += text[i];
        }
    }
    return comment;
}

// Rows of SpcRam; other memory types are skipped. Of several names for one address the first
// counts, with its size and comment, and the others are its aliases. A row with a comment and no
// name comments the label at its address, wherever in the files that is given; an address
// without a label keeps no comment.
bool read_label_file(std::string_view text, Labels& labels, InfoError& error) {
    std::map<std::uint16_t, std::string> comments;
    std::vector<bool> named(std::size_t{top_address} + 1, false);
    Lines lines(text);
    LabelRow row;
    for (std::string_view line; lines.next(line);) {
        if (is_aside(line)) {
            continue;
        }
        if (!read_label_row(trim(line), row)) {
            return fail(error, lines.number(), "bad row");
        }
        if (!equals_ignoring_case(row.type, "SpcRam")) {
            continue;
        }
        if (row.start > top_address || row.end > top_address) {
            return fail(error, lines.number(), "address above ffff");
        }
        if (row.end < row.start) {
            return fail(error, lines.number(), "end before start");
        }
        const auto address = static_cast<std::uint16_t>(row.start);
        std::string comment = row.comment ? unescape_comment(*row.comment) : std::string{};
        if (row.name.empty()) {
            if (comment.empty()) {
                return fail(error, lines.number(), "bad row");
            }
            comments[address] = std::move(comment);
            continue;
        }
        std::string problem =
            named[address] ? labels.add_alias(address, std::string(row.name))
                           : labels.add(label_of(std::string(row.name), address,
                                                 row.end - row.start + 1, std::move(comment)));
        named[address] = true;
        if (!problem.empty()) {
            return fail(error, lines.number(), std::move(problem));
        }
    }
    for (auto& [address, comment] : comments) {
        labels.set_comment(address, std::move(comment));
    }
    return true;
}

// -----------------------------------------------------------------------------------------------
// Telling the formats apart

enum class InfoFormat : std::uint8_t { info, wla, label_file };

InfoFormat format_of(std::string_view text) {
    Lines lines(text);
    for (std::string_view line; lines.next(line);) {
        if (is_aside(line)) {
            continue;
        }
        const std::string_view row = trim(line);
        if (row.front() == '[' && row.back() == ']') {
            return InfoFormat::wla;
        }
        LabelRow label;
        return read_label_row(row, label) ? InfoFormat::label_file : InfoFormat::info;
    }
    return InfoFormat::info;
}

} // namespace

bool is_valid_label_name(std::string_view name) { return name_problem(name).empty(); }

bool read_info(std::string_view text, Info& info, InfoError& error) {
    // Some editors start a UTF-8 file with a byte-order mark, which says nothing here.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    Labels labels(info.labels);
    switch (format_of(text)) {
    case InfoFormat::wla:
        return read_wla(text, labels, error);
    case InfoFormat::label_file:
        return read_label_file(text, labels, error);
    case InfoFormat::info:
        break;
    }
    Ranges ranges(info.ranges);
    return InfoParser(text, labels, ranges, error).parse();
}

} // namespace spc700
