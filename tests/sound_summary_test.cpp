// End to end with -sound on: a small dump built here, with tags in both layouts, an extended tag
// chunk, a directory of three samples (one looping) and an echo buffer; its summary, its data
// listed as such, the flow fenced out of them, and the asar source that holds them in place.
#include "sound_file_test.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using ondrix_test::expect_run;
using ondrix_test::listing_of;
using ondrix_test::read_file;
using ondrix_test::run_ondrix;
using ondrix_test::same_listing;
using ondrix_test::write_file;
using ondrix_test::sound_file::header;
using ondrix_test::sound_file::SoundFile;

void put(std::string& bytes, std::size_t at, const std::string& piece) {
    bytes.replace(at, piece.size(), piece);
}

// The number's bytes, low byte first.
std::string little_endian(std::uint32_t value, std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
}

// The header with the registers and the tags in the text layout.
std::string text_header() {
    std::string bytes = header(0x04EE);
    bytes[0x23] = 26; // tags present
    put(bytes, 0x27, "\x12\x34\x56\x02\xef"s);
    put(bytes, 0x2E, "Tune \"1\"\\"s);
    put(bytes, 0x4E, "Game");
    put(bytes, 0x6E, "Dumper");
    put(bytes, 0x7E,
        "a\x01"
        "b"s);
    put(bytes, 0x9E, "2026-12-24");
    put(bytes, 0xA9, "180");
    put(bytes, 0xAC, "10000");
    put(bytes, 0xB1, "Art");
    return bytes;
}

// The same tags in the binary layout: the date as a number, length and fade as numbers.
std::string binary_header() {
    std::string bytes = text_header();
    put(bytes, 0x9E, std::string(0x33, '\0'));
    put(bytes, 0x9E, little_endian(20261224, 4));
    put(bytes, 0xA9, little_endian(180, 3));
    put(bytes, 0xAC, little_endian(10000, 4));
    put(bytes, 0xB0, "Art");
    return bytes;
}

// The RAM: code at 04ee that selects dir, writes it, selects kon through movw and reads the
// directory; the directory at 0500 and its samples from 0510; the echo buffer at 0600.
std::string ram() {
    std::string bytes(0x10000, '\xff');
    put(bytes, 0x00F1, "\x01"s);
    put(bytes, 0x00FA, "\x20\x00\x00"s);
    put(bytes, 0x04EE,
        "\x8f\x5d\xf2" // mov   $f2,#$5d
        "\x8f\x05\xf3" // mov   $f3,#$05
        "\xe8\x4c"     // mov   a,#$4c
        "\x8d\x01"     // mov   y,#$01
        "\xda\xf2"     // movw  $f2,ya
        "\xe5\x00\x05" // mov   a,$0500
        "\x2f\xfe"s);  // bra   $04fd
    // Entry 0 ends without a loop, its loop point at its start; entry 1 loops to its second
    // block; entry 2 ends at once; entry 3 starts below 0200 and ends the directory.
    put(bytes, 0x0500, "\x10\x05\x10\x05\x22\x05\x2b\x05\x34\x05\x00\x00\x00\x00\x00\x00"s);
    put(bytes, 0x0510, "\xb0\x01\x02\x03\x04\x05\x06\x07\x08"s);
    put(bytes, 0x0519, "\xb1"s + std::string(8, '\0'));
    put(bytes, 0x0522, "\xc4"s + std::string(8, '\x09'));
    put(bytes, 0x052B, "\xc3"s + std::string(8, '\x09'));
    put(bytes, 0x0534, "\x01"s + std::string(8, '\0'));
    return bytes;
}

// The DSP registers: volumes, voice 0's envelope, voice 1 on source 2, dir 05, esa 06, edl 0
// and flg 00, so the echo buffer is written.
std::string dsp() {
    std::string bytes(0x80, '\0');
    put(bytes, 0x00, "\x7f\x7f\x00\x10\x00\x8f\xe0\x7f"s);
    put(bytes, 0x0C, "\x7f"s);
    put(bytes, 0x0F, "\x7f"s);
    put(bytes, 0x14, "\x02"s);
    put(bytes, 0x1C, "\x7f"s);
    put(bytes, 0x5D, "\x05"s);
    put(bytes, 0x6D, "\x06"s);
    return bytes;
}

// An extended tag chunk: a string, a number in the field, a 32-bit number and an unknown id.
std::string xid6() {
    const std::string items = "\x01\x01\x04\x00"
                              "Xid\0"s            // song, 4 bytes
                              "\x34\x00\x12\x00"s // muted, 18
                              "\x30\x04\x04\x00"s +
                              little_endian(64000, 4) + // intro
                              "\x99\x00\x07\x00"s;      // id 99, 7
    return "xid6" + little_endian(static_cast<std::uint32_t>(items.size()), 4) + items;
}

std::string dump(const std::string& head, const std::string& chunk) {
    std::string bytes = head;
    bytes += ram();
    bytes += dsp();
    bytes += std::string(0x80, '\0');
    bytes += chunk;
    return bytes;
}

std::vector<std::string> summary(const std::vector<std::string>& tags) {
    std::vector<std::string> lines = tags;
    const std::vector<std::string> rest = {
        "; registers pc 04ee, a 12, x 34, y 56, psw 02, sp ef",
        "; dsp       mvol 7f 7f, evol 00 00, flg 00, non 00, pmon 00, eon 00, kon 00, koff 00, "
        "endx 00",
        "; dsp       dir 05, esa 06, edl 00, efb 00, fir 7f 00 00 00 00 00 00 00",
        "; voice 0   vol 7f 7f, pitch 1000, srcn 00, adsr 8f e0, gain 7f, envx 00, outx 00",
        "; voice 1   vol 00 00, pitch 0000, srcn 02, adsr 00 00, gain 00, envx 00, outx 00",
        "; voice 2   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00",
        "; voice 3   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00",
        "; voice 4   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00",
        "; voice 5   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00",
        "; voice 6   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00",
        "; voice 7   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00",
        "; io        control 01, t0div 20, t1div 00, t2div 00",
        "; samples   directory 0500, 3 entries; echo buffer 0600-0603, writes on",
    };
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
}

const std::vector<std::string> text_tags = {
    "; song      \"Tune \\\"1\\\"\\\\\"",
    "; game      \"Game\"",
    "; artist    \"Art\"",
    "; dumper    \"Dumper\"",
    "; comments  \"a\\x01b\"",
    "; dumped    \"2026-12-24\"",
    "; length    180 s, fade 10000 ms",
    "; xid6      song \"Xid\"",
    "; xid6      muted 18",
    "; xid6      intro 64000",
    "; xid6      id 99 7",
};

std::vector<std::string> joined(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(SoundFile, SummaryDataAndNamesOfADump) {
    write_file(in, dump(text_header(), xid6()));
    // Entry points in the directory and in a sample are fenced: nothing is decoded there.
    expect_run(
        run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-labels", "on", "-regs", "on",
                    "-entry", "0500", "-entry", "0510", "-stop", "053d", out}),
        0, "");
    const std::vector<std::string> lines = {
        "04ee: 8f 5d f2  mov   $f2,#$5d            ; dspaddr, dir",
        "04f1: 8f 05 f3  mov   $f3,#$05            ; dspdata (dir)",
        "04f4: e8 4c     mov   a,#$4c",
        "04f6: 8d 01     mov   y,#$01",
        "04f8: da f2     movw  $f2,ya              ; dspaddr, dspdata (kon)",
        "04fa: e5 00 05  mov   a,dat_0500",
        "loc_04fd:  ; 04fd",
        "04fd: 2f fe     bra   loc_04fd",
        "04ff:           db    $ff",
        "dat_0500:  ; 04fa",
        "0500:           dw    brr_00,brr_00",
        "0504:           dw    brr_01,brr_01_loop",
        "0508:           dw    brr_02,$0000",
        "050c:           db    $00,$00,$00,$00",
        "brr_00:  ; 0500",
        "0510:           db    $b0,$01,$02,$03,$04,$05,$06,$07,$08  ; brr shift 11, filter 0",
        "0519:           db    $b1,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 11, filter 0, end",
        "brr_01:  ; 0504",
        "0522:           db    $c4,$09,$09,$09,$09,$09,$09,$09,$09  ; brr shift 12, filter 1",
        "brr_01_loop:  ; 0504",
        "052b:           db    $c3,$09,$09,$09,$09,$09,$09,$09,$09  ; brr shift 12, filter 0, "
        "loop, end",
        "brr_02:  ; 0508",
        "0534:           db    $01,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 0, filter 0, end",
    };
    EXPECT_TRUE(same_listing(read_file(out), listing_of(joined(summary(text_tags), lines))));

    expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-asar", "on", "-pc",
                           "0500", "-stop", "0519", out}),
               0, "");
    // Only the first sample is listed, so only it is named; the source asserts the stop.
    const std::vector<std::string> source = {
        "    dw    brr_00,brr_00",
        "    dw    $0522,$052b",
        "    dw    $0534,$0000",
        "    db    $00,$00,$00,$00",
        "brr_00:  ; 0500",
        "    db    $b0,$01,$02,$03,$04,$05,$06,$07,$08  ; brr shift 11, filter 0",
        "    assert pc() <= $0519"};
    EXPECT_TRUE(same_listing(
        read_file(out),
        listing_of(
            joined(joined({"arch spc700", "norom", "org $0000", "base $0500"}, summary(text_tags)),
                   source))));

    expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-pc", "0600", "-stop",
                           "0608", out}),
               0, "");
    EXPECT_TRUE(same_listing(
        read_file(out),
        listing_of(joined(summary(text_tags),
                          {"; echo buffer, 4 bytes", "0600:           db    $ff,$ff,$ff,$ff",
                           "0604:           db    $ff,$ff,$ff,$ff"}))));
}

TEST_F(SoundFile, BinaryTagsAndDamagedChunks) {
    const std::vector<std::string> binary_tags = {"; song      \"Tune \\\"1\\\"\\\\\"",
                                                  "; game      \"Game\"",
                                                  "; artist    \"Art\"",
                                                  "; dumper    \"Dumper\"",
                                                  "; comments  \"a\\x01b\"",
                                                  "; dumped    2026-12-24",
                                                  "; length    180 s, fade 10000 ms"};
    struct ChunkCase {
        const char* name;
        std::string chunk;
        std::vector<std::string> lines;
    };
    const std::vector<ChunkCase> cases = {
        {"none", "", {}},
        {"size_past_the_file", "xid6\x09\x00\x00\x00\x01\x00\x00\x00"s, {"; xid6      damaged"}},
        {"item_past_the_chunk", "xid6\x04\x00\x00\x00\x01\x01\x08\x00"s, {"; xid6      damaged"}},
        {"other_type", "xid6\x04\x00\x00\x00\x01\x02\x00\x00"s, {"; xid6      damaged"}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, dump(binary_header(), c.chunk));
        // Without -flow on, the directory is only counted.
        expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-stop", "04f1", out}), 0, "");
        EXPECT_TRUE(
            same_listing(read_file(out), listing_of(joined(summary(joined(binary_tags, c.lines)),
                                                           {"04ee: 8f 5d f2  mov   $f2,#$5d"}))));
    }
    // Without -spc on, -sound changes nothing.
    write_file(in, dump(binary_header(), ""));
    expect_run(run_ondrix({in, "-sound", "on", "-stop", "0001", out}), 0, "");
    EXPECT_TRUE(same_listing(read_file(out), listing_of({"0000: 53 4e 45  bbc2  $4e,$0048"})));
}

// Whether the listing holds line as one of its lines.
bool holds_line(const std::string& listing, const std::string& line) {
    return ("\n" + listing).find("\n" + line + "\r\n") != std::string::npos;
}

// Each summary field from its own place: one dump each, with the line that it must give.
TEST_F(SoundFile, EachFieldFromItsPlace) {
    struct FieldCase {
        const char* name;
        std::string dump;
        std::string line;
    };
    std::string song = dump(text_header(), "");
    put(song, 0x2E, std::string(32, '\0'));
    put(song, 0x2E, "Song\x7f"s);
    std::string date = dump(binary_header(), "");
    put(date, 0x9E, little_endian(9991231, 4));
    // Length and fade 0: only the artist's first byte at b0 tells the binary layout.
    std::string artist = date;
    put(artist, 0xA9, std::string(7, '\0'));
    put(artist, 0xB0, "Bob"s);
    std::string dsp_flags = dump(text_header(), "");
    put(dsp_flags, 0x10100 + 0x3D, "\x01"s);
    put(dsp_flags, 0x10100 + 0x2D, "\x02"s);
    std::string timers = dump(text_header(), "");
    put(timers, 0x100 + 0xFA, "\x10\x20\x30"s);
    // 284 bytes of comments, 283 and the 0 after them: a chunk of 288 bytes.
    const std::string long_comments = dump(text_header(), "xid6\x20\x01\x00\x00\x07\x01\x1c\x01"s +
                                                              std::string(283, 'c') + "\0"s);
    // The header, the RAM and the DSP registers, nothing after them.
    const std::string exact = text_header() + ram() + dsp();
    const std::vector<FieldCase> cases = {
        {"song_with_byte_7f", song, "; song      \"Song\\x7f\""},
        {"year_of_three_digits", date, "; dumped    0999-12-31"},
        {"artist_at_b0", artist, "; artist    \"Bob\""},
        {"date_beside_the_artist_at_b0", artist, "; dumped    0999-12-31"},
        {"publisher", dump(text_header(), "xid6\x08\x00\x00\x00\x13\x01\x04\x00Pub\0"s),
         "; xid6      publisher \"Pub\""},
        {"noise_and_pitch_modulation", dsp_flags,
         "; dsp       mvol 7f 7f, evol 00 00, flg 00, non 01, pmon 02, eon 00, kon 00, koff 00, "
         "endx 00"},
        {"timers", timers, "; io        control 01, t0div 10, t1div 20, t2div 30"},
        // A string of three bytes takes four: the next item starts after its padding.
        {"item_after_a_padded_string",
         dump(text_header(), "xid6\x10\x00\x00\x00\x01\x01\x03\x00"
                             "Abc\0\x02\x01\x04\x00"
                             "Gam\0"s),
         "; xid6      game \"Gam\""},
        // An item longer than 256 bytes: the chunk is read far past its size field.
        {"long_comments_item", long_comments,
         "; xid6      comments \"" + std::string(283, 'c') + "\""},
        {"dsp_registers_ending_the_file", exact,
         "; samples   directory 0500, 3 entries; echo buffer 0600-0603, writes on"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, c.dump);
        expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-stop", "04f1", out}), 0, "");
        EXPECT_TRUE(holds_line(read_file(out), c.line)) << read_file(out);
    }
}

// The directory's entries and samples by the rules of validity, one small dump each: the
// directory at 0500 (dir 05), each entry set by the case, the echo buffer's writes off unless
// the case says otherwise; the line that the listing must hold.
TEST_F(SoundFile, TheDirectoryAndItsSamples) {
    struct DirectoryCase {
        const char* name;
        std::vector<std::pair<std::size_t, std::string>> ram;
        std::vector<std::pair<std::size_t, std::string>> dsp;
        std::vector<std::string> options;
        std::string line;
    };
    const std::string end_block = "\x01"s + std::string(8, '\0');
    std::string twenty_entries;
    for (int i = 0; i < 20; ++i) {
        twenty_entries += "\x00\x06\x00\x06"s;
    }
    const std::vector<std::string> listed = {"-flow", "on", "-labels", "on", "-pc", "0500"};
    const std::vector<DirectoryCase> cases = {
        // Entry 1 starts below 0200, but voice 0 plays source 1.
        {"invalid_entry_up_to_the_source_number",
         {{0x0500, "\x10\x05\x10\x05\x00\x00\x00\x00"s}, {0x0510, end_block}},
         {{0x04, "\x01"s}},
         {},
         "; samples   directory 0500, 2 entries; echo buffer 0000-0003, writes off"},
        {"invalid_first_entry_and_source_2",
         {{0x0500, std::string(12, '\0')}},
         {{0x04, "\x02"s}},
         {},
         "; samples   directory 0500, 3 entries; echo buffer 0000-0003, writes off"},
        // EDL's low four bits: 1 × 2048 bytes.
        {"echo_length_from_the_low_bits",
         {},
         {{0x6D, "\x08"s}, {0x7D, "\x11"s}},
         {},
         "; samples   directory 0500, 1 entry; echo buffer 0800-0fff, writes off"},
        // A chain whose end block ends at the top of memory.
        {"sample_ending_at_the_top",
         {{0x0500, "\xf7\xff\xf7\xff"s}, {0xFFF7, end_block}},
         {},
         listed,
         "0500:           dw    brr_00,brr_00"},
        {"sample_below_0200",
         {{0x0500, "\x80\x01\x80\x01"s}, {0x0180, end_block}},
         {},
         {"-flow", "on", "-labels", "on", "-pc", "0100", "-stop", "0190"},
         "0180:           db    $01,$00,$00,$00,$00,$00,$00,$00"},
        // The chain from 0500 runs over its own entry.
        {"sample_over_its_own_entry",
         {{0x0500, "\x00\x05\x00\x05"s}, {0x0509, "\x01"s}},
         {},
         listed,
         "0500:           dw    $0500,$0500"},
        // The echo buffer at 0600 is not written: a sample there is valid.
        {"sample_in_an_echo_buffer_without_writes",
         {{0x0500, "\x00\x06\x00\x06"s}, {0x0600, end_block}},
         {{0x6D, "\x06"s}, {0x7D, "\x01"s}},
         listed,
         "0500:           dw    brr_00,brr_00"},
        // Nor is the program fenced from it.
        {"code_in_an_echo_buffer_without_writes",
         {{0x0600, "\x2f\xfe"s}},
         {{0x6D, "\x06"s}},
         {"-flow", "on", "-entry", "0600", "-pc", "0600", "-stop", "0602"},
         "0600: 2f fe     bra   $0600"},
        // A loop point outside the chain of a sample that does not loop refers to nothing: no
        // label line before 0700.
        {"loop_word_outside_the_sample",
         {{0x0500, "\x10\x05\x00\x07"s}, {0x0510, end_block}},
         {},
         listed,
         "06f8:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff\r\n"
         "0700:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff"},
        // Twenty entries start at 0600: the lowest of them names it.
        {"twenty_entries_at_one_start",
         {{0x0500, twenty_entries}, {0x0600, end_block}},
         {{0x04, "\x13"s}},
         listed,
         "0500:           dw    brr_00,brr_00"},
        {"block_of_shift_10",
         {{0x0500, "\x10\x05\x10\x05"s}, {0x0510, "\xa1"s + std::string(8, '\0')}},
         {},
         listed,
         "0510:           db    $a1,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 10, filter 0, "
         "end"},
    };
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image(0x10000, '\xff');
        for (const auto& [at, bytes] : c.ram) {
            put(image, at, bytes);
        }
        std::string registers(0x80, '\0');
        put(registers, 0x5D, "\x05"s);
        put(registers, 0x6C, "\x20"s);
        for (const auto& [at, bytes] : c.dsp) {
            put(registers, at, bytes);
        }
        write_file(in, header(0x0400) + image + registers + std::string(0x80, '\0'));
        std::vector<std::string> options = {in, "-spc", "on", "-sound", "on"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        options.push_back(out);
        expect_run(run_ondrix(options), 0, "");
        EXPECT_TRUE(holds_line(read_file(out), c.line)) << read_file(out).substr(0, 4000);
    }
}

// A symbol file of a dump holds the samples' names.
TEST_F(SoundFile, SymbolsNameTheSamples) {
    std::string image(0x10000, '\xff');
    put(image, 0x0500, "\x00\x06\x00\x06"s);
    put(image, 0x0600, "\x01"s + std::string(8, '\0'));
    std::string registers(0x80, '\0');
    put(registers, 0x5D, "\x05"s);
    put(registers, 0x6C, "\x20"s);
    write_file(in, header(0x0400) + image + registers + std::string(0x80, '\0'));
    const std::string symbols = scratch.path("song.sym");
    expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-labels", "on",
                           "-symbols", symbols, out}),
               0, "");
    EXPECT_TRUE(holds_line(read_file(symbols), "00:0600 brr_00")) << read_file(symbols);
}

// Each text of lines with from replaced by to, once.
std::vector<std::string> replaced(std::vector<std::string> lines, const std::string& from,
                                  const std::string& to) {
    for (std::string& line : lines) {
        if (const std::size_t at = line.find(from); at != std::string::npos) {
            line.replace(at, from.size(), to);
        }
    }
    return lines;
}

TEST_F(SoundFile, EchoOverTheDirectoryAndNoDspRegisters) {
    // esa 05: the echo buffer's four bytes are the directory's first entry.
    std::string echo_over = dump(text_header(), xid6());
    echo_over[0x10100 + 0x6D] = 0x05;
    write_file(in, echo_over);
    expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-pc", "0500", "-stop",
                           "0510", out}),
               0, "");
    const std::vector<std::string> head =
        replaced(replaced(summary(text_tags), "esa 06", "esa 05"), "0600-0603", "0500-0503");
    EXPECT_TRUE(same_listing(
        read_file(out),
        listing_of(
            joined(head, {"; echo buffer, 4 bytes", "0500:           dw    $0510,$0510",
                          "0504:           dw    $0522,$052b", "0508:           dw    $0534,$0000",
                          "050c:           db    $00,$00,$00,$00"}))));

    // A dump that ends with its RAM has no DSP registers: no directory, no echo buffer written.
    write_file(in, text_header() + ram());
    expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-stop", "04f1", out}),
               0, "");
    std::vector<std::string> lines(text_tags.begin(), text_tags.end() - 4);
    lines.push_back("; registers pc 04ee, a 12, x 34, y 56, psw 02, sp ef");
    lines.push_back("; dsp       mvol 00 00, evol 00 00, flg 00, non 00, pmon 00, eon 00, kon 00, "
                    "koff 00, endx 00");
    lines.push_back("; dsp       dir 00, esa 00, edl 00, efb 00, fir 00 00 00 00 00 00 00 00");
    for (int voice = 0; voice < 8; ++voice) {
        std::string line = "; voice ";
        line += static_cast<char>('0' + voice);
        line += "   vol 00 00, pitch 0000, srcn 00, adsr 00 00, gain 00, envx 00, outx 00";
        lines.push_back(line);
    }
    lines.push_back("; io        control 01, t0div 20, t1div 00, t2div 00");
    lines.push_back("; samples   directory 0000, 0 entries; echo buffer 0000-0003, writes off");
    lines.push_back("04ee: 8f 5d f2  mov   $f2,#$5d");
    EXPECT_TRUE(same_listing(read_file(out), listing_of(lines)));
}

// In a dump's asar source the directory's first entry and the echo buffer's first byte, while it
// is written, are held where they are: an assertion right before their lines, and a run of equal
// bytes right before them fills up to them, as does a run that ends at the top of memory.
TEST_F(SoundFile, TheSourceHoldsTheDirectoryAndTheEchoBuffer) {
    const std::string as_dumped = dump(text_header(), xid6());
    // Saved at 0400 on a loop of its own, the ff filler from 0402 up to the directory.
    std::string free_ram = as_dumped;
    put(free_ram, 0x25, "\x00\x04"s);
    put(free_ram, 0x100 + 0x0400, "\x2f\xfe"s);
    put(free_ram, 0x100 + 0x04EE, std::string(0x12, '\xff'));
    std::string echo_off = as_dumped;
    echo_off[0x10100 + 0x6C] = 0x20;
    const std::vector<std::string> as_summed = summary(text_tags);
    const std::string names = scratch.path("names.info");
    write_file(names, "label { name \"Echo\"; addr $0600; comment \"the voices' echo\"; };\n");
    const std::vector<std::string> directory = {
        "    dw    brr_00,brr_00",
        "    dw    brr_01,brr_01_loop",
        "    dw    brr_02,$0000",
        "    db    $00,$00,$00,$00",
        "brr_00:  ; 0500",
        "    db    $b0,$01,$02,$03,$04,$05,$06,$07,$08  ; brr shift 11, filter 0",
        "    db    $b1,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 11, filter 0, end",
        "brr_01:  ; 0504",
        "    db    $c4,$09,$09,$09,$09,$09,$09,$09,$09  ; brr shift 12, filter 1",
        "brr_01_loop:  ; 0504",
        "    db    $c3,$09,$09,$09,$09,$09,$09,$09,$09  ; brr shift 12, filter 0, loop, end",
        "brr_02:  ; 0508",
        "    db    $01,$00,$00,$00,$00,$00,$00,$00,$00  ; brr shift 0, filter 0, end",
        // 053d to 05ff: the ff filler up to the echo buffer, and from it to the top.
        "    fillbyte $ff : fill $0600-pc()",
        "    assert pc() == $0600",
        "; echo buffer, 4 bytes",
        "    fillbyte $ff : fill $10000-pc()",
    };
    struct PinCase {
        const char* name;
        std::string dump;
        std::vector<std::string> options;
        std::vector<std::string> head; // the header and the summary
        std::vector<std::string> lines;
    };
    const auto source_head = [](const std::string& base, const std::vector<std::string>& summed) {
        return joined({"arch spc700", "norom", "org $0000", "base $" + base}, summed);
    };
    const std::vector<PinCase> cases = {
        // One ff between the code and the directory: too short to fill, so only the assertion.
        {"code_before_the_directory",
         as_dumped,
         {},
         source_head("04ee", as_summed),
         joined({"    mov   $f2,#$5d", "    mov   $f3,#$05", "    mov   a,#$4c", "    mov   y,#$01",
                 "    movw  $f2,ya", "    mov   a,dat_0500", "loc_04fd:  ; 04fd",
                 "    bra   loc_04fd", "    db    $ff", "    assert pc() == $0500",
                 "dat_0500:  ; 04fa"},
                directory)},
        {"free_ram_before_the_directory",
         free_ram,
         {},
         source_head("0400", replaced(as_summed, "pc 04ee", "pc 0400")),
         joined({"loc_0400:  ; 0400", "    bra   loc_0400", "    fillbyte $ff : fill $0500-pc()",
                 "    assert pc() == $0500"},
                directory)},
        {"start_after_the_samples",
         as_dumped,
         {"-pc", "053d"},
         source_head("053d", as_summed),
         std::vector<std::string>(directory.end() - 4, directory.end())},
        // A run that the stop ends keeps its count; the echo buffer before it is held.
        {"stop_after_the_echo_buffer",
         as_dumped,
         {"-pc", "053d", "-stop", "0700"},
         source_head("053d", as_summed),
         {"    fillbyte $ff : fill $0600-pc()", "    assert pc() == $0600",
          "; echo buffer, 4 bytes", "    fillbyte $ff : fill 256", "    assert pc() <= $0700"}},
        // The assertion comes before the echo buffer's comment, the user's and the label line.
        {"named_echo_buffer",
         as_dumped,
         {"-pc", "053d", "-info", names},
         source_head("053d", as_summed),
         {"    fillbyte $ff : fill $0600-pc()", "    assert pc() == $0600",
          "; echo buffer, 4 bytes", "; the voices' echo",
          "Echo:", "    fillbyte $ff : fill $10000-pc()"}},
        // Nothing before the first line to hold it against.
        {"start_at_the_echo_buffer",
         as_dumped,
         {"-pc", "0600"},
         source_head("0600", as_summed),
         {"; echo buffer, 4 bytes", "    fillbyte $ff : fill $10000-pc()"}},
        // An echo buffer that is not written holds nothing: one run from 053d to the top.
        {"echo_not_written",
         echo_off,
         {"-pc", "053d"},
         source_head("053d",
                     replaced(replaced(as_summed, "flg 00", "flg 20"), "writes on", "writes off")),
         {"    fillbyte $ff : fill $10000-pc()"}},
        // Without -sound on the directory and the echo buffer are plain data.
        {"without_sound",
         as_dumped,
         {"-pc", "053d", "-sound", "off"},
         source_head("053d", {}),
         {"    fillbyte $ff : fill 64195"}},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(in, c.dump);
        std::vector<std::string> options = {in,      "-spc", "on",    "-sound", "on",
                                            "-flow", "on",   "-asar", "on"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        options.push_back(out);
        expect_run(run_ondrix(options), 0, "");
        EXPECT_TRUE(same_listing(read_file(out), listing_of(joined(c.head, c.lines))));
    }
    // The listing with labels writes no assertion and keeps its data lines.
    write_file(in, as_dumped);
    expect_run(run_ondrix({in, "-spc", "on", "-sound", "on", "-flow", "on", "-labels", "on", "-pc",
                           "05f0", "-stop", "0608", out}),
               0, "");
    EXPECT_TRUE(same_listing(
        read_file(out),
        listing_of(
            joined(as_summed, {"05f0:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                               "05f8:           db    $ff,$ff,$ff,$ff,$ff,$ff,$ff,$ff",
                               "; echo buffer, 4 bytes", "0600:           db    $ff,$ff,$ff,$ff",
                               "0604:           db    $ff,$ff,$ff,$ff"}))));
}

} // namespace
