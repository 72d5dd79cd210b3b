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

// The first address after a data line that starts at address: the next instruction start, the
// next multiple of 8, or the stop when it lies above address, whichever comes first; never past
// the top of memory, which is a multiple of 8.
std::uint32_t data_line_end(std::uint16_t address, std::uint16_t stop,
                            const spc700::InstructionStarts& starts) {
    std::uint32_t end = (address | (spc700::data_line_bytes - 1)) + 1u;
    if (stop > address && stop < end) {
        end = stop;
    }
    return starts.first_in(address + 1u, end);
}

// Lists the bytes from pc up to the next instruction start, at most one data line's worth.
bool emit_data_line(Settings& settings, const SpcRam& ram, const spc700::InstructionStarts& starts,
                    spc700::ListingStream& listing) {
    const std::uint16_t address = settings.pc;
    const std::uint32_t end = data_line_end(address, settings.stop, starts);
    const std::size_t size = spc700::format_data_line(
        listing.line_room(), address, ram.bytes().subspan(address, end - address), settings.format);
    settings.pc = static_cast<std::uint16_t>(end);
    return listing.commit_line(size);
}

// Where the program is followed from: every -entry value, or else the start of the listing.
std::vector<std::uint16_t> entry_points(const Settings& settings) {
    if (!settings.entries.empty()) {
        return settings.entries;
    }
    return {settings.pc};
}

} // namespace

bool list_instructions(Settings& settings, const SpcRam& ram,
                       const spc700::InstructionStarts* starts, spc700::ListingStream& listing) {
    for (;;) {
        const std::uint16_t address = settings.pc;
        const bool written =
            starts == nullptr || starts->contains(address)
                ? spc700::disassemble_one(settings.pc, ram, settings.format, listing)
                : emit_data_line(settings, ram, *starts, listing);
        if (!written) {
            return false;
        }
        // pc wraps only after a line that reaches the top of memory.
        const bool reached_top = settings.pc < address;
        if (reached_top || (settings.stop != 0x0000 && settings.pc >= settings.stop)) {
            return true;
        }
    }
}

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
    std::optional<spc700::InstructionStarts> starts;
    if (settings.flow) {
        starts = spc700::find_instruction_starts(ram, entry_points(settings));
    }
    const bool listed = list_instructions(settings, ram, starts ? &*starts : nullptr, listing);
    if (!listing.close() || !listed) {
        report_write_failure(listing_name);
        return 1;
    }
    return 0;
}

} // namespace ondrix
