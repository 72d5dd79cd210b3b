// A sound-file dump as a whole machine: its saved registers, its tags, its DSP registers, and
// what they say of the image: the sample directory with each sample's chain of BRR blocks, and
// the echo buffer. Read from the file's bytes; nothing is read outside them.
#pragma once

#include "spc700/record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spc700 {

// The 256-byte header, the 64 KB RAM at 100h, the 128 DSP registers at 10100h and, from 10200h,
// an extended tag chunk.
inline constexpr std::string_view sound_file_signature = "SNES-SPC700 Sound File Data";
inline constexpr std::size_t sound_file_header_size = 0x100;
inline constexpr std::size_t sound_file_image_end = sound_file_header_size + spc_ram_size;
inline constexpr std::size_t sound_file_dsp_offset = 0x10100;
inline constexpr std::size_t sound_file_xid6_offset = 0x10200;

// How the header holds its tags: not at all, or in one of the two layouts.
enum class TagForm : std::uint8_t { none, text, binary };
inline constexpr std::array<std::string_view, 3> tag_form_names{"", "text", "binary"};
constexpr std::string_view name(TagForm form) {
    return tag_form_names[static_cast<std::size_t>(form)];
}

// One item of the extended tag chunk: a number (types 0 and 4) or a string (type 1).
struct Xid6Item {
    std::uint8_t id = 0;
    std::uint8_t type = 0;
    std::uint32_t number = 0;
    std::string text;

    friend bool operator==(const Xid6Item&, const Xid6Item&) = default;
};

// The header's tags. Strings are the field's bytes up to their first 0; length and fade are
// decimal digits, as the text layout holds them or as the binary layout's numbers read.
struct SoundTags {
    std::string song, game, artist, dumper, comments;
    std::string dumped;            // the text layout's date
    std::uint32_t dumped_date = 0; // the binary layout's date, YYYYMMDD as a number; 0 for none
    std::string length = "0";      // seconds
    std::string fade = "0";        // milliseconds

    friend bool operator==(const SoundTags&, const SoundTags&) = default;
};

// Entry n of the sample directory: the words at DIR x 100h + 4n, and whether its chain of BRR
// blocks is a sample (valid), ending before chain_end.
struct SampleEntry {
    std::uint16_t start = 0;
    std::uint16_t loop = 0;
    bool valid = false;
    bool loops = false; // the chain's last block has the loop bit
    std::uint32_t chain_end = 0;

    friend bool operator==(const SampleEntry&, const SampleEntry&) = default;
};

// The echo buffer: from ESA x 100h, EDL x 2048 bytes (4 when EDL is 0), cut at the top of
// memory; the DSP writes it while FLG's bit 5 is clear.
struct EchoRegion {
    std::uint16_t start = 0;
    std::uint32_t size = 4;
    bool writes_on = false;

    std::uint32_t end() const { return start + size; }
    friend bool operator==(const EchoRegion&, const EchoRegion&) = default;
};

struct SoundFile {
    SpcRam image;
    std::uint16_t pc = 0;
    std::uint8_t a = 0, x = 0, y = 0, psw = 0, sp = 0;
    std::array<std::uint8_t, 128> dsp{}; // 0 where the file ends before them
    bool has_dsp = false; // the file holds all 128, which place the directory and the echo
    TagForm tag_form = TagForm::none;
    SoundTags tags;
    bool has_xid6 = false;
    bool xid6_damaged = false;
    std::vector<Xid6Item> xid6;
    std::uint16_t directory = 0;      // DIR x 100h
    std::vector<SampleEntry> entries; // the directory's entries, from 0
    EchoRegion echo;

    // The bytes that the program must not be decoded in: the directory's entries, every valid
    // entry's chain, and the echo buffer while its writes are on.
    std::vector<AddressRange> fenced_ranges() const;
};

// Reads a dump: at least the header and the whole RAM, beginning with the signature; nullopt
// for anything else. The DSP registers, the directory and the echo buffer follow from it.
std::optional<SoundFile> read_sound_file(std::span<const std::uint8_t> file);

// The summary of a dump: its comment lines' texts, without "; " and line ends.
std::vector<std::string> sound_summary(const SoundFile& sound);

} // namespace spc700
