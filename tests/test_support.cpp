// Helpers for the tests that work the same on every platform.
#include "test_support.h"

#include "cli/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace ondrix_test {

namespace {

// Names in the tests are UTF-8, as the program receives them on every platform.
std::filesystem::path from_utf8(std::string_view name) {
    // A path built from char8_t is read as UTF-8, while one built from plain char would follow the
    // platform's own narrow encoding.
    return std::u8string(name.begin(), name.end());
}

} // namespace

ScratchDir::ScratchDir() {
    std::random_device random;
    // create_directory returns false when the folder already exists, so a name that is taken leads
    // to another random one, and a scratch folder is never shared. Other failures throw from the
    // call itself.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "ondrix-test-%08x", random());
        root_ = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(root_)) {
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

ScratchDir::~ScratchDir() {
    // The overload with an error code does not throw for a file that cannot be removed, so a
    // failed cleanup leaves files behind instead of ending the test process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string ScratchDir::path(std::string_view name) const {
    // Goes back to UTF-8 bytes, the form that write_file and read_file turn into a path again.
    const std::u8string utf8 = (root_ / from_utf8(name)).u8string();
    return {utf8.begin(), utf8.end()};
}

MessageCapture::MessageCapture() : file_(std::tmpfile()) {
    if (file_ == nullptr) {
        throw std::runtime_error("cannot make a file for the messages");
    }
    ondrix::redirect_messages(file_);
}

MessageCapture::~MessageCapture() {
    // Redirect first, close second: the other order would leave the messages pointing at a closed
    // file.
    ondrix::redirect_messages(nullptr);
    std::fclose(file_);
}

std::string MessageCapture::text() const {
    // The same stream is written by the messages and read here, and C requires a flush or a
    // reposition between the two.
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char chunk[4096];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) {
        text.append(chunk, count);
    }
    // Later messages go after the earlier ones.
    std::fseek(file_, 0, SEEK_END);
    return text;
}

std::chrono::seconds run_time_limit() {
    // Only the variable's presence counts, so an empty value also gives 300 seconds.
    return std::chrono::seconds(std::getenv("ONDRIX_TEST_WRAPPER") != nullptr ? 300 : 30);
}

std::string bytes(const std::vector<unsigned>& values) {
    std::string text;
    for (const unsigned value : values) {
        // Keeps the low eight bits: 0x1ff becomes the byte ff.
        text += static_cast<char>(value);
    }
    return text;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream file(from_utf8(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail too, so this one check covers both.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string, not as an error. Binary mode keeps
    // the CR LF of a listing intact.
    std::ifstream file(from_utf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string listing_of(const std::vector<std::string>& lines) {
    std::string listing;
    for (const std::string& line : lines) {
        listing += line;
        listing += "\r\n";
    }
    return listing;
}

void expect_run(const RunResult& result, int exit_code, const std::string& out) {
    // EXPECT rather than ASSERT, so a wrong exit code still lets both outputs be compared and
    // shown.
    EXPECT_EQ(result.exit_code, exit_code);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
}

std::string listing_of_run(const std::string& input, const std::vector<std::string>& options,
                           const std::string& listing, const std::string& out) {
    std::vector<std::string> arguments = {input};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(listing);
    // A failed expectation does not stop here: the listing is read anyway, and is empty if the run
    // wrote none.
    expect_run(run_ondrix(arguments), 0, out);
    return read_file(listing);
}

const std::string usage_screen =
    "ondrix v0.01 ~kaleth\n"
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
    "press any key...\n";

std::string invalid_hex_line(const std::string& text) {
    return "error: invalid hex code [" + text + "] - defaulting to 0000\n";
}

std::string open_failure_line(const std::string& name) { return "error opening: [" + name + "]\n"; }

std::string read_failure_line(const std::string& name) { return "error reading: [" + name + "]\n"; }

std::string write_failure_line(const std::string& name) {
    return "error writing: [" + name + "]\n";
}

::testing::AssertionResult same_listing(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t line_start = 0;
    std::size_t line_number = 1;
    // Walks the common prefix, noting where the current line starts. For "a\nbc\n" and "a\nbd\n"
    // it stops at i = 3 with line_start 2 and line_number 2, and the message shows bc against bd.
    for (std::size_t i = 0; i < actual.size() && i < expected.size() && actual[i] == expected[i];
         ++i) {
        if (actual[i] == '\n') {
            line_start = i + 1;
            ++line_number;
        }
    }
    const auto line_at = [line_start](const std::string& text) {
        const std::size_t end = text.find('\n', line_start);
        // line_start lies within the common prefix, so it is never past the end of either text and
        // substr cannot throw. A last line without a newline is cut to 80 characters.
        return text.substr(line_start, end == std::string::npos ? 80 : end - line_start);
    };
    return ::testing::AssertionFailure()
           << "listings differ at line " << line_number << ": got [" << line_at(actual)
           << "], expected [" << line_at(expected) << "]; sizes " << actual.size() << " and "
           << expected.size();
}

namespace {

std::string one_byte_lines(unsigned first, unsigned last, const std::string& bytes_and_text) {
    std::string lines;
    // Both ends are included: 0x10 to 0x11 with the nop text gives the lines for 0010 and 0011. A
    // first above last gives an empty string.
    for (unsigned address = first; address <= last; ++address) {
        char column[8];
        std::snprintf(column, sizeof column, "%04x: ", address);
        lines += column + bytes_and_text + "\r\n";
    }
    return lines;
}

} // namespace

std::string filler_lines(unsigned first, unsigned last) {
    return one_byte_lines(first, last, "ff        stop");
}

std::string nop_lines(unsigned first, unsigned last) {
    return one_byte_lines(first, last, "00        nop");
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no specified order, so sorting makes the result
    // comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ondrix_test
