// The reader of label files: rows "Type:AAAA[-BBBB]:name[:comment]", of which those of memory
// type SpcRam name addresses of the image.
#include "reading.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spc700::info_reading {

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

namespace {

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

} // namespace

// Rows of SpcRam; other memory types are skipped. Of several names for one address the first
// counts, with its size and comment, and the others are its aliases. A row with a comment and no
// name comments the label at its address, wherever in the files that is given; an address
// without a label keeps no comment.
bool read_label_file(std::string_view text, Labels& labels, InfoError& error) {
    std::map<std::uint16_t, std::string> comments;
    FileNames names(labels);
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
        std::string problem = names.add(
            label_of(std::string(row.name), address, row.end - row.start + 1, std::move(comment)));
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
