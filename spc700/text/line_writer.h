// The per-opcode listers, as the listing's walk reaches them.
#pragma once

#include "text_forms.h"

namespace spc700::detail {

// disassemble_one in the listing's syntax for each opcode within a listing, with the DSP names
// that the listing knows at its line.
using ListFunction = bool (*)(std::uint16_t& pc, const SpcRam& ram, const FormatSettings& format,
                              formatting::DspNames dsp, ListingStream& listing);
extern const std::array<ListFunction, 256> listers;

} // namespace spc700::detail
