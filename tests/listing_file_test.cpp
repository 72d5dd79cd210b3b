// The listing file's buffering: every line reaches the file, and a failed write stays failed.
#include "cli/listing_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using ondrix::ListingFile;

const std::string_view a_line = "0400: 8f 34 f2  mov   $f2,#$34\r\n";

// Far more than the file's buffer holds, so that it is written out several times.
constexpr int many_lines = 20000;

TEST(ListingFile, EveryLineReachesTheFileAcrossFlushes) {
    const ondrix_test::ScratchDir scratch;
    const std::string path = scratch.path("out.s");
    std::string expected;
    {
        ListingFile listing;
        ASSERT_TRUE(listing.create(path.c_str()));
        for (int i = 0; i < many_lines; ++i) {
            // Lines of different lengths, so that no flush falls on a round number.
            const std::string_view text = a_line.substr(static_cast<std::size_t>(i % 7));
            ASSERT_TRUE(listing.write_line(text)) << "line " << i;
            expected += text;
        }
        EXPECT_TRUE(listing.close());
    }
    EXPECT_TRUE(ondrix_test::same_listing(ondrix_test::read_file(path), expected));
}

TEST(ListingFile, ShortListingOnAFullDeviceFailsAtClose) {
    ListingFile listing;
    ASSERT_TRUE(listing.create("/dev/full"));
    // Buffered: the failure shows only when the line is written out.
    EXPECT_TRUE(listing.write_line(a_line));
    EXPECT_FALSE(listing.close());
}

TEST(ListingFile, FailedWriteFailsEveryLaterLine) {
    ListingFile listing;
    ASSERT_TRUE(listing.create("/dev/full"));
    int first_failure = -1;
    for (int i = 0; i < many_lines; ++i) {
        const bool written = listing.write_line(a_line);
        if (first_failure < 0 && !written) {
            first_failure = i;
        }
        if (first_failure >= 0) {
            ASSERT_FALSE(written) << "line " << i << " after the failure at line " << first_failure;
        }
    }
    // The first line fits in the buffer; a later one finds it full and fails to write it out.
    EXPECT_GT(first_failure, 0);
    EXPECT_FALSE(listing.close());
}

} // namespace
