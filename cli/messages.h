// Every text the program shows, in one place. All of it goes to standard output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace ondrix {

// Sends the messages to another stream, for tests that run the program in process; nullptr
// restores standard output.
void redirect_messages(std::FILE* stream);

void print_usage();
void report_invalid_hex(const char* text);
void report_open_failure(const char* name);
void report_read_failure(const char* name);
void report_write_failure(const char* name);
void report_not_a_sound_file(const char* name);
// A file that the run would write, named where it also reads one: the listing or the symbol file
// over an -info file, the symbol file over the input.
void report_read_and_written(const char* name);
// A symbol file that the run would write where it writes the listing.
void report_listing_and_symbols(const char* name);
// The first problem in a file of the user's knowledge: "error: [FILE]:LINE: WHAT".
void report_info_error(const char* name, std::size_t line, const std::string& what);

} // namespace ondrix
