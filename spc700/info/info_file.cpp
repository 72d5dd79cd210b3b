// The reader of info files: groups "label { ... };" and "range { ... };" of attributes
// "name value;", in words, strings and marks with '#' comments.
#include "reading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spc700::info_reading {

namespace {

// The ranges of an Info by start address. None overlap, so they are in the order of their ends
// too.
class Ranges {
  public:
    // Ranges already in the vector are indexed too, so a new range is checked against them as well
    // as against those of this text.
    explicit Ranges(std::vector<UserRange>& ranges) : ranges_(ranges) {
        for (std::size_t i = 0; i < ranges_.size(); ++i) {
            by_start_[ranges_[i].start] = i;
        }
    }

    // The lowest range that shares a byte with start to end, if any.
    const UserRange* overlapping(std::uint16_t start, std::uint16_t end) const {
        // The first range starting at or after start; the one before it is the only lower range
        // that needs a look, since without overlaps it ends last of those below. With 0200-02ff
        // and 0400-04ff held, asking for 0280-0450 finds 0400 here, and 0200-02ff, which ends past
        // 0280, is returned as the lowest.
        auto at = by_start_.lower_bound(start);
        if (at != by_start_.begin()) {
            const UserRange& below = ranges_[std::prev(at)->second];
            if (below.end >= start) {
                return &below;
            }
        }
        // This range starts at or after start, so it shares a byte exactly when it starts no later
        // than end: 0400 is hit by 0300-0400 but not by 0300-03ff.
        if (at != by_start_.end() && at->first <= end) {
            return &ranges_[at->second];
        }
        return nullptr;
    }

    // The caller must have found nothing overlapping first: a second range with the same start
    // would replace the first in the index. The size before the push is the new element's
    // position. The push may move the elements, which ends the use of a pointer from overlapping.
    void add(UserRange range) {
        by_start_[range.start] = ranges_.size();
        ranges_.push_back(std::move(range));
    }

  private:
    std::vector<UserRange>& ranges_;
    // Start address to position in ranges_; positions stay right when the vector grows, as
    // pointers would not.
    std::map<std::uint16_t, std::size_t> by_start_;
};

enum class TokenKind : std::uint8_t { word, string, open, close, semicolon, end };

// The text is a view into the file's text and is good only as long as that is.
struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view text; // a word's characters; a string's without its quotes
    std::size_t line = 1;
};

// A quote or '#' ends a word without a blank before it: 12#low is the word 12 and a comment.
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
        // Set only for a real token; the end token leaves it as it was, so blank lines and
        // comments at the bottom do not move the reported line.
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
            // A string runs to the next quote and has no escapes; '#', ';' and braces within it
            // are plain text. It can't cross a line end, so line_ needs no counting here.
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
        // The character at at_ is no blank, mark, quote or '#' by now, so the word has at least
        // one character and each call moves forward.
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
                // Stops before the line end and leaves it to the loop, which counts the line.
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
    // The line of the last token read, while line_ is the line where reading stands.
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
// Must equal the number of Fields, whose values index the arrays of Group.
constexpr std::size_t field_count = 7;

enum class ValueKind : std::uint8_t { number, string, type };

struct AttributeRow {
    std::string_view name;
    Field field;
    ValueKind value;
};

// An attribute not in the table of its group is unknown there, so a label takes neither end nor
// type.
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
    // Tells an attribute left out from one given as 0, which is a valid address.
    std::array<bool, field_count> given{};
    std::array<std::uint32_t, field_count> numbers{};
    std::string name;
    std::string comment;
    // Never used as a default for a range: add_range refuses a group without a type.
    RangeType type = RangeType::bytetable;

    bool has(Field field) const { return given[static_cast<std::size_t>(field)]; }
    std::uint32_t number(Field field) const { return numbers[static_cast<std::size_t>(field)]; }
};

// Each group is read whole before it is checked and added, because its attributes may come in any
// order. The first error ends the parse, and what earlier groups added stays in labels and ranges.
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
            // Only a bare word opens a group; "label" in quotes is reported as an unknown group.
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
                // Faults of the group as a whole, such as a missing attribute or an overlap, show
                // only once it is closed, so they are reported on this line.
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
        // Errors in the value are reported on the line of the attribute's name, even if the value
        // stands on a later line.
        const std::size_t line = attribute.line;
        if (row == rows.end()) {
            return fail(error_, line, quoted("unknown attribute", attribute.text));
        }
        // A range's end and size are two ways of writing one bound.
        const bool repeated =
            group.has(row->field) ||
            (group.is_range && row->field == Field::end && group.has(Field::size)) ||
            (group.is_range && row->field == Field::size && group.has(Field::end));
        // After "end $3ff;" a "size 16;" in the same range is refused as repeated, so add_range
        // never has to choose between the two.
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
            // The rules that need no address are checked at once, to report the attribute's own
            // line; those that depend on the address wait for Labels::add.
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
        // A quoted number becomes an empty text, which parse_digits refuses, and the message then
        // shows it with its quotes.
        const std::string_view text =
            value.kind == TokenKind::word ? value.text : std::string_view{};
        // "$1f" is 31, while "1f" is refused as decimal, and so is a '$' alone, which leaves no
        // digits.
        const auto parsed =
            text.starts_with('$') ? parse_digits(text.substr(1), 16) : parse_digits(text, 10);
        if (!parsed || (field == Field::size && *parsed == 0)) {
            return fail(error_, line, quoted("bad number", written(value)));
        }
        // Numbers too long for 32 bits arrive saturated at 0x20000, so they end here instead of
        // wrapping to a low address. A size passes, to be checked with its start.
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
        // With a mark or the end in place of a value, the message quotes nothing.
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
        // The last byte must fit: addr $fff0 with size 16 ends at ffff and passes, with 17 it ends
        // at 10000 and fails. Size is at least 1 and at most 0x20000, so the sum neither drops
        // below address nor overflows.
        if (address + size - 1 > top_address) {
            return fail(error_, group.close_line, "address above ffff");
        }
        std::string problem =
            labels_.add(label_of(std::move(group.name), static_cast<std::uint16_t>(address), size,
                                 std::move(group.comment)));
        return problem.empty() || fail(error_, group.close_line, std::move(problem));
    }

    bool add_range(Group group) {
        // Either size or end will do; when both are left out, the message asks for end.
        if (!require(group, Field::start, "start") ||
            (!group.has(Field::size) && !require(group, Field::end, "end")) ||
            !require(group, Field::type, "type")) {
            return false;
        }
        const std::uint32_t start = group.number(Field::start);
        // The end is inclusive: start $200 with size $100 gives 2ff.
        const std::uint32_t end = group.has(Field::end) ? group.number(Field::end)
                                                        : start + group.number(Field::size) - 1;
        if (end > top_address) {
            return fail(error_, group.close_line, "address above ffff");
        }
        // Only a written end can get here, as a size is at least 1.
        if (end < start) {
            return fail(error_, group.close_line, "end before start");
        }
        UserRange range;
        range.start = static_cast<std::uint16_t>(start);
        range.end = static_cast<std::uint16_t>(end);
        range.type = group.type;
        range.line = group.line;
        // Checked before the label is added, so that an overlapping range leaves no label behind.
        if (const UserRange* other = ranges_.overlapping(range.start, range.end)) {
            std::string what = "overlaps the range at line ";
            what += std::to_string(other->line);
            return fail(error_, group.close_line, std::move(what));
        }
        // A named range's comment goes with the label at its start.
        if (group.has(Field::name)) {
            // Copied, because the name itself is moved into the label next.
            range.name = group.name;
            std::string problem = labels_.add(
                label_of(std::move(group.name), range.start, 1, std::move(group.comment)));
            if (!problem.empty()) {
                return fail(error_, group.close_line, std::move(problem));
            }
        } else {
            range.comment = std::move(group.comment);
        }
        // Last of all, so a range whose name is refused is not added.
        ranges_.add(std::move(range));
        return true;
    }

    Tokens tokens_;
    Labels& labels_;
    Ranges& ranges_;
    InfoError& error_;
};

} // namespace

bool read_info_file(std::string_view text, Labels& labels, std::vector<UserRange>& ranges,
                    InfoError& error) {
    // Must outlive the parser, which holds a reference to it; the ranges themselves go straight
    // into the caller's vector.
    Ranges by_start(ranges);
    return InfoParser(text, labels, by_start, error).parse();
}

} // namespace spc700::info_reading
