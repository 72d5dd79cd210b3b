// The first pass of a listing with labels: the walks that note what the listed lines list and
// refer to in the label table, and the address pairs that hold after them.
#include "label_notes.h"

#include "../analysis/references.h"
#include "../sound/sound_layout.h"
#include "address_pairs.h"
#include "walk.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>

namespace spc700::detail {

namespace {

// The opcodes that the first pass watches for address pairs: those that complete a pair, and
// those that read a word through the direct page, where a pair is used as a pointer.
constexpr std::array<bool, 256> pair_or_pointer = [] {
    std::array<bool, 256> rows{};
    for (std::size_t opcode = 0; opcode < rows.size(); ++opcode) {
        rows[opcode] =
            opcode == movw_dp_ya || opcode == mov_dp_immediate || reads_through_dp[opcode];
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
        if (pair_or_pointer[opcode]) {
            if (reads_through_dp[opcode]) {
                pointers_[ram_[static_cast<std::uint16_t>(line.address + 1)]] = true;
            }
            note_pair_candidate(line.address, opcode);
        }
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
void walk_notes_apart(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                      const Layout& layout, const SoundLayout* sound, LabelTable& labels) {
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
    walk_notes_apart<WithUsers>(ram, range, starts, layout, sound, labels);
}

} // namespace

void note_labels_apart(const SpcRam& ram, const ListingRange& range,
                       const InstructionStarts* starts, const Layout& layout,
                       const SoundLayout* sound, LabelTable& labels) {
    if (layout.users() != nullptr) {
        walk_notes_apart<true>(ram, range, starts, layout, sound, labels);
    } else {
        walk_notes_apart<false>(ram, range, starts, layout, sound, labels);
    }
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

} // namespace spc700::detail
