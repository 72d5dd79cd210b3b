// End to end on POSIX systems: a listing that replaces a file keeps its permission bits and the
// links that lead to it; what is no regular file, and a file in a folder that takes no new one,
// is written in place.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using ondrix_test::expect_run;
using ondrix_test::listing_of;
using ondrix_test::names_in;
using ondrix_test::open_failure_line;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::RunResult;
using ondrix_test::same_listing;
using ondrix_test::ScratchDir;
using ondrix_test::Stdin;
using ondrix_test::write_file;

struct stat status_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status;
}

class ListingReplacement : public ondrix_test::OneNopRun {};

TEST_F(ListingReplacement, KeepsThePermissionBits) {
    write_file(out, "keep");
    ASSERT_EQ(chmod(out.c_str(), 0604), 0);
    expect_run(run_ondrix({in, out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
    EXPECT_EQ(status_of(out).st_mode & 07777, 0604u);

    // A new listing gets what fopen gives a new file.
    const mode_t mask = umask(0);
    umask(mask);
    const std::string fresh = scratch.path("fresh.s");
    expect_run(run_ondrix({in, fresh}), 0, "");
    EXPECT_EQ(status_of(fresh).st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(names_in(scratch.path("")), (std::vector<std::string>{"fresh.s", "in.bin", "out.s"}));
}

// The set-user-ID, set-group-ID and sticky bits too.
TEST_F(ListingReplacement, KeepsTheSpecialPermissionBits) {
    write_file(out, "keep");
    ASSERT_EQ(chmod(out.c_str(), 04755), 0);
    expect_run(run_ondrix({in, out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), one_nop));
    EXPECT_EQ(status_of(out).st_mode & 07777, 04755u);
}

// A symbol file that cannot be written leaves the old listing and nothing beside it.
TEST_F(ListingReplacement, NothingLeftBesideTheListingWhenTheSymbolsFail) {
    write_file(out, "keep");
    EXPECT_EQ(run_ondrix({in, "-symbols", "/dev/full", out}).exit_code, 1);
    EXPECT_EQ(read_file(out), "keep");
    EXPECT_EQ(names_in(scratch.path("")), (std::vector<std::string>{"in.bin", "out.s"}));
}

// A link's relative target is found from the link's folder, not from the working folder, even
// where the working folder holds a file by the same name.
TEST_F(ListingReplacement, ARelativeLinkLeadsFromItsOwnFolder) {
    const std::string folder = scratch.path("dir");
    const std::string work = scratch.path("work");
    std::filesystem::create_directories(folder + "/sub");
    std::filesystem::create_directories(work + "/sub");
    write_file(folder + "/sub/real.s", "keep");
    write_file(work + "/sub/real.s", "other");
    const std::string link = folder + "/out.s";
    ASSERT_EQ(symlink("sub/real.s", link.c_str()), 0);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work);
    const RunResult result = run_ondrix({in, link});
    std::filesystem::current_path(before);
    expect_run(result, 0, "");
    EXPECT_TRUE(S_ISLNK(status_of(link).st_mode));
    EXPECT_TRUE(same_listing(read_file(folder + "/sub/real.s"), one_nop));
    EXPECT_EQ(read_file(work + "/sub/real.s"), "other");
}

TEST_F(ListingReplacement, ALinkStaysALinkToTheReplacedFile) {
    const std::string folder = scratch.path("real");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string target = folder + "/out.s";
    write_file(target, "keep");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    // Two links in a chain, relative to their own folders; and one to a file not made yet.
    const std::string link = scratch.path("link.s");
    const std::string first_link = folder + "/first.s";
    ASSERT_EQ(symlink("out.s", first_link.c_str()), 0);
    ASSERT_EQ(symlink("real/first.s", link.c_str()), 0);
    const std::string dangling = scratch.path("dangling.s");
    ASSERT_EQ(symlink("real/new.s", dangling.c_str()), 0);

    expect_run(run_ondrix({in, link}), 0, "");
    expect_run(run_ondrix({in, dangling}), 0, "");
    EXPECT_TRUE(S_ISLNK(status_of(link).st_mode));
    EXPECT_TRUE(S_ISLNK(status_of(first_link).st_mode));
    EXPECT_TRUE(S_ISLNK(status_of(dangling).st_mode));
    EXPECT_TRUE(same_listing(read_file(target), one_nop));
    EXPECT_TRUE(same_listing(read_file(folder + "/new.s"), one_nop));
    EXPECT_EQ(status_of(target).st_mode & 07777, 0640u);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"first.s", "new.s", "out.s"}));
    EXPECT_EQ(names_in(scratch.path("")),
              (std::vector<std::string>{"dangling.s", "in.bin", "link.s", "real"}));
}

TEST_F(ListingReplacement, APipeIsWrittenAsItIs) {
    const std::string fifo = scratch.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&fifo, &received] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char chunk[256];
        for (ssize_t count; fd >= 0 && (count = read(fd, chunk, sizeof chunk)) > 0;) {
            received.append(chunk, static_cast<std::size_t>(count));
        }
        if (fd >= 0) {
            close(fd);
        }
    });
    const RunResult result = run_ondrix({in, fifo});
    reader.join();
    expect_run(result, 0, "");
    EXPECT_TRUE(same_listing(received, one_nop));
    EXPECT_EQ(names_in(scratch.path("")), (std::vector<std::string>{"fifo", "in.bin"}));
}

// The same file afterwards, by its inode: /dev/stdin leads to the file that the process has
// open (as /dev/stdout and /dev/fd/N do), and a name too long to have a new file made beside it.
TEST_F(ListingReplacement, WrittenInPlaceWhereNoNewFileTakesItsPlace) {
    struct InPlaceCase {
        const char* name;
        std::string file;    // the file that holds the listing afterwards
        std::string listing; // the name the program is given
    };
    // ".NAME.ondrix-XXXXXX" is 15 bytes longer than NAME, past the 255 that a name may have.
    const std::string long_name = scratch.path(std::string(250, 'l'));
    const std::vector<InPlaceCase> cases = {
        {"standard_input", out, "/dev/stdin"},
        {"long_name", long_name, long_name},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.file, "an old listing, longer than the new one");
        const ino_t inode = status_of(c.file).st_ino;
        Stdin input;
        input.file = c.file;
        expect_run(run_ondrix({in, c.listing}, input), 0, "");
        EXPECT_TRUE(same_listing(read_file(c.file), one_nop));
        EXPECT_EQ(status_of(c.file).st_ino, inode);
        std::filesystem::remove(c.file);
        EXPECT_EQ(names_in(scratch.path("")), std::vector<std::string>{"in.bin"});
    }
}

// Permissions that a root user's process is not held to.
TEST_F(ListingReplacement, PermissionsAsForAFileWrittenDirectly) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not hold for root";
    }
    // A folder that takes no new file: its listing, writable, is written in place.
    const std::string folder = scratch.path("closed");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string listing = folder + "/out.s";
    write_file(listing, "keep");
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    expect_run(run_ondrix({in, listing}), 0, "");
    EXPECT_TRUE(same_listing(read_file(listing), one_nop));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

    // A listing that cannot be written cannot be opened, though its folder takes new files.
    write_file(out, "keep");
    ASSERT_EQ(chmod(out.c_str(), 0400), 0);
    expect_run(run_ondrix({in, out}), 1, open_failure_line(out));
    EXPECT_TRUE(same_listing(read_file(out), "keep"));
    EXPECT_EQ(names_in(scratch.path("")), (std::vector<std::string>{"closed", "in.bin", "out.s"}));
}

} // namespace
