// End to end with -labels on and -asar on: label lines before the addresses that lines refer to,
// names in place of those addresses, and the listing as a source that asar assembles back into
// the image.
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ondrix_test::expect_run;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;

const std::string fixtures = std::string(ONDRIX_SOURCE_DIR) + "/tests/fixtures/";

class Labels : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");

    // Runs the program on input with these options and compares the whole listing.
    void expect_listing(const std::string& input, std::vector<std::string> options,
                        const std::string& expected) {
        write_file(in, input);
        options.insert(options.begin(), in);
        options.push_back(out);
        expect_run(run_ondrix(options), 0, "");
        EXPECT_TRUE(same_listing(read_file(out), expected));
    }
};

// Every opcode once, each followed by the bytes 12 b4 as far as its length goes, from 0400 on.
// Only branch targets fall inside the listed range; the words, the pcall targets and the
// vectors (ffff, from the filler) lie outside it.
TEST_F(Labels, GoldenListingsOfEveryOpcode) {
    struct GoldenCase {
        const char* name;
        std::vector<std::string> options;
        const char* fixture;
    };
    const std::vector<GoldenCase> cases = {
        {"asar", {"-asar", "on"}, "all_opcodes.asm"},
        {"asar_has_labels_whatever_labels_says",
         {"-labels", "off", "-asar", "on"},
         "all_opcodes.asm"},
        {"asar_with_labels", {"-labels", "on", "-asar", "on"}, "all_opcodes.asm"},
        {"asar_ignores_the_columns_and_rel",
         {"-addr", "off", "-hex", "off", "-rel", "off", "-asar", "on"},
         "all_opcodes.asm"},
        {"labels", {"-labels", "on"}, "all_opcodes_labels.s"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {fixtures + "all_opcodes.bin", "-load", "0400", "-pc",
                                              "0400"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(out);
        expect_run(run_ondrix(arguments), 0, "");
        EXPECT_TRUE(same_listing(read_file(out), read_file(fixtures + c.fixture)));
    }
}

} // namespace
