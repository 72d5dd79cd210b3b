// The per-opcode listers, as the listing's walk reaches them.
#pragma once

#include "text_forms.h"

namespace spc700::detail {

// disassemble_one in the listing's syntax for each opcode within a listing, after the
// instruction line at previous_line (-1 for none).
using ListFunction = bool (*)(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                              std::int32_t previous_line, ListingStream& listing);
extern const std::array<ListFunction, 256> listers;

} // namespace spc700::detail
