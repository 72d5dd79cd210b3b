// The listing line: address column, byte column, the instruction text with its operands, and
// the comment that names the registers the operands address.
#include "decoding.h"
#include "register_names.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace spc700 {

namespace {

// The two digits of every byte value, so that a byte costs one lookup.
constexpr std::array<std::array<char, 2>, 256> byte_digits = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t value = 0; value < pairs.size(); ++value) {
        pairs[value] = {digits[value >> 4], digits[value & 0x0F]};
    }
    return pairs;
}();

void put_byte(char* out, std::uint8_t value) { std::memcpy(out, byte_digits[value].data(), 2); }

// A data line's byte as it shows, comma after: "$xx,".
constexpr std::array<std::array<char, 4>, 256> data_bytes = [] {
    std::array<std::array<char, 4>, 256> texts{};
    for (std::size_t value = 0; value < texts.size(); ++value) {
        texts[value] = {'$', byte_digits[value][0], byte_digits[value][1], ','};
    }
    return texts;
}();

void put_word(char* out, std::uint16_t value) {
    put_byte(out, static_cast<std::uint8_t>(value >> 8));
    put_byte(out + 2, static_cast<std::uint8_t>(value & 0xFF));
}

// An instruction text as the template gives it, with CR LF after it and a blank field where
// each operand's digits go. Every operand text has a fixed width ("*b" two digits, "*w" four,
// "*m" four, a comma and one, "*r" four as a target or two as stored), so each opcode's text
// is built once, when the program is built, and a line only fills in the digits.
struct TextForm {
    std::array<char, 24> text{};
    std::uint8_t size = 0;               // the text and its CR LF
    std::array<std::uint8_t, 2> field{}; // where each marker's digits start, in marker order
};

constexpr std::size_t marker_width(char letter, bool rel) {
    switch (letter) {
    case 'w':
        return 4;
    case 'm':
        return 6;
    case 'r':
        return rel ? 4 : 2;
    default:
        return 2;
    }
}

constexpr TextForm text_form(const OpcodeEntry& row, bool rel) {
    TextForm form;
    std::size_t size = 0;
    std::size_t markers = 0;
    for (const char* c = row.template_text; *c != '\0'; ++c) {
        if (*c != '*') {
            form.text[size++] = *c;
            continue;
        }
        ++c;
        form.field[markers++] = static_cast<std::uint8_t>(size);
        const std::size_t width = marker_width(*c, rel);
        for (std::size_t i = 0; i < width; ++i) {
            form.text[size++] = *c == 'm' && i == 4 ? ',' : ' ';
        }
    }
    form.text[size++] = '\r';
    form.text[size++] = '\n';
    form.size = static_cast<std::uint8_t>(size);
    return form;
}

constexpr std::size_t address_column = 6;
constexpr std::size_t byte_column = 10;
// The longest instruction text, "or    ($*b),($*b)" and the like with their operands.
constexpr std::size_t longest_text = 18;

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
constexpr std::string_view comment_lead = "  ; ";
constexpr std::string_view name_separator = ", ";

// The one instruction that selects a DSP register by an immediate, "mov   $*b,#$*b": when its
// destination is dspaddr, the immediate is a DSP register number and is named as one too.
constexpr std::size_t dsp_select_opcode = 0x8F;

// Whether an operand stands for exactly one memory address, and may so name an I/O register: a
// direct-page byte, an absolute word or a memory bit's address, neither indexed nor read for
// another address. The word of jmp and call is a place in the program, not data.
constexpr bool names_address(const OpcodeEntry& row, const Operand& operand) {
    if (row.flow == FlowClass::jump || row.flow == FlowClass::call) {
        return false;
    }
    const bool one_address = operand.kind == OperandKind::direct_page ||
                             operand.kind == OperandKind::absolute ||
                             operand.kind == OperandKind::memory_bit;
    return one_address && operand.index == Index::none && operand.indirection == Indirection::none;
}

// Everything that formatting needs of an opcode, worked out when the library is built: its
// text with blank fields for both forms of branch operands, which of the record's operands each
// marker shows, and which operands may name a register.
struct FormatRow {
    std::uint8_t length = 1;
    TextForm target_form;                      // branch operands as target addresses
    TextForm stored_form;                      // branch operands as stored
    std::array<OperandKind, 2> marker_kinds{}; // none where the row has no such marker
    std::array<std::uint8_t, 2> marker_operand{};
    std::array<bool, 2> names_register{}; // by the record's operands
    bool selects_dsp = false;
    bool may_name_registers = false; // any of the above; the other rows ignore the setting
};

constexpr FormatRow format_row_of(std::size_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    const detail::RowShape& shape = detail::row_shapes[opcode];
    FormatRow format;
    format.length = row.length;
    format.target_form = text_form(row, true);
    format.stored_form = text_form(row, false);
    for (std::size_t marker = 0; marker < shape.marker_count; ++marker) {
        format.marker_operand[marker] = shape.marker_operand[marker];
        format.marker_kinds[marker] = shape.operands[shape.marker_operand[marker]].operand.kind;
    }
    for (std::size_t i = 0; i < shape.operand_count; ++i) {
        format.names_register[i] = names_address(row, shape.operands[i].operand);
    }
    format.selects_dsp = opcode == dsp_select_opcode;
    format.may_name_registers =
        format.names_register[0] || format.names_register[1] || format.selects_dsp;
    return format;
}

constexpr std::array<FormatRow, 256> format_rows = [] {
    std::array<FormatRow, 256> rows{};
    for (std::size_t opcode = 0; opcode < rows.size(); ++opcode) {
        rows[opcode] = format_row_of(opcode);
    }
    return rows;
}();

static_assert(std::all_of(format_rows.begin(), format_rows.end(), [](const FormatRow& row) {
    return row.target_form.size <= longest_text + 2 && row.stored_form.size <= longest_text + 2;
}));
static_assert(detail::row_shapes[dsp_select_opcode].operands[0].operand.kind ==
                      OperandKind::direct_page &&
                  detail::row_shapes[dsp_select_opcode].operands[1].operand.kind ==
                      OperandKind::immediate,
              "the DSP select names its destination first, its immediate second");

// A name in a field of fixed width, so that it is copied in one move of constant size.
struct NameField {
    std::array<char, detail::longest_register_name> text{};
    std::uint8_t size = 0;
};

template <std::size_t Count>
constexpr std::array<NameField, Count>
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

constexpr std::array<NameField, 16> io_fields = name_fields(detail::io_register_names);
constexpr std::array<NameField, 128> dsp_fields = name_fields(detail::dsp_register_names);

// The blanks that pad a text to the comment, written as one move of constant size.
constexpr std::array<char, longest_text> blanks = [] {
    std::array<char, longest_text> text{};
    text.fill(' ');
    return text;
}();

// Two names at most: two direct-page addresses, or dspaddr and a DSP register.
constexpr std::size_t longest_comment =
    comment_lead.size() + 2 * detail::longest_register_name + name_separator.size();
static_assert(address_column + byte_column + longest_text + longest_comment + 2 <= line_capacity,
              "a line with its comment must fit its buffer with the names copied whole");
static_assert(address_column + byte_column + 2 * longest_text <= line_capacity,
              "the padding after any text must fit the buffer whole");

[[gnu::always_inline]] inline char* put_name(char* out, const NameField& name) {
    std::memcpy(out, name.text.data(), name.text.size());
    return out + name.size;
}

// Appends the comment to the text that starts at text and is text_size characters long, if any
// operand names a register, and ends the line with CR LF. Returns the end of the line.
[[gnu::always_inline]] inline char* put_register_comment(const FormatRow& row, char* text,
                                                         std::size_t text_size,
                                                         const Instruction& instruction) {
    const std::array<Operand, 2>& operands = instruction.operands;
    std::array<const NameField*, 2> names{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < operands.size(); ++i) {
        if (row.names_register[i] && detail::is_io_address(operands[i].value)) {
            names[count++] = &io_fields[operands[i].value & 0x0Fu];
        }
    }
    if (row.selects_dsp) {
        const NameField& dsp = dsp_fields[operands[1].value & detail::dsp_number_mask];
        if (operands[0].value == detail::dsp_address_register && dsp.size != 0) {
            names[count++] = &dsp;
        }
    }
    if (count == 0) {
        // The text already ends with its CR LF.
        return text + text_size + 2;
    }
    std::memcpy(text + text_size, blanks.data(), blanks.size());
    char* out = text + longest_text;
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

// Renders a record of row's opcode. The per-opcode listers pass a row known when compiled, so
// that its text, its operands' places and kinds and its length are constants there; format_line
// passes the record's row. The record supplies only the values.
[[gnu::always_inline]] inline std::size_t format_row(const FormatRow& row, LineRoom line,
                                                     const Instruction& instruction,
                                                     const FormatSettings& format) {
    char* out = put_address_column(line.data(), instruction.address, format);
    if (format.byte_column) {
        // Three "xx " slots whatever the length, then one blank: ten characters, the slots
        // past a short instruction's last byte left blank.
        std::memcpy(out, "          ", byte_column);
        for (std::size_t i = 0; i < row.length; ++i) {
            put_byte(out + 3 * i, instruction.bytes[i]);
        }
        out += byte_column;
    }
    const TextForm& form = format.branch_targets ? row.target_form : row.stored_form;
    std::memcpy(out, form.text.data(), form.text.size());
    // Both markers written out, so that a row known when compiled keeps its operands' places
    // constant; a marker that the row lacks has no kind and writes nothing.
    put_operand(row.marker_kinds[0], out + form.field[0],
                instruction.operands[row.marker_operand[0]], format.branch_targets);
    put_operand(row.marker_kinds[1], out + form.field[1],
                instruction.operands[row.marker_operand[1]], format.branch_targets);
    if (row.may_name_registers && format.register_comment) {
        out = put_register_comment(row, out, form.size - 2u, instruction);
        return static_cast<std::size_t>(out - line.data());
    }
    out += form.size;
    return static_cast<std::size_t>(out - line.data());
}

// Decodes, renders and writes the instruction at pc, for an opcode known when compiled.
template <std::size_t Opcode>
bool list_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                 ListingStream& listing) {
    Instruction instruction;
    detail::decode_opcode<Opcode>(ram, pc, instruction);
    const std::size_t size =
        format_row(format_rows[Opcode], listing.line_room(), instruction, format);
    return commit_and_advance(listing, size, pc, opcode_rows[Opcode].length);
}

using ListFunction = bool (*)(std::uint16_t&, const SpcRam&, const FormatSettings&, ListingStream&);

template <std::size_t... Opcodes>
constexpr std::array<ListFunction, 256> listers_for(std::index_sequence<Opcodes...>) {
    return {&list_opcode<Opcodes>...};
}

constexpr std::array<ListFunction, 256> listers = listers_for(std::make_index_sequence<256>{});

} // namespace

std::size_t format_line(LineRoom line, const Instruction& instruction,
                        const FormatSettings& format) {
    return format_row(format_rows[instruction.opcode], line, instruction, format);
}

bool emit_line(std::uint16_t& pc, const Instruction& instruction, const FormatSettings& format,
               ListingStream& listing) {
    const std::size_t size = format_line(listing.line_room(), instruction, format);
    return commit_and_advance(listing, size, pc, instruction.length);
}

bool disassemble_one(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                     ListingStream& listing) {
    return listers[ram[pc]](pc, ram, format, listing);
}

std::size_t format_data_line(LineRoom line, std::uint16_t address,
                             std::span<const std::uint8_t> bytes, const FormatSettings& format) {
    char* out = put_address_column(line.data(), address, format);
    if (format.byte_column) {
        std::memcpy(out, "          ", byte_column);
        out += byte_column;
    }
    std::memcpy(out, "db    ", 6);
    const std::size_t shown = std::min(bytes.size(), data_line_bytes);
    for (std::size_t i = 0; i < shown; ++i) {
        std::memcpy(out + 6 + 4 * i, data_bytes[bytes[i]].data(), 4);
    }
    // CR LF in place of the last byte's comma; without bytes, "db" alone.
    out += shown == 0 ? 2 : 6 + 4 * shown - 1;
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - line.data());
}

} // namespace spc700
