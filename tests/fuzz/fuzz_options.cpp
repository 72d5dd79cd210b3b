// Fuzzes the options reader and hex words against a second, plainer reading of the rules.
#include "cli/cli.h"
#include "cli/messages.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only for characters that is_hex_digit accepts: whatever is not 0-9 or a-f is taken as A-F, so
// 'b' and 'B' both give 11.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    return static_cast<unsigned>(c - 'A' + 10);
}

// A hex word: every character a digit, and the value of the last four.
std::uint16_t reference_hex(const std::string& text, std::string& printed) {
    // The whole word is checked before its value is taken, so a bad character ahead of the last
    // four still turns the word into 0000. The return at the first one keeps it to one message per
    // word. An empty word passes and gives 0 with nothing printed.
    for (const char c : text) {
        if (!is_hex_digit(c)) {
            printed += "error: invalid hex code [" + text + "] - defaulting to 0000\n";
            return 0;
        }
    }
    unsigned value = 0;
    // "12345" starts at index 1 and gives 2345. The test on the size keeps the unsigned
    // subtraction from wrapping for words shorter than four. Four digits at most make FFFF, so the
    // cast below loses nothing.
    for (std::size_t i = text.size() < 4 ? 0 : text.size() - 4; i < text.size(); ++i) {
        value = value * 16 + digit_value(text[i]);
    }
    return static_cast<std::uint16_t>(value);
}

void reference_flag(bool& flag, const std::string& value) {
    // Any word but "on" and "off" leaves the flag as an earlier pair or the default set it, and
    // prints nothing.
    flag = value == "on" ? true : value == "off" ? false : flag;
}

// The arguments A1..AN: pair k is (A(2k), A(2k+1)) for every k with 2k + 1 <= N.
ondrix::Settings reference_options(const std::vector<std::string>& a, std::string& printed) {
    ondrix::Settings s;
    const std::size_t n = a.size();
    // A1 is a[0] and belongs to no pair. With five arguments the pairs are a[1], a[2] and a[3],
    // a[4]; with four, the last is left unread. An option's name standing in a value's place is
    // taken as a value.
    for (std::size_t k = 1; 2 * k + 1 <= n; ++k) {
        const std::string& name = a[2 * k - 1];
        const std::string& value = a[2 * k];
        if (name == "-load") {
            s.load = reference_hex(value, printed);
        } else if (name == "-pc") {
            s.pc = reference_hex(value, printed);
            // Set even when the word was invalid and pc fell back to 0000.
            s.pc_given = true;
        } else if (name == "-stop" && value == "eof") {
            s.stop_at_eof = true;
        } else if (name == "-stop") {
            // The last -stop pair wins: an address cancels an earlier eof, while eof leaves the
            // stored address as it was.
            s.stop_at_eof = false;
            s.stop = reference_hex(value, printed);
        } else if (name == "-rel") {
            reference_flag(s.listing.format.branch_targets, value);
        } else if (name == "-addr") {
            reference_flag(s.listing.format.address_column, value);
        } else if (name == "-hex") {
            reference_flag(s.listing.format.byte_column, value);
        } else if (name == "-regs") {
            reference_flag(s.listing.format.register_comment, value);
        } else if (name == "-labels") {
            reference_flag(s.listing.labels, value);
        } else if (name == "-asar") {
            if (value == "on" || value == "off") {
                s.listing.format.syntax =
                    value == "on" ? spc700::Syntax::asar : spc700::Syntax::listing;
            }
        } else if (name == "-spc") {
            reference_flag(s.sound_file, value);
        } else if (name == "-sound") {
            reference_flag(s.sound_summary, value);
        } else if (name == "-flow") {
            reference_flag(s.flow, value);
        } else if (name == "-tables") {
            reference_flag(s.tables, value);
        } else if (name == "-entry") {
            s.entries.push_back(reference_hex(value, printed));
        } else if (name == "-run") {
            // Read as hex like the addresses, so "10" gives 16.
            s.run_seconds = reference_hex(value, printed);
        } else if (name == "-info") {
            s.info_files.push_back(value);
        } else if (name == "-symbols") {
            s.symbols_file = value;
        }
    }
    return s;
}

} // namespace

// Input: the arguments after the program's name, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ondrix_fuzz::require;
    // One empty argument to begin with, so back() is valid before the first NUL; two NULs in a row
    // make an empty argument.
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    if (arguments.size() < 2) {
        return 0;
    }
    // With the name at argv[0], arguments[0] becomes argv[1], the A1 of reference_options. The
    // pointers borrow from arguments, which must not change until read_options returns.
    std::vector<const char*> argv = {"ondrix"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }

    char* printed_buffer = nullptr;
    std::size_t printed_size = 0;
    std::FILE* printed_stream = open_memstream(&printed_buffer, &printed_size);
    ondrix::redirect_messages(printed_stream);
    ondrix::Settings settings;
    ondrix::read_options(static_cast<int>(argv.size()), argv.data(), settings);
    // Messages are turned away from the stream before it is closed. The buffer and size are
    // dependable only after fclose, so the copy comes next and the free last.
    ondrix::redirect_messages(nullptr);
    std::fclose(printed_stream);
    const std::string printed(printed_buffer, printed_size);
    std::free(printed_buffer);

    std::string expected_printed;
    const ondrix::Settings expected = reference_options(arguments, expected_printed);
    require(printed == expected_printed, "the printed lines", printed);
    require(settings == expected, "the settings", printed);
    return 0;
}
