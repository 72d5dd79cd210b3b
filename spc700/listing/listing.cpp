// The listing of a stretch of the image: the walk's lines written without labels, or noted in
// the label table first and then written with their labels, in the listing's syntax or as an
// asar source, with the user's names and ranges and a dump's data as they are given.
#include "../analysis/references.h"
#include "../sound/sound_layout.h"
#include "../table/decoding.h"
#include "../text/line_writer.h"
#include "../text/sound_lines.h"
#include "../text/word_lines.h"
#include "address_pairs.h"
#include "asar_source.h"
#include "dsp_selection.h"
#include "label_layout.h"
#include "label_notes.h"
#include "labels.h"
#include "symbol_lists.h"
#include "walk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace spc700 {

namespace {

using detail::address_pair;
using detail::AddressPair;
using detail::CommentLine;
using detail::DataLine;
using detail::DspSelection;
using detail::indexed_table;
using detail::InstructionLine;
using detail::LabelledLayout;
using detail::LabelLine;
using detail::LabelTable;
using detail::Layout;
using detail::pair_line_distance;
using detail::PairImmediate;
using detail::PinLine;
using detail::SoundLayout;
using detail::TableLine;
using detail::TableReader;
using detail::TableView;
using detail::UserNames;
using detail::word_at;
using detail::WordLine;
using formatting::DspNames;
using formatting::LineContext;

static_assert(detail::name_room_size <= formatting::longest_word_name,
              "a user's name with its offset fits a word of a dw line");

// The comment lines that say what the table recognition decided at a line, before its label
// line: a routine that takes its return address, a dispatch whose table was refused.
class TableDecisions {
  public:
    explicit TableDecisions(const TableAnalysis* tables) : tables_(tables) {
        if (any_in(tables)) {
            marks_ = std::make_unique<InstructionStarts>();
            for (const std::uint16_t routine : tables->popping_routines) {
                marks_->insert(routine);
            }
            for (const RefusedSite& site : tables->refused) {
                marks_->insert(site.dispatch);
            }
        }
    }
    static bool any_in(const TableAnalysis* tables) {
        return tables != nullptr && (!tables->popping_routines.empty() || !tables->refused.empty());
    }
    bool at(std::uint16_t address) const { return marks_ != nullptr && marks_->contains(address); }

    // The comment lines at address, if any: most lines have none, and skip the call.
    bool write(std::uint16_t address, ListingStream& listing) const {
        return !at(address) || write_at(address, listing);
    }

  private:
    [[gnu::noinline]] bool write_at(std::uint16_t address, ListingStream& listing) const {
        const auto& routines = tables_->popping_routines;
        if (std::binary_search(routines.begin(), routines.end(), address) &&
            !write_line(listing,
                        "; takes its return address: the bytes after each call are its "
                        "table",
                        {})) {
            return false;
        }
        const auto& refused = tables_->refused;
        const auto site =
            std::lower_bound(refused.begin(), refused.end(), address,
                             [](const RefusedSite& a, std::uint16_t b) { return a.dispatch < b; });
        if (site != refused.end() && site->dispatch == address) {
            return write_line(listing, "; table not followed: ",
                              refusal_texts[static_cast<std::size_t>(site->reason)]);
        }
        return true;
    }

    // One whole comment line: the text and its end, CR LF. Out of line, so that the texts stay
    // whole in the program rather than in moves of their first bytes.
    [[gnu::noinline]] static bool write_line(ListingStream& listing, std::string_view text,
                                             std::string_view more) {
        const LineRoom room = listing.line_room();
        char* const line = room.data();
        std::copy(text.begin(), text.end(), line);
        std::copy(more.begin(), more.end(), line + text.size());
        std::size_t size = text.size() + more.size();
        line[size++] = '\r';
        line[size++] = '\n';
        return listing.commit_line(size);
    }

    const TableAnalysis* tables_;
    std::unique_ptr<InstructionStarts> marks_;
};

// The bytes of a data line.
std::span<const std::uint8_t> data_bytes(const SpcRam& ram, const DataLine& line) {
    return ram.bytes().subspan(line.address, line.end - line.address);
}

// What a listing without labels answers the walk: no label lines and no ranges of the user's,
// data lines that end where they would, no instruction written as data.
struct WithoutLabels {
    static bool labelled(std::uint16_t) { return false; }
    static detail::RangeLine range_line(std::uint16_t) { return {}; }
    static std::uint32_t data_end(std::uint16_t, std::uint32_t end) { return end; }
    static std::uint32_t written_as_data_until(std::uint16_t) { return 0; }

    static bool line(const LabelLine&) { return true; }
    static bool line(const TableLine&) { return true; }
};

// The listing without labels: the per-opcode listers' lines and data lines.
class PlainLines : public WithoutLabels {
  public:
    PlainLines(const SpcRam& ram, const FormatSettings& format, ListingStream& listing)
        : ram_(ram), format_(format), listing_(listing) {}

    using WithoutLabels::line;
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

// The plain listing of a program followed without a table, with what the recognition decided.
class DecidedLines : public PlainLines {
  public:
    DecidedLines(const SpcRam& ram, const FormatSettings& format, const TableDecisions& decisions,
                 ListingStream& listing)
        : PlainLines(ram, format, listing), decisions_(decisions), listing_(listing) {}

    using PlainLines::line;
    bool labelled(std::uint16_t address) const { return decisions_.at(address); }
    bool line(const LabelLine& line) { return decisions_.write(line.address, listing_); }

  private:
    const TableDecisions& decisions_;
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

// The comment line of a label's other names, "; also NAME, NAME" in the order read: at most
// eight of them, then " and N more".
bool write_aliases_line(ListingStream& listing, std::span<const std::string> aliases) {
    constexpr std::size_t shown_aliases = 8;
    bool written = listing.write_text("; also ");
    const std::size_t shown = std::min(aliases.size(), shown_aliases);
    for (std::size_t i = 0; i < shown; ++i) {
        written = (i == 0 || listing.write_text(", ")) && listing.write_text(aliases[i]) && written;
    }
    if (aliases.size() > shown) {
        std::array<char, 24> count{};
        const auto end =
            std::to_chars(count.data(), count.data() + count.size(), aliases.size() - shown).ptr;
        written =
            listing.write_text(" and ") &&
            listing.write_text({count.data(), static_cast<std::size_t>(end - count.data())}) &&
            listing.write_text(" more") && written;
    }
    return listing.write_text("\r\n") && written;
}

bool write_summary(const SoundFile& sound, ListingStream& listing) {
    bool written = true;
    for (const std::string& text : sound_summary(sound)) {
        written = formatting::write_comment_line(listing, text) && written;
    }
    return written;
}

// A run's comment lines: what ran, then each DSP register written with its writing lines, at
// most four shown, as a label line shows its referrers.
bool write_run_comments(const RunRecord& run, ListingStream& listing) {
    std::string text = "run: " + std::to_string(run.seconds()) + " s, " +
                       std::to_string(run.instructions) + " instructions, " +
                       std::to_string(run.executed.count()) + " starts, ended by " +
                       std::string(run_end_names[static_cast<std::size_t>(run.ended)]);
    bool written = formatting::write_comment_line(listing, text);
    constexpr std::size_t shown_lines = 4;
    for (auto first = run.dsp_writes.begin(); first != run.dsp_writes.end();) {
        const std::uint8_t number = first->dsp_register;
        const auto end = std::find_if(first, run.dsp_writes.end(), [&](const DspAccess& access) {
            return access.dsp_register != number;
        });
        const char* const name = dsp_register_name(number);
        std::array<char, 5> digits{};
        formatting::put_word(digits.data(), number);
        text = "dsp " + (name != nullptr ? std::string(name) : std::string(digits.data() + 2, 2)) +
               ": ";
        const auto count = static_cast<std::size_t>(end - first);
        for (std::size_t i = 0; i < std::min(count, shown_lines); ++i) {
            formatting::put_word(digits.data(), first[static_cast<std::ptrdiff_t>(i)].line);
            text += (i > 0 ? ", " : "") + std::string(digits.data(), 4);
        }
        if (count > shown_lines) {
            text += " and " + std::to_string(count - shown_lines) + " more";
        }
        written = formatting::write_comment_line(listing, text) && written;
        first = end;
    }
    return written;
}

// The comment lines before the first line of code: a dump's summary, then a run's.
bool write_lead_comments(const SoundFile* sound, const ListingSettings& settings,
                         ListingStream& listing) {
    const bool summary = sound == nullptr || write_summary(*sound, listing);
    return (settings.run == nullptr || write_run_comments(*settings.run, listing)) && summary;
}

// The first pass of a listing with register comments and without labels: the lines that a
// listed instruction branches, jumps or calls to, where the selected DSP register is forgotten.
class ControlReferences : public WithoutLabels {
  public:
    ControlReferences(const SpcRam& ram, InstructionStarts& referred)
        : ram_(ram), referred_(referred) {}

    using WithoutLabels::line;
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

// The lines where the selected DSP register is forgotten because a listed instruction (or a
// recognised table) goes to them, walked for the first time a line asks while a register is
// selected: that question matters nowhere else, and most listings never select one, so they
// skip the walk and its 8 KiB.
class ControlTargets {
  public:
    ControlTargets(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const TableAnalysis* tables)
        : ram_(ram), range_(range), starts_(starts), tables_(tables) {}

    bool contains(std::uint16_t address) {
        if (!targets_) {
            targets_ = std::make_unique<InstructionStarts>();
            ControlReferences references(ram_, *targets_);
            detail::walk_listing(range_, starts_, references);
            if (tables_ != nullptr) {
                for (const DispatchTable& table : tables_->tables) {
                    for (const std::uint16_t target : table.targets) {
                        targets_->insert(target);
                    }
                }
            }
        }
        return targets_->contains(address);
    }

  private:
    const SpcRam& ram_;
    const ListingRange& range_;
    const InstructionStarts* starts_;
    const TableAnalysis* tables_;
    std::unique_ptr<InstructionStarts> targets_;
};

// The listing without labels, with register comments or a dump's data: the per-opcode listers'
// lines, with the DSP register followed along them for the comments (Registers, compiled apart so
// that neither listing tests for the other at each line), data lines and the lines of the dump's
// data. referred: where the register is forgotten, used only with Registers.
template <bool Registers> class ReadingLines : public WithoutLabels {
  public:
    ReadingLines(const SpcRam& ram, const FormatSettings& format, ControlTargets* referred,
                 const SoundLayout* layout, ListingStream& listing)
        : ram_(ram), format_(format), referred_(referred), layout_(layout), listing_(listing) {}

    using WithoutLabels::line;
    bool line(const DataLine& line) {
        dsp_.after_data();
        return write_data_line(ram_, line, format_, listing_);
    }
    bool line(const WordLine& line) {
        dsp_.after_data();
        return write_word_line(ram_, line, format_, layout_, nullptr, listing_);
    }
    bool line(const CommentLine&) { return write_echo_comment(*layout_, listing_); }
    // Only a source holds a place where it is.
    static bool line(const PinLine&) { return true; }
    // Inlined into each walk that takes it, the one of the tables too.
    [[gnu::always_inline]] bool line(const InstructionLine& line, std::uint16_t& pc) {
        if constexpr (!Registers) {
            return detail::listers[ram_[line.address]](pc, ram_, format_, {}, listing_);
        }
        return dsp_.instruction_line(
            ram_, line.address, dsp_.selects() && referred_->contains(line.address),
            [&](DspNames names) {
                return detail::listers[ram_[line.address]](pc, ram_, format_, names, listing_);
            });
    }

    // The run whose accesses name the DSP registers of dspdata, or nullptr.
    void follow_run(const RunRecord* run) { dsp_.use_run(run); }

  protected:
    // A line of data between instructions: the DSP register selected is forgotten.
    void after_data() { dsp_.after_data(); }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    ControlTargets* referred_;
    const SoundLayout* layout_;
    ListingStream& listing_;
    DspSelection dsp_;
};

// The name that stands for address in a line's text: its label's, where a listed line starts
// there, else that of the user's label whose bytes hold it, with the offset into them, else that
// of the line that holds it, with the offset into the line; a sample's name where one starts
// there; empty for none. A generated name goes into generated, one with an offset into room.
[[gnu::always_inline]] inline std::string_view name_for(const LabelTable& labels,
                                                        const SoundLayout* sound,
                                                        std::uint16_t address,
                                                        detail::LabelName& generated, char* room) {
    const std::uint16_t start = labels.referred_address(address);
    std::string_view name;
    if (labels.labelled(start)) {
        if (sound != nullptr && labels.label_at(start) != ReferenceKind::none) {
            name = sound->name_at(start);
        }
        if (name.empty()) {
            name = labels.user_name(start);
        }
        if (name.empty()) {
            generated = labels.name_of(start);
            name = std::string_view(generated.data(), generated.size());
        }
    } else if (labels.users() != nullptr) {
        if (const UserLabel* label = labels.users()->label_covering(address)) {
            return {room,
                    detail::write_name_with_offset(room, label->name, address - label->address)};
        }
    }
    if (start == address || name.empty()) {
        return name;
    }
    return {room, detail::write_name_with_offset(room, name, address - start)};
}

// What the second pass's lines read besides the image and the settings: the source's room, the
// label table, a dump's layout (or nullptr) and where a name with its offset is written.
struct LabelledContext {
    const detail::SourceRoom& room;
    const LabelTable& labels;
    const SoundLayout* sound;
    char* name_room;
    std::span<const TableReader> readers; // the recognised tables' readers, by line
};

// What may stand for an address in an instruction line, by its opcode's row: a name for the
// address that its text shows (named), a table's name for its indexed word operand (table, the
// operand, or no_indexed_word), an address pair's half for its immediate (pair).
struct LineNaming {
    bool named = false;
    std::uint8_t table = detail::no_indexed_word;
    PairImmediate pair = PairImmediate::none;
};

constexpr std::array<LineNaming, 256> line_namings = [] {
    std::array<LineNaming, 256> rows{};
    for (std::size_t opcode = 0; opcode < rows.size(); ++opcode) {
        rows[opcode].named = formatting::format_rows[opcode].named_operand != formatting::no_field;
        rows[opcode].table = detail::indexed_word_operands[opcode];
        rows[opcode].pair = detail::pair_immediate(opcode_rows[opcode]);
    }
    return rows;
}();

// The name that stands in an instruction line of the second pass, where its row names one: the
// label's name of the address that its text shows; a table's reader's table, by its name and the
// offset from the table's start to its operand's word; an address pair's immediate, with the half
// of the pair's address that it holds. The name goes into the context, a generated one into
// generated.
[[gnu::always_inline]] inline void name_in_line(const Instruction& instruction, const SpcRam& ram,
                                                const LabelledContext& labelled,
                                                detail::LabelName& generated,
                                                LineContext& context) {
    const LabelTable& labels = labelled.labels;
    const LineNaming& naming = line_namings[instruction.opcode];
    // pcall, tcall and brk show other numbers than their targets.
    if (naming.named) {
        const Reference reference = detail::reference_in(instruction);
        if (reference.kind != ReferenceKind::none && labelled.room.names_reference(instruction)) {
            context.name =
                name_for(labels, labelled.sound, reference.address, generated, labelled.name_room);
        }
    }
    // A table's reader: its operand by the table's name and the offset from the table's start.
    if (const std::uint8_t operand = naming.table; operand != detail::no_indexed_word) {
        const std::optional<std::uint16_t> table =
            indexed_table(labelled.readers, instruction.address, instruction.opcode);
        if (table && !labels.labelled(*table)) {
            context.name = {}; // a table outside the listed range keeps the number
        } else if (table) {
            const std::uint16_t base = instruction.operands[operand].value;
            generated = labels.name_of(*table);
            std::string_view name(generated.data(), generated.size());
            if (const std::string_view user = labels.user_name(*table); !user.empty()) {
                name = user;
            }
            const auto offset = static_cast<std::int32_t>(base) - *table;
            context.name = {labelled.name_room,
                            detail::write_name_with_offset(
                                labelled.name_room, name,
                                static_cast<std::uint32_t>(offset < 0 ? -offset : offset),
                                offset < 0)};
        }
    }
    // An immediate of an address pair: its half of the address, by name.
    if (const PairImmediate immediate = naming.pair; immediate != PairImmediate::none) {
        const std::uint16_t address = instruction.address;
        const auto before = static_cast<std::uint16_t>(address - pair_line_distance(immediate));
        const bool first = labels.pair_starts(address);
        const bool second = labels.pair_starts(before) &&
                            (line_namings[ram[before]].pair == PairImmediate::into_direct_page) ==
                                (immediate == PairImmediate::into_direct_page);
        if (first || second) {
            const AddressPair pair = address_pair(ram, first ? address : before);
            context.name =
                name_for(labels, labelled.sound, pair.address, generated, labelled.name_room);
            context.half = pair.low_line == address ? formatting::ImmediateHalf::low
                                                    : formatting::ImmediateHalf::high;
        }
    }
}

// An instruction line of the second pass: the record rendered as format_line renders it, with a
// label's name in place of the address it refers to where its row names one. The one renderer of
// every opcode's labelled line, always inlined into each opcode's entry of labelled_listers with
// its row known when compiled, so that decoding, naming and rendering fold the row's columns into
// the code as the plain listing's listers do.
[[gnu::always_inline]] inline bool
write_labelled_instruction(std::uint8_t opcode, const OpcodeEntry& row, std::uint16_t& pc,
                           const SpcRam& ram, const FormatSettings& format,
                           const LabelledContext& labelled, DspNames dsp, ListingStream& listing) {
    Instruction instruction;
    detail::decode_in_image(row, ram, pc, instruction);
    // The byte read there, as the constant that the listers' table knows it to be.
    instruction.opcode = opcode;
    LineContext context{dsp, {}};
    detail::LabelName generated;
    name_in_line(instruction, ram, labelled, generated, context);
    const std::size_t size =
        formatting::format_record(listing.line_room(), instruction, format, context, true);
    return formatting::commit_and_advance(listing, size, pc, row.length);
}

template <std::size_t Opcode>
bool list_labelled_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                          const LabelledContext& labelled, DspNames dsp, ListingStream& listing) {
    // A copy of the row known when compiled, so that decoding folds its columns into the code.
    static constexpr OpcodeEntry row = opcode_rows[Opcode];
    return write_labelled_instruction(static_cast<std::uint8_t>(Opcode), row, pc, ram, format,
                                      labelled, dsp, listing);
}

using LabelledListFunction = bool (*)(std::uint16_t&, const SpcRam&, const FormatSettings&,
                                      const LabelledContext&, DspNames, ListingStream&);

constexpr std::array<LabelledListFunction, 256> labelled_listers =
    []<std::size_t... Opcodes>(std::index_sequence<Opcodes...>) {
    return std::array<LabelledListFunction, 256>{&list_labelled_opcode<Opcodes>...};
}
(std::make_index_sequence<256>{});

// The second pass: every line after its comment and label lines, with names in place of the
// addresses they label; data lines also end before labels.
template <bool WithUsers> class LabelledLines {
  public:
    LabelledLines(const SpcRam& ram, const FormatSettings& format, const Layout& layout,
                  const LabelTable& labels, const SoundLayout* sound,
                  const TableDecisions& decisions, ListingStream& listing)
        : ram_(ram), format_(format), layout_(layout), room_(layout.room()), labels_(labels),
          sound_(sound), decisions_(decisions), context_{room_, labels, sound, name_room_.data(),
                                                         layout.readers()},
          listing_(listing), data_(ram, format, listing) {}

    // The run whose accesses name the DSP registers of dspdata, or nullptr.
    void follow_run(const RunRecord* run) { dsp_.use_run(run); }

    bool labelled(std::uint16_t address) const {
        if constexpr (WithUsers) {
            return labels_.labelled(address) || !layout_.users()->comment_at(address).empty() ||
                   decisions_.at(address);
        } else {
            return labels_.label_at(address) != ReferenceKind::none || decisions_.at(address);
        }
    }
    detail::RangeLine range_line(std::uint16_t address) const {
        return layout_.template range_line<WithUsers>(
            address, [this](std::uint16_t at) { return labels_.labelled(at); });
    }
    std::uint32_t data_end(std::uint16_t address, std::uint32_t end) const {
        return labels_.first_label_in(address + 1u,
                                      layout_.template data_end<WithUsers>(address, end));
    }
    std::uint32_t written_as_data_until(std::uint16_t address) const {
        if constexpr (WithUsers) {
            return layout_.template written_as_data_until<true>(ram_, address);
        } else {
            return room_.written_as_data_until(address);
        }
    }

    bool line(const LabelLine& line) {
        if (!data_.end_stretch()) {
            return false;
        }
        if (WithUsers && !write_comment(layout_.users()->comment_at(line.address))) {
            return false;
        }
        // After the user's comment lines and the lines of the names that alias the line's
        // address, what the table recognition decided there, then the label line.
        const bool labelled = labels_.labelled(line.address);
        if (labelled && !write_label_comments(line.address)) {
            return false;
        }
        if (!decisions_.write(line.address, listing_)) {
            return false;
        }
        if (!labelled) {
            return true;
        }
        const std::string_view sample =
            sound_ != nullptr ? sound_->name_at(line.address) : std::string_view{};
        return listing_.commit_line(
            labels_.write_label_line(listing_.line_room().data(), line.address, sample));
    }
    bool line(const DataLine& line) {
        dsp_.after_data();
        // In the source, plain bytes go on the stretch of data, which finds their runs.
        if (room_.is_source() && !line.instruction && !line.brr) {
            return data_.take(line.address, line.end);
        }
        return data_.end_stretch() && write_data_line(ram_, line, format_, listing_);
    }
    bool line(const WordLine& line) {
        dsp_.after_data();
        return data_.end_stretch() &&
               write_word_line(ram_, line, format_, sound_, &labels_, listing_);
    }
    bool line(const CommentLine&) {
        return data_.end_stretch() && write_echo_comment(*sound_, listing_);
    }
    // In the source, a place that the DSP finds by address: a run of equal bytes right before it
    // fills up to it, and the assertion holds it there.
    bool line(const PinLine& line) {
        return !room_.is_source() || (data_.end_stretch_at(line.address) &&
                                      detail::write_source_pin(line.address, listing_));
    }
    // "dw" and the words, by name in a table of addresses where a name stands for them.
    bool line(const TableLine& line) {
        if (!data_.end_stretch()) {
            return false;
        }
        dsp_.after_data();
        const RangeType type = layout_.users()->range_at(line.address)->type;
        std::array<formatting::WordEntry, formatting::word_line_words> words{};
        std::array<detail::LabelName, formatting::word_line_words> generated;
        std::size_t count = 0;
        for (std::uint32_t at = line.address; at < line.end && count < words.size(); at += 2) {
            formatting::WordEntry& word = words[count];
            word.value = word_at(ram_, at);
            if ((type == RangeType::addrtable &&
                 !(is_placeholder(word.value) && layout_.in_pointer_table(line.address))) ||
                (type == RangeType::jumptable && !is_placeholder(word.value))) {
                word.name = name_for(labels_, sound_, word.value, generated[count],
                                     word_rooms_[count].data());
            }
            ++count;
        }
        return listing_.commit_line(formatting::format_word_line(
            listing_.line_room(), line.address, std::span(words).first(count), format_));
    }
    [[gnu::always_inline]] bool line(const InstructionLine& line, std::uint16_t& pc) {
        if (!data_.end_stretch()) {
            return false;
        }
        if (format_.register_comment) {
            return line_with_register_comment(line, pc);
        }
        return labelled_listers[ram_[line.address]](pc, ram_, format_, context_, {}, listing_);
    }

    // After the last line: the source's data held back, and its assertion of the stop. In a
    // dump's source, which holds its places, a run up to the top of memory fills up to there.
    bool finish(const ListingRange& range) {
        const bool ended = sound_ != nullptr && room_.is_source()
                               ? data_.end_stretch_at(spc_ram_size)
                               : data_.end_stretch();
        return ended && (!room_.is_source() || detail::write_source_end(range, listing_));
    }

    // Comment lines, "; " and each line of text, at column 0 in either syntax.
    bool write_comment(std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = std::min(text.find('\n'), text.size());
            if (!formatting::write_comment_line(listing_, text.substr(0, end))) {
                return false;
            }
            text.remove_prefix(std::min(end + 1, text.size()));
        }
        return true;
    }

  private:
    // The comment lines that stand between the user's comment and a label line, in this order:
    // the other names of the user's label there.
    bool write_label_comments(std::uint16_t address) {
        if constexpr (WithUsers) {
            const UserLabel* label = layout_.users()->label_at(address);
            if (label != nullptr && !label->aliases.empty() &&
                !write_aliases_line(listing_, label->aliases)) {
                return false;
            }
        }
        return true;
    }

    // The DSP register followed along the lines, in a function of its own, so that the lines
    // without register comments stay short.
    [[gnu::noinline]] bool line_with_register_comment(const InstructionLine& line,
                                                      std::uint16_t& pc) {
        return dsp_.instruction_line(ram_, line.address, labels_.control_target(line.address),
                                     [&](DspNames names) {
                                         return labelled_listers[ram_[line.address]](
                                             pc, ram_, format_, context_, names, listing_);
                                     });
    }

    const SpcRam& ram_;
    const FormatSettings& format_;
    const Layout& layout_;
    const detail::SourceRoom& room_;
    const LabelTable& labels_;
    const SoundLayout* sound_;
    const TableDecisions& decisions_;
    // Where a name with its offset is written for a line, and for each word of a table.
    std::array<char, detail::name_room_size> name_room_{};
    std::array<std::array<char, detail::name_room_size>, formatting::word_line_words> word_rooms_{};
    LabelledContext context_;
    ListingStream& listing_;
    DspSelection dsp_;
    // The source's data lines, with their runs of equal bytes as fill lines.
    detail::SourceData data_;
};

// The second pass's walk without a dump's layout, compiled apart for a listing with and without
// starts, as the plain listing's is, each in a function of its own.
template <bool Followed>
[[gnu::noinline]] bool walk_labelled(const ListingRange& range, const InstructionStarts* starts,
                                     LabelledLines<false>& lines) {
    return detail::walk_lines<Followed, LabelledLines<false>, false>(range, starts, lines);
}

bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const ListingSettings& settings,
                            const SoundFile* sound_file, const SoundLayout* sound,
                            ListingStream& listing) {
    const FormatSettings& format = settings.format;
    const LabelledLayout laid(ram, range, settings);
    const Layout& layout = laid.layout();
    const std::unique_ptr<LabelTable> labels = note_labels(ram, range, starts, layout, sound);

    if (format.syntax == Syntax::asar && (!detail::write_source_header(range.pc, listing) ||
                                          !detail::write_name_definitions(*labels, listing))) {
        return false;
    }
    if (!write_lead_comments(sound_file, settings, listing)) {
        return false;
    }
    const TableDecisions decisions(settings.tables);
    if (layout.users() != nullptr) {
        LabelledLines<true> lines(ram, format, layout, *labels, sound, decisions, listing);
        lines.follow_run(settings.run);
        return detail::walk_lines<true>(range, starts, lines, sound) && lines.finish(range);
    }
    LabelledLines<false> lines(ram, format, layout, *labels, sound, decisions, listing);
    lines.follow_run(settings.run);
    const bool walked = sound != nullptr    ? detail::walk_lines<true>(range, starts, lines, sound)
                        : starts != nullptr ? walk_labelled<true>(range, starts, lines)
                                            : walk_labelled<false>(range, starts, lines);
    return walked && lines.finish(range);
}

// The listing without labels of a program followed through its tables: the lines of the
// listing without labels, and each table's "dw" lines of numbers.
template <bool Registers> class ReadingTableLines : public ReadingLines<Registers> {
  public:
    ReadingTableLines(const SpcRam& ram, const FormatSettings& format, ControlTargets* referred,
                      const SoundLayout* layout, const UserNames& tables,
                      const TableDecisions& decisions, std::uint16_t stop, ListingStream& listing)
        : ReadingLines<Registers>(ram, format, referred, layout, listing), ram_(ram),
          format_(format), tables_(tables), decisions_(decisions), stop_(stop), listing_(listing) {}

    using ReadingLines<Registers>::line;
    bool labelled(std::uint16_t address) const { return decisions_.at(address); }
    bool line(const LabelLine& line) { return decisions_.write(line.address, listing_); }
    detail::RangeLine range_line(std::uint16_t address) const {
        return tables_.range_line(address, stop_, [](std::uint16_t) { return false; });
    }
    std::uint32_t data_end(std::uint16_t address, std::uint32_t end) const {
        return tables_.next_data_start(address + 1u, end);
    }
    bool line(const TableLine& line) {
        this->after_data();
        return write_word_line(ram_, WordLine{line.address, line.end}, format_, nullptr, nullptr,
                               listing_);
    }

  private:
    const SpcRam& ram_;
    const FormatSettings& format_;
    const UserNames& tables_;
    const TableDecisions& decisions_;
    std::uint16_t stop_;
    ListingStream& listing_;
};

bool write_table_listing(const SpcRam& ram, const ListingRange& range,
                         const InstructionStarts* starts, const ListingSettings& settings,
                         const SoundFile* sound_file, const SoundLayout* sound,
                         ListingStream& listing) {
    const TableView tables(settings);
    const Info none;
    const UserNames ranges(tables.info ? *tables.info : none);
    const TableDecisions decisions(settings.tables);
    if (!write_lead_comments(sound_file, settings, listing)) {
        return false;
    }
    // The DSP register is forgotten at the lines that a listed instruction or a table goes to.
    ControlTargets referred(ram, range, starts, settings.tables);
    if (settings.format.register_comment) {
        ReadingTableLines<true> lines(ram, settings.format, &referred, sound, ranges, decisions,
                                      range.stop, listing);
        lines.follow_run(settings.run);
        return detail::walk_listing(range, starts, lines, sound);
    }
    ReadingTableLines<false> lines(ram, settings.format, nullptr, sound, ranges, decisions,
                                   range.stop, listing);
    lines.follow_run(settings.run);
    return detail::walk_listing(range, starts, lines, sound);
}

// The plain listing: the walk's lines by the per-opcode listers, in a function of its own, so that
// its walk is compiled alone, whatever the other listings around it.
[[gnu::noinline]] bool write_plain_listing(const SpcRam& ram, const ListingRange& range,
                                           const InstructionStarts* starts,
                                           const ListingSettings& settings,
                                           ListingStream& listing) {
    if (settings.run != nullptr && !write_run_comments(*settings.run, listing)) {
        return false;
    }
    PlainLines lines(ram, settings.format, listing);
    return detail::walk_listing(range, starts, lines);
}

// The listing without labels, with register comments or a dump's data, in a function of its own,
// so that its walk is compiled alone, whatever the other listings around it.
[[gnu::noinline]] bool write_reading_listing(const SpcRam& ram, const ListingRange& range,
                                             const InstructionStarts* starts,
                                             const ListingSettings& settings,
                                             ListingStream& listing, const SoundFile* sound,
                                             const SoundLayout* known) {
    if (!write_lead_comments(sound, settings, listing)) {
        return false;
    }
    // The DSP register is forgotten at the lines that a listed instruction goes to.
    ControlTargets referred(ram, range, starts, nullptr);
    if (settings.format.register_comment) {
        ReadingLines<true> lines(ram, settings.format, &referred, known, listing);
        lines.follow_run(settings.run);
        return detail::walk_listing(range, starts, lines, known);
    }
    ReadingLines<false> lines(ram, settings.format, nullptr, known, listing);
    lines.follow_run(settings.run);
    return detail::walk_listing(range, starts, lines, known);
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
    if (settings.labels || settings.format.syntax == Syntax::asar || settings.info != nullptr) {
        return write_labelled_listing(ram, range, starts, settings, sound, known, listing);
    }
    const bool plain = !settings.format.register_comment && sound == nullptr;
    if (plain && settings.tables != nullptr && settings.tables->tables.empty() &&
        TableDecisions::any_in(settings.tables)) {
        if (settings.run != nullptr && !write_run_comments(*settings.run, listing)) {
            return false;
        }
        const TableDecisions decisions(settings.tables);
        DecidedLines lines(ram, settings.format, decisions, listing);
        return detail::walk_listing(range, starts, lines);
    }
    if (settings.tables != nullptr &&
        (!settings.tables->tables.empty() || TableDecisions::any_in(settings.tables))) {
        return write_table_listing(ram, range, starts, settings, sound, known, listing);
    }
    if (plain) {
        return write_plain_listing(ram, range, starts, settings, listing);
    }
    return write_reading_listing(ram, range, starts, settings, listing, sound, known);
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
