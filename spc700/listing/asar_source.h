// The asar source's own rules: its header and its end, where its instructions must end, its
// branches beyond 0000 or FFFF, its runs of equal data bytes and the places that it holds where
// they are. Its indentation and syntax are the formatter's (Syntax::asar).
#pragma once

#include "../table/decoding.h"

#include "spc700/listing.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace spc700::detail {

// Where an asar source's instructions must end: the source cannot wrap and stops where the
// listing's range does, at the stop when it lies above pc, else at the top of memory. Inactive
// for a listing in the listing's syntax.
class SourceRoom {
  public:
    SourceRoom(const SpcRam& ram, const ListingRange& range, Syntax syntax)
        : ram_(ram), active_(syntax == Syntax::asar), room_(range.end_above(range.pc)) {}

    // The end of the bytes that the instruction at address must be written as, when it would
    // run past the room; 0 when it fits. Every line but the last starts below a stop that lies
    // above pc, so one room serves the whole walk; only the lines within three bytes of it need
    // their length.
    std::uint32_t written_as_data_until(std::uint16_t address) const {
        const bool clipped = active_ && address + 3u > room_ &&
                             address + std::uint32_t{opcode_rows[ram_[address]].length} > room_;
        return clipped ? room_ : 0;
    }

    bool is_source() const { return active_; }

    // Whether an instruction's reference is written as a name: a branch beyond 0000 or FFFF is
    // written as the address it reaches, which no label stands for.
    bool names_reference(const Instruction& instruction) const {
        return !(active_ && reaches_across_the_top(instruction));
    }

  private:
    const SpcRam& ram_;
    bool active_;
    std::uint32_t room_;
};

// The four lines before a source's first: asar's architecture, no ROM layout, and the base
// address of the first line.
bool write_source_header(std::uint16_t base, ListingStream& listing);

// The line after a source's last, when the listing ends at a stop of the user's that lies above
// pc: "assert pc() <= $xxxx", so that an edit that grows the code past the stop fails to
// assemble instead of overwriting what follows. Nothing otherwise.
bool write_source_end(const ListingRange& range, ListingStream& listing);

// The line before the lines at a place that a dump's DSP finds by address: "assert pc() ==
// $xxxx", so that an edit that grows the code before it past it fails to assemble instead of
// moving what the DSP finds there.
bool write_source_pin(std::uint16_t address, ListingStream& listing);

// The fewest equal bytes that a source writes as one fill line.
inline constexpr std::uint32_t fill_run_bytes = 16;

// A source's data lines: the bytes of consecutive data lines with no other line between them (a
// stretch) are written as the walk gives them, except that each run of at least fill_run_bytes
// equal bytes in a stretch, across the lines' boundaries, is one line "fillbyte $xx : fill N":
// the line that holds its first byte ends before it, and the line that holds the byte after it
// starts there and ends where the walk ends it. A line is held back only while its last bytes
// may still begin such a run, so at most fill_run_bytes lines wait, and each byte is looked at
// once.
class SourceData {
  public:
    SourceData(const SpcRam& ram, const FormatSettings& format, ListingStream& listing)
        : ram_(ram), format_(format), listing_(listing) {}

    // Takes the data line from address up to end, which goes on the stretch: the caller ends
    // the stretch before any other line.
    bool take(std::uint16_t address, std::uint32_t end);

    // Ends the stretch: writes what is held back. Called before every line that is not a data
    // line of the stretch, and after the last.
    bool end_stretch() { return !open_ || close(); }
    // Ends the stretch before a place that the source holds where it is, at pinned (up to the
    // top of memory): a run that reaches it is "fillbyte $xx : fill $xxxx-pc()", which fills
    // whatever room the lines before it leave, so that an edit before it moves nothing after.
    bool end_stretch_at(std::uint32_t pinned) {
        return !open_ || close(filling_ && end_ == pinned);
    }

  private:
    bool close(bool pinned = false);
    // Writes the held lines that end at or before limit, and keeps the rest.
    bool write_lines_before(std::uint32_t limit);
    // Writes the held lines up to limit, the one across it cut there, and drops the rest.
    bool write_lines_up_to(std::uint32_t limit);
    bool write_data(std::uint32_t start, std::uint32_t end);
    // The fill line of the run from start up to end; pinned, up to end whatever comes before.
    bool write_fill(std::uint32_t start, std::uint32_t end, bool pinned = false);

    const SpcRam& ram_;
    const FormatSettings& format_;
    ListingStream& listing_;
    bool open_ = false;
    // Where the stretch's bytes taken so far end.
    std::uint32_t end_ = 0;
    // The last equal bytes taken, from run_start_: once they are fill_run_bytes, filling_, and
    // written as a fill line when they end.
    std::uint32_t run_start_ = 0;
    std::uint8_t run_value_ = 0;
    bool filling_ = false;
    // The lines held back, from held_start_ on: where each ends. None while filling.
    std::uint32_t held_start_ = 0;
    std::array<std::uint32_t, fill_run_bytes> held_ends_{};
    std::size_t held_ = 0;
};

} // namespace spc700::detail
