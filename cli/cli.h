// The command-line front end: the run driver and the options reader.
#pragma once

#include "spc700/spc700.h"

#include <cstdint>

namespace ondrix {

// Carries one run from the command line to the exit status: 0 for a finished listing or the
// usage screen, 1 when a file cannot be opened, read or written.
int run_ondrix(int argc, const char* const* argv);

// Applies the option pairs between the input name and the listing name to settings.
void read_options(int argc, const char* const* argv, spc700::Settings& settings);

// Reads a hexadecimal word of any length; only its last four digits count. Anything that is not
// a hexadecimal digit prints the error line and gives 0000.
std::uint16_t parse_hex_word(const char* text);

} // namespace ondrix
