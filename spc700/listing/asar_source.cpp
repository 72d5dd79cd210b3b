// The asar source's header, end and held places, and its data lines with their fill lines.
#include "asar_source.h"

#include "../text/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace spc700::detail {

// Stops at the first line the stream refuses. With org at 0000 the output begins at offset zero,
// while base makes labels and pc() count from the listing's own address.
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
    std::memcpy(start + 10, "\r\n", 2);
    // Six characters of "base $", four digits and the line ending make 12.
    return listing.commit_line(12);
}

// Compares with <=, so the assembled code may fall short of the stop but not run past it. Writing
// nothing counts as success.
bool write_source_end(const ListingRange& range, ListingStream& listing) {
    // A listing that ends at the top of memory has no stop to assert.
    if (!range.stop_given || range.end_above(range.pc) == spc_ram_size) {
        return true;
    }
    static constexpr std::string_view assertion = "    assert pc() <= $";
    char* const start = listing.line_room().data();
    std::memcpy(start, assertion.data(), assertion.size());
    formatting::put_word(start + assertion.size(), range.stop);
    std::memcpy(start + assertion.size() + 4, "\r\n", 2);
    return listing.commit_line(assertion.size() + 6);
}

// Demands equality, unlike the end's assertion: assembly fails if what precedes came out either
// shorter or longer than the listed bytes.
bool write_source_pin(std::uint16_t address, ListingStream& listing) {
    static constexpr std::string_view assertion = "    assert pc() == $";
    char* const start = listing.line_room().data();
    std::memcpy(start, assertion.data(), assertion.size());
    formatting::put_word(start + assertion.size(), address);
    std::memcpy(start + assertion.size() + 4, "\r\n", 2);
    return listing.commit_line(assertion.size() + 6);
}

// Lines are held back rather than written at once, because their last equal bytes may grow, over
// later calls, into a run that becomes one fill. The end is 32 bits wide so that it can be 10000,
// one past the top of memory.
bool SourceData::take(std::uint16_t address, std::uint32_t end) {
    if (end <= address) {
        return true;
    }
    if (open_ && address != end_) {
        // Not where the stretch ended: a stretch of its own.
        if (!close()) {
            return false;
        }
    }
    if (!open_) {
        open_ = true;
        filling_ = false;
        held_ = 0;
        held_start_ = address;
        run_start_ = address;
        // Seeding the run with the first byte makes the loop's first comparison match, so that
        // byte counts as a run of one.
        run_value_ = ram_[address];
    }
    // During a fill no line ends are needed: run_start_ and the stretch's end describe all that is
    // pending.
    if (!filling_) {
        held_ends_[held_++] = end;
    }
    for (std::uint32_t at = address; at < end; ++at) {
        const std::uint8_t byte = ram_[static_cast<std::uint16_t>(at)];
        if (byte == run_value_) {
            // The length includes the current byte, hence the + 1. The run may have begun in an
            // earlier line.
            if (!filling_ && at + 1 - run_start_ >= fill_run_bytes) {
                // Long enough: what comes before it is written, and it is filled from here on.
                if (!write_lines_up_to(run_start_)) {
                    return false;
                }
                filling_ = true;
            }
            continue;
        }
        if (filling_) {
            // The run ends here; the rest of this line is a line of its own.
            if (!write_fill(run_start_, at)) {
                return false;
            }
            // Holding resumes at the byte that broke the run. If that is the line's first byte,
            // the whole line is held.
            filling_ = false;
            held_start_ = at;
            held_ends_[0] = end;
            held_ = 1;
        }
        run_start_ = at;
        run_value_ = byte;
    }
    end_ = end;
    // A line that ends before the last equal bytes can be part of no run.
    return filling_ || write_lines_before(run_start_);
}

// The pin matters only when the stretch ends in a fill; held data lines are written the same
// either way.
bool SourceData::close(bool pinned) {
    open_ = false;
    return filling_ ? write_fill(run_start_, end_, pinned) : write_lines_up_to(end_);
}

// Writes whole lines only. With lines held from 0200 ending at 0210 and 0220 and a limit of 0218,
// it writes 0200 to 0210 and keeps the second, now starting at 0210.
bool SourceData::write_lines_before(std::uint32_t limit) {
    std::size_t written = 0;
    while (written < held_ && held_ends_[written] <= limit) {
        if (!write_data(held_start_, held_ends_[written])) {
            return false;
        }
        held_start_ = held_ends_[written++];
    }
    std::copy(held_ends_.begin() + static_cast<std::ptrdiff_t>(written),
              held_ends_.begin() + static_cast<std::ptrdiff_t>(held_), held_ends_.begin());
    held_ -= written;
    return true;
}

// Cuts the line that crosses the limit and drops the rest, which a fill covers. With the same
// lines and limit it writes 0200 to 0210, then 0210 to 0218, and holds nothing afterwards.
bool SourceData::write_lines_up_to(std::uint32_t limit) {
    const std::size_t held = held_;
    held_ = 0;
    for (std::size_t i = 0; i < held && held_start_ < limit; ++i) {
        const std::uint32_t end = std::min(held_ends_[i], limit);
        if (!write_data(held_start_, end)) {
            return false;
        }
        held_start_ = end;
    }
    return true;
}

bool SourceData::write_data(std::uint32_t start, std::uint32_t end) {
    return listing_.commit_line(
        formatting::format_data_text(listing_.line_room(), static_cast<std::uint16_t>(start),
                                     ram_.bytes().subspan(start, end - start), format_));
}

// For zeros from 0200 to 0300 the plain form ends in "fill 256", the pinned one in "fill
// $0300-pc()", which lets the assembler work out the count so that the fill ends at that address
// even if the code before it changed size.
bool SourceData::write_fill(std::uint32_t start, std::uint32_t end, bool pinned) {
    static constexpr std::string_view fill_byte = "    fillbyte $";
    static constexpr std::string_view fill = " : fill ";
    static constexpr std::string_view from_here = "-pc()";
    char* const line = listing_.line_room().data();
    char* out = line;
    out = std::copy(fill_byte.begin(), fill_byte.end(), out);
    formatting::put_byte(out, run_value_);
    out = std::copy(fill.begin(), fill.end(), out + 2);
    if (!pinned) {
        out = std::to_chars(out, out + 8, end - start).ptr;
    } else {
        // Up to the place itself, the top of memory being 10000.
        *out++ = '$';
        // Four digits cannot spell 10000; narrowed to a word it would become 0000.
        if (end == spc_ram_size) {
            out = std::copy_n("10000", 5, out);
        } else {
            formatting::put_word(out, static_cast<std::uint16_t>(end));
            out += 4;
        }
        out = std::copy(from_here.begin(), from_here.end(), out);
    }
    *out++ = '\r';
    *out++ = '\n';
    return listing_.commit_line(static_cast<std::size_t>(out - line));
}

} // namespace spc700::detail
