// The one walk over a listing's stretch of the image, which yields its lines as typed values to
// a consumer: the plain listing's writer, the label table's first pass, and the writer of the
// listing with labels in either syntax. The stop rule lives here alone.
#pragma once

#include "../sound/sound_layout.h"

#include "spc700/listing.h"

namespace spc700::detail {

// A label line before the line at address.
struct LabelLine {
    std::uint16_t address;
};

// Bytes listed as data, from address up to end; with instruction, those of an instruction that
// the line must write as data (it runs past where an asar source ends, or into a range of data);
// with brr, a sample's 9-byte block, which its header describes.
struct DataLine {
    std::uint16_t address;
    std::uint32_t end;
    bool instruction = false;
    bool brr = false;
};

// Words listed as data, from address up to end: a dump's sample directory entry.
struct WordLine {
    std::uint16_t address;
    std::uint32_t end;
};

// Words of a table of the user's, listed as a "dw" line, from address up to end, an even number
// of bytes apart.
struct TableLine {
    std::uint16_t address;
    std::uint32_t end;
};

// The line that a range of the user's lists at an address: where it ends, and whether it lists
// words; an end of 0 where no such range holds the address.
struct RangeLine {
    std::uint32_t end = 0;
    bool words = false;
};

// The comment line that heads a dump's echo buffer, before the lines at address.
struct CommentLine {
    std::uint16_t address;
};

// A place that a dump's DSP finds by address, which the lines at address reach from lines before
// them: before its comment and label lines, so that an asar source can hold it where it is.
struct PinLine {
    std::uint16_t address;
};

// The instruction at address.
struct InstructionLine {
    std::uint16_t address;
};

// The first address after a data line that starts at address: the next instruction start, the
// next multiple of 8, or the listing's end when it lies above address, whichever comes first;
// never past the top of memory, which is a multiple of 8.
inline std::uint32_t data_line_end(std::uint16_t address, const ListingRange& range,
                                   const InstructionStarts& starts) {
    const std::uint32_t block_end = (address | (data_line_bytes - 1)) + 1u;
    return starts.first_in(address + 1u, std::min(block_end, range.end_above(address)));
}

// A consumer of the walk's lines answers, for the line at an address, whether a label line
// comes first (labelled), what line a range of the user's lists there (range_line), where a data
// line ends (data_end, given where it would end without labels), and where an instruction that
// must be written as data ends (written_as_data_until, 0 for one written as an instruction); and
// takes each line (line), advancing pc past an instruction. Each line returns false when it
// could not be written.
template <typename Lines>
concept ListingLines = requires(Lines& lines, std::uint16_t address, std::uint16_t& pc) {
    { lines.labelled(address) } -> std::same_as<bool>;
    { lines.range_line(address) } -> std::same_as<RangeLine>;
    { lines.line(TableLine{address, 0}) } -> std::same_as<bool>;
    { lines.data_end(address, std::uint32_t{}) } -> std::same_as<std::uint32_t>;
    { lines.written_as_data_until(address) } -> std::same_as<std::uint32_t>;
    { lines.line(LabelLine{address}) } -> std::same_as<bool>;
    { lines.line(DataLine{address, 0}) } -> std::same_as<bool>;
    { lines.line(InstructionLine{address}, pc) } -> std::same_as<bool>;
};

// A consumer that also takes the lines of a dump's data: the directory's words, the samples'
// blocks, the echo buffer's comment and the places that the DSP finds by address.
template <typename Lines>
concept SoundLines = ListingLines<Lines> && requires(Lines& lines, std::uint16_t address) {
    { lines.line(WordLine{address, 0}) } -> std::same_as<bool>;
    { lines.line(CommentLine{address}) } -> std::same_as<bool>;
    { lines.line(PinLine{address}) } -> std::same_as<bool>;
};

// The line of a dump's data at address, which no instruction starts, given where a data line
// would end there: a directory entry's words or a sample's block, when they fit before the stop
// and the next instruction start, else data up to the next of their boundaries.
template <SoundLines Lines>
inline bool sound_data_line(const SoundLayout& layout, std::uint16_t address, std::uint32_t end,
                            const ListingRange& range, const InstructionStarts& starts,
                            Lines& lines, std::uint16_t& pc) {
    const SoundLayout::Mark mark = layout.mark_at(address);
    const std::uint32_t room = starts.first_in(address + 1u, range.end_above(address));
    const std::uint32_t size = mark == SoundLayout::Mark::entry ? 4 : 9;
    if ((mark == SoundLayout::Mark::entry || mark == SoundLayout::Mark::block) &&
        address + size <= room) {
        pc = static_cast<std::uint16_t>(address + size);
        return mark == SoundLayout::Mark::entry
                   ? lines.line(WordLine{address, address + size})
                   : lines.line(DataLine{address, address + size, false, true});
    }
    end = lines.data_end(address, layout.boundary_in(address + 1u, end));
    pc = static_cast<std::uint16_t>(end);
    return lines.line(DataLine{address, end});
}

// Walks the listing of range: from range.pc, every line, until the first line after which the
// address reaches the stop, or a line that reaches the top of memory (range.ends_after). Given
// starts, the bytes where no instruction starts are data lines. False when a line could not be
// written. Without Followed, starts are known to be absent. With Sound, given starts and a dump's
// layout, its data are listed as such, the echo buffer under its comment line, and a place that
// the DSP finds by address is a pin line where a line after the first starts there; the walk is
// compiled apart for it, so that other listings skip its checks.
template <bool Followed, ListingLines Lines, bool Sound = SoundLines<Lines>>
[[gnu::always_inline]] inline bool walk_lines(const ListingRange& range,
                                              const InstructionStarts* starts, Lines& lines,
                                              const SoundLayout* layout = nullptr) {
    // A copy that no line can reach, so that its end is worked out once for the whole walk.
    const ListingRange bounds = range;
    for (std::uint16_t pc = range.pc;;) {
        const std::uint16_t address = pc;
        const bool data = Followed && starts != nullptr && !starts->contains(address);
        if constexpr (Followed && Sound) {
            if (layout != nullptr && address != range.pc && layout->pins(address) &&
                !lines.line(PinLine{address})) {
                return false;
            }
            if (data && layout != nullptr && layout->heads_echo(address) &&
                !lines.line(CommentLine{address})) {
                return false;
            }
        }
        if (lines.labelled(address) && !lines.line(LabelLine{address})) {
            return false;
        }
        bool written = false;
        if (const RangeLine range_line = lines.range_line(address); range_line.end != 0) {
            written = range_line.words ? lines.line(TableLine{address, range_line.end})
                                       : lines.line(DataLine{address, range_line.end});
            pc = static_cast<std::uint16_t>(range_line.end);
        } else if (data) {
            const std::uint32_t line_end = data_line_end(address, range, *starts);
            bool sound_data = false;
            if constexpr (Sound) {
                sound_data = layout != nullptr;
                if (sound_data) {
                    written =
                        sound_data_line(*layout, address, line_end, range, *starts, lines, pc);
                }
            }
            if (!sound_data) {
                const std::uint32_t end = lines.data_end(address, line_end);
                written = lines.line(DataLine{address, end});
                pc = static_cast<std::uint16_t>(end);
            }
        } else if (const std::uint32_t end = lines.written_as_data_until(address); end != 0) {
            // Past the stop or the top of memory, or at a range of data, where the walk goes on.
            written = lines.line(DataLine{address, end, true});
            pc = static_cast<std::uint16_t>(end);
        } else {
            written = lines.line(InstructionLine{address}, pc);
        }
        if (!written) {
            return false;
        }
        if (bounds.ends_after(address, pc)) {
            return true;
        }
    }
}

} // namespace spc700::detail

namespace spc700::detail {

// The walk, compiled apart for a listing with and without starts: the plain listing's lines are
// the shortest, and the test of the starts is a good part of them.
template <ListingLines Lines>
[[gnu::always_inline]] inline bool walk_listing(const ListingRange& range,
                                                const InstructionStarts* starts, Lines& lines,
                                                const SoundLayout* layout = nullptr) {
    return starts != nullptr ? walk_lines<true>(range, starts, lines, layout)
                             : walk_lines<false>(range, starts, lines);
}

} // namespace spc700::detail
