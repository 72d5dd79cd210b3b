// The formatter's precompiled text forms, made by running the text writer over each row when the
// library is built, and the renderer of a line over them; also the columns, data lines and the
// register comment, as the library's sources share them.
#pragma once

#include "../table/decoding.h"
#include "digits.h"
#include "register_names.h"
#include "text_writer.h"

#include "spc700/listing.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace spc700::formatting {

using detail::reaches_across_the_top;

// A data line's byte as it shows, comma after: "$xx,".
inline constexpr std::array<std::array<char, 4>, 256> data_bytes = [] {
    std::array<std::array<char, 4>, 256> texts{};
    for (std::size_t value = 0; value < texts.size(); ++value) {
        texts[value] = {'$', byte_digits[value][0], byte_digits[value][1], ','};
    }
    return texts;
}();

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

// What the listing knows of the DSP register selection at a line: the register that dspaddr
// selects before it (-1 when unknown), and for a "movw $f2,ya" whose ya the two lines before set
// by immediates, the register that it selects (-1 otherwise).
struct DspNames {
    std::int16_t selected = -1;
    std::int16_t paired = -1;
};

// What a line's text may need beyond its record: the DSP names of its register comment, and the
// name that stands for the address that the instruction refers to, empty for none, which the
// text writer's name hook writes (the precompiled forms hold it in their name field).
struct LineContext {
    DspNames dsp;
    std::string_view name;
    detail::ImmediateHalf half = detail::ImmediateHalf::none; // an immediate written by name
};
using detail::ImmediateHalf;

// An instruction text with CR LF after it and a blank field where each operand's digits go.
// Every field has a fixed width (a byte's two digits, a word's four, a memory bit's four, its
// separator and its bit, a branch's four as a target or two as stored, a name's eight in place
// of "$" and the digits), so each opcode's texts are built once, when the library is built,
// and a line only fills in the digits.
inline constexpr std::uint8_t no_field = 0xFF;

struct TextForm {
    std::array<char, 32> text{};
    std::uint8_t size = 0;                 // the text and its CR LF
    std::array<std::uint8_t, 2> field{};   // where each operand's digits start
    std::uint8_t name_field = no_field;    // where a label's name goes
    std::uint8_t named_operand = no_field; // the operand that the name stands for
    // A memory bit's named form: where its bit's digit stands after the name, as text.
    std::uint8_t bit_field = no_field;
};

// A sink of the text writer that builds a form: blanks where the values and the name go.
class FormSink {
  public:
    constexpr void text(std::string_view piece) {
        for (const char c : piece) {
            character(c);
        }
    }
    constexpr void character(char c) { form_.text[form_.size++] = c; }
    constexpr void name(std::size_t index, std::string_view name) {
        form_.name_field = form_.size;
        form_.named_operand = static_cast<std::uint8_t>(index);
        for (std::size_t i = 0; i < name.size(); ++i) {
            character(' ');
        }
    }
    constexpr void field(detail::Field field, std::size_t index, const Operand&, char separator) {
        form_.field[index] = form_.size;
        for (std::size_t i = 0; i < detail::field_width(field); ++i) {
            character(field == detail::Field::memory_bit && i == 4 ? separator : ' ');
        }
    }
    constexpr TextForm finish() {
        character('\r');
        character('\n');
        return form_;
    }

  private:
    TextForm form_;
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

// The placeholder that makes the writer leave room for a name.
inline constexpr std::string_view name_room = "        ";
static_assert(name_room.size() == detail::label_name_size);

constexpr TextForm text_form(std::size_t opcode, Syntax syntax, bool branch_targets, bool named) {
    const detail::TextOptions options{syntax, branch_targets,
                                      named ? name_room : std::string_view{}};
    Instruction prototype = detail::row_prototype(opcode);
    FormSink sink;
    detail::write_text(sink, prototype, options);
    TextForm form = sink.finish();
    // A named memory bit writes its bit as text after the name: the place where the text of
    // another bit differs is where a line puts its own.
    for (Operand& operand : prototype.operands) {
        if (named && operand.kind == OperandKind::memory_bit) {
            operand.bit = 7;
            FormSink other;
            detail::write_text(other, prototype, options);
            const TextForm other_form = other.finish();
            for (std::uint8_t i = 0; i < form.size && form.bit_field == no_field; ++i) {
                if (form.text[i] != other_form.text[i]) {
                    form.bit_field = i;
                }
            }
        }
    }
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

// An operand's digits, by its kind; an operand without a value writes nothing.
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

// The one instruction that selects a DSP register by an immediate, "mov   $*b,#$*b": when its
// destination is dspaddr, the immediate is a DSP register number and is named as one too.
constexpr bool selects_dsp(const Instruction& instruction) {
    const Operand& destination = instruction.operands[0];
    return instruction.mnemonic == Mnemonic::mov && destination.kind == OperandKind::direct_page &&
           destination.index == Index::none && destination.indirection == Indirection::none &&
           instruction.operands[1].kind == OperandKind::immediate;
}

// Which of an instruction's operands the register comment may name; the same for every record
// of an opcode.
struct CommentRule {
    std::array<bool, 2> names_register{}; // by the record's operands
    bool selects_dsp = false;
    bool may_name_registers = false; // any of the above; the other rows ignore the setting
};

constexpr CommentRule comment_rule_of(const Instruction& instruction) {
    CommentRule rule;
    for (std::size_t i = 0; i < instruction.operand_count; ++i) {
        rule.names_register[i] = names_address(instruction.flow, instruction.operands[i]);
    }
    rule.selects_dsp = selects_dsp(instruction);
    rule.may_name_registers = rule.names_register[0] || rule.names_register[1] || rule.selects_dsp;
    return rule;
}

// Everything that formatting needs of an opcode, worked out when the library is built: its
// texts, the kinds of the operands whose digits they show, and which operands may name a
// register.
struct FormatRow {
    std::uint8_t length = 1;
    std::array<TextForm, form_kinds> forms{};
    std::array<OperandKind, 2> value_kinds{}; // none where the operand shows no digits
    CommentRule comment;
    bool branches = false; // a relative operand, which asar may write beyond 0000 or FFFF
    // The operand that a name stands for in the named forms that have a name field.
    std::uint8_t named_operand = no_field;

    constexpr const TextForm& form(FormKind kind) const {
        return forms[static_cast<std::size_t>(kind)];
    }
};

constexpr FormatRow format_row_of(std::size_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    FormatRow format;
    format.length = row.length;
    const auto set = [&format, opcode](FormKind kind, Syntax syntax, bool targets, bool named) {
        format.forms[static_cast<std::size_t>(kind)] = text_form(opcode, syntax, targets, named);
    };
    set(FormKind::target, Syntax::listing, true, false);
    set(FormKind::stored, Syntax::listing, false, false);
    set(FormKind::target_named, Syntax::listing, true, true);
    set(FormKind::stored_named, Syntax::listing, false, true);
    set(FormKind::asar, Syntax::asar, true, false);
    set(FormKind::asar_named, Syntax::asar, true, true);
    for (std::size_t i = 0; i < row.operands.size(); ++i) {
        const OperandKind kind = row.operands[i].kind;
        format.value_kinds[i] = takes_value(kind) ? kind : OperandKind::none;
        format.branches = format.branches || kind == OperandKind::relative;
    }
    format.comment = comment_rule_of(detail::row_prototype(opcode));
    format.named_operand = format.form(FormKind::target_named).named_operand;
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
    const auto named_alike = [&row](const TextForm& form) {
        return form.name_field == no_field || form.named_operand == row.named_operand;
    };
    return named_alike(row.form(FormKind::stored_named)) &&
           named_alike(row.form(FormKind::asar_named)) &&
           row.form(FormKind::target).size <= longest_text + 2 &&
           row.form(FormKind::stored).size <= longest_text + 2 &&
           std::all_of(row.forms.begin(), row.forms.end(), [](const TextForm& form) {
               return form.size <= detail::longest_instruction_text + 2;
           });
}));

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

// Whether the comment names a register for these values of the operands: one that may name a
// register addresses an I/O register, or the select's destination is dspaddr. Tested inline
// before put_register_comment, so that the many lines without one skip the call.
constexpr bool names_a_register(const CommentRule& rule, std::array<std::uint16_t, 2> values) {
    return (rule.names_register[0] && detail::is_io_address(values[0])) ||
           (rule.names_register[1] && detail::is_io_address(values[1])) ||
           (rule.selects_dsp && values[0] == detail::dsp_address_register);
}

// Appends the comment to the text that starts at text and is text_size characters long, padded
// to width, if any operand names a register, and ends the line with CR LF; values are those of
// the record's operands. Returns the end of the line. Compiled once, and given values rather than
// the record, so that a lister that calls it keeps its record in registers.
[[gnu::noinline]] inline char* put_register_comment(const CommentRule& rule, char* text,
                                                    std::size_t text_size, std::size_t width,
                                                    std::array<std::uint16_t, 2> values,
                                                    LineContext context) {
    std::array<const NameField*, 2> names{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (rule.names_register[i] && detail::is_io_address(values[i])) {
            const int selected = values[i] == detail::dsp_data_register ? context.dsp.selected : -1;
            names[count++] =
                selected >= 0
                    ? &dsp_data_fields[static_cast<unsigned>(selected) & detail::dsp_number_mask]
                    : &io_fields[values[i] & 0x0Fu];
        }
    }
    if (rule.selects_dsp) {
        const NameField& dsp = dsp_fields[values[1] & detail::dsp_number_mask];
        if (values[0] == detail::dsp_address_register && dsp.size != 0) {
            names[count++] = &dsp;
        }
    }
    // "movw $f2,ya" with ya set by immediates writes dspdata too: dspaddr and the register.
    if (context.dsp.paired >= 0) {
        const auto number = static_cast<unsigned>(context.dsp.paired) & detail::dsp_number_mask;
        if (dsp_fields[number].size != 0 && count == 1) {
            names[count++] = &dsp_data_fields[number];
        }
    }
    if (count == 0) {
        // The text already ends with its CR LF.
        return text + text_size + 2;
    }
    std::memcpy(text + text_size, blanks.data(), blanks.size());
    // A user's long name may take the text past the column.
    char* out = text + std::max(width, text_size);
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

// An asar line's indent, in place of the columns.
inline constexpr std::string_view source_indent = "    ";

// The columns as the settings show them, or asar's indent; returns where the text starts.
[[gnu::always_inline]] inline char* put_columns(char* out, std::uint8_t length,
                                                const Instruction& instruction,
                                                const FormatSettings& format, bool asar) {
    if (asar) {
        std::memcpy(out, source_indent.data(), source_indent.size());
        return out + source_indent.size();
    }
    out = put_address_column(out, instruction.address, format);
    if (format.byte_column) {
        // Three "xx " slots whatever the length, then one blank: ten characters, the slots past
        // a short instruction's last byte left blank.
        std::memcpy(out, "          ", byte_column);
        for (std::size_t i = 0; i < length; ++i) {
            put_byte(out + 3 * i, instruction.bytes[i]);
        }
        out += byte_column;
    }
    return out;
}

// The width that the register comment pads the text to: the longest text of the listing's
// syntax, or of either syntax with names in place of addresses, in asar's syntax and in a
// listing with labels.
constexpr std::size_t comment_column(const FormatSettings& format, bool labelled) {
    return labelled || format.syntax == Syntax::asar ? detail::longest_instruction_text
                                                     : longest_text;
}

// Renders a record through the text writer itself: the lines that no form holds (an immediate
// written by name, an asar branch beyond 0000 or FFFF), and a record that is not of its row's
// shape.
[[gnu::noinline]] inline std::size_t write_record(LineRoom line, const Instruction& instruction,
                                                  const FormatSettings& format,
                                                  const LineContext& context, bool labelled) {
    char* const text = put_columns(line.data(), instruction.length, instruction, format,
                                   format.syntax == Syntax::asar);
    detail::TextOptions options{format.syntax, format.branch_targets, {}};
    options.name = context.name;
    options.half = context.half;
    const std::size_t text_size = detail::write_instruction_text(text, instruction, options);
    text[text_size] = '\r';
    text[text_size + 1] = '\n';
    char* end = text + text_size + 2;
    const CommentRule rule = comment_rule_of(instruction);
    if (rule.may_name_registers && format.register_comment) {
        end = put_register_comment(rule, text, text_size, comment_column(format, labelled),
                                   {instruction.operands[0].value, instruction.operands[1].value},
                                   context);
    }
    return static_cast<std::size_t>(end - line.data());
}

// A name other than a generated one's eight characters in a form's name field, at out, where the
// form's text with its digits is: the text after the field moves to make room, whole, in moves of
// the form's constant size within the line's room. Returns the size of the text with its CR LF.
[[gnu::noinline]] inline std::size_t put_name_of_any_size(char* out, const TextForm& form,
                                                          std::string_view name) {
    const std::size_t after = form.name_field + detail::label_name_size;
    std::array<char, sizeof(TextForm::text)> tail;
    std::memcpy(tail.data(), out + after, tail.size());
    std::memcpy(out + form.name_field + name.size(), tail.data(), tail.size());
    std::memcpy(out + form.name_field, name.data(), name.size());
    return form.size - detail::label_name_size + name.size();
}

// Renders a record of row's opcode from row's forms, after its columns or asar's indent, its
// register comment padded to comment_width. The per-opcode listers of the plain listing pass a
// row known when compiled, so that its text, its operands' places and kinds and its length are
// constants there, in the listing's syntax and with no name; format_record passes the record's
// row, in either syntax (AnySyntax), with the name that the context may give for the address
// that the instruction refers to. The record supplies only the values.
template <bool AnySyntax>
[[gnu::always_inline]] inline std::size_t
format_row(const FormatRow& row, LineRoom line, const Instruction& instruction,
           const FormatSettings& format, const LineContext& context,
           std::size_t comment_width = longest_text) {
    const bool asar = AnySyntax && format.syntax == Syntax::asar;
    const bool named = AnySyntax && !context.name.empty();
    char* out = put_columns(line.data(), row.length, instruction, format, asar);
    const TextForm* chosen = nullptr;
    if (asar) {
        chosen = named ? &row.form(FormKind::asar_named) : &row.form(FormKind::asar);
    } else if (format.branch_targets) {
        chosen = named ? &row.form(FormKind::target_named) : &row.form(FormKind::target);
    } else {
        chosen = named ? &row.form(FormKind::stored_named) : &row.form(FormKind::stored);
    }
    const TextForm& form = *chosen;
    std::memcpy(out, form.text.data(), form.text.size());
    // Both operands written out, so that a row known when compiled keeps their kinds constant;
    // an operand without digits writes nothing, and neither does one that a name stands for.
    const bool targets = format.branch_targets || asar;
    const bool name_shown = named && form.name_field != no_field;
    for (std::size_t i = 0; i < 2; ++i) {
        if (!(name_shown && row.named_operand == i)) {
            put_operand(row.value_kinds[i], out + form.field[i], instruction.operands[i], targets);
        }
    }
    std::size_t size = form.size;
    if (name_shown) {
        if (context.name.size() == detail::label_name_size) [[likely]] {
            std::memcpy(out + form.name_field, context.name.data(), detail::label_name_size);
        } else {
            size = put_name_of_any_size(out, form, context.name);
        }
        // A memory bit's digit after its name, which moved with the text after the name.
        if (form.bit_field != no_field) {
            const Operand& bit = instruction.operands[row.named_operand & 1u];
            out[form.bit_field + size - form.size] = static_cast<char>('0' + (bit.bit & 7));
        }
    }
    const std::array<std::uint16_t, 2> values{instruction.operands[0].value,
                                              instruction.operands[1].value};
    if (row.comment.may_name_registers && format.register_comment &&
        names_a_register(row.comment, values)) {
        out = put_register_comment(row.comment, out, size - 2u, comment_width, values, context);
        return static_cast<std::size_t>(out - line.data());
    }
    out += size;
    return static_cast<std::size_t>(out - line.data());
}

// Whether a record is of its opcode's row's shape, as decoding makes it: the row's mnemonic,
// length, flow (which decides what the register comment names) and operands, whatever values the
// bytes give them. The row's forms hold the text of every such record.
constexpr bool has_its_rows_shape(const Instruction& instruction) {
    const OpcodeEntry& row = opcode_rows[instruction.opcode];
    if (instruction.mnemonic != row.mnemonic || instruction.length != row.length ||
        instruction.flow != row.flow || instruction.operand_count != row.operand_count()) {
        return false;
    }
    for (std::size_t i = 0; i < row.operands.size(); ++i) {
        const Operand& expected = row.operands[i];
        Operand shape = instruction.operands[i];
        if (takes_value(expected.kind)) {
            shape.value = expected.value;
            shape.displacement = expected.displacement;
            if (expected.kind == OperandKind::memory_bit) {
                shape.bit = expected.bit;
            }
        }
        if (!(shape == expected)) {
            return false;
        }
    }
    return true;
}

// Renders a record of its row's shape as one line, in either syntax, with the name that the
// context gives: from the row's precompiled forms, which the text writer made, where one holds
// the line, else by the text writer itself. The one renderer of a line beside the plain listing's
// per-opcode listers: format_line's, and the listing's with labels. Labelled says that the line
// belongs to a listing with labels, whose register comment stands after the longest text of
// either syntax.
[[gnu::always_inline]] inline std::size_t format_record(LineRoom line,
                                                        const Instruction& instruction,
                                                        const FormatSettings& format,
                                                        const LineContext& context, bool labelled) {
    const FormatRow& row = format_rows[instruction.opcode];
    if (context.half != ImmediateHalf::none ||
        (row.branches && format.syntax == Syntax::asar && reaches_across_the_top(instruction))) {
        return write_record(line, instruction, format, context, labelled);
    }
    return format_row<true>(row, line, instruction, format, context,
                            comment_column(format, labelled));
}

// A data line's columns, blanks where the byte column would be, or asar's indent; returns where
// its text starts.
inline char* put_data_columns(char* out, std::uint16_t address, const FormatSettings& format) {
    if (format.syntax == Syntax::asar) {
        std::memcpy(out, source_indent.data(), source_indent.size());
        return out + source_indent.size();
    }
    out = put_address_column(out, address, format);
    if (format.byte_column) {
        std::memcpy(out, "          ", byte_column);
        out += byte_column;
    }
    return out;
}

// A data line, CR LF included; returns its size.
inline std::size_t format_data_text(LineRoom line, std::uint16_t address,
                                    std::span<const std::uint8_t> bytes,
                                    const FormatSettings& format) {
    char* out = put_data_columns(line.data(), address, format);
    out = put_data_text(out, bytes);
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - line.data());
}

} // namespace spc700::formatting
