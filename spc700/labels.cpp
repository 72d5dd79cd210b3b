// References and labels: which listed addresses the listing's instructions refer to, and the
// listing that names them, in the listing's syntax or as a source for asar.
#include "labels.h"
#include "instruction_text.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace spc700 {

Reference reference_of(const Instruction& instruction, bool unwrapped_branches) {
    switch (instruction.flow) {
    case FlowClass::conditional_branch:
    case FlowClass::always_branch: {
        // The displacement is always the last operand.
        const Operand& branch = instruction.operands[instruction.operand_count - 1u];
        const long reached =
            static_cast<long>(instruction.address) + instruction.length + branch.displacement;
        if (unwrapped_branches && (reached < 0 || reached > 0xFFFF)) {
            return {};
        }
        return {ReferenceKind::location, instruction.target};
    }
    case FlowClass::jump:
        return {ReferenceKind::location, instruction.target};
    case FlowClass::call:
    case FlowClass::page_call:
    case FlowClass::table_call:
    case FlowClass::software_break:
        if (!instruction.has_target) {
            return {};
        }
        return {ReferenceKind::subroutine, instruction.target};
    default:
        break;
    }
    for (const Operand& operand : instruction.operand_list()) {
        if (operand.kind == OperandKind::absolute) {
            return {ReferenceKind::data, operand.value};
        }
    }
    return {};
}

namespace detail {

namespace {

constexpr std::array<std::string_view, 4> name_prefixes = {"", "dat_", "loc_", "sub_"};
constexpr char hex_digits[] = "0123456789abcdef";

char* put_word(char* out, std::uint32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) {
        *out++ = hex_digits[(value >> shift) & 0xF];
    }
    return out;
}

} // namespace

void LabelTable::note_instruction(std::uint16_t address) { roles_[address] |= instruction_start; }

void LabelTable::note_data(std::uint16_t address) { roles_[address] |= data_byte; }

void LabelTable::note_reference(std::uint16_t line, const Reference& reference) {
    if (reference.kind == ReferenceKind::none) {
        return;
    }
    const std::uint16_t target = reference.address;
    if (kinds_[target] == ReferenceKind::none) {
        referrers_[target][0] = line;
    } else {
        // Lines come in ascending order, each once: the first four are kept, the rest counted.
        ++later_referrers_[target];
        if (later_referrers_[target] < referrers_[target].size()) {
            referrers_[target][later_referrers_[target]] = line;
        }
    }
    kinds_[target] = std::max(kinds_[target], reference.kind);
}

ReferenceKind LabelTable::label_at(std::uint16_t address) const {
    return roles_[address] != 0 ? kinds_[address] : ReferenceKind::none;
}

std::uint32_t LabelTable::first_label_in(std::uint32_t from, std::uint32_t end) const {
    for (; from < end; ++from) {
        if (label_at(static_cast<std::uint16_t>(from)) != ReferenceKind::none) {
            return from;
        }
    }
    return end;
}

LabelName LabelTable::name_of(std::uint16_t address) const {
    LabelName name{};
    const std::string_view prefix = name_prefixes[static_cast<std::size_t>(label_at(address))];
    std::memcpy(name.data(), prefix.data(), prefix.size());
    put_word(name.data() + prefix.size(), address);
    return name;
}

std::size_t LabelTable::write_label_line(char* out, std::uint16_t address) const {
    char* const start = out;
    const LabelName name = name_of(address);
    std::memcpy(out, name.data(), name.size());
    out += name.size();
    std::memcpy(out, ":  ; ", 5);
    out += 5;
    const std::size_t count = std::size_t{later_referrers_[address]} + 1;
    const std::size_t shown = std::min(count, referrers_[address].size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            *out++ = ',';
            *out++ = ' ';
        }
        out = put_word(out, referrers_[address][i]);
    }
    if (count > shown) {
        std::memcpy(out, " and ", 5);
        out += 5;
        char digits[8];
        std::size_t size = 0;
        for (std::size_t more = count - shown; more > 0; more /= 10) {
            digits[size++] = static_cast<char>('0' + more % 10);
        }
        while (size > 0) {
            *out++ = digits[--size];
        }
        std::memcpy(out, " more", 5);
        out += 5;
    }
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - start);
}

} // namespace detail

namespace {

using detail::Dialect;
using detail::LabelTable;

// The first address after a data line that starts at address: the next instruction start, the
// next multiple of 8, the stop when it lies above address, or the next label, whichever comes
// first; never past the top of memory, which is a multiple of 8.
std::uint32_t labelled_data_line_end(std::uint16_t address, std::uint16_t stop,
                                     const InstructionStarts& starts, const LabelTable* labels) {
    std::uint32_t end = (address | (data_line_bytes - 1)) + 1u;
    if (stop > address && stop < end) {
        end = stop;
    }
    end = starts.first_in(address + 1u, end);
    return labels != nullptr ? labels->first_label_in(address + 1u, end) : end;
}

// A line of the walk: an instruction, perhaps clipped to a data line at the stop or the top of
// memory, or data.
struct WalkLine {
    std::uint16_t address = 0;
    std::uint32_t end = 0; // the first address after the bytes that the line shows
    bool is_instruction = false;
    bool clipped = false; // an instruction written as data, its bytes up to end
    Instruction instruction;
};

// The lines of the listing, in order, from range.pc under the stop rule; with splits, data lines
// also end before each label. Returns false as soon as visit does.
template <typename Visit>
bool walk_lines(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                bool clip, const LabelTable* splits, Visit&& visit) {
    std::uint16_t pc = range.pc;
    WalkLine line;
    for (;;) {
        const std::uint16_t address = pc;
        line.address = address;
        line.is_instruction = starts == nullptr || starts->contains(address);
        if (line.is_instruction) {
            line.instruction = decode(ram, address);
            const std::uint32_t end = std::uint32_t{address} + line.instruction.length;
            // asar cannot wrap, and its source stops where the listing's range does.
            const std::uint32_t room =
                range.stop != 0x0000 && address < range.stop ? range.stop : spc_ram_size;
            line.clipped = clip && end > room;
            line.end = line.clipped ? room : end;
            pc = line.instruction.next_address();
        } else {
            line.end = labelled_data_line_end(address, range.stop, *starts, splits);
            line.clipped = false;
            pc = static_cast<std::uint16_t>(line.end);
        }
        if (!visit(line)) {
            return false;
        }
        // pc wraps only after a line that reaches the top of memory.
        const bool reached_top = pc < address;
        if (reached_top || (range.stop != 0x0000 && pc >= range.stop)) {
            return true;
        }
    }
}

constexpr std::size_t address_column = 6;
constexpr std::size_t byte_column = 10;
constexpr std::string_view source_indent = "    ";

static_assert(address_column + byte_column + detail::longest_instruction_text +
                      detail::longest_register_comment + 2 <=
                  line_capacity,
              "a labelled line with its comment must fit its buffer");

// The columns before the text: the address and the bytes in the listing, as the settings say,
// or the indent of the asar source.
char* put_columns(char* out, const WalkLine& line, const FormatSettings& format) {
    if (format.asar) {
        std::memcpy(out, source_indent.data(), source_indent.size());
        return out + source_indent.size();
    }
    if (format.address_column) {
        out = detail::put_word(out, line.address);
        *out++ = ':';
        *out++ = ' ';
    }
    if (format.byte_column && line.is_instruction) {
        std::memset(out, ' ', byte_column);
        for (std::size_t i = 0; i < line.instruction.length; ++i) {
            out[3 * i] = detail::hex_digits[line.instruction.bytes[i] >> 4];
            out[3 * i + 1] = detail::hex_digits[line.instruction.bytes[i] & 0xF];
        }
        out += byte_column;
    }
    return out;
}

// The bytes of a data line, or of an instruction written as data: "db" and each byte as "$xx".
char* put_data(char* out, const SpcRam& ram, std::uint16_t address, std::uint32_t end) {
    std::memcpy(out, "db    ", 6);
    out += 6;
    for (std::uint32_t at = address; at < end; ++at) {
        if (at > address) {
            *out++ = ',';
        }
        const std::uint8_t byte = ram[static_cast<std::uint16_t>(at)];
        *out++ = '$';
        *out++ = detail::hex_digits[byte >> 4];
        *out++ = detail::hex_digits[byte & 0xF];
    }
    return out;
}

class LabelledWriter {
  public:
    LabelledWriter(const SpcRam& ram, const FormatSettings& format, const LabelTable& labels,
                   ListingStream& listing)
        : ram_(ram), format_(format), labels_(labels), listing_(listing) {}

    bool write_header(std::uint16_t base) {
        for (const std::string_view header : {"arch spc700", "norom", "org $0000"}) {
            char* const start = listing_.line_room().data();
            std::memcpy(start, header.data(), header.size());
            std::memcpy(start + header.size(), "\r\n", 2);
            if (!listing_.commit_line(header.size() + 2)) {
                return false;
            }
        }
        char* const start = listing_.line_room().data();
        std::memcpy(start, "base $", 6);
        char* out = detail::put_word(start + 6, base);
        *out++ = '\r';
        *out++ = '\n';
        return listing_.commit_line(static_cast<std::size_t>(out - start));
    }

    bool write(const WalkLine& line) {
        if (labels_.label_at(line.address) != ReferenceKind::none) {
            const std::size_t size =
                labels_.write_label_line(listing_.line_room().data(), line.address);
            if (!listing_.commit_line(size)) {
                return false;
            }
        }
        char* const start = listing_.line_room().data();
        char* out = start;
        if (!line.is_instruction || line.clipped) {
            if (format_.asar) {
                out = put_columns(out, line, format_);
                out = put_data(out, ram_, line.address, line.end);
            } else {
                out += format_data_line(listing_.line_room(), line.address,
                                        ram_.bytes().subspan(line.address, line.end - line.address),
                                        format_) -
                       2;
            }
            selected_dsp_ = -1;
        } else {
            out = put_columns(out, line, format_);
            out = put_instruction(out, line.instruction);
        }
        *out++ = '\r';
        *out++ = '\n';
        return listing_.commit_line(static_cast<std::size_t>(out - start));
    }

  private:
    char* put_instruction(char* out, const Instruction& instruction) {
        const Reference reference = reference_of(instruction, format_.asar);
        detail::LabelName name{};
        detail::TextChoices choices;
        choices.dialect = format_.asar ? Dialect::asar : Dialect::listing;
        choices.branch_targets = format_.branch_targets;
        // pcall, tcall and brk keep their operands' text: their targets are not in it.
        const bool named_in_text = reference.kind != ReferenceKind::none &&
                                   instruction.flow != FlowClass::page_call &&
                                   instruction.flow != FlowClass::table_call &&
                                   instruction.flow != FlowClass::software_break;
        if (named_in_text && labels_.label_at(reference.address) != ReferenceKind::none) {
            name = labels_.name_of(reference.address);
            choices.name = &name;
        }
        const std::size_t text_size = detail::write_instruction_text(out, instruction, choices);
        if (format_.register_comment) {
            char comment[detail::longest_register_comment];
            const std::size_t comment_size =
                detail::write_register_comment(comment, instruction, selected_dsp_);
            if (comment_size > 0) {
                std::memset(out + text_size, ' ', detail::longest_instruction_text - text_size);
                std::memcpy(out + detail::longest_instruction_text, comment, comment_size);
                selected_dsp_ = detail::dsp_register_selected_by(instruction);
                return out + detail::longest_instruction_text + comment_size;
            }
        }
        selected_dsp_ = detail::dsp_register_selected_by(instruction);
        return out + text_size;
    }

    const SpcRam& ram_;
    const FormatSettings& format_;
    const LabelTable& labels_;
    ListingStream& listing_;
    int selected_dsp_ = -1; // what the instruction line before selected through dspaddr
};

} // namespace

bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const FormatSettings& format,
                            ListingStream& listing) {
    // One table for the whole image: the references of every line, at most one each, and the
    // role of every listed address.
    const auto labels = std::make_unique<LabelTable>();
    walk_lines(ram, range, starts, format.asar, nullptr, [&](const WalkLine& line) {
        if (line.is_instruction) {
            labels->note_instruction(line.address);
            if (!line.clipped) {
                labels->note_reference(line.address, reference_of(line.instruction, format.asar));
            }
        } else {
            for (std::uint32_t at = line.address; at < line.end; ++at) {
                labels->note_data(static_cast<std::uint16_t>(at));
            }
        }
        return true;
    });

    LabelledWriter writer(ram, format, *labels, listing);
    if (format.asar && !writer.write_header(range.pc)) {
        return false;
    }
    return walk_lines(ram, range, starts, format.asar, labels.get(),
                      [&](const WalkLine& line) { return writer.write(line); });
}

} // namespace spc700
