// The reader of WLA symbol files: the labels of bank 00 and their comments, in sections
// "[labels]" and "[comments]".
#include "reading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spc700::info_reading {

namespace {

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

} // namespace

// Labels of bank 00 in [labels]; their comments in [comments], one row a line. Names that asar
// keeps for itself (":pos_1_0", "Main.loop") are skipped; of several names for one address the
// first counts and the others are its aliases. A comment for an address without a label is
// dropped.
bool read_wla(std::string_view text, Labels& labels, InfoError& error) {
    enum class Section : std::uint8_t { other, label_rows, comment_rows };
    Section section = Section::other;
    FileNames names(labels);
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
        std::string problem = names.add(label_of(std::string(name), address));
        if (!problem.empty()) {
            return fail(error, lines.number(), std::move(problem));
        }
    }
    for (auto& [address, comment] : comments) {
        labels.set_comment(address, std::move(comment));
    }
    return true;
}

} // namespace spc700::info_reading
