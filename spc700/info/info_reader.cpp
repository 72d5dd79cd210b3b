// The readers of the user's knowledge: info files, WLA symbol files and label files, told apart
// by their first line; each format's reader is in a file of its own.
#include "reading.h"

#include "spc700/info.h"

#include <cstdint>
#include <string_view>

namespace spc700 {

namespace {

using info_reading::is_aside;
using info_reading::LabelRow;
using info_reading::Labels;
using info_reading::Lines;
using info_reading::name_problem;
using info_reading::read_info_file;
using info_reading::read_label_file;
using info_reading::read_label_row;
using info_reading::read_wla;
using info_reading::trim;

// -----------------------------------------------------------------------------------------------
// Telling the formats apart

enum class InfoFormat : std::uint8_t { info, wla, label_file };

// Judges by the first line that is not an aside: "[labels]" means a WLA file, a line with the form
// of a label row a label file. "label {" has a blank where a label row needs its colon, so it is
// taken as an info file. Anything unrecognised also goes to the info parser, which reports it with
// its line; a text of nothing but asides counts as an info file as well.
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
    return read_info_file(text, labels, info.ranges, error);
}

} // namespace spc700
