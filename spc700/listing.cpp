// The listing of a stretch of the image: instruction lines, and with the flow analysis' starts
// data lines for the bytes between them, from pc until the stop rule ends it.
#include "labels.h"
#include "listing_lines.h"

namespace spc700 {

namespace {

// Lists the bytes from pc up to the next instruction start, at most one data line's worth, and
// moves pc past them.
bool emit_data_line(std::uint16_t& pc, std::uint16_t stop, const SpcRam& ram,
                    const InstructionStarts& starts, const FormatSettings& format,
                    ListingStream& listing) {
    const std::uint16_t address = pc;
    const std::uint32_t end = detail::data_line_end(address, stop, starts);
    const std::size_t size = format_data_line(listing.line_room(), address,
                                              ram.bytes().subspan(address, end - address), format);
    pc = static_cast<std::uint16_t>(end);
    return listing.commit_line(size);
}

} // namespace

bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const FormatSettings& format, ListingStream& listing) {
    if (format.labels || format.asar) {
        return write_labelled_listing(ram, range, starts, format, listing);
    }
    std::uint16_t pc = range.pc;
    // The instruction line before, for the register comment; a data line breaks the sequence.
    std::int32_t previous_line = -1;
    for (;;) {
        const std::uint16_t address = pc;
        bool written = false;
        if (starts == nullptr || starts->contains(address)) {
            written = detail::listers[ram[address]](pc, ram, format, previous_line, listing);
            previous_line = address;
        } else {
            written = emit_data_line(pc, range.stop, ram, *starts, format, listing);
            previous_line = -1;
        }
        if (!written) {
            return false;
        }
        // pc wraps only after a line that reaches the top of memory.
        const bool reached_top = pc < address;
        if (reached_top || (range.stop != 0x0000 && pc >= range.stop)) {
            return true;
        }
    }
}

} // namespace spc700
