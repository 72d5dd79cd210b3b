// The run driver: usage screen, options, loading the image, and the disassembly loop.
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/files.h"
#include "cli/listing_file.h"
#include "cli/messages.h"

#include <algorithm>
#include <cstdio>

namespace ondrix {

namespace {

using spc700::Settings;
using spc700::SpcRam;

// Copies the input into the image at load, the rest of the image holding FF, and settles the
// stop address. Reports its own failures; the input is closed on every path.
bool load_image(const char* name, Settings& settings, SpcRam& ram) {
    std::FILE* input = open_file(name, "rb");
    if (input == nullptr) {
        report_open_failure(name);
        return false;
    }
    std::uint64_t length = 0;
    const FileKind kind = query_file_kind(input, length);
    if (kind == FileKind::directory) {
        std::fclose(input);
        report_open_failure(name);
        return false;
    }

    ram.fill(0xFF);
    // Never more than the room from load to the top of memory, however long the input.
    const std::size_t room = spc700::spc_ram_size - settings.load;
    const std::size_t wanted = kind == FileKind::regular
                                   ? static_cast<std::size_t>(std::min<std::uint64_t>(length, room))
                                   : room;
    const std::size_t delivered = std::fread(ram.data() + settings.load, 1, wanted, input);
    const bool read_failed = std::ferror(input) != 0;
    const bool closed = std::fclose(input) == 0;
    if (read_failed || !closed) {
        report_read_failure(name);
        return false;
    }

    // A regular file's end is where its length says, even after a short read; a stream ends
    // where its bytes did. Past the top of memory the stop is the top itself, 0000.
    if (settings.stop_at_eof) {
        const std::uint64_t end = settings.load + (kind == FileKind::regular ? length : delivered);
        settings.stop = end < spc700::spc_ram_size ? static_cast<std::uint16_t>(end) : 0x0000;
    }
    return true;
}

// Lists from pc until the stop rule ends the run; false when a line could not be written.
bool list_instructions(Settings& settings, const SpcRam& ram, spc700::ListingStream& listing) {
    for (;;) {
        const std::uint16_t address = settings.pc;
        if (!spc700::disassemble_one(settings, ram, listing)) {
            return false;
        }
        // pc wraps only after an instruction that reaches the top of memory.
        const bool reached_top = settings.pc < address;
        if (reached_top || (settings.stop != 0x0000 && settings.pc >= settings.stop)) {
            return true;
        }
    }
}

} // namespace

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
    SpcRam ram;
    if (!load_image(input_name, settings, ram)) {
        return 1;
    }

    ListingFile listing;
    if (!listing.create(listing_name)) {
        report_open_failure(listing_name);
        return 1;
    }
    const bool listed = list_instructions(settings, ram, listing);
    if (!listing.close() || !listed) {
        report_write_failure(listing_name);
        return 1;
    }
    return 0;
}

} // namespace ondrix
