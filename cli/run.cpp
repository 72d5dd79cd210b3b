// The run driver: usage screen, options, loading the image, and the disassembly loop.
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/files.h"
#include "cli/listing_file.h"
#include "cli/messages.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

namespace ondrix {

namespace {

using spc700::SpcRam;

// Copies the input into room, the bytes from the load address to the top of memory, and returns
// the input's length: a regular file's own, even after a short read, or the bytes that a
// stream delivered. Reports its own failures; the input is closed on every path.
std::optional<std::uint64_t> load_image(const char* name, std::span<std::uint8_t> room) {
    std::FILE* input = std::fopen(name, "rb");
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
    // Never more than the room, however long the input.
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
    return status.kind == FileKind::regular ? status.length : delivered;
}

// Lists from pc until the stop rule ends the run; false when a line could not be written.
bool list_instructions(Settings& settings, const SpcRam& ram, spc700::ListingStream& listing) {
    for (;;) {
        const std::uint16_t address = settings.pc;
        if (!spc700::disassemble_one(settings.pc, ram, settings.format, listing)) {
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
    SpcRam ram;
    ram.fill(0xFF);
    const std::optional<std::uint64_t> input_length =
        load_image(input_name, ram.room_from(settings.load));
    if (!input_length) {
        return 1;
    }
    settle_stop(settings, *input_length);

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
