// The command-line front end: the run settings, the run driver and the options reader.
#pragma once

#include "spc700/spc700.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix {

// The run settings, one record for the whole run: what the run driver owns, and the columns
// that it hands to the formatter.
struct Settings {
    std::uint16_t pc = 0x0000;   // address of the instruction to list next
    std::uint16_t load = 0x0000; // where the input's first byte goes in the image
    std::uint16_t stop = 0x0000; // 0000 stands for the top of memory
    bool stop_at_eof = true;     // the stop address follows the end of the loaded data
    bool pc_given = false;       // a -pc pair was read: its value beats a dump's saved counter
    bool sound_file = false;     // the input is a sound-file dump, listed from its saved counter
    bool sound_summary = false;  // a dump's summary, and with flow its samples and echo buffer
    spc700::ListingSettings listing;     // the lines' columns and syntax, and labels
    bool flow = false;                   // code apart from data, by following the program
    bool tables = false;                 // the program also followed through its tables
    std::uint16_t run_seconds = 0;       // the seconds of sound time to run the program; 0 for none
    std::vector<std::uint16_t> entries;  // where the program is followed from, in option order
    std::vector<std::string> info_files; // the user's knowledge, read in option order
    std::string symbols_file;            // where the listing's labels go; empty for nowhere

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Carries one run from the command line to the exit status: 0 for a finished listing or the
// usage screen, 1 when a file cannot be opened, read or written, or would be written where the
// run reads it.
int run_ondrix(int argc, const char* const* argv);

// Applies the option pairs between the input name and the listing name to settings.
void read_options(int argc, const char* const* argv, Settings& settings);

// Reads a hexadecimal word of any length; only its last four digits count. Anything that is not
// a hexadecimal digit prints the error line and gives 0000.
std::uint16_t parse_hex_word(const char* text);

// While stop_at_eof is on, the stop follows the end of the loaded data: load plus the input's
// length, or 0000, the top of memory, once that reaches 65,536.
void settle_stop(Settings& settings, std::uint64_t input_length);

} // namespace ondrix
