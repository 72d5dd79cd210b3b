// Fuzzes the whole run in process: option words and input bytes together, real files.
#include "cli/cli.h"
#include "fuzz_check.h"
#include "fuzz_process.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view sound_file_signature = "SNES-SPC700 Sound File Data";
constexpr std::size_t sound_file_size = 0x10100; // the header and the whole RAM
constexpr std::size_t saved_pc_offset = 0x25;

// A sound-file dump built around the fuzz bytes, to probe the size and signature boundaries:
// the first byte picks the length (a few bytes either side of the shortest dump, or a tiny
// file), the second may corrupt one signature byte, the next two are the saved program counter,
// and the rest is the program found there.
std::string sound_file_from(std::string_view bytes) {
    const auto byte = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : std::uint8_t{0};
    };
    std::string dump(sound_file_size + 4, '\xff');
    dump.replace(0, sound_file_signature.size(), sound_file_signature);
    dump[saved_pc_offset] = static_cast<char>(byte(2));
    dump[saved_pc_offset + 1] = static_cast<char>(byte(3));
    if ((byte(1) & 0x80) != 0) {
        dump[(byte(1) & 0x7F) % sound_file_signature.size()] ^= static_cast<char>(byte(1));
    }
    const std::size_t saved_pc = static_cast<std::size_t>(byte(2) | byte(3) << 8);
    for (std::size_t i = 4; i < bytes.size(); ++i) {
        dump[0x100 + (saved_pc + i - 4) % 0x10000] = bytes[i];
    }
    const std::size_t length =
        (byte(0) & 0x08) != 0 ? byte(0) >> 4u : sound_file_size - 4 + (byte(0) & 0x07u);
    dump.resize(length);
    return dump;
}

} // namespace

// Input: a count of option words (its low four bits), that many NUL-ended words, then the bytes
// of the input file. With bit 4 of the count's byte set, the input file is a sound-file dump made
// from those bytes, and the pair -spc on comes before the words.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ondrix_fuzz::require;
    if (size < 1) {
        return 0;
    }
    const std::size_t word_count = data[0] & 0x0F;
    std::size_t at = 1;
    std::vector<std::string> words;
    const bool dump_made = (data[0] & 0x10) != 0;
    while (words.size() < word_count && at < size) {
        std::string word;
        while (at < size && data[at] != 0) {
            word += static_cast<char>(data[at++]);
        }
        ++at;
        words.push_back(word);
    }
    const ondrix_fuzz::ScratchFiles files("run");
    const std::string& input = files.input;
    const std::string& listing = files.listing;
    std::string content;
    if (at < size) {
        content.assign(reinterpret_cast<const char*>(data + at), size - at);
    }
    if (dump_made) {
        content = sound_file_from(content);
        words.insert(words.begin(), {"-spc", "on"});
    }
    ondrix_fuzz::write_bytes(input, content);

    const std::vector<const char*> argv = ondrix_fuzz::command_line(files, words);
    ondrix::Settings settings;
    int status = 0;
    const std::string printed = ondrix_fuzz::messages_of([&] {
        ondrix::read_options(static_cast<int>(argv.size()), argv.data(), settings);
        status = ondrix_fuzz::run_program(argv);
    });

    // The listing's name as the value of -info or -symbols (the last of an odd number of option
    // words) names one file twice: the run stops before it opens any file.
    const bool listing_read = std::find(settings.info_files.begin(), settings.info_files.end(),
                                        listing) != settings.info_files.end();
    if (listing_read || settings.symbols_file == listing) {
        const std::string refusal = "error: [" + listing +
                                    (listing_read ? "] is both read and written\n"
                                                  : "] is both the listing and the symbol file\n");
        require(status == 1, "the refusal's exit status", printed);
        require(std::string_view(printed).ends_with(refusal), "the refusal's message", printed);
        require(!std::ifstream(listing).is_open(), "no listing after the refusal", "");
        std::remove(input.c_str());
        return 0;
    }

    // With -spc on, the run either lists a dump or refuses the file and writes no listing.
    std::uint16_t first_address = settings.pc;
    if (settings.sound_file) {
        const bool is_dump =
            content.size() >= sound_file_size &&
            content.compare(0, sound_file_signature.size(), sound_file_signature) == 0;
        if (!is_dump) {
            const std::string refusal = "error: not a sound file: [" + input + "]\n";
            require(status == 1, "the refusal's exit status", printed);
            require(printed.size() >= refusal.size() &&
                        printed.compare(printed.size() - refusal.size(), refusal.size(), refusal) ==
                            0,
                    "the refusal's message", printed);
            require(!std::ifstream(listing).is_open(), "no listing after the refusal", "");
            std::remove(input.c_str());
            return 0;
        }
        if (!settings.pc_given) {
            first_address = static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(content[saved_pc_offset]) |
                static_cast<std::uint8_t>(content[saved_pc_offset + 1]) << 8);
        }
    }
    // An -info file that is not there (the words name no file of the scratch folder) stops the
    // run before anything is written; the first of them is the one reported.
    const auto missing = std::find_if(settings.info_files.begin(), settings.info_files.end(),
                                      [](const std::string& name) {
                                          std::error_code error;
                                          return !std::filesystem::is_regular_file(name, error);
                                      });
    if (missing != settings.info_files.end()) {
        require(status == 1, "the exit status of a missing -info file", printed);
        if (missing == settings.info_files.begin()) {
            require(std::string_view(printed).ends_with("error opening: [" + *missing + "]\n"),
                    "the missing -info file's message", printed);
        }
        require(!std::ifstream(listing).is_open(), "no listing after a missing -info file", "");
        std::remove(input.c_str());
        return 0;
    }

    require(status == 0, "a finished run", printed);

    // The lines of -regs, -flow, -labels, -asar and a dump's summary have shapes of their own,
    // which fuzz_line, fuzz_flow, fuzz_labels and fuzz_sound check; here such lines need only end
    // in CR LF.
    const bool plain = !settings.listing.format.register_comment && !settings.flow &&
                       !settings.listing.labels &&
                       settings.listing.format.syntax == spc700::Syntax::listing &&
                       !(settings.sound_file && settings.sound_summary);
    const std::string text = ondrix_fuzz::read_bytes(listing);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        require(end != std::string::npos, "a whole last line",
                std::string_view(text).substr(start));
        const std::string_view line = std::string_view(text).substr(start, end + 1 - start);
        if (plain) {
            // Only the first line's address is known without decoding.
            ondrix_fuzz::check_line(line, settings.listing.format.address_column && lines == 0,
                                    first_address);
        } else {
            require(line.size() >= 2 && line[line.size() - 2] == '\r', "CR LF at the end", line);
        }
        ++lines;
        start = end + 1;
    }
    require(lines >= 1 && (lines <= 0x10000 || !plain), "1 to 65,536 lines", "");
    std::remove(input.c_str());
    std::remove(listing.c_str());
    return 0;
}
