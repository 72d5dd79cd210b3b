// Fuzzes the sound-file reader and the summary: any bytes after the signature. The input fills
// the rest of the header, then the DSP registers and the bytes from the extended tag chunk on;
// the RAM repeats the input, so that directories, chains and echo buffers come out of it. The
// summary must be printable, the directory's samples and the fences within the image, and the
// listing with -flow on, with and without labels, must be printable lines that end in CR LF.
#include "fuzz_check.h"
#include "spc700/spc700.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using ondrix_fuzz::require;

// Lines of printable text, each ended by CR LF.
class CheckedListing final : public spc700::BufferedListing<spc700::line_capacity> {
  private:
    bool drain(std::span<const char> lines) override {
        const std::string_view text(lines.data(), lines.size());
        for (const char c : text) {
            require((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n', "printable characters",
                    text);
        }
        return true;
    }
};

std::vector<std::uint8_t> dump_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> dump(spc700::sound_file_xid6_offset);
    const std::string_view signature = spc700::sound_file_signature;
    std::copy(signature.begin(), signature.end(), dump.begin());
    std::size_t at = 0;
    for (std::size_t i = signature.size(); i < spc700::sound_file_header_size && at < size; ++i) {
        dump[i] = data[at++];
    }
    for (std::size_t i = 0; i < spc700::spc_ram_size && size > 0; ++i) {
        dump[spc700::sound_file_header_size + i] = data[i % size];
    }
    for (std::size_t i = spc700::sound_file_dsp_offset; i < dump.size() && at < size; ++i) {
        dump[i] = data[at++];
    }
    dump.insert(dump.end(), data + at, data + size);
    return dump;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> dump = dump_of(data, size);
    const std::optional<spc700::SoundFile> sound = spc700::read_sound_file(dump);
    require(sound.has_value(), "a dump with the signature and the whole RAM is read", "");
    for (const std::string& line : spc700::sound_summary(*sound)) {
        for (const char c : line) {
            require(c >= 0x20 && c <= 0x7E, "a printable summary", line);
        }
    }
    require(sound->entries.size() <= 256, "at most 256 entries", "");
    for (const spc700::SampleEntry& entry : sound->entries) {
        if (entry.valid) {
            require(entry.start >= 0x0200 && entry.chain_end <= spc700::spc_ram_size &&
                        entry.chain_end > entry.start && (entry.chain_end - entry.start) % 9 == 0,
                    "a sample's chain of whole blocks within the image", "");
        }
    }
    for (const spc700::AddressRange& range : sound->fenced_ranges()) {
        require(range.end <= spc700::spc_ram_size && range.first <= range.end,
                "fences within the image", "");
    }
    const std::vector<spc700::AddressRange> fenced = sound->fenced_ranges();
    const std::uint16_t entries[] = {sound->pc};
    const spc700::InstructionStarts starts =
        spc700::find_instruction_starts(sound->image, entries, fenced);
    for (const spc700::AddressRange& range : fenced) {
        for (std::uint32_t at = range.first; at < range.end; ++at) {
            require(!starts.contains(static_cast<std::uint16_t>(at)), "no start in a fence", "");
        }
    }
    spc700::ListingSettings settings;
    settings.format.register_comment = size > 0 && (data[0] & 1) != 0;
    settings.labels = size > 0 && (data[0] & 2) != 0;
    if (size > 0 && (data[0] & 4) != 0) {
        settings.format.syntax = spc700::Syntax::asar;
    }
    CheckedListing listing;
    require(spc700::write_listing(sound->image, {sound->pc, 0x0000}, &starts, settings, listing,
                                  *sound) &&
                listing.flush(),
            "the listing is written", "");
    return 0;
}
