// Reading a dump: the header's registers and tags, the extended tag chunk, the DSP registers,
// and the sample directory and echo buffer that the DSP registers place in the image.
#include "spc700/sound.h"

#include <algorithm>

namespace spc700 {

namespace {

using Bytes = std::span<const std::uint8_t>;

// The DSP registers that place the samples and the echo buffer.
constexpr std::size_t dsp_flg = 0x6C;
constexpr std::size_t dsp_dir = 0x5D;
constexpr std::size_t dsp_esa = 0x6D;
constexpr std::size_t dsp_edl = 0x7D;
constexpr std::size_t voice_srcn = 0x04;
constexpr std::uint8_t echo_writes_off = 0x20;

constexpr std::size_t brr_block_size = 9;
constexpr std::uint8_t brr_end = 0x01;
constexpr std::uint8_t brr_loop = 0x02;
constexpr unsigned brr_highest_shift = 12;
// Samples below 0200 would lie in the direct pages.
constexpr std::uint16_t lowest_sample = 0x0200;
constexpr std::size_t most_entries = 256;

std::uint32_t little_endian(Bytes bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// A string field: its bytes up to the first 0 or the field's end.
std::string field_text(Bytes bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

// The header holds its length and fade as text when each of their bytes is a digit or 0.
bool holds_text_numbers(Bytes header) {
    return std::all_of(header.begin() + 0xA9, header.begin() + 0xB1,
                       [](std::uint8_t byte) { return byte == 0 || (byte >= '0' && byte <= '9'); });
}

std::string text_digits(Bytes bytes) {
    std::string digits = field_text(bytes);
    return digits.empty() ? "0" : digits;
}

void read_tags(Bytes header, SoundFile& sound) {
    constexpr std::uint8_t tags_present = 26;
    if (header[0x23] != tags_present) {
        return;
    }
    SoundTags& tags = sound.tags;
    tags.song = field_text(header.subspan(0x2E, 32));
    tags.game = field_text(header.subspan(0x4E, 32));
    tags.dumper = field_text(header.subspan(0x6E, 16));
    tags.comments = field_text(header.subspan(0x7E, 32));
    if (holds_text_numbers(header)) {
        sound.tag_form = TagForm::text;
        tags.dumped = field_text(header.subspan(0x9E, 11));
        tags.length = text_digits(header.subspan(0xA9, 3));
        tags.fade = text_digits(header.subspan(0xAC, 5));
        tags.artist = field_text(header.subspan(0xB1, 32));
    } else {
        sound.tag_form = TagForm::binary;
        tags.dumped_date = little_endian(header.subspan(0x9E, 4));
        tags.length = std::to_string(little_endian(header.subspan(0xA9, 3)));
        tags.fade = std::to_string(little_endian(header.subspan(0xAC, 4)));
        tags.artist = field_text(header.subspan(0xB0, 32));
    }
}

// The items of the chunk at its offset: each an id, a type and a 16-bit field, then for type 1
// a string of that many bytes and for type 4 a 32-bit number, padded to a multiple of 4. A
// chunk that runs past the file, an item past the chunk or another type is damaged.
void read_xid6(Bytes file, SoundFile& sound) {
    constexpr std::string_view magic = "xid6";
    if (file.size() < sound_file_xid6_offset + magic.size() ||
        !std::equal(magic.begin(), magic.end(), file.begin() + sound_file_xid6_offset)) {
        return;
    }
    sound.has_xid6 = true;
    const std::size_t data = sound_file_xid6_offset + 8;
    if (file.size() < data || little_endian(file.subspan(data - 4, 4)) > file.size() - data) {
        sound.xid6_damaged = true;
        return;
    }
    const Bytes chunk = file.subspan(data, little_endian(file.subspan(data - 4, 4)));
    std::vector<Xid6Item> items;
    for (std::size_t at = 0; at < chunk.size();) {
        if (chunk.size() - at < 4) {
            sound.xid6_damaged = true;
            return;
        }
        Xid6Item item;
        item.id = chunk[at];
        item.type = chunk[at + 1];
        const std::size_t field = chunk[at + 2] | std::size_t{chunk[at + 3]} << 8;
        at += 4;
        std::size_t size = 0;
        if (item.type == 0) {
            item.number = static_cast<std::uint32_t>(field);
        } else if (item.type == 1) {
            size = field;
        } else if (item.type == 4) {
            size = 4;
        } else {
            sound.xid6_damaged = true;
            return;
        }
        if (chunk.size() - at < size) {
            sound.xid6_damaged = true;
            return;
        }
        if (item.type == 1) {
            item.text = field_text(chunk.subspan(at, size));
        } else if (item.type == 4) {
            item.number = little_endian(chunk.subspan(at, 4));
        }
        at += (size + 3) / 4 * 4;
        items.push_back(std::move(item));
    }
    sound.xid6 = std::move(items);
}

// Whether [first, end) and [other_first, other_end) share a byte.
constexpr bool overlap(std::uint32_t first, std::uint32_t end, std::uint32_t other_first,
                       std::uint32_t other_end) {
    return first < other_end && other_first < end;
}

// Where the chain of BRR blocks from each address ends: after the first block with the end bit,
// or 0 when a block before it shifts by more than 12 or the chain runs past the image. Each
// address is worked out once, so the directory costs at most one pass over the image.
class ChainEnds {
  public:
    explicit ChainEnds(const SpcRam& image) : image_(image), ends_(spc_ram_size, unknown) {}

    std::uint32_t end_from(std::uint16_t start) {
        std::vector<std::uint32_t> path;
        std::uint32_t block = start;
        std::uint32_t end = 0;
        while (true) {
            if (block + brr_block_size > spc_ram_size) {
                break;
            }
            if (ends_[block] != unknown) {
                end = ends_[block];
                break;
            }
            path.push_back(block);
            const std::uint8_t header = image_[static_cast<std::uint16_t>(block)];
            if ((header & brr_end) != 0) {
                end = block + brr_block_size;
                break;
            }
            if ((header >> 4) > brr_highest_shift) {
                break;
            }
            block += brr_block_size;
        }
        for (const std::uint32_t at : path) {
            ends_[at] = end;
        }
        return end;
    }

  private:
    static constexpr std::uint32_t unknown = 0xFFFFFFFF;
    const SpcRam& image_;
    std::vector<std::uint32_t> ends_;
};

// Entry n is valid when its chain is a whole sample that overlaps neither the directory's
// entries up to n nor the echo buffer while it is written, and a looping sample loops to one of
// its blocks.
void read_directory(SoundFile& sound) {
    sound.directory = static_cast<std::uint16_t>(sound.dsp[dsp_dir] << 8);
    const std::size_t room = std::min(most_entries, (spc_ram_size - sound.directory) / 4);
    std::size_t highest_source = 0;
    for (std::size_t voice = 0; voice < 8; ++voice) {
        highest_source = std::max<std::size_t>(highest_source, sound.dsp[voice * 16 + voice_srcn]);
    }
    ChainEnds chains(sound.image);
    std::vector<SampleEntry> entries;
    bool all_valid = true;
    for (std::size_t n = 0; n < room && (all_valid || n <= highest_source); ++n) {
        const auto at = static_cast<std::uint16_t>(sound.directory + 4 * n);
        SampleEntry entry;
        entry.start = sound.image.word_at(at);
        entry.loop = sound.image.word_at(static_cast<std::uint16_t>(at + 2));
        const std::uint32_t end = entry.start >= lowest_sample ? chains.end_from(entry.start) : 0;
        if (end != 0) {
            const std::uint8_t last = sound.image[static_cast<std::uint16_t>(end - brr_block_size)];
            entry.loops = (last & brr_loop) != 0;
            const bool loop_in_chain = entry.loop >= entry.start && entry.loop < end &&
                                       (entry.loop - entry.start) % brr_block_size == 0;
            const EchoRegion& echo = sound.echo;
            entry.valid = !overlap(entry.start, end, sound.directory, at + 4u) &&
                          !(echo.writes_on && overlap(entry.start, end, echo.start, echo.end())) &&
                          (!entry.loops || loop_in_chain);
            entry.chain_end = end;
        }
        if (!entry.valid) {
            entry.loops = false;
            entry.chain_end = 0;
        }
        all_valid = all_valid && entry.valid;
        entries.push_back(entry);
    }
    // The first invalid entry ends the directory, unless a voice's source number reaches past it.
    while (entries.size() > highest_source + 1 && !entries.back().valid) {
        entries.pop_back();
    }
    sound.entries = std::move(entries);
}

EchoRegion echo_region(const SoundFile& sound) {
    EchoRegion echo;
    echo.start = static_cast<std::uint16_t>(sound.dsp[dsp_esa] << 8);
    const unsigned delay = sound.dsp[dsp_edl] & 0x0Fu;
    const std::uint32_t size = delay == 0 ? 4 : delay * 2048u;
    echo.size = std::min<std::uint32_t>(size, spc_ram_size - echo.start);
    echo.writes_on = (sound.dsp[dsp_flg] & echo_writes_off) == 0;
    return echo;
}

} // namespace

std::vector<AddressRange> SoundFile::fenced_ranges() const {
    std::vector<AddressRange> ranges;
    ranges.push_back({directory, directory + 4u * static_cast<std::uint32_t>(entries.size())});
    for (const SampleEntry& entry : entries) {
        if (entry.valid) {
            ranges.push_back({entry.start, entry.chain_end});
        }
    }
    if (echo.writes_on) {
        ranges.push_back({echo.start, echo.end()});
    }
    return ranges;
}

std::optional<SoundFile> read_sound_file(std::span<const std::uint8_t> file) {
    if (file.size() < sound_file_image_end ||
        !std::equal(sound_file_signature.begin(), sound_file_signature.end(), file.begin())) {
        return std::nullopt;
    }
    SoundFile sound;
    const Bytes header = file.first(sound_file_header_size);
    const Bytes image = file.subspan(sound_file_header_size, spc_ram_size);
    std::copy(image.begin(), image.end(), sound.image.room_from(0x0000).begin());
    sound.pc = static_cast<std::uint16_t>(header[0x25] | header[0x26] << 8);
    sound.a = header[0x27];
    sound.x = header[0x28];
    sound.y = header[0x29];
    sound.psw = header[0x2A];
    sound.sp = header[0x2B];
    read_tags(header, sound);
    if (file.size() > sound_file_dsp_offset) {
        const Bytes dsp = file.subspan(sound_file_dsp_offset);
        std::copy_n(dsp.begin(), std::min(dsp.size(), sound.dsp.size()), sound.dsp.begin());
    }
    read_xid6(file, sound);
    sound.echo = echo_region(sound);
    // Without the DSP registers, nothing says where samples or an echo buffer are.
    sound.has_dsp = file.size() >= sound_file_dsp_offset + sound.dsp.size();
    if (sound.has_dsp) {
        read_directory(sound);
    } else {
        sound.echo.writes_on = false;
    }
    return sound;
}

} // namespace spc700
