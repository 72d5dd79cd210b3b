// analyse, the one entry to the analysis: its starts and tables are what the program lists, and
// its references every line that a label line lists, beyond the first four.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using ondrix_test::listing_of;
using ondrix_test::listing_of_run;
using ondrix_test::RecordingListing;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::write_file;
using spc700::ReferenceKind;
using namespace std::string_literals;

// The image with code at address, the rest FF as the program fills it before loading.
spc700::SpcRam image_with(std::uint16_t address, const std::string& code) {
    spc700::SpcRam ram;
    ram.fill(0xFF);
    for (std::size_t i = 0; i < code.size(); ++i) {
        ram.room_from(static_cast<std::uint16_t>(address + i))[0] =
            static_cast<std::uint8_t>(code[i]);
    }
    return ram;
}

std::string listed(const spc700::SpcRam& ram, const spc700::ListingRange& range,
                   const spc700::Analysis& analysis, spc700::ListingSettings settings) {
    settings.tables = analysis.tables ? &*analysis.tables : nullptr;
    RecordingListing listing;
    EXPECT_TRUE(spc700::write_listing(ram, range, &analysis.starts, settings, listing));
    EXPECT_TRUE(listing.flush());
    std::string text;
    for (const std::string& line : listing.lines) {
        text += line;
    }
    return text;
}

class Analyse : public ::testing::Test {
  protected:
    ScratchDir scratch;
    std::string in = scratch.path("in.bin");
    std::string out = scratch.path("out.s");
};

// Seven lines refer to 0410: three calls, bne, beq, jmp, and a load of 0411, which lies inside
// the line at 0410 and so refers to its start.
const std::string referred_program = "\x3f\x10\x04\x3f\x10\x04\x3f\x10\x04\xd0\x05\xf0\x03"
                                     "\x5f\x10\x04\xe5\x11\x04\x6f";

TEST_F(Analyse, ReferencesAreEveryLineOfALabelLine) {
    write_file(in, referred_program);
    const std::string program =
        listing_of_run(in, {"-load", "0400", "-pc", "0400", "-flow", "on", "-labels", "on"}, out);
    EXPECT_TRUE(same_listing(
        program, listing_of({"0400: 3f 10 04  call  sub_0410", "0403: 3f 10 04  call  sub_0410",
                             "0406: 3f 10 04  call  sub_0410", "0409: d0 05     bne   sub_0410",
                             "040b: f0 03     beq   sub_0410", "040d: 5f 10 04  jmp   sub_0410",
                             "sub_0410:  ; 0400, 0403, 0406, 0409 and 3 more",
                             "0410: e5 11 04  mov   a,sub_0410+1", "0413: 6f        ret"})));

    const spc700::SpcRam ram = image_with(0x0400, referred_program);
    const spc700::ListingRange range{0x0400, 0x0414};
    spc700::AnalysisSettings settings;
    settings.loaded = {0x0400, 0x0414};
    settings.listed = range;
    const std::vector<std::uint16_t> entries{0x0400};
    const spc700::Analysis analysis = spc700::analyse(ram, entries, settings);
    EXPECT_FALSE(analysis.tables);
    spc700::ListingSettings labelled;
    labelled.labels = true;
    EXPECT_EQ(listed(ram, range, analysis, labelled), program);
    const std::vector<spc700::LabelReferences> expected{{0x0410,
                                                         {{0x0400, ReferenceKind::subroutine},
                                                          {0x0403, ReferenceKind::subroutine},
                                                          {0x0406, ReferenceKind::subroutine},
                                                          {0x0409, ReferenceKind::location},
                                                          {0x040B, ReferenceKind::location},
                                                          {0x040D, ReferenceKind::location},
                                                          {0x0410, ReferenceKind::data}}}};
    EXPECT_EQ(analysis.references, expected);
    // Without a listing to label, none are gathered.
    settings.listed.reset();
    EXPECT_TRUE(spc700::analyse(ram, entries, settings).references.empty());
}

// A handler at 0400 and a jump at 0403 through a table built by "asl a" at 0406, whose two words
// end the loaded bytes; past them, a third word and one that names the jump's operand.
const std::string table_program = "\x6f\x1c\x5d\x1f\x06\x04\x00\x04\x00\x04"s;
const std::string past_the_loaded_end = "\x00\x04\x04\x04"s;

TEST_F(Analyse, TablesEndWithTheLoadedBytesAsTheProgramListsThem) {
    write_file(in, table_program);
    const std::string program = listing_of_run(
        in, {"-load", "0400", "-pc", "0400", "-entry", "0401", "-tables", "on"}, out);
    EXPECT_TRUE(same_listing(
        program,
        listing_of({"0400: 6f        ret", "0401: 1c        asl   a", "0402: 5d        mov   x,a",
                    "0403: 1f 06 04  jmp   ($0406+x)", "0406:           dw    $0400,$0400"})));

    const spc700::SpcRam ram = image_with(0x0400, table_program + past_the_loaded_end);
    const std::vector<std::uint16_t> entries{0x0401};
    spc700::AnalysisSettings settings;
    settings.tables = true;
    const spc700::Analysis whole = spc700::analyse(ram, entries, settings);
    ASSERT_TRUE(whole.tables);
    ASSERT_EQ(whole.tables->tables.size(), 1u);
    EXPECT_EQ(whole.tables->tables[0].entry_count, 3u);

    settings.loaded = {0x0400, 0x040A};
    const spc700::Analysis loaded = spc700::analyse(ram, entries, settings);
    ASSERT_TRUE(loaded.tables);
    ASSERT_EQ(loaded.tables->tables.size(), 1u);
    EXPECT_EQ(loaded.tables->tables[0].address, 0x0406u);
    EXPECT_EQ(loaded.tables->tables[0].entry_count, 2u);
    EXPECT_EQ(listed(ram, {0x0400, 0x040A}, loaded, {}), program);
}

} // namespace
