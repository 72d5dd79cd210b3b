// The usage screen and the error lines.
#include "cli/messages.h"

#include <string>

#include <cstdio>

namespace ondrix {

namespace {

// Every text below is written through this one pointer, which messages() reads afresh on each
// call, so a redirection affects only what is printed after it.
std::FILE* redirected = nullptr;

std::FILE* messages() { return redirected != nullptr ? redirected : stdout; }

} // namespace

// Ownership stays with the caller: the stream is never closed here, so it must stay open until
// another call replaces it.
void redirect_messages(std::FILE* stream) { redirected = stream; }

void print_usage() {
    std::fputs("ondrix v0.01 ~kaleth\n"
               "usage: ondrix input.bin [-options] output.s\n"
               "\n"
               "options: [x is a word in hex - ex: c2ff]\n"
               "  -load x          : load file into spc ram position x         [default: 0000]\n"
               "  -pc   x          : set starting offset for disassembly to x  [default: 0000]\n"
               "  -stop [x  | eof] : stop disassembly at x or end of file      [default:  eof]\n"
               "  -rel  [on | off] : enable / disable relative branch resolves [default:   on]\n"
               "  -addr [on | off] : enable / disable addresses                [default:   on]\n"
               "  -hex  [on | off] : enable / disable opcode hex display       [default:   on]\n"
               "\n"
               "press any key...\n",
               messages());
    // The screen must be visible before the key wait begins.
    std::fflush(messages());
}

// Not fatal: parse_hex_word calls this and then returns 0, so "-pc 12g4" prints [12g4] whole and
// the run goes on with 0000.
void report_invalid_hex(const char* text) {
    std::fprintf(messages(), "error: invalid hex code [%s] - defaulting to 0000\n", text);
}

// Also covers a directory, and an -info file that opens but fails while being read or is too
// large.
void report_open_failure(const char* name) {
    std::fprintf(messages(), "error opening: [%s]\n", name);
}

void report_read_failure(const char* name) {
    std::fprintf(messages(), "error reading: [%s]\n", name);
}

// Reached for a failed write or close, and also when a finished file cannot be moved into place.
void report_write_failure(const char* name) {
    std::fprintf(messages(), "error writing: [%s]\n", name);
}

void report_info_error(const char* name, std::size_t line, const std::string& what) {
    // The line number as text: the C runtimes of Windows read printf's sizes each their own way.
    std::fprintf(messages(), "error: [%s]:%s: %s\n", name, std::to_string(line).c_str(),
                 what.c_str());
}

// Covers a dump that is too short, lacks the signature or is refused by read_sound_file.
void report_not_a_sound_file(const char* name) {
    std::fprintf(messages(), "error: not a sound file: [%s]\n", name);
}

// The name is the output's as the user typed it; the file read may be spelled differently, since
// same_file decides the match.
void report_read_and_written(const char* name) {
    std::fprintf(messages(), "error: [%s] is both read and written\n", name);
}

void report_listing_and_symbols(const char* name) {
    std::fprintf(messages(), "error: [%s] is both the listing and the symbol file\n", name);
}

} // namespace ondrix
