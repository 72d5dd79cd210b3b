// Every text the program shows, in one place. All of it goes to standard output.
#pragma once

#include <cstdio>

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

} // namespace ondrix
