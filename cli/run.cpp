// The run driver: usage screen, options, loading the image, and the disassembly loop.
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/files.h"
#include "cli/listing_file.h"
#include "cli/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

namespace {

using spc700::SpcRam;

// What a read of the input found: its length, a regular file's own even after a short read or
// the bytes that a stream delivered, and the bytes that actually arrived.
struct InputBytes {
    std::uint64_t length = 0;
    std::size_t delivered = 0;
};

// Copies the input into room, never more than room holds, however long the input. Reports its
// own failures; the input is closed on every path.
std::optional<InputBytes> read_input(const char* name, std::span<std::uint8_t> room) {
    std::FILE* input = open_file(name, "rb");
    if (input == nullptr) {
        report_open_failure(name);
        return std::nullopt;
    }
    const FileStatus status = query_file_kind(input);
    if (status.kind == FileKind::directory) {
        std::fclose(input);
        report_open_failure(name);
        return std::nullopt;
    }
    const std::size_t wanted =
        status.kind == FileKind::regular
            ? static_cast<std::size_t>(std::min<std::uint64_t>(status.length, room.size()))
            : room.size();
    const std::size_t delivered = std::fread(room.data(), 1, wanted, input);
    const bool read_failed = std::ferror(input) != 0;
    const bool closed = std::fclose(input) == 0;
    if (read_failed || !closed) {
        report_read_failure(name);
        return std::nullopt;
    }
    return InputBytes{status.kind == FileKind::regular ? status.length : delivered, delivered};
}

// What the loading step hands the run: the length of the data placed from the load address,
// and for a sound-file dump the program counter that it saved, where its program was running,
// and, for its summary, the whole dump as the library reads it.
struct LoadedInput {
    std::uint64_t length = 0;
    std::optional<std::uint16_t> saved_pc;
    std::unique_ptr<spc700::SoundFile> sound;
};

// Raw machine code: the input copied into room, the bytes from the load address to the top of
// memory.
std::optional<LoadedInput> load_image(const char* name, std::span<std::uint8_t> room) {
    const std::optional<InputBytes> input = read_input(name, room);
    if (!input) {
        return std::nullopt;
    }
    return LoadedInput{input->length, std::nullopt, nullptr};
}

// A sound-file dump: a 256-byte header that begins with the signature and holds the saved
// program counter, low byte first; then the whole 64 KB RAM. For the listing alone nothing after
// the RAM is read; for its summary, the DSP registers and an extended tag chunk of up to 64 KiB
// after them.
constexpr std::size_t saved_pc_offset = 0x25;
constexpr std::size_t summary_read_limit = spc700::sound_file_xid6_offset + 8 + 0x10000;

// Copies a dump's RAM into the whole image. Anything shorter than the header and the RAM, or
// without the signature, is refused with a message of its own. whole asks for the dump as the
// library reads it, for its summary or for a run from its saved state.
std::optional<LoadedInput> load_sound_file(const char* name, SpcRam& ram, bool whole) {
    std::vector<std::uint8_t> dump(whole ? summary_read_limit : spc700::sound_file_image_end);
    const std::optional<InputBytes> input = read_input(name, dump);
    if (!input) {
        return std::nullopt;
    }
    if (input->delivered < spc700::sound_file_image_end ||
        !std::equal(spc700::sound_file_signature.begin(), spc700::sound_file_signature.end(),
                    dump.begin())) {
        report_not_a_sound_file(name);
        return std::nullopt;
    }
    const auto image = std::span<const std::uint8_t>(dump).subspan(spc700::sound_file_header_size,
                                                                   spc700::spc_ram_size);
    std::copy(image.begin(), image.end(), ram.room_from(0x0000).begin());
    const auto saved_pc =
        static_cast<std::uint16_t>(dump[saved_pc_offset] | dump[saved_pc_offset + 1] << 8);
    LoadedInput loaded{image.size(), saved_pc, nullptr};
    if (whole) {
        std::optional<spc700::SoundFile> sound =
            spc700::read_sound_file(std::span<const std::uint8_t>(dump).first(input->delivered));
        if (!sound) {
            report_not_a_sound_file(name);
            return std::nullopt;
        }
        loaded.sound = std::make_unique<spc700::SoundFile>(std::move(*sound));
    }
    return loaded;
}

// Where the program is followed from: every -entry value and a dump's saved program counter,
// or else, when there is none of them, the start of the listing.
std::vector<std::uint16_t> entry_points(const Settings& settings,
                                        std::optional<std::uint16_t> saved_pc) {
    std::vector<std::uint16_t> entries = settings.entries;
    if (saved_pc) {
        entries.push_back(*saved_pc);
    }
    if (entries.empty()) {
        entries.push_back(settings.pc);
    }
    return entries;
}

// Reads the user's knowledge from each file in turn. Reports its own failures: a file that cannot
// be read, and the first problem in one.
std::optional<spc700::Info> read_info_files(const std::vector<std::string>& names) {
    spc700::Info info;
    for (const std::string& name : names) {
        std::FILE* file = open_file(name.c_str(), "rb");
        if (file == nullptr || query_file_kind(file).kind == FileKind::directory) {
            if (file != nullptr) {
                std::fclose(file);
            }
            report_open_failure(name.c_str());
            return std::nullopt;
        }
        // A file of names for a 64 KB image is small; a larger one than this is no such file,
        // and is refused rather than held in memory whole.
        constexpr std::size_t longest_info_file = 64 * 1024 * 1024;
        std::string text;
        std::array<char, 64 * 1024> block;
        for (std::size_t got = 0; text.size() <= longest_info_file &&
                                  (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
            text.append(block.data(), got);
        }
        const bool read_failed = std::ferror(file) != 0 || text.size() > longest_info_file;
        if (std::fclose(file) != 0 || read_failed) {
            report_open_failure(name.c_str());
            return std::nullopt;
        }
        spc700::InfoError error;
        if (!spc700::read_info(text, info, error)) {
            report_info_error(name.c_str(), error.line, error.what);
            return std::nullopt;
        }
    }
    return info;
}

// Whether the run would write a file where it reads one, or write the symbol file where it
// writes the listing; the first such pair is reported. The input may be named as the listing:
// it is read whole before the listing is made.
bool names_collide(const Settings& settings, const char* input_name, const char* listing_name) {
    for (const std::string& info_name : settings.info_files) {
        if (same_file(listing_name, info_name.c_str())) {
            report_read_and_written(listing_name);
            return true;
        }
    }
    if (settings.symbols_file.empty()) {
        return false;
    }
    const char* const symbols_name = settings.symbols_file.c_str();
    if (same_file(symbols_name, input_name)) {
        report_read_and_written(symbols_name);
        return true;
    }
    if (same_file(symbols_name, listing_name)) {
        report_listing_and_symbols(symbols_name);
        return true;
    }
    for (const std::string& info_name : settings.info_files) {
        if (same_file(symbols_name, info_name.c_str())) {
            report_read_and_written(symbols_name);
            return true;
        }
    }
    return false;
}

} // namespace

void settle_stop(Settings& settings, std::uint64_t input_length) {
    if (settings.stop_at_eof) {
        const std::uint64_t end = settings.load + input_length;
        settings.stop = end < spc700::spc_ram_size ? static_cast<std::uint16_t>(end) : 0x0000;
    }
}

int run_ondrix(int argc, const char* const* argv) {
    Settings settings;
    if (argc < 3) {
        print_usage();
        wait_for_key();
        return 0;
    }
    read_options(argc, argv, settings);

    const char* const input_name = argv[1];
    const char* const listing_name = argv[argc - 1];
    // Before any file is opened, so that such a run leaves every file as it was.
    if (names_collide(settings, input_name, listing_name)) {
        return 1;
    }
    SpcRam ram;
    ram.fill(0xFF);
    if (settings.sound_file) {
        // A dump's RAM is the whole image: it goes to 0000 whatever -load said.
        settings.load = 0x0000;
    }
    const bool runs = settings.run_seconds != 0;
    const std::optional<LoadedInput> loaded =
        settings.sound_file ? load_sound_file(input_name, ram, settings.sound_summary || runs)
                            : load_image(input_name, ram.room_from(settings.load));
    if (!loaded) {
        return 1;
    }
    // The machine starts where the dump stopped it, or at -pc as after a reset.
    std::unique_ptr<spc700::RunRecord> run;
    if (runs) {
        spc700::Machine machine = loaded->sound != nullptr
                                      ? spc700::Machine::from_sound_file(*loaded->sound)
                                      : spc700::Machine::after_reset(ram, settings.pc);
        run = std::make_unique<spc700::RunRecord>(
            spc700::run_machine(machine, ram, settings.run_seconds));
        settings.flow = true;
        settings.listing.run = run.get();
    }
    // The dump's saved counter is where listing starts, unless a -pc pair said otherwise; after
    // a run, which shows code below it too, the listing starts at 0000.
    if (loaded->saved_pc && !settings.pc_given) {
        settings.pc = runs ? 0x0000 : *loaded->saved_pc;
    }
    settle_stop(settings, loaded->length);

    // The user's knowledge, and a symbol file, call for labels.
    std::optional<spc700::Info> info;
    if (!settings.info_files.empty() || !settings.symbols_file.empty()) {
        info = read_info_files(settings.info_files);
        if (!info) {
            return 1;
        }
        settings.listing.labels = true;
        settings.listing.info = &*info;
        settings.flow = settings.flow || spc700::ranges_follow_program(*info);
    }

    ListingFile listing;
    if (!listing.create(listing_name)) {
        report_open_failure(listing_name);
        return 1;
    }
    ListingFile symbols;
    if (!settings.symbols_file.empty() && !symbols.create(settings.symbols_file.c_str())) {
        report_open_failure(settings.symbols_file.c_str());
        return 1;
    }
    std::optional<spc700::Analysis> analysis;
    const spc700::SoundFile* const sound = settings.sound_summary ? loaded->sound.get() : nullptr;
    if (settings.tables || settings.flow) {
        const std::vector<std::uint16_t> entries = entry_points(settings, loaded->saved_pc);
        // A dump's directory, samples and echo buffer are data, whatever runs into them; what a
        // run executed and read wins over them.
        const std::vector<spc700::AddressRange> fenced =
            sound != nullptr ? sound->fenced_ranges() : std::vector<spc700::AddressRange>{};
        spc700::AnalysisSettings analysed;
        analysed.loaded = {settings.load,
                           static_cast<std::uint32_t>(std::min<std::uint64_t>(
                               settings.load + loaded->length, spc700::spc_ram_size))};
        analysed.info = info ? &*info : nullptr;
        analysed.fenced = fenced;
        analysed.tables = settings.tables;
        analysed.run = run.get();
        analysis = spc700::analyse(ram, entries, analysed);
        settings.listing.tables = analysis->tables ? &*analysis->tables : nullptr;
    }
    const spc700::ListingRange range{settings.pc, settings.stop, !settings.stop_at_eof};
    const spc700::InstructionStarts* const found = analysis ? &analysis->starts : nullptr;
    const bool listed =
        sound != nullptr
            ? spc700::write_listing(ram, range, found, settings.listing, listing, *sound)
            : spc700::write_listing(ram, range, found, settings.listing, listing);
    // An unfinished listing is never put in place: the destructor removes it.
    if (!listed || !listing.finish()) {
        report_write_failure(listing_name);
        return 1;
    }
    if (!settings.symbols_file.empty()) {
        const std::vector<spc700::Symbol> labels =
            spc700::listing_symbols(ram, range, found, settings.listing, sound);
        const std::string_view name = settings.symbols_file;
        const auto format =
            name.ends_with(".mlb") ? spc700::SymbolFormat::mlb : spc700::SymbolFormat::wla;
        // The two files replace their old ones together or not at all.
        if (!symbols.write_text(spc700::write_symbols(labels, format)) || !symbols.finish()) {
            report_write_failure(settings.symbols_file.c_str());
            return 1;
        }
        if (!listing.put_in_place()) {
            report_write_failure(listing_name);
            return 1;
        }
        if (!symbols.put_in_place()) {
            report_write_failure(settings.symbols_file.c_str());
            return 1;
        }
        return 0;
    }
    if (!listing.put_in_place()) {
        report_write_failure(listing_name);
        return 1;
    }
    return 0;
}

} // namespace ondrix
