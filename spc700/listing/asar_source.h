// The asar source's own rules: its header and its end, where its instructions must end, and its
// branches beyond 0000 or FFFF. Its indentation and syntax are the formatter's (Syntax::asar).
#pragma once

#include "../table/opcode_table.h"
#include "../text/text_forms.h"

#include "spc700/listing.h"

namespace spc700::detail {

// Where an asar source's instructions must end: the source cannot wrap and stops where the
// listing's range does, at the stop when it lies above pc, else at the top of memory. Inactive
// for a listing in the listing's syntax.
class SourceRoom {
  public:
    SourceRoom(const SpcRam& ram, const ListingRange& range, Syntax syntax)
        : ram_(ram), active_(syntax == Syntax::asar),
          room_(range.stop != 0x0000 && range.pc < range.stop ? range.stop : spc_ram_size) {}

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
        return !(active_ && formatting::reaches_across_the_top(instruction));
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

} // namespace spc700::detail
