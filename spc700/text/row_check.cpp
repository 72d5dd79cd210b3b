// The compile-time check of every row of the opcode table: its template is exactly the text
// that the writer makes of the row's columns, and its length, layout and flow class agree with
// its mnemonic and operands. A build that fails it names the first row that disagrees, and how.
#include "../table/decoding.h"

#include "spc700/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spc700::detail {

namespace {

// A sink that writes the template's markers where the values go: "*b", "*w", "*m", "*r".
class TemplateSink {
  public:
    constexpr void text(std::string_view piece) {
        for (const char c : piece) {
            character(c);
        }
    }
    constexpr void character(char c) { chars_[size_++] = c; }
    constexpr void name(std::size_t, std::string_view piece) { text(piece); }
    constexpr void field(Field field, std::size_t, const Operand&, char) {
        character('*');
        switch (field) {
        case Field::byte:
            character('b');
            break;
        case Field::word:
            character('w');
            break;
        case Field::memory_bit:
            character('m');
            break;
        case Field::target:
        case Field::displacement:
            character('r');
            break;
        case Field::none:
            break;
        }
    }
    constexpr std::string_view view() const { return {chars_.data(), size_}; }

  private:
    std::array<char, 32> chars_{};
    std::size_t size_ = 0;
};

constexpr bool template_agrees(std::size_t opcode) {
    TemplateSink sink;
    write_text(sink, row_prototype(opcode), TextOptions{});
    return sink.view() == std::string_view(opcode_rows[opcode].template_text);
}

constexpr bool is_byte_value(OperandKind kind) {
    return kind == OperandKind::immediate || kind == OperandKind::direct_page ||
           kind == OperandKind::page_offset;
}

// The layout that the operands' values call for: none, one byte, one word, a direct-page byte
// then a displacement, or two bytes.
constexpr bool layout_agrees(const OpcodeEntry& row) {
    std::array<OperandKind, 2> values{};
    std::size_t count = 0;
    for (const Operand& operand : row.operands) {
        if (takes_value(operand.kind)) {
            values[count++] = operand.kind;
        }
    }
    const bool word = values[0] == OperandKind::absolute || values[0] == OperandKind::memory_bit;
    const bool byte = is_byte_value(values[0]) || values[0] == OperandKind::relative;
    switch (row.layout) {
    case OperandLayout::implied:
        return row.length == 1 && count == 0;
    case OperandLayout::byte1:
        return row.length == 2 && count == 1 && byte;
    case OperandLayout::word1:
        return row.length == 3 && count == 1 && word;
    case OperandLayout::byte1_byte2:
        return row.length == 3 && count == 2 && values[0] == OperandKind::direct_page &&
               values[1] == OperandKind::relative;
    case OperandLayout::byte2_byte1:
        return row.length == 3 && count == 2 && is_byte_value(values[0]) &&
               is_byte_value(values[1]);
    }
    return false;
}

// The flow class that the mnemonic and its operands call for.
constexpr FlowClass flow_of(const OpcodeEntry& row) {
    const bool branches = row.operands[0].kind == OperandKind::relative ||
                          row.operands[1].kind == OperandKind::relative;
    switch (row.mnemonic) {
    case Mnemonic::bra:
        return FlowClass::always_branch;
    case Mnemonic::jmp:
        return row.operands[0].indirection == Indirection::none ? FlowClass::jump
                                                                : FlowClass::indirect_jump;
    case Mnemonic::call:
        return FlowClass::call;
    case Mnemonic::pcall:
        return FlowClass::page_call;
    case Mnemonic::tcall:
        return FlowClass::table_call;
    case Mnemonic::brk:
        return FlowClass::software_break;
    case Mnemonic::ret:
    case Mnemonic::reti:
        return FlowClass::subroutine_return;
    case Mnemonic::stop:
    case Mnemonic::sleep:
        return FlowClass::halt;
    default:
        return branches ? FlowClass::conditional_branch : FlowClass::falls_through;
    }
}

// tcall n is opcode n1, and the bit instructions hold their bit in the opcode's high three bits.
constexpr bool opcode_fields_agree(std::size_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    if (row.mnemonic == Mnemonic::tcall) {
        return row.operands[0].value == opcode >> 4;
    }
    const auto& bit_mnemonics = text_rules::bit_mnemonics;
    if (std::find(bit_mnemonics.begin(), bit_mnemonics.end(), row.mnemonic) !=
        bit_mnemonics.end()) {
        return row.operands[0].bit == opcode >> 5;
    }
    return row.operands[0].bit == 0 && row.operands[1].bit == 0;
}

// What a row is checked for, in the order of the checks; none for a row that passes them all.
enum class RowCheck : std::uint8_t { template_text, layout, flow_class, opcode_fields, none };

// The first check that the opcode's row fails; none past the last row.
constexpr RowCheck failed_check(std::size_t opcode) {
    if (opcode >= opcode_rows.size()) {
        return RowCheck::none;
    }
    const OpcodeEntry& row = opcode_rows[opcode];
    if (!template_agrees(opcode)) {
        return RowCheck::template_text;
    }
    if (!layout_agrees(row)) {
        return RowCheck::layout;
    }
    if (row.flow != flow_of(row)) {
        return RowCheck::flow_class;
    }
    if (!opcode_fields_agree(opcode)) {
        return RowCheck::opcode_fields;
    }
    return RowCheck::none;
}

// The first opcode whose row fails a check, or the table's size when every row passes.
constexpr std::size_t first_disagreeing_row() {
    for (std::size_t opcode = 0; opcode < opcode_rows.size(); ++opcode) {
        if (failed_check(opcode) != RowCheck::none) {
            return opcode;
        }
    }
    return opcode_rows.size();
}

// Made with the first row that disagrees and the check it fails, so that the compiler's message
// names both: "RowAgrees<93, RowCheck::layout>" is opcode 0x5D (the compiler writes it in
// decimal), whose length or layout disagrees with its operands. Every row passes when the first
// that disagrees is past the last.
template <std::size_t Opcode, RowCheck Check> struct RowAgrees {
    static_assert(Opcode == opcode_rows.size(),
                  "an opcode row's template, length, layout or flow class disagrees with its "
                  "mnemonic and operands: RowAgrees<OPCODE, CHECK> names the first such row");
    static constexpr bool value = true;
};

constexpr std::size_t disagreeing_row = first_disagreeing_row();
static_assert(RowAgrees<disagreeing_row, failed_check(disagreeing_row)>::value);

} // namespace

} // namespace spc700::detail
