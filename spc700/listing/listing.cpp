// The listing of a stretch of the image: the walk's lines written without labels, or noted in
// the label table first and then written with their labels, in the listing's syntax or as an
// asar source.
#include "../analysis/references.h"
#include "../sound/sound_layout.h"
#include "../text/line_writer.h"
#include "../text/sound_lines.h"
#include "asar_source.h"
#include "dsp_selection.h"
#include "labels.h"
#include "walk.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace spc700 {

namespace {

using detail::CommentLine;
using detail::DataLine;
using detail::DspSelection;
using detail::InstructionLine;
using detail::LabelLine;
using detail::LabelTable;
using detail::SoundLayout;
using detail::WordLine;
using formatting::DspNames;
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
        return detail::listers[ram_[line.address]](pc, ram_, format_, {}, listing_);
    }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    ListingStream& listing_;
};

// A data line in either syntax: a sample's block with what its header says, or plain bytes.
bool write_data_line(const SpcRam& ram, const DataLine& line, const FormatSettings& format,
                     ListingStream& listing) {
    const std::span<const std::uint8_t> bytes = data_bytes(ram, line);
    return listing.commit_line(
        line.brr ? formatting::format_block_line(listing.line_room(), line.address, bytes, format)
                 : formatting::format_data_text(listing.line_room(), line.address, bytes, format));
}

// A directory entry's line: its words, each by its sample's name where given names and the word
// refers to a labelled sample.
bool write_word_line(const SpcRam& ram, const WordLine& line, const FormatSettings& format,
                     const SoundLayout* layout, const LabelTable* labels, ListingStream& listing) {
    std::array<formatting::WordEntry, formatting::word_line_words> words{};
    std::size_t count = 0;
    for (std::uint32_t at = line.address; at + 1 < line.end && count < words.size(); at += 2) {
        const auto address = static_cast<std::uint16_t>(at);
        formatting::WordEntry& word = words[count++];
        word.value = ram.word_at(address);
        if (labels != nullptr && layout != nullptr && layout->word_refers(address) &&
            labels->label_at(word.value) != ReferenceKind::none) {
            word.name = layout->name_at(word.value);
        }
    }
    return listing.commit_line(formatting::format_word_line(listing.line_room(), line.address,
                                                            std::span(words).first(count), format));
}

bool write_echo_comment(const SoundLayout& layout, ListingStream& listing) {
    return formatting::write_comment_line(
        listing, "echo buffer, " + std::to_string(layout.echo_size()) + " bytes");
}

bool write_summary(const SoundFile& sound, ListingStream& listing) {
    bool written = true;
    for (const std::string& text : sound_summary(sound)) {
        written = formatting::write_comment_line(listing, text) && written;
    }
    return written;
}

// The first pass of a listing with register comments and without labels: the lines that a
// listed instruction branches, jumps or calls to, where the selected DSP register is forgotten.
class ControlReferences {
  public:
    ControlReferences(const SpcRam& ram, InstructionStarts& referred)
        : ram_(ram), referred_(referred) {}

    static bool labelled(std::uint16_t) { return false; }
    static std::uint32_t data_end(std::uint16_t, std::uint32_t end) { return end; }
    static std::uint32_t written_as_data_until(std::uint16_t) { return 0; }

    static bool line(const LabelLine&) { return true; }
    static bool line(const DataLine&) { return true; }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        const OpcodeEntry& row = opcode_rows[ram_[line.address]];
        // Only branches, jumps and calls: a word operand's reference is data.
        if (row.flow != FlowClass::falls_through) {
            const Reference reference = detail::reference_at(ram_, line.address, row, false);
            if (reference.kind >= ReferenceKind::location) {
                referred_.insert(reference.address);
            }
        }
        pc = static_cast<std::uint16_t>(line.address + row.length);
        return true;
    }

  private:
    const SpcRam& ram_;
    InstructionStarts& referred_;
};

// The listing without labels, with register comments or a dump's data: the per-opcode listers'
// lines with the DSP register followed along them, data lines and the lines of the dump's data.
class ReadingLines {
  public:
    ReadingLines(const SpcRam& ram, const FormatSettings& format, const InstructionStarts* referred,
                 const SoundLayout* layout, ListingStream& listing)
        : ram_(ram), format_(format), referred_(referred), layout_(layout), listing_(listing) {}

    static bool labelled(std::uint16_t) { return false; }
    static std::uint32_t data_end(std::uint16_t, std::uint32_t end) { return end; }
    static std::uint32_t written_as_data_until(std::uint16_t) { return 0; }

    static bool line(const LabelLine&) { return true; }
    bool line(const DataLine& line) {
        dsp_.after_data();
        return write_data_line(ram_, line, format_, listing_);
    }
    bool line(const WordLine& line) {
        dsp_.after_data();
        return write_word_line(ram_, line, format_, layout_, nullptr, listing_);
    }
    bool line(const CommentLine&) { return write_echo_comment(*layout_, listing_); }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        if (referred_ == nullptr) {
            return detail::listers[ram_[line.address]](pc, ram_, format_, {}, listing_);
        }
        const DspNames names =
            dsp_.before_instruction(ram_, line.address, referred_->contains(line.address));
        const bool written =
            detail::listers[ram_[line.address]](pc, ram_, format_, names, listing_);
        dsp_.after_instruction(ram_, line.address, names);
        return written;
    }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    const InstructionStarts* referred_;
    const SoundLayout* layout_;
    ListingStream& listing_;
    DspSelection dsp_;
};

// The first pass of the listing with labels: what its lines list and refer to, at most one
// reference for each instruction line. Its data lines end as without labels, as there are none
// yet.
class LabelNotes {
  public:
    LabelNotes(const SpcRam& ram, const detail::SourceRoom& room, const SoundLayout* layout,
               LabelTable& labels)
        : ram_(ram), room_(room), layout_(layout), labels_(labels) {}

    static bool labelled(std::uint16_t) { return false; }
    static std::uint32_t data_end(std::uint16_t, std::uint32_t end) { return end; }
    std::uint32_t written_as_data_until(std::uint16_t address) const {
        return room_.written_as_data_until(address);
    }

    static bool line(const LabelLine&) { return true; }
    bool line(const DataLine& line) {
        // An instruction written as data still starts its line, and refers to nothing.
        // So does a sample's block: a label inside it would split it.
        if (line.instruction || line.brr) {
            labels_.note_instruction(line.address);
            return true;
        }
        for (std::uint32_t at = line.address; at < line.end; ++at) {
            labels_.note_data(static_cast<std::uint16_t>(at));
        }
        return true;
    }
    // A directory entry is listed as a line, and refers to its sample's start and loop point.
    bool line(const WordLine& line) {
        labels_.note_instruction(line.address);
        std::int32_t noted = -1;
        for (std::uint32_t at = line.address; at + 1 < line.end; at += 2) {
            const auto address = static_cast<std::uint16_t>(at);
            const std::uint16_t word = ram_.word_at(address);
            if (layout_->word_refers(address) && word != noted) {
                labels_.note_reference(line.address, {ReferenceKind::data, word});
                noted = word;
            }
        }
        return true;
    }
    static bool line(const CommentLine&) { return true; }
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
    const SoundLayout* layout_;
    LabelTable& labels_;
};

// What the second pass's lines read besides the image and the settings.
struct LabelledContext {
    const detail::SourceRoom& room;
    const LabelTable& labels;
    const SoundLayout* layout;
};

// An instruction line of the second pass, for an opcode known when compiled: a label's name in
// place of the address it refers to, where its text shows that address.
template <std::size_t Opcode>
bool list_labelled_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                          const LabelledContext& labelled, DspNames dsp, ListingStream& listing) {
    const detail::SourceRoom& room = labelled.room;
    const LabelTable& labels = labelled.labels;
    // A copy of the row known when compiled, so that decoding folds its columns into the code.
    static constexpr OpcodeEntry row = opcode_rows[Opcode];
    constexpr const formatting::FormatRow& format_row = formatting::format_rows[Opcode];
    Instruction instruction;
    detail::decode_in_image(row, ram, pc, instruction);
    LineContext context{&ram, dsp, nullptr};
    detail::LabelName name;
    // pcall, tcall and brk show other numbers than their targets.
    if constexpr (format_row.named_operand != formatting::no_field) {
        const Reference reference = detail::reference_in(instruction);
        if (reference.kind != ReferenceKind::none &&
            labels.label_at(reference.address) != ReferenceKind::none &&
            room.names_reference(instruction)) {
            // A sample's name is longer than the forms' field: the text writer writes it.
            const std::string_view sample = labelled.layout != nullptr
                                                ? labelled.layout->name_at(reference.address)
                                                : std::string_view{};
            if (!sample.empty()) {
                const std::size_t size = formatting::format_record(listing.line_room(), instruction,
                                                                   format, context, true, sample);
                return formatting::commit_and_advance(listing, size, pc, row.length);
            }
            name = labels.name_of(reference.address);
            context.name = &name;
        }
    }
    const std::size_t size =
        formatting::format_row<true>(format_row, listing.line_room(), instruction, format, context);
    return formatting::commit_and_advance(listing, size, pc, row.length);
}

using LabelledListFunction = bool (*)(std::uint16_t&, const SpcRam&, const FormatSettings&,
                                      const LabelledContext&, DspNames, ListingStream&);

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
                  const LabelTable& labels, const SoundLayout* layout, ListingStream& listing)
        : ram_(ram), format_(format), room_(room), labels_(labels),
          layout_(layout), context_{room, labels, layout}, listing_(listing) {}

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
        const std::string_view sample =
            layout_ != nullptr ? layout_->name_at(line.address) : std::string_view{};
        return listing_.commit_line(
            labels_.write_label_line(listing_.line_room().data(), line.address, sample));
    }
    bool line(const DataLine& line) {
        dsp_.after_data();
        return write_data_line(ram_, line, format_, listing_);
    }
    bool line(const WordLine& line) {
        dsp_.after_data();
        return write_word_line(ram_, line, format_, layout_, &labels_, listing_);
    }
    bool line(const CommentLine&) { return write_echo_comment(*layout_, listing_); }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        const LabelledListFunction lister = labelled_listers[ram_[line.address]];
        if (!format_.register_comment) {
            return lister(pc, ram_, format_, context_, {}, listing_);
        }
        const bool referred = labels_.label_at(line.address) >= ReferenceKind::location;
        const DspNames names = dsp_.before_instruction(ram_, line.address, referred);
        const bool written = lister(pc, ram_, format_, context_, names, listing_);
        dsp_.after_instruction(ram_, line.address, names);
        return written;
    }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    const detail::SourceRoom& room_;
    const LabelTable& labels_;
    const SoundLayout* layout_;
    LabelledContext context_;
    ListingStream& listing_;
    DspSelection dsp_;
};

bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const FormatSettings& format,
                            const SoundFile* sound, const SoundLayout* layout,
                            ListingStream& listing) {
    const detail::SourceRoom room(ram, range, format.syntax);
    // One table for the whole image.
    const auto labels = std::make_unique<LabelTable>();
    LabelNotes notes(ram, room, layout, *labels);
    if (layout == nullptr) {
        detail::walk_lines<true, LabelNotes, false>(ram, range, starts, notes);
    } else {
        detail::walk_lines<true>(ram, range, starts, notes, layout);
    }

    if (format.syntax == Syntax::asar && !detail::write_source_header(range.pc, listing)) {
        return false;
    }
    if (sound != nullptr && !write_summary(*sound, listing)) {
        return false;
    }
    LabelledLines lines(ram, format, room, *labels, layout, listing);
    return layout == nullptr
               ? detail::walk_lines<true, LabelledLines, false>(ram, range, starts, lines)
               : detail::walk_lines<true>(ram, range, starts, lines, layout);
}

bool write_any_listing(const SpcRam& ram, const ListingRange& range,
                       const InstructionStarts* starts, const ListingSettings& settings,
                       ListingStream& listing, const SoundFile* sound) {
    // A dump's data are known apart from code only where the program was followed.
    std::optional<SoundLayout> layout;
    if (sound != nullptr && starts != nullptr) {
        layout.emplace(*sound);
    }
    const SoundLayout* const known = layout ? &*layout : nullptr;
    if (settings.labels || settings.format.syntax == Syntax::asar) {
        return write_labelled_listing(ram, range, starts, settings.format, sound, known, listing);
    }
    if (!settings.format.register_comment && sound == nullptr) {
        PlainLines lines(ram, settings.format, listing);
        return detail::walk_listing(ram, range, starts, lines);
    }
    if (sound != nullptr && !write_summary(*sound, listing)) {
        return false;
    }
    // The DSP register is forgotten at the lines that a listed instruction goes to.
    std::unique_ptr<InstructionStarts> referred;
    if (settings.format.register_comment) {
        referred = std::make_unique<InstructionStarts>();
        ControlReferences references(ram, *referred);
        detail::walk_listing(ram, range, starts, references);
    }
    ReadingLines lines(ram, settings.format, referred.get(), known, listing);
    return detail::walk_listing(ram, range, starts, lines, known);
}

} // namespace

bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const ListingSettings& settings, ListingStream& listing) {
    return write_any_listing(ram, range, starts, settings, listing, nullptr);
}

bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const ListingSettings& settings, ListingStream& listing,
                   const SoundFile& sound) {
    return write_any_listing(ram, range, starts, settings, listing, &sound);
}

} // namespace spc700
