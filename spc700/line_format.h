// The formatter's rows and its one renderer over a row, as the library's sources share them: the
// listing's listers and those of the listing with labels instantiate it for each opcode.
#pragma once

#include "decoding.h"
#include "instruction_text.h"
#include "listing_lines.h"
#include "register_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace spc700::formatting {

// The two digits of every byte value, so that a byte costs one lookup.
inline constexpr std::array<std::array<char, 2>, 256> byte_digits = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t value = 0; value < pairs.size(); ++value) {
        pairs[value] = {digits[value >> 4], digits[value & 0x0F]};
    }
    return pairs;
}();

inline void put_byte(char* out, std::uint8_t value) {
    std::memcpy(out, byte_digits[value].data(), 2);
}

// A data line's byte as it shows, comma after: "$xx,".
inline constexpr std::array<std::array<char, 4>, 256> data_bytes = [] {
    std::array<std::array<char, 4>, 256> texts{};
    for (std::size_t value = 0; value < texts.size(); ++value) {
        texts[value] = {'$', byte_digits[value][0], byte_digits[value][1], ','};
    }
    return texts;
}();

inline void put_word(char* out, std::uint16_t value) {
    put_byte(out, static_cast<std::uint8_t>(value >> 8));
    put_byte(out + 2, static_cast<std::uint8_t>(value & 0xFF));
}

// A data line's text: "db" and each byte as "$xx", separated by commas, at most one data line's
// worth; without bytes, "db" alone. Returns its end.
inline char* put_data_text(char* out, std::span<const std::uint8_t> bytes) {
    std::memcpy(out, "db    ", 6);
    const std::size_t shown = std::min(bytes.size(), data_line_bytes);
    for (std::size_t i = 0; i < shown; ++i) {
        std::memcpy(out + 6 + 4 * i, data_bytes[bytes[i]].data(), 4);
    }
    // The last byte's comma is left behind the end.
    return out + (shown == 0 ? 2 : 6 + 4 * shown - 1);
}

// An instruction text as the template gives it, with CR LF after it and a blank field where
// each operand's digits go. Every operand text has a fixed width ("*b" two digits, "*w" four,
// "*m" four, a separator and one, "*r" four as a target or two as stored, a label's name eight
// in place of "$" and the digits), so each opcode's texts are built once, when the program is
// built, and a line only fills in the digits.
inline constexpr std::uint8_t no_field = 0xFF;

struct TextForm {
    std::array<char, 32> text{};
    std::uint8_t size = 0;               // the text and its CR LF
    std::array<std::uint8_t, 2> field{}; // where each marker's digits start, in order
    std::uint8_t name_field = no_field;  // where a label's name goes
};

// The texts of a row: in the listing's syntax with branch operands as targets or as stored, in
// asar's, each also with a label's name for the address that the instruction refers to.
enum class FormKind : std::uint8_t {
    target,
    stored,
    target_named,
    stored_named,
    asar,
    asar_named,
};
inline constexpr std::size_t form_kinds = 6;

// A template as asar reads it, where asar's syntax differs from the listing's: "p" for psw,
// "(x+)" for "(x)+", "tset"/"tclr" with the accumulator written out, "!$*m" for "!($*m)", and the
// operations from one direct-page address to another without parentheses. Memory bits take
// their dot in text_form.
struct TemplateText {
    std::array<char, 32> text{};
    std::size_t size = 0;

    constexpr std::string_view view() const { return {text.data(), size}; }
    constexpr void append(std::string_view more) {
        for (const char c : more) {
            text[size++] = c;
        }
    }
};

constexpr TemplateText asar_template(std::string_view listing) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 7> rewrites{{
        {"push  psw", "push  p"},
        {"pop   psw", "pop   p"},
        {"(x)+", "(x+)"},
        {"tset1 $*w", "tset  $*w,a"},
        {"tclr1 $*w", "tclr  $*w,a"},
        {"!($*m)", "!$*m"},
        {"($*b),($*b)", "$*b,$*b"},
    }};
    TemplateText result;
    for (std::size_t at = 0; at < listing.size();) {
        bool rewritten = false;
        for (const auto& [from, to] : rewrites) {
            if (listing[at] == from[0] && listing.substr(at).starts_with(from)) {
                result.append(to);
                at += from.size();
                rewritten = true;
                break;
            }
        }
        if (!rewritten) {
            result.append(listing.substr(at, 1));
            ++at;
        }
    }
    return result;
}

// Every row's template as asar reads it, worked out on its own.
inline constexpr std::array<TemplateText, 256> asar_templates = [] {
    std::array<TemplateText, 256> templates{};
    for (std::size_t opcode = 0; opcode < templates.size(); ++opcode) {
        templates[opcode] = asar_template(opcode_rows[opcode].template_text);
    }
    return templates;
}();

constexpr std::size_t marker_width(char letter, bool branch_targets) {
    switch (letter) {
    case 'w':
        return 4;
    case 'm':
        return 6;
    case 'r':
        return branch_targets ? 4 : 2;
    default:
        return 2;
    }
}

// named_marker is the marker whose "$" and digits a name replaces, or -1.
constexpr TextForm text_form(std::string_view text, bool branch_targets, char bit_separator,
                             int named_marker) {
    TextForm form;
    std::size_t size = 0;
    std::size_t marker = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '*') {
            form.text[size++] = text[at];
            continue;
        }
        const char letter = text[++at];
        if (static_cast<int>(marker) == named_marker) {
            --size; // the name stands in place of the "$" too
            form.name_field = static_cast<std::uint8_t>(size);
            for (std::size_t i = 0; i < detail::label_name_size; ++i) {
                form.text[size++] = ' ';
            }
        } else {
            form.field[marker] = static_cast<std::uint8_t>(size);
            const std::size_t width = marker_width(letter, branch_targets);
            for (std::size_t i = 0; i < width; ++i) {
                form.text[size++] = letter == 'm' && i == 4 ? bit_separator : ' ';
            }
        }
        ++marker;
    }
    form.text[size++] = '\r';
    form.text[size++] = '\n';
    form.size = static_cast<std::uint8_t>(size);
    return form;
}

inline constexpr std::size_t address_column = 6;
inline constexpr std::size_t byte_column = 10;
// The longest instruction text, "or    ($*b),($*b)" and the like with their operands.
inline constexpr std::size_t longest_text = 18;

static_assert(address_column + byte_column + sizeof(TextForm::text) <= line_capacity,
              "a line must fit its buffer with the text copied whole");
// "db", four blanks, then eight "$xx" with commas between them, and CR LF.
static_assert(address_column + byte_column + 6 + data_line_bytes * 4 - 1 + 2 <= line_capacity,
              "a data line must fit its buffer");

// An operand's digits, by the kind of the marker that shows it.
[[gnu::always_inline]] inline void put_operand(OperandKind kind, char* out, const Operand& operand,
                                               bool branch_targets) {
    switch (kind) {
    case OperandKind::absolute:
        put_word(out, operand.value);
        break;
    case OperandKind::memory_bit:
        put_word(out, operand.value);
        out[5] = static_cast<char>('0' + (operand.bit & 7));
        break;
    case OperandKind::relative:
        if (branch_targets) {
            put_word(out, operand.value);
        } else {
            put_byte(out, static_cast<std::uint8_t>(operand.displacement));
        }
        break;
    case OperandKind::immediate:
    case OperandKind::direct_page:
    case OperandKind::page_offset:
        put_byte(out, static_cast<std::uint8_t>(operand.value));
        break;
    default:
        break;
    }
}

// The register comment: after the instruction text, padded to the longest text, comes "  ; "
// and the names of the registers that the operands address, in the order of the text.
inline constexpr std::string_view comment_lead = "  ; ";
inline constexpr std::string_view name_separator = ", ";

// The one instruction that selects a DSP register by an immediate, "mov   $*b,#$*b": when its
// destination is dspaddr, the immediate is a DSP register number and is named as one too.
inline constexpr std::size_t dsp_select_opcode = 0x8F;
inline constexpr std::uint16_t dsp_data_register = 0x00F3;

// Whether an operand stands for exactly one memory address, and may so name an I/O register in
// the register comment: a direct-page byte, an absolute word or a memory bit's address, neither
// indexed nor read for another address. The word of jmp and call is a place in the program, not
// data.
constexpr bool names_address(FlowClass flow, const Operand& operand) {
    if (flow == FlowClass::jump || flow == FlowClass::call) {
        return false;
    }
    const bool one_address = operand.kind == OperandKind::direct_page ||
                             operand.kind == OperandKind::absolute ||
                             operand.kind == OperandKind::memory_bit;
    return one_address && operand.index == Index::none && operand.indirection == Indirection::none;
}

// The marker that names the address that the instruction refers to, when it is written as a
// label's name: a branch's displacement, or a word that is not a memory bit; -1 for none. pcall,
// tcall and brk refer to targets that their operands do not show.
constexpr int named_marker_of(const detail::RowShape& shape) {
    int named = -1;
    for (std::size_t marker = 0; marker < shape.marker_count; ++marker) {
        const char letter = shape.marker_letters[marker];
        if (letter == 'r' || letter == 'w') {
            named = static_cast<int>(marker);
        }
    }
    return named;
}

// Everything that formatting needs of an opcode, worked out when the library is built: its
// texts, which of the record's operands each marker shows, and which operands may name a
// register.
struct FormatRow {
    std::uint8_t length = 1;
    std::array<TextForm, form_kinds> forms{};
    std::array<OperandKind, 2> marker_kinds{}; // none where the row has no such marker
    std::array<std::uint8_t, 2> marker_operand{};
    std::int8_t named_marker = -1;        // the marker that a label's name may stand for
    std::array<bool, 2> names_register{}; // by the record's operands
    bool selects_dsp = false;
    bool may_name_registers = false; // any of the above; the other rows ignore the setting

    constexpr const TextForm& form(FormKind kind) const {
        return forms[static_cast<std::size_t>(kind)];
    }
};

constexpr FormatRow format_row_of(std::size_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    const detail::RowShape& shape = detail::row_shapes[opcode];
    const std::string_view text = row.template_text;
    const TemplateText& asar = asar_templates[opcode];
    const int named = named_marker_of(shape);
    // As stored, a displacement keeps its digits; only a word takes a name.
    const bool word_named =
        named >= 0 && shape.marker_letters[static_cast<std::size_t>(named)] == 'w';
    FormatRow format;
    format.length = row.length;
    const auto set = [&format](FormKind kind, const TextForm& form) {
        format.forms[static_cast<std::size_t>(kind)] = form;
    };
    set(FormKind::target, text_form(text, true, ',', -1));
    set(FormKind::stored, text_form(text, false, ',', -1));
    set(FormKind::target_named, text_form(text, true, ',', named));
    set(FormKind::stored_named, text_form(text, false, ',', word_named ? named : -1));
    set(FormKind::asar, text_form(asar.view(), true, '.', -1));
    set(FormKind::asar_named, text_form(asar.view(), true, '.', named));
    for (std::size_t marker = 0; marker < shape.marker_count; ++marker) {
        format.marker_operand[marker] = shape.marker_operand[marker];
        format.marker_kinds[marker] = shape.operands[shape.marker_operand[marker]].operand.kind;
    }
    format.named_marker = static_cast<std::int8_t>(named);
    for (std::size_t i = 0; i < shape.operand_count; ++i) {
        format.names_register[i] = names_address(row.flow, shape.operands[i].operand);
    }
    format.selects_dsp = opcode == dsp_select_opcode;
    format.may_name_registers =
        format.names_register[0] || format.names_register[1] || format.selects_dsp;
    return format;
}

inline constexpr std::array<FormatRow, 256> format_rows = [] {
    std::array<FormatRow, 256> rows{};
    for (std::size_t opcode = 0; opcode < rows.size(); ++opcode) {
        rows[opcode] = format_row_of(opcode);
    }
    return rows;
}();

static_assert(std::all_of(format_rows.begin(), format_rows.end(), [](const FormatRow& row) {
    return row.form(FormKind::target).size <= longest_text + 2 &&
           row.form(FormKind::stored).size <= longest_text + 2 &&
           std::all_of(row.forms.begin(), row.forms.end(), [](const TextForm& form) {
               return form.size <= detail::longest_instruction_text + 2;
           });
}));
static_assert(detail::row_shapes[dsp_select_opcode].operands[0].operand.kind ==
                      OperandKind::direct_page &&
                  detail::row_shapes[dsp_select_opcode].operands[1].operand.kind ==
                      OperandKind::immediate,
              "the DSP select names its destination first, its immediate second");

// The longest name in a comment: "dspdata (" a DSP register's name ")".
inline constexpr std::string_view dsp_data_name = "dspdata";
inline constexpr std::size_t longest_comment_name =
    dsp_data_name.size() + 3 + detail::longest_register_name;

// A name in a field of fixed width, so that it is copied in one move of constant size.
struct NameField {
    std::array<char, longest_comment_name> text{};
    std::uint8_t size = 0;
};

template <std::size_t Count>
inline constexpr std::array<NameField, Count>
name_fields(const std::array<std::string_view, Count>& names) {
    std::array<NameField, Count> fields{};
    for (std::size_t i = 0; i < Count; ++i) {
        for (std::size_t c = 0; c < names[i].size(); ++c) {
            fields[i].text[c] = names[i][c];
        }
        fields[i].size = static_cast<std::uint8_t>(names[i].size());
    }
    return fields;
}

inline constexpr std::array<NameField, 16> io_fields = name_fields(detail::io_register_names);
inline constexpr std::array<NameField, 128> dsp_fields = name_fields(detail::dsp_register_names);

// dspdata as an access after a select names it: "dspdata (flg)", or "dspdata" for a number
// without a name.
inline constexpr std::array<NameField, 128> dsp_data_fields = [] {
    std::array<NameField, 128> fields{};
    for (std::size_t number = 0; number < fields.size(); ++number) {
        const std::string_view dsp = detail::dsp_register_names[number];
        NameField& field = fields[number];
        const auto append = [&field](std::string_view text) {
            for (const char c : text) {
                field.text[field.size++] = c;
            }
        };
        append(dsp_data_name);
        if (!dsp.empty()) {
            append(" (");
            append(dsp);
            append(")");
        }
    }
    return fields;
}();

// The blanks that pad a text to the comment, written as one move of constant size: to the
// longest text of the listing's syntax, or with labels to the longest of either syntax.
inline constexpr std::array<char, detail::longest_instruction_text> blanks = [] {
    std::array<char, detail::longest_instruction_text> text{};
    text.fill(' ');
    return text;
}();

// Two names at most: two direct-page addresses, or dspaddr and a DSP register.
inline constexpr std::size_t longest_comment =
    comment_lead.size() + 2 * longest_comment_name + name_separator.size();
static_assert(address_column + byte_column + detail::longest_instruction_text + longest_comment +
                      2 <=
                  line_capacity,
              "a line with its comment must fit its buffer with the names copied whole");
static_assert(address_column + byte_column + 2 * detail::longest_instruction_text <= line_capacity,
              "the padding after any text must fit the buffer whole");

[[gnu::always_inline]] inline char* put_name(char* out, const NameField& name) {
    std::memcpy(out, name.text.data(), name.text.size());
    return out + name.size;
}

// The DSP register that the instruction line before selected through dspaddr, when it was
// "mov   $f2,#$nn", read from its bytes in the image; -1 for none.
inline int dsp_selected_before(const detail::LineContext& context) {
    if (context.ram == nullptr || context.previous_line < 0) {
        return -1;
    }
    const SpcRam& ram = *context.ram;
    const auto line = static_cast<std::uint16_t>(context.previous_line);
    if (ram[line] != dsp_select_opcode ||
        ram[static_cast<std::uint16_t>(line + 2)] != detail::dsp_address_register) {
        return -1;
    }
    return ram[static_cast<std::uint16_t>(line + 1)];
}

// Appends the comment to the text that starts at text and is text_size characters long, padded
// to width, if any operand names a register, and ends the line with CR LF; values are those of
// the record's operands. Returns the end of the line. Compiled once, and given values rather than
// the record, so that a lister that calls it keeps its record in registers.
[[gnu::noinline]] inline char* put_register_comment(const FormatRow& row, char* text,
                                                    std::size_t text_size, std::size_t width,
                                                    std::array<std::uint16_t, 2> values,
                                                    detail::LineContext context) {
    std::array<const NameField*, 2> names{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (row.names_register[i] && detail::is_io_address(values[i])) {
            const int selected = values[i] == dsp_data_register ? dsp_selected_before(context) : -1;
            names[count++] =
                selected >= 0
                    ? &dsp_data_fields[static_cast<unsigned>(selected) & detail::dsp_number_mask]
                    : &io_fields[values[i] & 0x0Fu];
        }
    }
    if (row.selects_dsp) {
        const NameField& dsp = dsp_fields[values[1] & detail::dsp_number_mask];
        if (values[0] == detail::dsp_address_register && dsp.size != 0) {
            names[count++] = &dsp;
        }
    }
    if (count == 0) {
        // The text already ends with its CR LF.
        return text + text_size + 2;
    }
    std::memcpy(text + text_size, blanks.data(), blanks.size());
    char* out = text + width;
    std::memcpy(out, comment_lead.data(), comment_lead.size());
    out = put_name(out + comment_lead.size(), *names[0]);
    if (count == 2) {
        std::memcpy(out, name_separator.data(), name_separator.size());
        out = put_name(out + name_separator.size(), *names[1]);
    }
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

// The address column, "xxxx: ", when it is shown; returns where the next column starts.
[[gnu::always_inline]] inline char* put_address_column(char* out, std::uint16_t address,
                                                       const FormatSettings& format) {
    if (!format.address_column) {
        return out;
    }
    put_word(out, address);
    out[4] = ':';
    out[5] = ' ';
    return out + address_column;
}

// Takes one formatted line into the listing and moves pc past the instruction it shows.
[[gnu::always_inline]] inline bool commit_and_advance(ListingStream& listing, std::size_t size,
                                                      std::uint16_t& pc, std::uint8_t length) {
    const bool written = listing.commit_line(size);
    pc = static_cast<std::uint16_t>(pc + length);
    return written;
}

// The address column and the byte column, as the settings show them.
[[gnu::always_inline]] inline char* put_columns(char* out, const FormatRow& row,
                                                const Instruction& instruction,
                                                const FormatSettings& format) {
    out = put_address_column(out, instruction.address, format);
    if (format.byte_column) {
        // Three "xx " slots whatever the length, then one blank: ten characters, the slots past
        // a short instruction's last byte left blank.
        std::memcpy(out, "          ", byte_column);
        for (std::size_t i = 0; i < row.length; ++i) {
            put_byte(out + 3 * i, instruction.bytes[i]);
        }
        out += byte_column;
    }
    return out;
}

// Renders a record of row's opcode. The per-opcode listers pass a row known when compiled, so
// that its text, its operands' places and kinds and its length are constants there; format_line
// and the listing with labels pass the record's row. The record supplies only the values. With
// Labelled, the settings may ask for labels and asar's syntax, and the context may name the
// address that the instruction refers to.
template <bool Labelled>
[[gnu::always_inline]] inline std::size_t
format_row(const FormatRow& row, LineRoom line, const Instruction& instruction,
           const FormatSettings& format, const detail::LineContext& context) {
    char* out = line.data();
    const TextForm* chosen =
        format.branch_targets ? &row.form(FormKind::target) : &row.form(FormKind::stored);
    bool name_shown = false;
    if constexpr (Labelled) {
        const bool named = context.name != nullptr;
        if (format.asar) {
            std::memcpy(out, "    ", 4);
            out += 4;
            chosen = named ? &row.form(FormKind::asar_named) : &row.form(FormKind::asar);
        } else {
            out = put_columns(out, row, instruction, format);
            if (named) {
                chosen = format.branch_targets ? &row.form(FormKind::target_named)
                                               : &row.form(FormKind::stored_named);
            }
        }
        name_shown = named && chosen->name_field != no_field;
    } else {
        out = put_columns(out, row, instruction, format);
    }
    const TextForm& form = *chosen;
    std::memcpy(out, form.text.data(), form.text.size());
    // Both markers written out, so that a row known when compiled keeps its operands' kinds
    // constant; a marker that the row lacks writes nothing, and neither does one that a name
    // stands for.
    const bool targets = format.branch_targets || (Labelled && format.asar);
    for (std::size_t marker = 0; marker < 2; ++marker) {
        if (!(name_shown && row.named_marker == static_cast<int>(marker))) {
            put_operand(row.marker_kinds[marker], out + form.field[marker],
                        instruction.operands[row.marker_operand[marker]], targets);
        }
    }
    if constexpr (Labelled) {
        if (name_shown) {
            std::memcpy(out + form.name_field, context.name->data(), context.name->size());
        }
    }
    if (row.may_name_registers && format.register_comment) {
        const std::size_t width = Labelled && (format.labels || format.asar)
                                      ? detail::longest_instruction_text
                                      : longest_text;
        out = put_register_comment(row, out, form.size - 2u, width,
                                   {instruction.operands[0].value, instruction.operands[1].value},
                                   context);
        return static_cast<std::size_t>(out - line.data());
    }
    out += form.size;
    return static_cast<std::size_t>(out - line.data());
}

} // namespace spc700::formatting
