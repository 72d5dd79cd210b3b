// References and labels: which listed addresses the listing's instructions refer to, and the
// listing that names them, in the listing's syntax or as a source for asar.
#include "labels.h"
#include "line_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace spc700 {

Reference reference_of(const Instruction& instruction, bool unwrapped_branches) {
    return detail::reference_in(instruction, unwrapped_branches);
}

namespace detail {

namespace {

// By kind of reference; none has no name.
constexpr std::array<std::array<char, 4>, 4> name_prefixes{
    {{'?', '?', '?', '?'}, {'d', 'a', 't', '_'}, {'l', 'o', 'c', '_'}, {'s', 'u', 'b', '_'}}};
} // namespace

std::uint32_t LabelTable::first_label_in(std::uint32_t from, std::uint32_t end) const {
    for (; from < end; ++from) {
        if (label_at(static_cast<std::uint16_t>(from)) != ReferenceKind::none) {
            return from;
        }
    }
    return end;
}

LabelName LabelTable::name_of(std::uint16_t address) const {
    LabelName name;
    std::memcpy(name.data(), name_prefixes[static_cast<std::size_t>(label_at(address))].data(), 4);
    formatting::put_word(name.data() + 4, address);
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
        formatting::put_word(out, referrers_[address][i]);
        out += 4;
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
using detail::LineContext;

constexpr std::string_view source_indent = "    ";

// The first address after a data line that starts at address, as without labels, or before the
// next label.
std::uint32_t labelled_data_line_end(std::uint16_t address, std::uint16_t stop,
                                     const InstructionStarts& starts, const LabelTable& labels) {
    return labels.first_label_in(address + 1u, detail::data_line_end(address, stop, starts));
}

// Where an instruction at address must end in an asar source, which cannot wrap and stops where
// the listing's range does: at the stop when it lies above address, else at the top of memory.
std::uint32_t source_room(std::uint16_t address, const ListingRange& range) {
    return range.stop != 0x0000 && address < range.stop ? range.stop : spc_ram_size;
}

// The first pass, for an opcode known when compiled: the instruction line at pc, and its
// reference unless it is written as data. Returns its length.
template <std::size_t Opcode>
std::uint8_t note_opcode(const SpcRam& ram, std::uint16_t pc, bool asar, bool clipped,
                         LabelTable& labels) {
    Instruction instruction;
    detail::decode_opcode<Opcode>(ram, pc, instruction);
    labels.note_instruction(pc);
    if (!clipped) {
        labels.note_reference(pc, detail::reference_in(instruction, asar));
    }
    return instruction.length;
}

// A branch across the top in asar's syntax: its target as reached, beyond 0000 or FFFF. Such a
// branch refers to nothing; its text is written from the record.
[[gnu::noinline]] std::size_t format_unwrapped_branch(LineRoom line, const Instruction& instruction,
                                                      const FormatSettings& format,
                                                      const LineContext& context) {
    char* const text = line.data() + source_indent.size();
    std::memcpy(line.data(), source_indent.data(), source_indent.size());
    detail::TextChoices choices;
    choices.dialect = Dialect::asar;
    const std::size_t text_size = detail::write_instruction_text(text, instruction, choices);
    text[text_size] = '\r';
    text[text_size + 1] = '\n';
    char* end = text + text_size + 2;
    const formatting::FormatRow& row = formatting::format_rows[instruction.opcode];
    if (row.may_name_registers && format.register_comment) {
        end = formatting::put_register_comment(
            row, text, text_size, detail::longest_instruction_text,
            {instruction.operands[0].value, instruction.operands[1].value}, context);
    }
    return static_cast<std::size_t>(end - line.data());
}

// The second pass, for an opcode known when compiled: the instruction line at pc, with a label's
// name in place of the address it refers to. The caller has written its label line, and writes
// an instruction that must be clipped as data itself.
template <std::size_t Opcode>
bool list_labelled_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                          const LabelTable& labels, std::int32_t previous_line,
                          ListingStream& listing) {
    constexpr const formatting::FormatRow& row = formatting::format_rows[Opcode];
    Instruction instruction;
    detail::decode_opcode<Opcode>(ram, pc, instruction);
    LineContext context{&ram, previous_line, nullptr};
    detail::LabelName name;
    // Only a row whose text shows the address it refers to has a marker for a name: pcall, tcall
    // and brk show other numbers than their targets.
    if constexpr (row.named_marker >= 0) {
        const Reference reference = detail::reference_in(instruction, format.asar);
        if (reference.kind != ReferenceKind::none &&
            labels.label_at(reference.address) != ReferenceKind::none) {
            name = labels.name_of(reference.address);
            context.name = &name;
        }
    }
    std::size_t size = 0;
    if (format.asar && detail::reaches_across_the_top(instruction)) {
        size = format_unwrapped_branch(listing.line_room(), instruction, format, context);
    } else {
        size = formatting::format_row<true>(row, listing.line_room(), instruction, format, context);
    }
    return formatting::commit_and_advance(listing, size, pc, row.length);
}

using NoteFunction = std::uint8_t (*)(const SpcRam&, std::uint16_t, bool, bool, LabelTable&);
using ListFunction = bool (*)(std::uint16_t&, const SpcRam&, const FormatSettings&,
                              const LabelTable&, std::int32_t, ListingStream&);

template <std::size_t... Opcodes>
constexpr std::array<NoteFunction, 256> noters_for(std::index_sequence<Opcodes...>) {
    return {&note_opcode<Opcodes>...};
}

template <std::size_t... Opcodes>
constexpr std::array<ListFunction, 256> listers_for(std::index_sequence<Opcodes...>) {
    return {&list_labelled_opcode<Opcodes>...};
}

constexpr std::array<NoteFunction, 256> noters = noters_for(std::make_index_sequence<256>{});
constexpr std::array<ListFunction, 256> listers = listers_for(std::make_index_sequence<256>{});

bool write_source_header(std::uint16_t base, ListingStream& listing) {
    for (const std::string_view header : {"arch spc700", "norom", "org $0000"}) {
        char* const start = listing.line_room().data();
        std::memcpy(start, header.data(), header.size());
        std::memcpy(start + header.size(), "\r\n", 2);
        if (!listing.commit_line(header.size() + 2)) {
            return false;
        }
    }
    char* const start = listing.line_room().data();
    std::memcpy(start, "base $", 6);
    formatting::put_word(start + 6, base);
    char* out = start + 10;
    *out++ = '\r';
    *out++ = '\n';
    return listing.commit_line(static_cast<std::size_t>(out - start));
}

// A data line, or an instruction written as data, from address up to end.
bool write_data_line(const SpcRam& ram, std::uint16_t address, std::uint32_t end,
                     const FormatSettings& format, ListingStream& listing) {
    if (!format.asar) {
        return listing.commit_line(format_data_line(
            listing.line_room(), address, ram.bytes().subspan(address, end - address), format));
    }
    char* const start = listing.line_room().data();
    std::memcpy(start, source_indent.data(), source_indent.size());
    char* out = formatting::put_data_text(start + source_indent.size(),
                                          ram.bytes().subspan(address, end - address));
    *out++ = '\r';
    *out++ = '\n';
    return listing.commit_line(static_cast<std::size_t>(out - start));
}

} // namespace

std::size_t detail::format_instruction(LineRoom line, const Instruction& instruction,
                                       const FormatSettings& format, const LineContext& context) {
    return formatting::format_row<true>(formatting::format_rows[instruction.opcode], line,
                                        instruction, format, context);
}

bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const FormatSettings& format,
                            ListingStream& listing) {
    const bool asar = format.asar;
    const auto ends = [&range](std::uint16_t address, std::uint16_t pc) {
        // pc wraps only after a line that reaches the top of memory.
        return pc < address || (range.stop != 0x0000 && pc >= range.stop);
    };
    // Whether the instruction at address must be written as data, up to room. Every line but
    // the last starts below a stop that lies above pc, so one room serves the whole walk; only
    // the lines within three bytes of it need their length.
    const std::uint32_t room = source_room(range.pc, range);
    const auto clipped_at = [&](std::uint16_t address) {
        return asar && address + 3u > room &&
               address + std::uint32_t{opcode_rows[ram[address]].length} > room;
    };

    // The first pass walks the lines as the listing will and notes what they list and refer to:
    // one table for the whole image, at most one reference for each line.
    const auto labels = std::make_unique<LabelTable>();
    for (std::uint16_t pc = range.pc;;) {
        const std::uint16_t address = pc;
        if (starts == nullptr || starts->contains(address)) {
            pc = static_cast<std::uint16_t>(
                address + noters[ram[address]](ram, address, asar, clipped_at(address), *labels));
        } else {
            const std::uint32_t end = detail::data_line_end(address, range.stop, *starts);
            for (std::uint32_t at = address; at < end; ++at) {
                labels->note_data(static_cast<std::uint16_t>(at));
            }
            pc = static_cast<std::uint16_t>(end);
        }
        if (ends(address, pc)) {
            break;
        }
    }

    // The second pass writes them, each after its label line; data lines also end before labels.
    if (asar && !write_source_header(range.pc, listing)) {
        return false;
    }
    // The instruction line before, for the register comment; a data line breaks the sequence.
    std::int32_t previous_line = -1;
    for (std::uint16_t pc = range.pc;;) {
        const std::uint16_t address = pc;
        if (labels->label_at(address) != ReferenceKind::none &&
            !listing.commit_line(labels->write_label_line(listing.line_room().data(), address))) {
            return false;
        }
        bool written = false;
        if (starts != nullptr && !starts->contains(address)) {
            const std::uint32_t end = labelled_data_line_end(address, range.stop, *starts, *labels);
            written = write_data_line(ram, address, end, format, listing);
            pc = static_cast<std::uint16_t>(end);
            previous_line = -1;
        } else if (clipped_at(address)) {
            written = write_data_line(ram, address, room, format, listing);
            pc = static_cast<std::uint16_t>(address + opcode_rows[ram[address]].length);
            previous_line = -1;
        } else {
            written = listers[ram[address]](pc, ram, format, *labels, previous_line, listing);
            previous_line = address;
        }
        if (!written) {
            return false;
        }
        if (ends(address, pc)) {
            return true;
        }
    }
}

} // namespace spc700
