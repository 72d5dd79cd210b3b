// The SPC700 opcode table: the public table, and the compile-time check of every row.
#include "opcode_table.h"

#include <algorithm>
#include <string_view>

namespace spc700 {

const std::array<OpcodeEntry, 256> opcode_table = opcode_rows;

namespace {

using enum OperandLayout;

// A template's operand markers: their kind letters and the operand text each stands in.
struct Markers {
    std::array<char, 2> letters{};
    std::array<std::string_view, 2> operands{};
    int count = 0;
    bool valid = true;
};

constexpr Markers markers_of(std::string_view text) {
    Markers markers;
    const std::size_t field = text.size() > 6 ? 6 : text.size();
    std::size_t start = field;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        // A memory bit's text holds no comma of its own; the comma splits operands only.
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view operand = text.substr(start, end - start);
        for (std::size_t i = 0; i < operand.size(); ++i) {
            if (operand[i] != '*') {
                continue;
            }
            if (markers.count == 2 || i + 1 == operand.size()) {
                markers.valid = false;
                return markers;
            }
            markers.letters[static_cast<std::size_t>(markers.count)] = operand[i + 1];
            markers.operands[static_cast<std::size_t>(markers.count)] = operand;
            ++markers.count;
        }
        start = end + 1;
    }
    markers.valid = markers.valid && text.substr(0, field).find('*') == std::string_view::npos;
    return markers;
}

// The layout that a template's markers call for: none, one byte-sized ("*b", "*r"), one
// word-sized ("*w", "*m"), a byte then a displacement, or two bytes.
constexpr bool layout_agrees(const OpcodeEntry& row, const Markers& markers) {
    const auto is_byte = [](char letter) { return letter == 'b' || letter == 'r'; };
    const std::array<char, 2>& k = markers.letters;
    switch (row.layout) {
    case implied:
        return row.length == 1 && markers.count == 0;
    case byte1:
        return row.length == 2 && markers.count == 1 && is_byte(k[0]);
    case word1:
        return row.length == 3 && markers.count == 1 && (k[0] == 'w' || k[0] == 'm');
    case byte1_byte2:
        return row.length == 3 && markers.count == 2 && k[0] == 'b' && k[1] == 'r';
    case byte2_byte1:
        return row.length == 3 && markers.count == 2 && k[0] == 'b' && k[1] == 'b';
    }
    return false;
}

// The kind that a marker's letter and the operand text around it call for.
constexpr OperandKind kind_of(char letter, std::string_view operand, std::string_view mnemonic) {
    const bool indexed = operand.find('+') != std::string_view::npos;
    switch (letter) {
    case 'r':
        return OperandKind::relative;
    case 'm':
        return OperandKind::memory_bit;
    case 'w':
        return indexed ? OperandKind::absolute_indexed : OperandKind::absolute;
    case 'b':
        if (mnemonic == "pcall") {
            return OperandKind::page_offset;
        }
        if (operand.starts_with('#')) {
            return OperandKind::immediate;
        }
        return indexed ? OperandKind::direct_page_indexed : OperandKind::direct_page;
    default:
        return OperandKind::none;
    }
}

// The flow class that the mnemonic and its operands call for.
constexpr FlowClass flow_of(std::string_view mnemonic, const OpcodeEntry& row) {
    if (mnemonic == "bra") {
        return FlowClass::always_branch;
    }
    if (row.kinds[0] == OperandKind::relative || row.kinds[1] == OperandKind::relative) {
        return FlowClass::conditional_branch;
    }
    if (mnemonic == "jmp") {
        return row.kinds[0] == OperandKind::absolute ? FlowClass::jump : FlowClass::indirect_jump;
    }
    if (mnemonic == "call") {
        return FlowClass::call;
    }
    if (mnemonic == "pcall") {
        return FlowClass::page_call;
    }
    if (mnemonic == "tcall") {
        return FlowClass::table_call;
    }
    if (mnemonic == "brk") {
        return FlowClass::software_break;
    }
    if (mnemonic == "ret" || mnemonic == "reti") {
        return FlowClass::subroutine_return;
    }
    if (mnemonic == "stop" || mnemonic == "sleep") {
        return FlowClass::halt;
    }
    return FlowClass::falls_through;
}

constexpr bool row_agrees_with_markers(const OpcodeEntry& row) {
    if (row.template_text == nullptr) {
        return false;
    }
    const std::string_view text = row.template_text;
    const Markers markers = markers_of(text);
    if (!markers.valid || !layout_agrees(row, markers)) {
        return false;
    }
    const std::string_view mnemonic = text.substr(0, text.find(' '));
    for (std::size_t i = 0; i < 2; ++i) {
        const OperandKind expected =
            static_cast<int>(i) < markers.count
                ? kind_of(markers.letters[i], markers.operands[i], mnemonic)
                : OperandKind::none;
        if (row.kinds[i] != expected) {
            return false;
        }
    }
    return row.flow == flow_of(mnemonic, row);
}

static_assert(std::all_of(opcode_rows.begin(), opcode_rows.end(), row_agrees_with_markers),
              "an opcode row's length, layout, operand kinds or flow class disagrees with its "
              "template");

} // namespace

} // namespace spc700
