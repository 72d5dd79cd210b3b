// Helpers for the tests: scratch folders, whole files, and runs of the built program.
#pragma once

#include "spc700/spc700.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix_test {

// Collects the listing's lines in memory. Its buffer holds one line, so every line is drained
// as soon as it is taken.
class RecordingListing final : public spc700::BufferedListing<spc700::line_capacity> {
  public:
    RecordingListing() = default;
    std::vector<std::string> lines;
    bool accepts = true;

  private:
    bool drain(std::span<const char> line) override {
        lines.emplace_back(line.data(), line.size());
        return accepts;
    }
};

// A fresh folder, removed with everything in it when the test ends.
class ScratchDir {
  public:
    ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir();
    std::string path(std::string_view name) const;

  private:
    std::filesystem::path root_;
};

// Collects the messages that the program's code prints in process, from construction to
// destruction; standard output again afterwards.
class MessageCapture {
  public:
    MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    ~MessageCapture();
    // Everything printed so far.
    std::string text() const;

  private:
    std::FILE* file_;
};

// A program's bytes, from their values.
std::string bytes(const std::vector<unsigned>& values);

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

struct RunResult {
    int exit_code = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Where the program's standard input comes from.
struct Stdin {
    std::string file;   // read from this file (empty: the null device)...
    bool piped = false; // ...or from a pipe that is fed `data` (POSIX only)
    std::string data;
};

// What the program's process gets besides its arguments and standard input.
struct ProcessSetup {
    // The folder that the program starts in, where relative names lead; empty for the tests' own.
    std::string folder;
    // NAME=value entries, each in place of the inherited one of its name (POSIX only).
    std::vector<std::string> environment;
    // The bytes that no file may grow past, 0 for no limit. A write past it raises SIGXFSZ, whose
    // default ends the program unless the program ignores it (POSIX only).
    std::uint64_t file_size_limit = 0;
};

// How long one run of the built program may take before it is killed and the test fails: longer
// when a tool such as valgrind runs it.
std::chrono::seconds run_time_limit();

// Runs the built program with these arguments after its name, without a controlling terminal.
// A run that outlives the time limit is killed, fails the test and gives the exit code -1.
RunResult run_ondrix(const std::vector<std::string>& arguments, const Stdin& input = {},
                     const ProcessSetup& setup = {});

// The program's ending: its exit status and standard output, and nothing on standard error.
void expect_run(const RunResult& result, int exit_code, const std::string& out);

// Runs the program as `input options... listing`, expects it to exit with 0 and print `out`,
// and returns the listing that it wrote.
std::string listing_of_run(const std::string& input, const std::vector<std::string>& options,
                           const std::string& listing, const std::string& out = "");

// The usage screen, as the program prints it before it waits for a key.
extern const std::string usage_screen;

// The line that a value which is not a hexadecimal word prints.
std::string invalid_hex_line(const std::string& text);

// The lines that a file which cannot be opened, read or written prints.
std::string open_failure_line(const std::string& name);
std::string read_failure_line(const std::string& name);
std::string write_failure_line(const std::string& name);

// Compares two listings and names the first line that differs, not the whole text.
::testing::AssertionResult same_listing(const std::string& actual, const std::string& expected);

// The bytes of a listing given as lines without their CR LF.
std::string listing_of(const std::vector<std::string>& lines);

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& folder);

// A scratch folder with an input of one nop, the listing's name beside it, and the listing that
// the run gives.
class OneNopRun : public ::testing::Test {
  protected:
    void SetUp() override { write_file(in, std::string("\x00", 1)); }
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");
    const std::string one_nop = listing_of({"0000: 00        nop"});
};

// A scratch folder for the runs with -tables on: a program loaded at load and run from there,
// and its listing compared with the lines expected.
class TablesListing : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");

    void expect_listing(const std::string& input, const std::string& load,
                        std::vector<std::string> options, const std::vector<std::string>& lines) {
        write_file(in, input);
        options.insert(options.begin(), {"-load", load, "-pc", load, "-tables", "on"});
        EXPECT_TRUE(same_listing(listing_of_run(in, options, out), listing_of(lines)));
    }
};

// The listing of a stretch of one-byte instructions, one line per address from first to last:
// the FF filler ("stop") and 00 ("nop").
std::string filler_lines(unsigned first, unsigned last);
std::string nop_lines(unsigned first, unsigned last);

} // namespace ondrix_test
