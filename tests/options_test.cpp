// The options reader's pairing and matching, and hexadecimal words.
#include "cli/cli.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

namespace ondrix {

// A record that differs is shown field by field, its words in hex as the options give them.
void PrintTo(const Settings& settings, std::ostream* os) {
    // setw holds for the next value only and so is given each time, while hex would stick to the
    // stream and is undone with dec. The value 0x0400 comes out as 0400.
    const auto word = [os](std::uint16_t value) {
        *os << std::hex << std::setw(4) << std::setfill('0') << value << std::dec;
    };
    const auto flag = [os](const char* name, bool value) {
        *os << ' ' << name << (value ? " on" : " off");
    };
    *os << "{pc ";
    // The order and grouping are for reading only. A field that takes part in the comparison but
    // is not printed would leave a failure showing two records that look the same, so a new
    // setting needs its line here too.
    word(settings.pc);
    flag("pc_given", settings.pc_given);
    *os << " load ";
    word(settings.load);
    *os << " stop ";
    word(settings.stop);
    flag("stop_at_eof", settings.stop_at_eof);
    flag("sound_file", settings.sound_file);
    flag("branch_targets", settings.listing.format.branch_targets);
    flag("address_column", settings.listing.format.address_column);
    flag("byte_column", settings.listing.format.byte_column);
    flag("register_comment", settings.listing.format.register_comment);
    flag("flow", settings.flow);
    flag("tables", settings.tables);
    *os << " entries [";
    // The separator goes before each entry but the first, so no entries print as [] and two as
    // [0500 0400].
    for (std::size_t i = 0; i < settings.entries.size(); ++i) {
        *os << (i == 0 ? "" : " ");
        word(settings.entries[i]);
    }
    *os << "]}";
}

} // namespace ondrix

namespace {

using ondrix::Settings;

struct OptionsCase {
    // Doubles as the gtest test name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    // The first is the input's name and the last the listing's; what lies between is read as pairs
    // of name and value.
    std::vector<std::string> arguments; // after the program's name
    // The complete record, not just the field under test, so an option that disturbs another field
    // fails its row as well.
    Settings expected;
    // Compared as a whole, in order; empty means that the run must print nothing.
    std::string printed;
};

// Starts from the defaults, so a row names only what its arguments change. The parameter is a
// plain function pointer, which the lambdas convert to only as long as they capture nothing.
Settings with(void (*change)(Settings&)) {
    Settings settings;
    change(settings);
    return settings;
}

// Pairs are counted off from the second argument. The last argument can end up as a value but not
// as a name: "-hex off -addr output.s" pairs -addr with output.s, which is neither on nor off and
// changes nothing, while in "-hex off -load" the -load has no partner and is just the listing. A
// missing value shifts what follows: "-hex -addr off output.s" gives the pairs (-hex, -addr) and
// (off, output.s), and neither has an effect.
const OptionsCase options_cases[] = {
    {"no_options", {"input.bin", "output.s"}, Settings{}, ""},
    {"pc",
     {"input.bin", "-pc", "0400", "output.s"},
     with([](Settings& s) {
         s.pc = 0x0400;
         // Set along with the word, since a pc of 0000 alone could not tell a given value from the
         // default.
         s.pc_given = true;
     }),
     ""},
    {"typical_run",
     {"input.bin", "-load", "0400", "-pc", "0400", "-hex", "off", "output.s"},
     with([](Settings& s) {
         // load and pc are separate settings, and a run that wants both at 0400 gives both;
         // load_does_not_move_pc below holds the other half of this rule.
         s.load = 0x0400;
         s.pc = 0x0400;
         s.pc_given = true;
         s.listing.format.byte_column = false;
     }),
     ""},
    {"unknown_name_skipped_with_value",
     {"input.bin", "-foo", "12", "-pc", "0400", "output.s"},
     with([](Settings& s) {
         s.pc = 0x0400;
         s.pc_given = true;
     }),
     ""},
    {"listing_name_as_hex_value",
     {"input.bin", "-pc", "output.s"},
     with([](Settings& s) { s.pc_given = true; }),
     ondrix_test::invalid_hex_line("output.s")},
    {"listing_name_as_flag_value", {"input.bin", "-hex", "output.s"}, Settings{}, ""},
    {"missing_value_pairs_name_with_listing",
     {"input.bin", "-hex", "off", "-addr", "output.s"},
     with([](Settings& s) { s.listing.format.byte_column = false; }),
     ""},
    {"missing_value_shifts_later_pairs",
     {"input.bin", "-hex", "-addr", "off", "output.s"},
     Settings{},
     ""},
    {"listing_named_like_an_option",
     {"input.bin", "-hex", "off", "-load"},
     with([](Settings& s) { s.listing.format.byte_column = false; }),
     ""},
    {"listing_named_like_an_option_with_even_words", {"input.bin", "-load"}, Settings{}, ""},
    {"stop_eof_after_hex_stop",
     {"input.bin", "-stop", "c2ff", "-stop", "eof", "output.s"},
     with([](Settings& s) { s.stop = 0xC2FF; }),
     ""},
    {"stop_hex_after_eof",
     {"input.bin", "-stop", "eof", "-stop", "c2ff", "output.s"},
     with([](Settings& s) {
         // A hexadecimal -stop also turns stop_at_eof off. The other way round, in the row above,
         // eof turns it on again but leaves the word c2ff where it was, which is why that row
         // still expects it.
         s.stop_at_eof = false;
         s.stop = 0xC2FF;
     }),
     ""},
    {"stop_upper_case_eof",
     {"input.bin", "-stop", "EOF", "output.s"},
     with([](Settings& s) { s.stop_at_eof = false; }),
     ondrix_test::invalid_hex_line("EOF")},
    {"stop_e0f_is_a_word",
     {"input.bin", "-stop", "e0f", "output.s"},
     with([](Settings& s) {
         // Only the exact text eof is the keyword. This value has a zero in the middle, so it is
         // three hexadecimal digits and reads as 0e0f.
         s.stop_at_eof = false;
         s.stop = 0x0E0F;
     }),
     ""},
    {"name_case_counts", {"input.bin", "-PC", "0400", "output.s"}, Settings{}, ""},
    {"no_prefix_match", {"input.bin", "-p", "0400", "-loadx", "0400", "output.s"}, Settings{}, ""},
    {"flag_value_case_counts",
     {"input.bin", "-rel", "OFF", "-addr", "On", "-hex", "1", "output.s"},
     Settings{},
     ""},
    {"flags_off",
     {"input.bin", "-rel", "off", "-addr", "off", "-hex", "off", "output.s"},
     with([](Settings& s) {
         s.listing.format.branch_targets = false;
         s.listing.format.address_column = false;
         s.listing.format.byte_column = false;
     }),
     ""},
    {"flag_back_on", {"input.bin", "-rel", "off", "-rel", "on", "output.s"}, Settings{}, ""},
    {"regs_on_then_other_value_ignored",
     {"input.bin", "-regs", "on", "-regs", "ON", "output.s"},
     with([](Settings& s) { s.listing.format.register_comment = true; }),
     ""},
    {"bad_value_leaves_a_flag_off",
     {"input.bin", "-hex", "off", "-hex", "OFF", "output.s"},
     with([](Settings& s) { s.listing.format.byte_column = false; }),
     ""},
    {"empty_value_is_zero_silently",
     {"input.bin", "-pc", "0100", "-pc", "", "output.s"},
     with([](Settings& s) { s.pc_given = true; }),
     ""},
    {"later_pair_wins",
     {"input.bin", "-pc", "0100", "-pc", "0200", "output.s"},
     with([](Settings& s) {
         // A repeated option is no error: the first value is simply overwritten, and nothing is
         // printed.
         s.pc = 0x0200;
         s.pc_given = true;
     }),
     ""},
    {"load_does_not_move_pc",
     {"input.bin", "-load", "0400", "output.s"},
     with([](Settings& s) { s.load = 0x0400; }),
     ""},
    {"bad_value_replaces_earlier_one",
     {"input.bin", "-load", "0400", "-load", "04x0", "output.s"},
     Settings{},
     ondrix_test::invalid_hex_line("04x0")},
    {"errors_in_pair_order",
     {"input.bin", "-load", "g", "-pc", "0400", "-stop", "$10", "output.s"},
     with([](Settings& s) {
         s.pc = 0x0400;
         s.pc_given = true;
         // The bad $10 still counts as a stop address, reading as 0000, so the end of the file no
         // longer applies. The bad -load likewise leaves 0000, which is the default and needs no
         // line here.
         s.stop_at_eof = false;
     }),
     ondrix_test::invalid_hex_line("g") + ondrix_test::invalid_hex_line("$10")},
    {"input_name_never_an_option", {"-pc", "0400", "output.s"}, Settings{}, ""},
    {"flow_on",
     {"input.bin", "-flow", "on", "output.s"},
     with([](Settings& s) { s.flow = true; }),
     ""},
    {"flow_bad_value_keeps_it",
     {"input.bin", "-flow", "on", "-flow", "OFF", "output.s"},
     with([](Settings& s) { s.flow = true; }),
     ""},
    {"tables_on_and_a_bad_value_keeps_it",
     {"input.bin", "-tables", "on", "-tables", "yes", "output.s"},
     with([](Settings& s) { s.tables = true; }),
     ""},
    {"entries_accumulate_in_order",
     {"input.bin", "-entry", "0500", "-pc", "0400", "-entry", "0400", "-entry", "0500", "output.s"},
     with([](Settings& s) {
         s.pc = 0x0400;
         s.pc_given = true;
         // Unlike the other options, -entry adds to a list. The order given and the repeated 0500
         // are both kept; nothing is sorted or merged at this stage.
         s.entries = {0x0500, 0x0400, 0x0500};
     }),
     ""},
    {"bad_entry_adds_0000",
     {"input.bin", "-entry", "0500", "-entry", "x1", "output.s"},
     with([](Settings& s) {
         // An unreadable entry is not skipped: its message is printed and its value, 0000, still
         // joins the list.
         s.entries = {0x0500, 0x0000};
     }),
     ondrix_test::invalid_hex_line("x1")},
    {"sound_file_on",
     {"input.bin", "-spc", "on", "output.s"},
     with([](Settings& s) { s.sound_file = true; }),
     ""},
    {"sound_file_off_after_on",
     {"input.bin", "-spc", "on", "-spc", "off", "output.s"},
     Settings{},
     ""},
    {"sound_file_other_value_keeps_it",
     {"input.bin", "-spc", "on", "-spc", "ON", "-spc", "output.s"},
     with([](Settings& s) { s.sound_file = true; }),
     ""},
    {"sound_file_name_case_counts",
     {"input.bin", "-SPC", "on", "-spcx", "on", "output.s"},
     Settings{},
     ""},
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class Options : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(Options, SetTheirFieldsAndPrintTheirErrors) {
    const OptionsCase& c = GetParam();
    // Stands for the program's name, so that the input's name lands at index 1 as it does in a
    // real run.
    std::vector<const char*> argv = {"ondrix"};
    for (const std::string& argument : c.arguments) {
        // The pointers borrow from the strings in the row, which outlive the call and are not
        // changed during it.
        argv.push_back(argument.c_str());
    }
    Settings settings;
    // Must exist before read_options runs, or the messages would be missed.
    const ondrix_test::MessageCapture messages;
    // The vector has no closing null pointer as main's argv does, so the count is the only bound
    // the reader is given.
    ondrix::read_options(static_cast<int>(argv.size()), argv.data(), settings);
    EXPECT_EQ(messages.text(), c.printed);
    // On a mismatch gtest prints both records through the PrintTo above, which it finds because
    // that function stands in the namespace of Settings.
    EXPECT_EQ(settings, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Options, ::testing::ValuesIn(options_cases),
                         [](const ::testing::TestParamInfo<OptionsCase>& param) {
                             return std::string(param.param.name);
                         });

// Whether a -pc pair was read, whatever its value: only then does it beat a dump's saved counter.
TEST(Options, NoteAnyPcPair) {
    struct PcCase {
        std::vector<std::string> arguments;
        bool given;
    };
    // What counts is the place of -pc, not its value: zz, an empty text and the listing's own name
    // all make a pair. It does not count as the input's name, as the last argument, or written
    // -PC.
    const std::vector<PcCase> cases = {
        {{"input.bin", "output.s"}, false},
        {{"input.bin", "-pc", "0400", "output.s"}, true},
        {{"input.bin", "-pc", "zz", "output.s"}, true},
        {{"input.bin", "-pc", "", "output.s"}, true},
        {{"input.bin", "-pc", "output.s"}, true},
        {{"input.bin", "-load", "0400", "-stop", "0400", "-PC", "0400", "output.s"}, false},
        {{"-pc", "0400", "output.s"}, false},
        {{"input.bin", "-hex", "off", "-pc"}, false},
    };
    for (const PcCase& c : cases) {
        std::vector<const char*> argv = {"ondrix"};
        for (const std::string& argument : c.arguments) {
            argv.push_back(argument.c_str());
        }
        // Shows the argument before the listing's name, which is the last value in most rows; the
        // row with two arguments has none.
        SCOPED_TRACE(c.arguments.size() > 2 ? c.arguments[c.arguments.size() - 2] : "none");
        // Made anew for each row, since a pc_given left on by one row would spoil the later ones
        // that expect it off.
        Settings settings;
        ::testing::internal::CaptureStdout();
        // The row with zz prints a message, which is captured here only to keep it out of the test
        // output. The capture must be ended before the next turn, because gtest does not allow a
        // second one to start while the first is open.
        ondrix::read_options(static_cast<int>(argv.size()), argv.data(), settings);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(settings.pc_given, c.given);
    }
}

struct HexCase {
    std::string text;
    // Also 0000 when the text is invalid, so this alone cannot tell a bad text from a real zero.
    std::uint16_t word;
    // Says whether a message is expected. It separates the empty text, which is 0000 in silence,
    // from g, which is 0000 with a message.
    bool valid;
};

// clang-format off
const HexCase hex_cases[] = {
    {"c2ff",                    0xC2FF, true},
    {"C2FF",                    0xC2FF, true},
    {"c2Ff",                    0xC2FF, true},
    {"400",                     0x0400, true},
    {"0",                       0x0000, true},
    {"ffff",                    0xFFFF, true},
    {"1c2ff",                   0xC2FF, true},  // digits before the last four: checked, not counted
    {"100000000",               0x0000, true},  // a 1 and eight zeros
    {"12345678",                0x5678, true},
    {"",                        0x0000, true},  // empty: 0000 without a message
    {"0x400",                   0x0000, false},
    {"$400",                    0x0000, false},
    {"g",                       0x0000, false},
    {"12g4",                    0x0000, false},
    {"g1234",                   0x0000, false}, // invalid even before the last four digits
    {" 400",                    0x0000, false},
    {"-1",                      0x0000, false},
    {"40\xE9",                  0x0000, false}, // bytes above 7F are never digits
    {"\xB9\xB9",                0x0000, false},
    {std::string(100000, 'f'),  0xFFFF, true},
};
// clang-format on

TEST(ParseHexWord, ReadsTheLastFourDigits) {
    for (const HexCase& c : hex_cases) {
        // Cut to 20 characters, or a failure on the row of 100000 digits would flood the output.
        SCOPED_TRACE(c.text.substr(0, 20));
        // One capture per row, ended with the loop body, so that a message is not counted against
        // the next row.
        const ondrix_test::MessageCapture messages;
        EXPECT_EQ(ondrix::parse_hex_word(c.text.c_str()), c.word);
        // The message must quote the text in full, including bytes above 7F.
        EXPECT_EQ(messages.text(), c.valid ? "" : ondrix_test::invalid_hex_line(c.text));
    }
}

} // namespace
