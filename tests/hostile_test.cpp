// End to end against input that no one wrote on purpose: huge, empty and non-ASCII arguments,
// names that cannot be created, and inputs that are no ordinary file.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ondrix_test::expect_run;
using ondrix_test::invalid_hex_line;
using ondrix_test::listing_of;
using ondrix_test::nop_lines;
using ondrix_test::open_failure_line;
using ondrix_test::ProcessSetup;
using ondrix_test::read_failure_line;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::RunResult;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::Stdin;
using ondrix_test::write_failure_line;
using ondrix_test::write_file;

class Hostile : public ondrix_test::OneNopRun {};

TEST_F(Hostile, HugeArguments) {
    const std::string huge_name = scratch.path(std::string(100000, 'n'));
    expect_run(run_ondrix({huge_name, out}), 1, open_failure_line(huge_name));
    expect_run(run_ondrix({in, huge_name}), 1, open_failure_line(huge_name));

    // Only the last four digits count, however many come before them.
    expect_run(run_ondrix({in, "-pc", std::string(100000, 'f'), "-stop", "0000", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"ffff: ff        stop"})));

    const std::string huge_bad = std::string(99999, '0') + "x";
    expect_run(run_ondrix({in, "-load", huge_bad, out}), 0, invalid_hex_line(huge_bad));
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
}

TEST_F(Hostile, TenThousandOptionWords) {
    std::vector<std::string> arguments = {in};
    for (int i = 0; i < 5000; ++i) {
        arguments.insert(arguments.end(), {"-hex", i % 2 == 0 ? "on" : "off"});
    }
    arguments.push_back(out);
    expect_run(run_ondrix(arguments), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"0000: nop"})));

    // One word more: every pair shifts, and the last name takes the listing's name as value.
    arguments.insert(arguments.begin() + 1, "-x");
    expect_run(run_ondrix(arguments), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
}

TEST_F(Hostile, EmptyArguments) {
    expect_run(run_ondrix({"", out}), 1, open_failure_line(""));
    expect_run(run_ondrix({in, ""}), 1, open_failure_line(""));
    expect_run(run_ondrix({in, "", "", "", "", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
    expect_run(run_ondrix({in, "-load", "", "-pc", "", "-hex", "", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
}

TEST_F(Hostile, BytesAboveAsciiInNamesAndValues) {
    const std::string odd_listing = scratch.path("\xe9\xff\x80.s");
    expect_run(run_ondrix({in, "-hex", "\xef\xbd\x8f\xef\xbd\x86\xef\xbd\x86", odd_listing}), 0,
               "");
    EXPECT_TRUE(same_listing(read_file(odd_listing), one_nop));
    expect_run(run_ondrix({in, "-pc", "1\xb2", "-load", "\xe5\xe6", "-\xf0", "1", out}), 0,
               invalid_hex_line("1\xb2") + invalid_hex_line("\xe5\xe6"));
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
    const std::string odd_input = scratch.path("\xc3\x28.bin");
    expect_run(run_ondrix({odd_input, out}), 1, open_failure_line(odd_input));
}

TEST_F(Hostile, ListingsThatCannotBeCreated) {
    write_file(out, "keep");
    const std::vector<std::string> listings = {
        scratch.path("none/out.s"),          // a missing folder
        in + "/out.s",                       // under a regular file
        scratch.path(std::string(300, 'l')), // a name longer than a file system allows
        scratch.path(""),                    // a folder
        // a folder, named without the slash
        std::filesystem::path(scratch.path("")).parent_path().string(),
    };
    for (const std::string& listing : listings) {
        SCOPED_TRACE(listing.substr(0, 80));
        expect_run(run_ondrix({in, listing}), 1, open_failure_line(listing));
    }
    EXPECT_TRUE(same_listing(read_file(in), std::string("\x00", 1)));
}

TEST_F(Hostile, FifoAsInput) {
    const std::string fifo = scratch.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ssize_t written = -1;
    std::thread writer([&fifo, &written] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        const char bytes[] = {'\xe8', '\x12', '\x00'};
        if (fd >= 0) {
            written = write(fd, bytes, sizeof bytes);
            close(fd);
        }
    });
    const RunResult result = run_ondrix({fifo, out});
    writer.join();
    EXPECT_EQ(written, 3);
    expect_run(result, 0, "");
    EXPECT_TRUE(same_listing(read_file(out),
                             listing_of({"0000: e8 12     mov   a,#$12", "0002: 00        nop"})));
}

TEST_F(Hostile, DirectoryAsInputNamedWithoutSlash) {
    const std::string folder = scratch.path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    expect_run(run_ondrix({folder, out}), 1, open_failure_line(folder));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A device that opens but fails every read, as Linux's tun device does before it is set up.
TEST_F(Hostile, ReadFailureIsReportedAndCreatesNoListing) {
    const std::string device = "/dev/net/tun";
    std::FILE* probe = std::fopen(device.c_str(), "rb");
    if (probe == nullptr) {
        GTEST_SKIP() << device << " cannot be opened here";
    }
    std::fclose(probe);
    write_file(out, "keep");
    expect_run(run_ondrix({device, out}), 1, read_failure_line(device));
    EXPECT_TRUE(same_listing(read_file(out), "keep"));
}

// Many of Linux's /sys files report a size of a page but deliver only a few bytes: the stop still
// follows the reported size, and the bytes never delivered keep the filler.
TEST_F(Hostile, ShortReadOfARegularFileKeepsItsLength) {
    std::string found;
    std::uintmax_t size = 0;
    for (const char* candidate :
         {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) {
            continue;
        }
        size = std::filesystem::file_size(candidate, error);
        // Room for the last delivered instruction to end well before the stop.
        if (!error && size <= 0x10000 && read_file(candidate).size() + 3 <= size) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) {
        GTEST_SKIP() << "no file here delivers fewer bytes than its size";
    }
    SCOPED_TRACE(found);
    expect_run(run_ondrix({found, out}), 0, "");
    const std::string listing = read_file(out);
    // The last address before the stop, load 0000 + size.
    char last_line[32];
    std::snprintf(last_line, sizeof last_line, "%04x: ff        stop\r\n",
                  static_cast<unsigned>(size - 1));
    const std::string_view expected = last_line;
    ASSERT_GE(listing.size(), expected.size());
    EXPECT_EQ(listing.substr(listing.size() - expected.size()), expected);
}

// The close of one file fails through a library preloaded into the program
// (tests/failing_close.cpp): the input's close is a read failure, the close of the new file that
// is to replace the listing (any file in the listing's folder) a write failure. Either way the
// old listing stays, and nothing is left beside it.
TEST_F(Hostile, FailedClosesAreReported) {
    const std::string folder = scratch.path("listings");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string listing = folder + "/out.s";
    struct CloseCase {
        const char* name;
        std::string failing;
        std::string printed;
        std::string written; // the listing's name on the command line
    };
    const std::vector<CloseCase> cases = {
        {"input", in, read_failure_line(in), listing},
        {"listing", folder, write_failure_line(listing), listing},
        // Written in place, with no new file: its close is checked all the same.
        {"listing_written_in_place", "/dev/null", write_failure_line("/dev/null"), "/dev/null"},
    };
    const std::string mark = scratch.path("close-failed");
    // The values already set come after the tests' own.
    const auto with_inherited = [](const std::string& name, const std::string& value) {
        const char* inherited = std::getenv(name.c_str());
        return name + "=" + value + (inherited != nullptr ? ":" + std::string(inherited) : "");
    };
    ProcessSetup process;
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(mark);
        write_file(listing, "keep");
        process.environment = {
            with_inherited("LD_PRELOAD", ONDRIX_FAILING_CLOSE_LIBRARY),
            // A sanitized program's runtime otherwise refuses to start after a preloaded library.
            with_inherited("ASAN_OPTIONS", "verify_asan_link_order=0"),
            "ONDRIX_FAILING_CLOSE=" + c.failing,
            "ONDRIX_FAILED_CLOSE_MARK=" + mark,
        };
        const RunResult result = run_ondrix({in, c.written}, {}, process);
        if (!std::filesystem::exists(mark)) {
            // No close failed: the program ran as usual, and its fclose did not come through the
            // library.
            expect_run(result, 0, "");
            GTEST_SKIP() << "the preloaded library does not reach the program's fclose here, "
                            "as in a program linked statically";
        }
        expect_run(result, 1, c.printed);
        EXPECT_TRUE(same_listing(read_file(listing), "keep"));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST_F(Hostile, StreamsAreReadAsTheyArrive) {
    Stdin pipe;
    pipe.piped = true;
    pipe.data = std::string("\x00\x00", 2);
    expect_run(run_ondrix({"/dev/stdin", out}, pipe), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0x0000, 0x0001)));

    // More than the room: the stop is the top of memory.
    pipe.data = std::string(0x10000, '\0');
    expect_run(run_ondrix({"/dev/stdin", "-load", "fff0", "-pc", "fffe", out}, pipe), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0xFFFE, 0xFFFF)));

    expect_run(run_ondrix({"/dev/zero", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), nop_lines(0x0000, 0xFFFF)));
}

TEST_F(Hostile, ListingOnAFullDevice) {
    expect_run(run_ondrix({in, "/dev/full"}), 1, write_failure_line("/dev/full"));
}

// The listing, 1,000 lines of 20 bytes, goes out in one block, of which a file-size limit lets
// only the first 4,096 bytes through. The program's own handling of the limit's signal makes it
// a write failure; the listing that was there stays whole.
TEST_F(Hostile, ListingCutShortByAFileSizeLimit) {
    write_file(in, std::string(1000, '\0'));
    write_file(out, "keep");
    ProcessSetup process;
    process.file_size_limit = 4096;
    expect_run(run_ondrix({in, out}, {}, process), 1, write_failure_line(out));
    EXPECT_TRUE(same_listing(read_file(out), "keep"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path("")),
                            std::filesystem::directory_iterator()),
              2);
}

} // namespace
