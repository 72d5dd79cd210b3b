// The listing of a stretch of the image: the walk's lines written without labels, or noted in
// the label table first and then written with their labels, in the listing's syntax or as an
// asar source.
#include "../analysis/references.h"
#include "../text/line_writer.h"
#include "asar_source.h"
#include "labels.h"
#include "walk.h"

#include <memory>
#include <utility>

namespace spc700 {

namespace {

using detail::DataLine;
using detail::InstructionLine;
using detail::LabelLine;
using detail::LabelTable;
using formatting::LineContext;

// The bytes of a data line.
std::span<const std::uint8_t> data_bytes(const SpcRam& ram, const DataLine& line) {
    return ram.bytes().subspan(line.address, line.end - line.address);
}

// The listing without labels: the per-opcode listers' lines and data lines.
class PlainLines {
  public:
    PlainLines(const SpcRam& ram, const FormatSettings& format, ListingStream& listing)
        : ram_(ram), format_(format), listing_(listing) {}

    static bool labelled(std::uint16_t) { return false; }
    static std::uint32_t data_end(std::uint16_t, std::uint32_t end) { return end; }
    static std::uint32_t written_as_data_until(std::uint16_t) { return 0; }

    static bool line(const LabelLine&) { return true; }
    bool line(const DataLine& line) {
        return listing_.commit_line(
            format_data_line(listing_.line_room(), line.address, data_bytes(ram_, line), format_));
    }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        return detail::listers[ram_[line.address]](pc, ram_, format_, line.previous_line, listing_);
    }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    ListingStream& listing_;
};

// The first pass of the listing with labels: what its lines list and refer to, at most one
// reference for each instruction line. Its data lines end as without labels, as there are none
// yet.
class LabelNotes {
  public:
    LabelNotes(const SpcRam& ram, const detail::SourceRoom& room, LabelTable& labels)
        : ram_(ram), room_(room), labels_(labels) {}

    static bool labelled(std::uint16_t) { return false; }
    static std::uint32_t data_end(std::uint16_t, std::uint32_t end) { return end; }
    std::uint32_t written_as_data_until(std::uint16_t address) const {
        return room_.written_as_data_until(address);
    }

    static bool line(const LabelLine&) { return true; }
    bool line(const DataLine& line) {
        // An instruction written as data still starts its line, and refers to nothing.
        if (line.instruction) {
            labels_.note_instruction(line.address);
            return true;
        }
        for (std::uint32_t at = line.address; at < line.end; ++at) {
            labels_.note_data(static_cast<std::uint16_t>(at));
        }
        return true;
    }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        const OpcodeEntry& row = opcode_rows[ram_[line.address]];
        labels_.note_instruction(line.address);
        labels_.note_reference(line.address,
                               detail::reference_at(ram_, line.address, row, room_.is_source()));
        pc = static_cast<std::uint16_t>(line.address + row.length);
        return true;
    }

  private:
    const SpcRam& ram_;
    const detail::SourceRoom& room_;
    LabelTable& labels_;
};

// An instruction line of the second pass, for an opcode known when compiled: a label's name in
// place of the address it refers to, where its text shows that address.
template <std::size_t Opcode>
bool list_labelled_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                          const detail::SourceRoom& room, const LabelTable& labels,
                          std::int32_t previous_line, ListingStream& listing) {
    // A copy of the row known when compiled, so that decoding folds its columns into the code.
    static constexpr OpcodeEntry row = opcode_rows[Opcode];
    constexpr const formatting::FormatRow& format_row = formatting::format_rows[Opcode];
    Instruction instruction;
    detail::decode_in_image(row, ram, pc, instruction);
    LineContext context{&ram, previous_line, {}};
    detail::LabelName name;
    // pcall, tcall and brk show other numbers than their targets.
    if constexpr (format_row.named_operand != formatting::no_field) {
        const Reference reference = detail::reference_in(instruction);
        if (reference.kind != ReferenceKind::none &&
            labels.label_at(reference.address) != ReferenceKind::none &&
            room.names_reference(instruction)) {
            name = labels.name_of(reference.address);
            context.name = std::string_view(name.data(), name.size());
        }
    }
    const std::size_t size =
        formatting::format_row<true>(format_row, listing.line_room(), instruction, format, context);
    return formatting::commit_and_advance(listing, size, pc, row.length);
}

using LabelledListFunction = bool (*)(std::uint16_t&, const SpcRam&, const FormatSettings&,
                                      const detail::SourceRoom&, const LabelTable&, std::int32_t,
                                      ListingStream&);

constexpr std::array<LabelledListFunction, 256> labelled_listers =
    []<std::size_t... Opcodes>(std::index_sequence<Opcodes...>) {
    return std::array<LabelledListFunction, 256>{&list_labelled_opcode<Opcodes>...};
}
(std::make_index_sequence<256>{});

// The second pass: every line after its label line, with names in place of the addresses they
// label; data lines also end before labels.
class LabelledLines {
  public:
    LabelledLines(const SpcRam& ram, const FormatSettings& format, const detail::SourceRoom& room,
                  const LabelTable& labels, ListingStream& listing)
        : ram_(ram), format_(format), room_(room), labels_(labels), listing_(listing) {}

    bool labelled(std::uint16_t address) const {
        return labels_.label_at(address) != ReferenceKind::none;
    }
    std::uint32_t data_end(std::uint16_t address, std::uint32_t end) const {
        return labels_.first_label_in(address + 1u, end);
    }
    std::uint32_t written_as_data_until(std::uint16_t address) const {
        return room_.written_as_data_until(address);
    }

    bool line(const LabelLine& line) {
        return listing_.commit_line(
            labels_.write_label_line(listing_.line_room().data(), line.address));
    }
    bool line(const DataLine& line) {
        return listing_.commit_line(formatting::format_data_text(listing_.line_room(), line.address,
                                                                 data_bytes(ram_, line), format_));
    }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        return labelled_listers[ram_[line.address]](pc, ram_, format_, room_, labels_,
                                                    line.previous_line, listing_);
    }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    const detail::SourceRoom& room_;
    const LabelTable& labels_;
    ListingStream& listing_;
};

bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const FormatSettings& format,
                            ListingStream& listing) {
    const detail::SourceRoom room(ram, range, format.syntax);
    // One table for the whole image.
    const auto labels = std::make_unique<LabelTable>();
    LabelNotes notes(ram, room, *labels);
    detail::walk_lines<true>(ram, range, starts, notes);

    if (format.syntax == Syntax::asar && !detail::write_source_header(range.pc, listing)) {
        return false;
    }
    LabelledLines lines(ram, format, room, *labels, listing);
    return detail::walk_lines<true>(ram, range, starts, lines);
}

} // namespace

bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const ListingSettings& settings, ListingStream& listing) {
    if (settings.labels || settings.format.syntax == Syntax::asar) {
        return write_labelled_listing(ram, range, starts, settings.format, listing);
    }
    PlainLines lines(ram, settings.format, listing);
    return detail::walk_listing(ram, range, starts, lines);
}

} // namespace spc700
