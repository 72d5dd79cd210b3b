// The options reader: name/value pairs by position, and hexadecimal words.
#include "cli/cli.h"
#include "cli/messages.h"

#include <array>
#include <string_view>

namespace ondrix {

namespace {

constexpr std::uint8_t not_a_digit = 0xFF;

// Digit value of every byte. Built by hand so that neither the locale nor the signedness of
// char can make a byte above 7F a digit.
constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_digit);
    for (std::uint8_t i = 0; i < 10; ++i) {
        values['0' + i] = i;
    }
    for (std::uint8_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::uint8_t>(10 + i);
        values['A' + i] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}();

// "on" and "off" switch a flag; any other value leaves it as it was.
void set_flag(bool& flag, std::string_view value) {
    if (value == "on") {
        flag = true;
    } else if (value == "off") {
        flag = false;
    }
}

// An on/off value that picks one of two syntaxes; any other changes nothing.
void set_syntax(spc700::Syntax& syntax, std::string_view value) {
    if (value == "on") {
        syntax = spc700::Syntax::asar;
    } else if (value == "off") {
        syntax = spc700::Syntax::listing;
    }
}

void apply_option(std::string_view name, const char* value, Settings& settings) {
    if (name == "-load") {
        settings.load = parse_hex_word(value);
    } else if (name == "-pc") {
        settings.pc = parse_hex_word(value);
        settings.pc_given = true;
    } else if (name == "-stop") {
        if (std::string_view{value} == "eof") {
            settings.stop_at_eof = true;
        } else {
            settings.stop_at_eof = false;
            settings.stop = parse_hex_word(value);
        }
    } else if (name == "-rel") {
        set_flag(settings.listing.format.branch_targets, value);
    } else if (name == "-addr") {
        set_flag(settings.listing.format.address_column, value);
    } else if (name == "-hex") {
        set_flag(settings.listing.format.byte_column, value);
    } else if (name == "-regs") {
        set_flag(settings.listing.format.register_comment, value);
    } else if (name == "-labels") {
        set_flag(settings.listing.labels, value);
    } else if (name == "-asar") {
        set_syntax(settings.listing.format.syntax, value);
    } else if (name == "-spc") {
        set_flag(settings.sound_file, value);
    } else if (name == "-sound") {
        set_flag(settings.sound_summary, value);
    } else if (name == "-flow") {
        set_flag(settings.flow, value);
    } else if (name == "-tables") {
        set_flag(settings.tables, value);
    } else if (name == "-run") {
        settings.run_seconds = parse_hex_word(value);
    } else if (name == "-entry") {
        // Unlike every other option, each entry point counts.
        settings.entries.push_back(parse_hex_word(value));
    } else if (name == "-info") {
        // Each counts, in order, as entry points do.
        settings.info_files.emplace_back(value);
    } else if (name == "-symbols") {
        settings.symbols_file = value;
    }
}

} // namespace

void read_options(int argc, const char* const* argv, Settings& settings) {
    // Pairs by position alone: (argv[2], argv[3]), (argv[4], argv[5]), ... The input name never
    // takes part; the listing name is a value when the option words are odd in number, and a
    // name without a value, ignored, when they are even.
    for (int name = 2; name + 1 < argc; name += 2) {
        apply_option(argv[name], argv[name + 1], settings);
    }
}

std::uint16_t parse_hex_word(const char* text) {
    const std::string_view digits{text};
    unsigned word = 0;
    unsigned weight = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const std::uint8_t value = digit_values[static_cast<unsigned char>(digits[i])];
        if (value == not_a_digit) {
            report_invalid_hex(text);
            return 0x0000;
        }
        // Digits before the last four must be valid but cannot change a 16-bit word.
        if (weight < 16) {
            word |= static_cast<unsigned>(value) << weight;
            weight += 4;
        }
    }
    return static_cast<std::uint16_t>(word);
}

} // namespace ondrix
