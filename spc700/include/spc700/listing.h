// The listing: where its lines go, one instruction's line, and the listing of a stretch of the
// image, with data lines, labels and asar's source form as its settings ask.
#pragma once

#include "spc700/decode.h"
#include "spc700/flow.h"
#include "spc700/format.h"
#include "spc700/info.h"
#include "spc700/record.h"
#include "spc700/references.h"
#include "spc700/sound.h"
#include "spc700/tables.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

namespace spc700 {

struct RunRecord;

// Where the listing's lines go. Lines are formatted straight into the stream's buffer, which is
// drained whenever it has no room left for a whole line, and by flush. A stream is a
// BufferedListing, which owns the buffer; the front end drains it into a file, tests into memory.
class ListingStream {
  public:
    ListingStream(const ListingStream&) = delete;
    ListingStream& operator=(const ListingStream&) = delete;

    // The room for the next line.
    LineRoom line_room() { return LineRoom(buffer_.data() + used_, line_capacity); }

    // Takes the first size characters of line_room() as one whole line; false when it, or any
    // line before it, could not be written. No line is longer than the room.
    bool commit_line(std::size_t size) {
        assert(size <= line_capacity);
        used_ += size;
        if (buffer_.size() - used_ < line_capacity) {
            drain_buffer();
        }
        return !failed_;
    }

    // Takes one whole line that was built elsewhere.
    bool write_line(std::span<const char> line) {
        assert(line.size() <= line_capacity);
        std::copy_n(line.data(), line.size(), line_room().data());
        return commit_line(line.size());
    }

    // Takes text of any length, whole lines or not (a long comment, a symbol file), in pieces
    // that fit the room.
    bool write_text(std::string_view text) {
        bool written = true;
        while (!text.empty()) {
            const std::string_view piece = text.substr(0, line_capacity);
            written = write_line(piece) && written;
            text.remove_prefix(piece.size());
        }
        return written;
    }

    // Drains what is buffered; false when any line could not be written.
    bool flush() {
        drain_buffer();
        return !failed_;
    }

  protected:
    ListingStream() = default;
    ~ListingStream() = default;

    // Called once, by BufferedListing, before any line: the buffer holds at least one whole line
    // and outlives the stream.
    void use_buffer(std::span<char> buffer) {
        assert(buffer.size() >= line_capacity);
        buffer_ = buffer;
    }

    // Writes lines, whole lines one after another, to where the listing goes; false when they
    // could not all be written. After a failure nothing more is drained.
    virtual bool drain(std::span<const char> lines) = 0;

  private:
    void drain_buffer() {
        if (used_ > 0 && !failed_ && !drain(buffer_.first(used_))) {
            failed_ = true;
        }
        used_ = 0;
    }

    std::span<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// A listing stream with a buffer of Size characters of its own; a class derived from it says
// where the lines go by its drain.
template <std::size_t Size>
requires(Size >= line_capacity) class BufferedListing : public ListingStream {
  protected:
    BufferedListing() { use_buffer(buffer_); }
    ~BufferedListing() = default;

  private:
    std::array<char, Size> buffer_;
};

// Writes the instruction's line, as format_line renders it, to the listing in one write and
// advances pc past it, wrapping at 16 bits, whether or not the write succeeded. Returns the
// result of the write.
bool emit_line(std::uint16_t& pc, const Instruction& instruction, const FormatSettings& format,
               ListingStream& listing);

// Lists the instruction that the image holds at pc and advances pc past it: the line that
// format_line gives for its record.
bool disassemble_one(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                     ListingStream& listing);

// Where a listing starts, and where it stops: it always lists the line at pc, and ends after the
// first line after which the address is at or above stop, or after a line that reaches the top of
// memory. A stop of 0000 stands for the top of memory. stop_given says that the stop is an
// address of its own (a "-stop x"), not merely where the loaded data end: an asar source that
// ends there asserts that its code still does.
struct ListingRange {
    std::uint16_t pc = 0x0000;
    std::uint16_t stop = 0x0000;
    bool stop_given = false;

    // The address that ends the listing once a line reaches it: the stop, or for a stop of 0000
    // the top of memory, 65,536. Every walk over a range, every line's room and Python's
    // iterators end by it.
    constexpr std::uint32_t end() const { return stop == 0x0000 ? spc_ram_size : stop; }

    // Whether the listing ends after a line from address up to next, the address after it
    // (wrapped at 16 bits, as a line past FFFF wraps): next is at or above the end, or the line
    // reached the top of memory.
    constexpr bool ends_after(std::uint16_t address, std::uint16_t next) const {
        return next < address || next >= end();
    }

    // The room that a line at address has before the listing's end: the end when it lies above
    // address, else the top of memory, for a listing that lists past its stop to its first line's
    // end.
    constexpr std::uint32_t end_above(std::uint16_t address) const {
        return end() > address ? end() : spc_ram_size;
    }
};

// The instructions that a listing of range shows when it lists no data, decoded one at a time as
// they are iterated: from range.pc, the instruction after each, ending by range.ends_after. From
// an image, bytes past FFFF come from its start; from a buffer whose first byte is at range.pc,
// they also end before an instruction that the buffer's end cuts short, and with it when it is
// empty. The image or the buffer must outlive the iteration.
class InstructionRange {
  public:
    class iterator {
      public:
        using value_type = Instruction;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() = default;

        const Instruction& operator*() const { return instruction_; }
        const Instruction* operator->() const { return &instruction_; }
        iterator& operator++() {
            if (range_.ends_after(instruction_.address, instruction_.next_address())) {
                done_ = true;
            } else {
                decode_at(instruction_.next_address());
            }
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& at, std::default_sentinel_t) { return at.done_; }

      private:
        friend class InstructionRange;
        iterator(const SpcRam* ram, std::span<const std::uint8_t> bytes, ListingRange range)
            : ram_(ram), bytes_(bytes), range_(range) {
            decode_at(range.pc);
        }
        void decode_at(std::uint16_t address) {
            if (ram_ != nullptr) {
                instruction_ = decode(*ram_, address);
                done_ = false;
                return;
            }
            const std::size_t offset = static_cast<std::size_t>(address - range_.pc);
            done_ = offset >= bytes_.size() ||
                    decode(bytes_.subspan(offset), address, instruction_) != DecodeStatus::ok;
        }

        const SpcRam* ram_ = nullptr;
        std::span<const std::uint8_t> bytes_;
        ListingRange range_;
        Instruction instruction_;
        bool done_ = true;
    };

    InstructionRange(const SpcRam& ram, const ListingRange& range) : ram_(&ram), range_(range) {}
    InstructionRange(std::span<const std::uint8_t> bytes, const ListingRange& range)
        : bytes_(bytes), range_(range) {}

    iterator begin() const { return iterator(ram_, bytes_, range_); }
    std::default_sentinel_t end() const { return {}; }

  private:
    const SpcRam* ram_ = nullptr;
    std::span<const std::uint8_t> bytes_;
    ListingRange range_;
};

inline InstructionRange instructions(const SpcRam& ram, const ListingRange& range) {
    return {ram, range};
}
inline InstructionRange instructions(std::span<const std::uint8_t> bytes,
                                     const ListingRange& range) {
    return {bytes, range};
}

// What a whole listing needs beyond its lines' settings.
struct ListingSettings {
    FormatSettings format;
    // Label lines, and names in place of the addresses that they label. A listing in asar's
    // syntax always has them, and so does one with the user's info.
    bool labels = false;
    // The user's names, comments and ranges, or nullptr; it outlives the listing.
    const Info* info = nullptr;
    // The tables that find_tables recognised, or nullptr; it outlives the listing. Each table
    // is listed as "dw" lines of its entries, which with labels are references from its lines
    // and written by name; the instructions that read a table refer to its start.
    const TableAnalysis* tables = nullptr;
    // A run of the machine over the image, or nullptr; it outlives the listing. Its comment lines
    // follow the header, a dump's summary and an asar source's name definitions: "; run: ..."
    // and one "; dsp NAME: ..." line per DSP register that it wrote, with the writing lines. With
    // register comments, a line whose accesses to dspdata reached one register only names it.
    const RunRecord* run = nullptr;

    friend bool operator==(const ListingSettings&, const ListingSettings&) = default;
};

// Writes the listing of range: every byte as part of an instruction or, given the starts that
// find_instruction_starts recorded, the instructions that start there and the other bytes as
// data lines, at most one 8-byte-aligned block's worth each. False when a line could not be
// written.
//
// With labels, every listed instruction or data byte that a listed instruction refers to is
// labelled: a label line before the line that starts there ("name:  ; " and the referring lines'
// addresses), its name in place of the address in the referring operands of words and branches,
// and data lines split before it. In asar's syntax the listing is a source that asar assembles
// into exactly the bytes of the image from range.pc to where the last line ends: four header
// lines, then each line indented by four blanks, with an instruction that would run past the
// stop or the top of memory written as data. Its data lines write each run of at least 16 equal
// bytes among consecutive data lines with no other line between them as one fill line
// ("fillbyte $xx : fill N"). When range.stop_given and pc lies below a stop other than 0000, the
// source ends with "assert pc() <= $xxxx", the stop, so that code grown past it fails to
// assemble.
//
// With the user's info, its names stand for their addresses: on the label line of any listed
// line that starts at a named address, referred to or not (a name and ":" alone where nothing
// refers to it), and in the text of any reference to an address in a label's bytes
// ("name+k"); an asar source defines the names it uses that no label line does ("Name = $xxxx")
// after its header. Comments stand on lines of their own ("; text") before the label line.
// Ranges of data are listed by their type, as "db" lines or "dw" lines of four words, in any
// walk; an instruction that would run into one is written as data up to its start.
bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const ListingSettings& settings, ListingStream& listing);

// The listing of a dump's image: the summary of the dump first, as comment lines ("; " and each
// text of sound_summary), after an asar source's header. Given starts, also its data as such:
// each directory entry a "dw" line of its words, each valid sample's BRR block a data line with
// what its header says, and the echo buffer, while written, under "; echo buffer, N bytes".
// With labels, samples are named brr_NN and their loop points brr_NN_loop.
bool write_listing(const SpcRam& ram, const ListingRange& range, const InstructionStarts* starts,
                   const ListingSettings& settings, ListingStream& listing, const SoundFile& sound);

// The labels of the listing that write_listing writes with settings (and a dump's, when given),
// and every label of the user's info, shown or not: for a symbol file.
std::vector<Symbol> listing_symbols(const SpcRam& ram, const ListingRange& range,
                                    const InstructionStarts* starts,
                                    const ListingSettings& settings,
                                    const SoundFile* sound = nullptr);

} // namespace spc700
