// The label table of one listing, as the library's sources share it: which listed addresses the
// listing's instruction lines refer to, by which lines, and with which kind of reference.
#pragma once

#include "instruction_text.h"

#include "spc700/spc700.h"

namespace spc700 {

namespace detail {

class LabelTable {
  public:
    // Addresses that the listing lists: where an instruction line starts, and data bytes.
    void note_instruction(std::uint16_t address);
    void note_data(std::uint16_t address);
    // One instruction line's reference; lines come in ascending order of their addresses.
    void note_reference(std::uint16_t line, const Reference& reference);

    // The label's kind at address: the strongest reference to it, when it is listed as the start
    // of an instruction or as data; none where no label stands.
    ReferenceKind label_at(std::uint16_t address) const;
    // The first label at or after from and before end, or end; end is at most 65,536.
    std::uint32_t first_label_in(std::uint32_t from, std::uint32_t end) const;
    LabelName name_of(std::uint16_t address) const;
    // The label line of address: its name, ":  ; " and the referring lines, the first four and
    // how many more; CR LF included. Returns its size.
    std::size_t write_label_line(char* out, std::uint16_t address) const;

  private:
    static constexpr std::uint8_t instruction_start = 1;
    static constexpr std::uint8_t data_byte = 2;

    std::array<std::uint8_t, spc_ram_size> roles_{};
    std::array<ReferenceKind, spc_ram_size> kinds_{};
    // The first four referring lines of each address, and how many came after the first.
    std::array<std::array<std::uint16_t, 4>, spc_ram_size> referrers_{};
    std::array<std::uint16_t, spc_ram_size> later_referrers_{};
};

} // namespace detail

// write_listing with labels: the lines of the walk with the label lines, the names, and for asar
// its header and syntax.
bool write_labelled_listing(const SpcRam& ram, const ListingRange& range,
                            const InstructionStarts* starts, const FormatSettings& format,
                            ListingStream& listing);

} // namespace spc700
