// Fuzzes the sound-file reader and the summary: any bytes after the signature. The input fills
// the rest of the header, then the DSP registers and the bytes from the extended tag chunk on;
// the RAM repeats the input, so that directories, chains and echo buffers come out of it. The
// summary must be printable, the directory's samples and the fences within the image, and the
// listing with -flow on, with and without labels, must be printable lines that end in CR LF. An
// asar source asserts only the places that it holds, the directory's first entry and the written
// echo buffer's first byte, and the echo buffer's comment after the first line right after its
// assertion; a fill up to a place stands right before the place's assertion, one up to the top of
// memory last.
#include "fuzz_check.h"
#include "spc700/spc700.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ondrix_fuzz::require;

// Lines of printable text, each ended by CR LF; kept for the checks of the whole listing.
class CheckedListing final : public spc700::BufferedListing<spc700::line_capacity> {
  public:
    std::string text;

  private:
    bool drain(std::span<const char> lines) override {
        const std::string_view drained(lines.data(), lines.size());
        for (const char c : drained) {
            require((c >= 0x20 && c <= 0x7E) || c == '\r' || c == '\n', "printable characters",
                    drained);
        }
        text += drained;
        return true;
    }
};

// The listing's lines without their CR LF.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        require(end != std::string_view::npos, "CR LF at the end", text);
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return lines;
}

constexpr std::string_view place_assertion = "    assert pc() == $";

// The number of the hex digits, or -1 when they are not lower-case hex digits of that count.
std::int32_t hex_of(std::string_view digits, std::size_t count) {
    std::uint32_t value = 0;
    const bool lower = digits.size() == count &&
                       digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (!lower ||
        std::from_chars(digits.data(), digits.data() + count, value, 16).ec != std::errc{}) {
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

// The places that an asar source holds and where it asserts them: each assertion names a place
// once, never the first line's; a fill up to a place comes right before its assertion, one up to
// the top of memory last; the echo buffer's comment after the first line follows its assertion.
void check_held_places(const spc700::SoundFile& sound, const std::vector<std::string_view>& lines,
                       bool asar) {
    std::vector<bool> asserted(spc700::spc_ram_size, false);
    const auto held = [&sound](std::int32_t place) {
        return (!sound.entries.empty() && place == sound.directory) ||
               (sound.echo.writes_on && place == sound.echo.start);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.starts_with(place_assertion)) {
            const std::int32_t place = hex_of(line.substr(place_assertion.size()), 4);
            require(asar && held(place) && place != sound.pc &&
                        !asserted[static_cast<std::size_t>(place)],
                    "an assertion of a held place, once, not at the first line", line);
            asserted[static_cast<std::size_t>(place)] = true;
        }
        // A tag in the summary may hold the same words; a fill line starts with its own.
        const std::size_t fill =
            line.starts_with("    fillbyte $") ? line.find(" : fill $") : std::string_view::npos;
        if (fill != std::string_view::npos) {
            require(asar && line.ends_with("-pc()"), "a fill up to a place in a source", line);
            const std::string_view target =
                line.substr(fill + 9, line.size() - fill - 9 - std::string_view("-pc()").size());
            if (target == "10000") {
                require(i + 1 == lines.size(), "a fill up to the top of memory is last", line);
            } else {
                const std::int32_t place = hex_of(target, 4);
                require(place >= 0 && i + 1 < lines.size() &&
                            lines[i + 1] == std::string(place_assertion) + std::string(target),
                        "a fill up to a place right before its assertion", line);
            }
        }
        if (asar && line.starts_with("; echo buffer, ") && sound.echo.start != sound.pc) {
            require(i > 0 && lines[i - 1].starts_with(place_assertion) &&
                        hex_of(lines[i - 1].substr(place_assertion.size()), 4) == sound.echo.start,
                    "the echo buffer's comment right after its assertion", line);
        }
    }
}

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
    check_held_places(*sound, lines_of(listing.text),
                      settings.format.syntax == spc700::Syntax::asar);
    return 0;
}
