// End to end with -spc on, a dump through a pipe: what arrives is read, up to the whole dump.
#include "sound_file_test.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ondrix_test::expect_run;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::same_listing;
using ondrix_test::Stdin;
using ondrix_test::write_file;
using ondrix_test::sound_file::dump;
using ondrix_test::sound_file::loop;
using ondrix_test::sound_file::shortest_dump;
using ondrix_test::sound_file::SoundFile;

TEST_F(SoundFile, ThroughAPipe) {
    Stdin pipe;
    pipe.piped = true;
    pipe.data = dump();
    expect_run(run_ondrix({"/dev/stdin", "-spc", "on", "-stop", "0a5a", out}, pipe), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), loop));

    write_file(out, "keep");
    pipe.data = dump().substr(0, shortest_dump - 1);
    expect_run(run_ondrix({"/dev/stdin", "-spc", "on", out}, pipe), 1,
               "error: not a sound file: [/dev/stdin]\n");
    EXPECT_TRUE(same_listing(read_file(out), "keep"));
}

} // namespace
