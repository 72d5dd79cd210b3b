// The listing of a stretch of the image: the walk's lines written without labels, or noted in
// the label table first and then written with their labels, in the listing's syntax or as an
// asar source, with the user's names and ranges and a dump's data as they are given.
#include "../analysis/references.h"
#include "../sound/sound_layout.h"
#include "../table/decoding.h"
#include "../text/line_writer.h"
#include "../text/sound_lines.h"
#include "../text/word_lines.h"
#include "asar_source.h"
#include "dsp_selection.h"
#include "labels.h"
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

using detail::CommentLine;
using detail::DataLine;
using detail::DspSelection;
using detail::InstructionLine;
using detail::LabelLine;
using detail::LabelTable;
using detail::PinLine;
using detail::SoundLayout;
using detail::TableLine;
using detail::UserNames;
using detail::WordLine;
using formatting::DspNames;
using formatting::LineContext;

static_assert(detail::name_room_size <= formatting::longest_word_name,
              "a user's name with its offset fits a word of a dw line");

// A recognised table of pointers to data: its bytes from start to end.
struct PointerTable {
    std::uint16_t start;
    std::uint32_t end;
};

// An instruction that reads a recognised table, and the table's start, which it refers to
// whatever its operand names.
struct TableReader {
    std::uint16_t line;
    std::uint16_t table;
    friend auto operator<=>(const TableReader&, const TableReader&) = default;
};

// The operand of jmp ($*w+x), and of the loads, compares and arithmetic from $*w+x and $*w+y
// into a register (mov a,$*w+x, cmp a,$*w+y): what a table's reader indexes.
constexpr bool indexes_a_word(std::uint8_t opcode) {
    const OpcodeEntry& row = opcode_rows[opcode];
    return row.flow == FlowClass::indirect_jump ||
           detail::indexed_read_register(row) != Register::none;
}

// The table that the instruction at line reads through its indexed word operand, if any.
std::optional<std::uint16_t> indexed_table(std::span<const TableReader> readers, std::uint16_t line,
                                           std::uint8_t opcode) {
    if (!indexes_a_word(opcode) || readers.empty()) {
        return std::nullopt;
    }
    const auto found = std::lower_bound(readers.begin(), readers.end(), TableReader{line, 0});
    if (found == readers.end() || found->line != line) {
        return std::nullopt;
    }
    return found->table;
}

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

    bool write(std::uint16_t address, ListingStream& listing) const {
        if (!at(address)) {
            return true;
        }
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

  private:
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

// The recognised tables laid over a listing: the user's info, where given, with a jump table's
// range for each dispatch table, a range of bytes for each table of data (of addresses for a
// table of pointers), and the references of the instructions that read them, by line.
struct TableView {
    std::optional<Info> info;
    std::vector<TableReader> readers;
    std::vector<PointerTable> pointer_tables; // in ascending order

    explicit TableView(const ListingSettings& settings) {
        if (settings.tables == nullptr ||
            (settings.tables->tables.empty() && settings.tables->data.empty())) {
            return;
        }
        info = settings.info != nullptr ? *settings.info : Info{};
        for (const DispatchTable& table : settings.tables->tables) {
            UserRange range;
            range.start = table.address;
            range.end = static_cast<std::uint16_t>(table.address + table.entry_count * 2u - 1u);
            range.type = RangeType::jumptable;
            info->ranges.push_back(range);
            for (const std::uint16_t reader : table.readers) {
                readers.push_back({reader, table.address});
            }
        }
        for (const DataTable& table : settings.tables->data) {
            UserRange range;
            range.start = table.address;
            range.end = static_cast<std::uint16_t>(table.address + table.length - 1u);
            range.type = table.entry_size == 2 ? RangeType::addrtable : RangeType::bytetable;
            info->ranges.push_back(range);
            if (table.entry_size == 2) {
                pointer_tables.push_back(
                    {table.address, table.address + std::uint32_t{table.length}});
            }
            for (const std::uint16_t reader : table.readers) {
                readers.push_back({reader, table.address});
            }
        }
        std::sort(readers.begin(), readers.end());
    }
    // The info that the listing lays over the image.
    const Info* info_for(const ListingSettings& settings) const {
        return info ? &*info : settings.info;
    }
};

// What the user's names and ranges change in both passes of a listing with labels, with the
// asar source's room: where instructions must be written as data, where data lines end, and
// the lines of ranges of data.
class Layout {
  public:
    Layout(const detail::SourceRoom& room, const UserNames* users, std::uint16_t stop,
           std::span<const TableReader> readers = {},
           std::span<const PointerTable> pointer_tables = {})
        : room_(room), users_(users), stop_(stop), readers_(readers),
          pointer_tables_(pointer_tables) {}

    // Whether the line at address lies in a recognised table of pointers to data, whose
    // placeholders stay numbers.
    bool in_pointer_table(std::uint16_t address) const {
        const auto after =
            std::upper_bound(pointer_tables_.begin(), pointer_tables_.end(), address,
                             [](std::uint16_t at, const PointerTable& t) { return at < t.start; });
        return after != pointer_tables_.begin() && address < std::prev(after)->end;
    }

    // An instruction runs past the source's room, or into a range of data, where it is cut.
    template <bool WithUsers>
    std::uint32_t written_as_data_until(const SpcRam& ram, std::uint16_t address) const {
        std::uint32_t end = room_.written_as_data_until(address);
        if (WithUsers && !users_->is_data(address)) {
            const std::uint32_t reach =
                std::min<std::uint32_t>(address + opcode_rows[ram[address]].length, spc_ram_size);
            const std::uint32_t data = users_->next_data_start(address + 1u, reach);
            if (data < reach && (end == 0 || data < end)) {
                end = data;
            }
        }
        return end;
    }
    template <bool WithUsers>
    std::uint32_t data_end(std::uint16_t address, std::uint32_t end) const {
        return WithUsers ? users_->next_data_start(address + 1u, end) : end;
    }
    template <bool WithUsers, typename Labelled>
    detail::RangeLine range_line(std::uint16_t address, Labelled labelled) const {
        if constexpr (WithUsers) {
            return users_->range_line(address, stop_, labelled);
        } else {
            return {};
        }
    }
    const UserNames* users() const { return users_; }
    const detail::SourceRoom& room() const { return room_; }
    std::span<const TableReader> readers() const { return readers_; }

  private:
    const detail::SourceRoom& room_;
    const UserNames* users_;
    std::uint16_t stop_;
    std::span<const TableReader> readers_;
    std::span<const PointerTable> pointer_tables_;
};

// What both passes of a listing with labels are laid out by, built once from the settings: the
// asar source's room, the recognised tables laid over the listing as ranges, the user's names
// and the layout of them all.
class LabelledLayout {
  public:
    LabelledLayout(const SpcRam& ram, const ListingRange& range, const ListingSettings& settings)
        : room_(ram, range, settings.format.syntax), tables_(settings) {
        if (const Info* info = tables_.info_for(settings)) {
            users_.emplace(*info);
        }
        layout_.emplace(room_, users_ ? &*users_ : nullptr, range.stop, tables_.readers,
                        tables_.pointer_tables);
    }
    LabelledLayout(const LabelledLayout&) = delete;
    LabelledLayout& operator=(const LabelledLayout&) = delete;

    const Layout& layout() const { return *layout_; }
    const UserNames* users() const { return users_ ? &*users_ : nullptr; }

  private:
    detail::SourceRoom room_;
    TableView tables_;
    std::optional<UserNames> users_;
    std::optional<Layout> layout_;
};

// The word at address, low byte first.
std::uint16_t word_at(const SpcRam& ram, std::uint32_t address) {
    return ram.word_at(static_cast<std::uint16_t>(address));
}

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
        const DspNames names = dsp_.before_instruction(
            ram_, line.address, dsp_.selects() && referred_->contains(line.address));
        const bool written =
            detail::listers[ram_[line.address]](pc, ram_, format_, names, listing_);
        dsp_.after_instruction(ram_, line.address, names);
        return written;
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

// An address pair in immediates: two immediates that a listed stretch of code stores as one
// word in the direct page, its low byte at dp: "mov a,#lo" and "mov y,#hi" (either first) right
// before "movw $dp,ya", or "mov $dp,#lo" and "mov $dp+1,#hi" (either first), one line right after
// the other. Read from the image at the first line's address.
struct AddressPair {
    std::array<std::uint16_t, 3> lines{}; // the lines in order, the third only for movw
    std::size_t count = 0;
    std::uint16_t low_line = 0; // the line whose immediate is the low byte
    std::uint16_t address = 0;  // the word the two immediates form
    std::uint8_t dp = 0;        // where its low byte is stored
};

constexpr std::uint8_t mov_a_immediate = 0xE8;
constexpr std::uint8_t mov_y_immediate = 0x8D;
constexpr std::uint8_t mov_dp_immediate = 0x8F;
constexpr std::uint8_t movw_dp_ya = 0xDA;
// The last direct-page byte that a pair may store to: the I/O registers from 00f0 are never
// a pointer's place ("movw $f2,ya" writes the DSP).
constexpr std::uint8_t last_pair_dp = 0xEE;

AddressPair address_pair(const SpcRam& ram, std::uint16_t first) {
    const auto at = [&ram](std::uint32_t address) {
        return ram[static_cast<std::uint16_t>(address)];
    };
    AddressPair pair;
    if (at(first) == mov_dp_immediate) {
        const auto second = static_cast<std::uint16_t>(first + 3);
        const bool low_first = at(first + 2) < at(second + 2u);
        pair.lines = {first, second, 0};
        pair.count = 2;
        pair.low_line = low_first ? first : second;
        const std::uint16_t high_line = low_first ? second : first;
        pair.address = static_cast<std::uint16_t>(at(pair.low_line + 1u) | at(high_line + 1u) << 8);
        pair.dp = at(pair.low_line + 2u);
        return pair;
    }
    const auto second = static_cast<std::uint16_t>(first + 2);
    pair.lines = {first, second, static_cast<std::uint16_t>(first + 4)};
    pair.count = 3;
    pair.low_line = at(first) == mov_a_immediate ? first : second;
    const std::uint16_t high_line = pair.low_line == first ? second : first;
    pair.address = static_cast<std::uint16_t>(at(pair.low_line + 1u) | at(high_line + 1u) << 8);
    pair.dp = at(first + 5u);
    return pair;
}

// The opcodes whose operand reads a word through the direct page, "($dp)+y": a pair stored at
// such a dp is used as a pointer.
constexpr std::array<bool, 256> reads_through_dp = [] {
    std::array<bool, 256> rows{};
    for (std::size_t opcode = 0; opcode < rows.size(); ++opcode) {
        for (const Operand& operand : opcode_rows[opcode].operands) {
            rows[opcode] = rows[opcode] || (operand.kind == OperandKind::direct_page &&
                                            operand.indirection == Indirection::indirect_indexed);
        }
    }
    return rows;
}();

// Which notes a walk of the first pass takes: what the lines list (where each starts and which
// bytes lie inside it), what they refer to (with the starts known, so that a reference into a
// line's later bytes is noted at its start), or both at once, each reference at its own address
// until the walk's end moves those inside lines (LabelTable::move_inside_references). Both at
// once holds only where every reference comes from an instruction line, one each: without the
// user's tables and a dump's directory, whose lines refer to more than one address.
enum class NotePass : std::uint8_t { marks, references, both };

// The first pass of the listing with labels: what its lines list and refer to, at most one
// reference for each instruction line, one for each entry of a table of addresses; and the
// candidates for address pairs. Its data lines end as without labels, as there are none yet, but
// before the user's. WithUsers says that the listing has the user's info.
template <bool WithUsers, NotePass Pass> class LabelNotes {
    static constexpr bool marks = Pass != NotePass::references;
    static constexpr bool references = Pass != NotePass::marks;
    // The walk whose references the table may record: each noted where its label line lists it.
    static constexpr bool recorded = Pass == NotePass::references;

  public:
    // word_breaks: where dw lines break besides the user's names, or nullptr for the walk that
    // finds them, which lists only the words' first bytes.
    LabelNotes(const SpcRam& ram, const Layout& layout, const SoundLayout* sound,
               const InstructionStarts* starts, LabelTable& labels,
               const detail::AddressBits* word_breaks)
        : ram_(ram), layout_(layout), room_(layout.room()), source_(room_.is_source()),
          sound_(sound), starts_(starts), labels_(labels), word_breaks_(word_breaks) {}

    static bool labelled(std::uint16_t) { return false; }
    detail::RangeLine range_line(std::uint16_t address) const {
        const UserNames* users = layout_.users();
        const detail::AddressBits* breaks = word_breaks_;
        return layout_.template range_line<WithUsers>(address, [users, breaks](std::uint16_t at) {
            return users->label_at(at) != nullptr || (breaks != nullptr && breaks->contains(at));
        });
    }
    std::uint32_t data_end(std::uint16_t address, std::uint32_t end) const {
        return layout_.template data_end<WithUsers>(address, end);
    }
    std::uint32_t written_as_data_until(std::uint16_t address) const {
        if constexpr (WithUsers) {
            return layout_.template written_as_data_until<true>(ram_, address);
        } else {
            return room_.written_as_data_until(address);
        }
    }

    static bool line(const LabelLine&) { return true; }
    bool line(const DataLine& line) {
        forget_lines();
        if constexpr (marks) {
            // An instruction written as data still starts its line, and refers to nothing. So
            // does a sample's block: a label inside it would split it.
            if (line.instruction || line.brr) {
                labels_.note_line(line.address, line.end);
                return true;
            }
            for (std::uint32_t at = line.address; at < line.end; ++at) {
                labels_.note_data(static_cast<std::uint16_t>(at));
            }
        }
        return true;
    }
    // A directory entry is listed as a line, and refers to its sample's start and loop point.
    bool line(const WordLine& line) {
        forget_lines();
        // Never in a walk of both notes: a directory entry refers to two addresses.
        if constexpr (marks) {
            labels_.note_line(line.address, line.end);
            return true;
        }
        std::int32_t noted = -1;
        for (std::uint32_t at = line.address; at + 1 < line.end; at += 2) {
            const auto address = static_cast<std::uint16_t>(at);
            const std::uint16_t word = ram_.word_at(address);
            if (sound_->word_refers(address) && word != noted) {
                labels_.template note_reference<recorded>(line.address, {ReferenceKind::data, word},
                                                          false);
                noted = word;
            }
        }
        return true;
    }
    bool line(const CommentLine&) {
        forget_lines();
        return true;
    }
    // Only a source's line, which lists no bytes.
    static bool line(const PinLine&) { return true; }
    // Only a word's first byte is listed as its own, so that no label stands inside a word.
    bool line(const TableLine& line) {
        forget_lines();
        // Never in a walk of both notes: a table's line refers to more than one address.
        if constexpr (marks) {
            if (word_breaks_ == nullptr) {
                labels_.note_word_starts(line.address, line.end);
            } else {
                labels_.note_word_line(line.address, line.end);
            }
            return true;
        }
        // A line refers to each place once, however many of its words lead there.
        const RangeType type = layout_.users()->range_at(line.address)->type;
        // A jump table's placeholders, and a recognised pointer table's, name nothing.
        const bool placeholders_named =
            type != RangeType::jumptable && !layout_.in_pointer_table(line.address);
        for (std::uint32_t at = line.address; at < line.end; at += 2) {
            const std::uint16_t entry = word_at(ram_, at);
            Reference reference;
            if (type == RangeType::jumptable && !is_placeholder(entry)) {
                reference = {ReferenceKind::location, entry};
            } else if (type == RangeType::addrtable &&
                       !(is_placeholder(entry) && layout_.in_pointer_table(line.address))) {
                const bool code = starts_ != nullptr && starts_->contains(entry);
                reference = {code ? ReferenceKind::location : ReferenceKind::data, entry};
            } else {
                continue;
            }
            if (named_before(line.address, at, entry, placeholders_named)) {
                labels_.note_reference_again(reference);
                if (reference.kind >= ReferenceKind::location) {
                    labels_.note_control_target(entry);
                }
                continue;
            }
            note(line.address, reference);
        }
        return true;
    }
    // Whether an earlier word of the line that starts at from names the line that entry lies
    // in: the label line lists each referring line once, however many of its words name it.
    bool named_before(std::uint16_t from, std::uint32_t at, std::uint16_t entry,
                      bool placeholders_named) const {
        const std::uint16_t target = labels_.referred_address(entry);
        for (std::uint32_t before = from; before < at; before += 2) {
            const std::uint16_t word = word_at(ram_, before);
            const bool named = placeholders_named || !is_placeholder(word);
            if (named && labels_.referred_address(word) == target) {
                return true;
            }
        }
        return false;
    }
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        const std::uint8_t opcode = ram_[line.address];
        const OpcodeEntry& row = opcode_rows[opcode];
        pc = static_cast<std::uint16_t>(line.address + row.length);
        if constexpr (marks) {
            labels_.note_instruction_line(line.address, row.length);
        }
        if constexpr (!references) {
            return true;
        }
        Reference reference = detail::reference_at(ram_, line.address, row, source_);
        if constexpr (WithUsers) {
            // An indexed word operand that reads a table refers to the table.
            if (const std::optional<std::uint16_t> table =
                    indexed_table(layout_.readers(), line.address, opcode)) {
                reference = {ReferenceKind::data, *table};
            }
        }
        note(line.address, reference);
        if constexpr (WithUsers) {
            note_tables_read(line.address, reference);
        }
        if (reads_through_dp[opcode]) {
            pointers_[ram_[static_cast<std::uint16_t>(line.address + 1)]] = true;
        }
        note_pair_candidate(line.address, opcode);
        before_[1] = before_[0];
        before_[0] = line.address;
        return true;
    }

    // The candidates that hold after the walk: a pointer stored where the program reads one
    // through "($dp)+y", the address in the listed lines, and the stretch entered only at its
    // first line: no reference to the later lines or into any line's operand bytes, and no name
    // of the user's on the later lines. Then each immediate of a pair refers to its address.
    void settle_pairs() const {
        detail::AddressBits& pairs = labels_.pairs();
        pairs.for_each([&](std::uint16_t first) {
            if (!holds(address_pair(ram_, first))) {
                pairs.erase(first);
            }
        });
        pairs.for_each([&](std::uint16_t first) {
            const AddressPair pair = address_pair(ram_, first);
            for (std::size_t i = 0; i < 2; ++i) {
                labels_.template note_later_reference<recorded>(
                    pair.lines[i], {ReferenceKind::data, pair.address});
            }
        });
    }

  private:
    void note(std::uint16_t line, const Reference& reference) {
        labels_.template note_reference<recorded>(line, reference, Pass == NotePass::references);
        if (reference.kind >= ReferenceKind::location) {
            labels_.note_control_target(reference.address);
        }
    }

    // No line before the next one goes on into it.
    void forget_lines() {
        if constexpr (references) {
            before_ = {-1, -1};
        }
    }

    // Notes the pair that the instruction at address completes with the lines right before it.
    // Two "mov $dp,#" lines that could each pair with the line before and after are no pair at
    // all: the later one changes what the earlier pair stored.
    void note_pair_candidate(std::uint16_t address, std::uint8_t opcode) {
        const auto at = [this](std::int32_t place, unsigned offset) {
            return ram_[static_cast<std::uint16_t>(static_cast<std::uint32_t>(place) + offset)];
        };
        if (opcode == movw_dp_ya && before_[1] >= 0 && at(address, 1) <= last_pair_dp) {
            const std::uint8_t one = at(before_[1], 0);
            const std::uint8_t two = at(before_[0], 0);
            if ((one == mov_a_immediate && two == mov_y_immediate) ||
                (one == mov_y_immediate && two == mov_a_immediate)) {
                labels_.pairs().insert(static_cast<std::uint16_t>(before_[1]));
            }
            return;
        }
        if (opcode != mov_dp_immediate || before_[0] < 0 || at(before_[0], 0) != mov_dp_immediate) {
            return;
        }
        const std::uint8_t dp = at(address, 2);
        const std::uint8_t earlier = at(before_[0], 2);
        const std::uint8_t low = std::min(dp, earlier);
        if (std::max(dp, earlier) != low + 1) {
            return;
        }
        // The shape cancels its neighbour wherever it writes; only a pair below the I/O
        // registers is one.
        if (last_second_ == before_[0]) {
            labels_.pairs().erase(static_cast<std::uint16_t>(last_first_));
        } else {
            if (low <= last_pair_dp) {
                labels_.pairs().insert(static_cast<std::uint16_t>(before_[0]));
            }
            last_first_ = before_[0];
        }
        last_second_ = address;
    }

    bool holds(const AddressPair& pair) const {
        if (!pointers_[pair.dp] || !labels_.in_listed_lines(pair.address)) {
            return false;
        }
        for (std::size_t i = 0; i < pair.count; ++i) {
            const std::uint16_t line = pair.lines[i];
            if ((i > 0 && labels_.labelled(line)) || labels_.entered_inside_at(line)) {
                return false;
            }
            for (std::uint32_t k = 1; k < opcode_rows[ram_[line]].length; ++k) {
                if (labels_.label_at_any(static_cast<std::uint16_t>(line + k)) !=
                    ReferenceKind::none) {
                    return false;
                }
            }
        }
        return true;
    }

    // The tables that the instruction at line reads, beyond the one its operand names; lines
    // come in ascending order.
    void note_tables_read(std::uint16_t line, const Reference& named) {
        const std::span<const TableReader> readers = layout_.readers();
        while (next_reader_ < readers.size() && readers[next_reader_].line < line) {
            ++next_reader_;
        }
        for (; next_reader_ < readers.size() && readers[next_reader_].line == line;
             ++next_reader_) {
            if (named.kind == ReferenceKind::none || named.address != readers[next_reader_].table) {
                labels_.template note_reference<recorded>(
                    line, {ReferenceKind::data, readers[next_reader_].table});
            }
        }
    }

    std::size_t next_reader_ = 0;
    const SpcRam& ram_;
    const Layout& layout_;
    const detail::SourceRoom& room_;
    bool source_;
    const SoundLayout* sound_;
    const InstructionStarts* starts_;
    LabelTable& labels_;
    const detail::AddressBits* word_breaks_;
    // The two instruction lines right before this one, the nearer first, while no other line
    // came between them; -1 for none.
    std::array<std::int32_t, 2> before_{-1, -1};
    // The last pair of "mov $dp,#" lines noted: its first line and its second.
    std::int32_t last_first_ = -1;
    std::int32_t last_second_ = -1;
    // The direct-page bytes that some listed line reads a word through.
    std::array<bool, 256> pointers_{};
};

// The name that stands for address in a line's text: its label's, where a listed line starts
// there, else that of the user's label whose bytes hold it, with the offset into them, else that
// of the line that holds it, with the offset into the line; a sample's name where one starts
// there; empty for none. A generated name goes into generated, one with an offset into room.
std::string_view name_for(const LabelTable& labels, const SoundLayout* sound, std::uint16_t address,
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

// An instruction line of the second pass, for an opcode known when compiled: a label's name in
// place of the address it refers to, where its text shows that address.
template <std::size_t Opcode>
bool list_labelled_opcode(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                          const LabelledContext& labelled, DspNames dsp, ListingStream& listing) {
    const LabelTable& labels = labelled.labels;
    // A copy of the row known when compiled, so that decoding folds its columns into the code.
    static constexpr OpcodeEntry row = opcode_rows[Opcode];
    constexpr const formatting::FormatRow& format_row = formatting::format_rows[Opcode];
    Instruction instruction;
    detail::decode_in_image(row, ram, pc, instruction);
    LineContext context{&ram, dsp, {}};
    detail::LabelName generated;
    // pcall, tcall and brk show other numbers than their targets.
    if constexpr (format_row.named_operand != formatting::no_field) {
        const Reference reference = detail::reference_in(instruction);
        if (reference.kind != ReferenceKind::none && labelled.room.names_reference(instruction)) {
            context.name =
                name_for(labels, labelled.sound, reference.address, generated, labelled.name_room);
        }
    }
    // A table's reader: its operand by the table's name and the offset from the table's start.
    if constexpr (indexes_a_word(Opcode)) {
        const std::optional<std::uint16_t> table =
            indexed_table(labelled.readers, instruction.address, Opcode);
        if (table && !labels.labelled(*table)) {
            context.name = {}; // a table outside the listed range keeps the number
        } else if (table) {
            const std::uint16_t base = instruction.operands[Opcode == 0x1F ? 0 : 1].value;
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
    if constexpr (Opcode == mov_a_immediate || Opcode == mov_y_immediate ||
                  Opcode == mov_dp_immediate) {
        const std::uint16_t address = instruction.address;
        const std::uint16_t before =
            static_cast<std::uint16_t>(address - (Opcode == mov_dp_immediate ? 3 : 2));
        const bool first = labels.pair_starts(address);
        const bool second = labels.pair_starts(before) &&
                            (ram[before] == mov_dp_immediate) == (Opcode == mov_dp_immediate);
        if (first || second) {
            const AddressPair pair = address_pair(ram, first ? address : before);
            context.name =
                name_for(labels, labelled.sound, pair.address, generated, labelled.name_room);
            context.half = pair.low_line == address ? formatting::ImmediateHalf::low
                                                    : formatting::ImmediateHalf::high;
            return formatting::commit_and_advance(
                listing,
                formatting::format_from_image(listing.line_room(), ram, address, format, dsp, true,
                                              context.name, context.half),
                pc, row.length);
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
    bool line(const InstructionLine& line, std::uint16_t& pc) {
        if (!data_.end_stretch()) {
            return false;
        }
        const LabelledListFunction lister = labelled_listers[ram_[line.address]];
        if (!format_.register_comment) {
            return lister(pc, ram_, format_, context_, {}, listing_);
        }
        return line_with_register_comment(line, pc, lister);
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
                                                      std::uint16_t& pc,
                                                      LabelledListFunction lister) {
        const bool referred = labels_.control_target(line.address);
        const DspNames names = dsp_.before_instruction(ram_, line.address, referred);
        const bool written = lister(pc, ram_, format_, context_, names, listing_);
        dsp_.after_instruction(ram_, line.address, names);
        return written;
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

// The user's names that the source uses where no label line defines them: each referred-to
// address that no listed line labels, in a user's label's bytes. Each is written once, in the
// order of its address, as "Name = $xxxx" after the header.
bool write_name_definitions(const LabelTable& labels, ListingStream& listing) {
    const UserNames* users = labels.users();
    if (users == nullptr) {
        return true;
    }
    std::vector<bool> used(users->info().labels.size());
    for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
        const auto address = static_cast<std::uint16_t>(at);
        if (labels.label_at_any(address) != ReferenceKind::none && !labels.labelled(address)) {
            if (const UserLabel* label = users->label_covering(address)) {
                used[static_cast<std::size_t>(label - users->info().labels.data())] = true;
            }
        }
    }
    std::vector<const UserLabel*> defined;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) {
            defined.push_back(&users->info().labels[i]);
        }
    }
    std::sort(defined.begin(), defined.end(),
              [](const UserLabel* a, const UserLabel* b) { return a->address < b->address; });
    for (const UserLabel* label : defined) {
        char* const start = listing.line_room().data();
        char* out = start + label->name.copy(start, 64);
        std::memcpy(out, " = $", 4);
        formatting::put_word(out + 4, label->address);
        std::memcpy(out + 8, "\r\n", 2);
        if (!listing.commit_line(static_cast<std::size_t>(out + 10 - start))) {
            return false;
        }
    }
    return true;
}

// One walk of the first pass, compiled apart with and without the user's info and a dump's data.
template <bool WithUsers, NotePass Pass>
LabelNotes<WithUsers, Pass> walk_notes(const SpcRam& ram, const ListingRange& range,
                                       const InstructionStarts* starts, const Layout& layout,
                                       const SoundLayout* sound, LabelTable& labels,
                                       const detail::AddressBits* word_breaks) {
    LabelNotes<WithUsers, Pass> notes(ram, layout, sound, starts, labels, word_breaks);
    if constexpr (WithUsers || Pass != NotePass::both) {
        detail::walk_lines<true>(range, starts, notes, sound);
    } else {
        detail::walk_lines<true, LabelNotes<false, Pass>, false>(range, starts, notes);
    }
    return notes;
}

// One walk notes what the lines list, the next what they refer to, each reference where its
// label line lists it. With the user's info, a dw line breaks before each word that a line
// refers to, so a word's line is known only once all references are: a first pair of walks finds
// the referred words' starts, the second notes the lines as they break there, each word a
// reference from the line that lists it and each reference into a word at the start of its line.
template <bool WithUsers>
void note_labels_apart(const SpcRam& ram, const ListingRange& range,
                       const InstructionStarts* starts, const Layout& layout,
                       const SoundLayout* sound, LabelTable& labels) {
    const auto note = [&](const detail::AddressBits* word_breaks) {
        walk_notes<WithUsers, NotePass::marks>(ram, range, starts, layout, sound, labels,
                                               word_breaks);
        walk_notes<WithUsers, NotePass::references>(ram, range, starts, layout, sound, labels,
                                                    word_breaks)
            .settle_pairs();
    };
    const detail::AddressBits none;
    if (!WithUsers || std::none_of(layout.users()->info().ranges.begin(),
                                   layout.users()->info().ranges.end(), [](const UserRange& r) {
                                       return r.type != RangeType::code &&
                                              r.type != RangeType::bytetable;
                                   })) {
        note(&none);
        return;
    }
    note(nullptr);
    const auto word_breaks = std::make_unique<detail::AddressBits>(labels.referred_word_starts());
    labels.clear();
    labels.forget_recorded_references();
    note(word_breaks.get());
}

// Without the user's info and a dump's data, one walk notes all; else the walks apart above.
template <bool WithUsers>
void note_all_labels(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                     const Layout& layout, const SoundLayout* sound, LabelTable& labels) {
    if (!WithUsers && sound == nullptr) {
        const auto notes =
            walk_notes<false, NotePass::both>(ram, range, starts, layout, sound, labels, nullptr);
        labels.move_inside_references();
        notes.settle_pairs();
        return;
    }
    note_labels_apart<WithUsers>(ram, range, starts, layout, sound, labels);
}

// The first pass: the label table of a listing with labels.
std::unique_ptr<LabelTable> note_labels(const SpcRam& ram, const ListingRange& range,
                                        const InstructionStarts* starts, const Layout& layout,
                                        const SoundLayout* sound) {
    // One table for the whole image.
    auto labels = std::make_unique<LabelTable>();
    labels->use_names(layout.users());
    if (layout.users() != nullptr) {
        note_all_labels<true>(ram, range, starts, layout, sound, *labels);
    } else {
        note_all_labels<false>(ram, range, starts, layout, sound, *labels);
    }
    return labels;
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
                                          !write_name_definitions(*labels, listing))) {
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
    const bool walked =
        sound == nullptr
            ? detail::walk_lines<true, LabelledLines<false>, false>(range, starts, lines)
            : detail::walk_lines<true>(range, starts, lines, sound);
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
        if (settings.run != nullptr && !write_run_comments(*settings.run, listing)) {
            return false;
        }
        PlainLines lines(ram, settings.format, listing);
        return detail::walk_listing(range, starts, lines);
    }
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

std::vector<Symbol> listing_symbols(const SpcRam& ram, const ListingRange& range,
                                    const InstructionStarts* starts,
                                    const ListingSettings& settings, const SoundFile* sound) {
    const LabelledLayout laid(ram, range, settings);
    const UserNames* const users = laid.users();
    // A dump's data are known apart from code only where the program was followed.
    std::optional<SoundLayout> sound_layout;
    if (sound != nullptr && starts != nullptr) {
        sound_layout.emplace(*sound);
    }
    const std::unique_ptr<LabelTable> labels =
        note_labels(ram, range, starts, laid.layout(), sound_layout ? &*sound_layout : nullptr);
    std::vector<Symbol> symbols;
    std::vector<bool> shown(settings.info != nullptr ? settings.info->labels.size() : 0);
    for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
        const auto address = static_cast<std::uint16_t>(at);
        if (!labels->labelled(address)) {
            continue;
        }
        const std::string_view sample =
            sound_layout ? sound_layout->name_at(address) : std::string_view{};
        if (const UserLabel* label = users != nullptr ? users->label_at(address) : nullptr) {
            symbols.push_back({address, label->name, label->size, label->comment, label->aliases});
            shown[static_cast<std::size_t>(label - users->info().labels.data())] = true;
        } else if (!sample.empty()) {
            symbols.push_back({address, std::string(sample), 1, {}, {}});
        } else {
            const detail::LabelName name = labels->name_of(address);
            symbols.push_back({address, std::string(name.data(), name.size()), 1, {}, {}});
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i]) {
            const UserLabel& label = settings.info->labels[i];
            symbols.push_back(
                {label.address, label.name, label.size, label.comment, label.aliases});
        }
    }
    return symbols;
}

void detail::note_listing_references(const SpcRam& ram, const ListingRange& range,
                                     const InstructionStarts* starts,
                                     const ListingSettings& settings, const SoundFile* sound,
                                     std::vector<LabelTable::ReferenceNote>& notes,
                                     AddressBits& labelled) {
    const LabelledLayout laid(ram, range, settings);
    const Layout& layout = laid.layout();
    // A dump's data are known apart from code only where the program was followed.
    std::optional<SoundLayout> sound_layout;
    if (sound != nullptr && starts != nullptr) {
        sound_layout.emplace(*sound);
    }
    const SoundLayout* const known = sound_layout ? &*sound_layout : nullptr;
    const auto labels = std::make_unique<LabelTable>();
    labels->use_names(layout.users());
    labels->record_references(&notes);
    if (layout.users() != nullptr) {
        note_labels_apart<true>(ram, range, starts, layout, known, *labels);
    } else {
        note_labels_apart<false>(ram, range, starts, layout, known, *labels);
    }
    for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
        if (labels->labelled(static_cast<std::uint16_t>(at))) {
            labelled.insert(static_cast<std::uint16_t>(at));
        }
    }
}

} // namespace spc700
