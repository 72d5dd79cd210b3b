// Fuzzes the readers of info files, WLA symbol files and label files: any bytes, cut at NUL bytes
// into files read one after another into one model. Each file either gives a problem, on a line
// of the file and in the words of one of the messages, or leaves a model whose labels have valid
// names and aliases, each name once and one label per address, within memory, and whose ranges
// do not overlap.
#include "fuzz_check.h"
#include "spc700/info.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ondrix_fuzz::require;

std::size_t line_count(std::string_view text) {
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return text.empty() || text.back() == '\n' ? std::max<std::size_t>(breaks, 1) : breaks + 1;
}

// Accepts a message only in full: a fixed text, or a fixed start with a variable part whose form
// is checked but not its content.
bool is_message(std::string_view what) {
    static constexpr std::array<std::string_view, 7> whole{
        "address above ffff", "end before start", "bad row",      "expected ';'",
        "expected '{'",       "expected '}'",     "expected '\"'"};
    static constexpr std::array<std::string_view, 6> quoting{
        "unknown group '",      "unknown attribute '", "missing attribute '",
        "repeated attribute '", "bad number '",        "repeated name '"};
    if (std::find(whole.begin(), whole.end(), what) != whole.end()) {
        return true;
    }
    static constexpr std::string_view invalid = "invalid name '";
    static constexpr std::array<std::string_view, 4> reasons{"' (not a name)", "' (too long)",
                                                             "' (a register)", "' (a mnemonic)"};
    if (what.starts_with(invalid)) {
        constexpr std::string_view generated = "' (generated for ";
        // The quoted name is arbitrary input and may hold these same words, so the last occurrence
        // is taken as the message's own.
        const std::size_t at = what.rfind(generated);
        // The 5 stands for four characters and the closing parenthesis. The shortest match has an
        // empty name: "invalid name '' (generated for 0400)", where at is 14, the size of the
        // start.
        if (at != std::string_view::npos && at >= invalid.size() &&
            what.size() == at + generated.size() + 5 && what.back() == ')') {
            return true;
        }
        return std::any_of(reasons.begin(), reasons.end(), [what](std::string_view reason) {
            // The sum of both sizes keeps one quote from serving as both the opening and the
            // closing one: "invalid name ' (too long)" has 25 characters where 26 are needed.
            return what.size() >= invalid.size() + reason.size() && what.ends_with(reason);
        });
    }
    for (const std::string_view start : quoting) {
        // Being longer than the start means that the last quote is not the opening one; empty
        // quoted text passes.
        if (what.starts_with(start) && what.size() > start.size() && what.back() == '\'') {
            return true;
        }
    }
    constexpr std::string_view overlap = "overlaps the range at line ";
    // Line numbers count from 1, so a first digit 0 is refused, both as the number 0 and as a
    // leading zero.
    if (what.starts_with(overlap) && what.size() > overlap.size() && what[overlap.size()] != '0') {
        const std::string_view number = what.substr(overlap.size());
        return std::all_of(number.begin(), number.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

void check_model(const spc700::Info& info) {
    // Names and aliases share this one set, so an alias that repeats another label's name fails as
    // well.
    std::set<std::string> names;
    std::set<std::uint16_t> addresses;
    for (const spc700::UserLabel& label : info.labels) {
        require(spc700::is_valid_label_name(label.name), "a valid name", label.name);
        require(names.insert(label.name).second, "one label per name", label.name);
        for (const std::string& alias : label.aliases) {
            require(spc700::is_valid_label_name(alias), "a valid alias", alias);
            require(names.insert(alias).second, "each name once", alias);
        }
        require(label.aliases_before <= label.aliases.size(),
                "the name's place in the order read among its aliases", label.name);
        require(addresses.insert(label.address).second, "one label per address", label.name);
        // The sum may reach 10000 hex, one past the last byte: a label at ffff can only have size
        // 1.
        require(label.size >= 1 && label.address + label.size <= 0x10000,
                "a label's bytes within memory", label.name);
    }
    // Sorted in a copy, since the model is const. Once every start is at or before its end,
    // comparing neighbours rules out an overlap between any two ranges.
    std::vector<spc700::UserRange> ranges = info.ranges;
    std::sort(ranges.begin(), ranges.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        require(ranges[i].start <= ranges[i].end, "a range's start at or before its end", "");
        require(ranges[i].line >= 1, "a range's line counted from 1", "");
        // Ends are inclusive, so 0200-02ff may be followed by 0300 but not by 02ff.
        require(i == 0 || ranges[i - 1].end < ranges[i].start, "no ranges overlapping", "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Declared outside the loop so that each file is read on top of what the files before it left.
    spc700::Info info;
    // With <=, empty input still gives one empty file, and so does the end of input after a last
    // NUL.
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        const std::string_view file = bytes.substr(start, end - start);
        spc700::InfoError error;
        if (!spc700::read_info(file, info, error)) {
            require(error.line >= 1 && error.line <= line_count(file), "a line of the file",
                    error.what);
            require(is_message(error.what), "one of the messages", error.what);
            // The model is left unchecked after a problem, and the remaining files are not read.
            return 0;
        }
        check_model(info);
        start = end + 1;
    }
    return 0;
}
