// Fuzzes the flow analysis and the listing with -flow on: any image, entry points, start and
// stop. Every instruction line must start at a recorded address, every data line must hold no
// recorded start and stay within eight bytes of one aligned block, the lines must cover the range
// byte after byte exactly once, and the run must end where the stop rule says.
#include "cli/cli.h"
#include "fuzz_check.h"
#include "spc700/spc700.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ondrix_fuzz::require;

class CheckedListing final : public spc700::BufferedListing<spc700::line_capacity> {
  public:
    CheckedListing(const spc700::InstructionStarts& starts, std::uint16_t pc, std::uint16_t stop)
        : starts_(starts), next_(pc), stop_(stop) {}

    bool ended() const { return ended_; }

  private:
    // The buffer holds one line, so each line is drained, and checked, as soon as it is taken.
    bool drain(std::span<const char> lines) override {
        const std::string_view line(lines.data(), lines.size());
        require(!ended_, "no line after the stop rule ended the run", line);
        if (line.starts_with("; ")) {
            // What the table recognition decided, before the line at the address.
            const std::string_view text = line.substr(2, line.size() - 4);
            const bool refused =
                text.starts_with("table not followed: ") &&
                std::find(spc700::refusal_texts.begin(), spc700::refusal_texts.end(),
                          text.substr(20)) != spc700::refusal_texts.end();
            require(line.ends_with("\r\n") &&
                        (refused ||
                         text == "takes its return address: the bytes after each call are its "
                                 "table"),
                    "a comment line says what the table recognition decided", line);
            require(starts_.contains(static_cast<std::uint16_t>(next_)),
                    "a decision stands before an instruction", line);
            return true;
        }
        require(++lines_ <= 0x10000, "at most 65,536 lines", line);
        const bool data = line.substr(16, 6) == "db    ";
        const bool words = line.substr(16, 6) == "dw    ";
        ondrix_fuzz::check_line(line, true, static_cast<std::uint16_t>(next_),
                                data || words ? 53 : 34);
        const std::uint32_t address = next_;
        std::uint32_t count = 0;
        if (words) {
            // A recognised table's words: one to four, none holding a start.
            for (const char c : line) {
                count += c == '$' ? 2u : 0u;
            }
            require(count >= 2 && count <= 8, "1 to 4 words in a dw line", line);
            require(address + count <= 0x10000, "no word past the top of memory", line);
            for (std::uint32_t i = 0; i < count; ++i) {
                require(!starts_.contains(static_cast<std::uint16_t>(address + i)),
                        "no instruction start in a table", line);
            }
            require(stop_ <= address || address + count <= stop_, "no word past the stop", line);
        } else if (data) {
            for (const char c : line) {
                count += c == '$' ? 1u : 0u;
            }
            require(count >= 1 && count <= 8, "1 to 8 bytes in a data line", line);
            require(address / 8 == (address + count - 1) / 8, "one aligned block of eight", line);
            for (std::uint32_t i = 0; i < count; ++i) {
                require(!starts_.contains(static_cast<std::uint16_t>(address + i)),
                        "no instruction start in a data line", line);
            }
            require(stop_ <= address || address + count <= stop_, "no data past the stop", line);
        } else {
            require(starts_.contains(static_cast<std::uint16_t>(address)),
                    "instructions only at recorded starts", line);
            for (std::size_t i = 6; i < 15 && line[i] != ' '; i += 3) {
                ++count;
            }
            require(count >= 1 && count <= 3, "1 to 3 bytes in an instruction", line);
        }
        next_ = address + count;
        ended_ = next_ >= 0x10000 || (stop_ != 0 && next_ >= stop_);
        return true;
    }

    const spc700::InstructionStarts& starts_;
    std::uint32_t next_;
    std::uint32_t stop_;
    std::uint32_t lines_ = 0;
    bool ended_ = false;
};

std::uint16_t word_at(const std::uint8_t* data) {
    return static_cast<std::uint16_t>(data[0] | data[1] << 8);
}

} // namespace

// Input: pc and stop (low byte first), a count of entry points (its low three bits; bit 3 for
// -tables on), that many
// entry points, then the bytes of the image from 0000 on; the rest of the image holds FF.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    ondrix::Settings settings;
    settings.pc = word_at(data);
    settings.stop = word_at(data + 2);
    settings.stop_at_eof = false;
    const std::size_t entry_count = data[4] & 7;
    std::size_t at = 5;
    std::vector<std::uint16_t> entries;
    while (entries.size() < entry_count && at + 2 <= size) {
        entries.push_back(word_at(data + at));
        at += 2;
    }
    static spc700::SpcRam ram;
    ram.fill(0xFF);
    for (std::size_t i = 0; at + i < size && i < spc700::spc_ram_size; ++i) {
        ram[static_cast<std::uint16_t>(i)] = data[at + i];
    }

    // Bit 3 of the count follows the program through its tables too.
    const bool tables = (data[4] & 8) != 0;
    spc700::TableAnalysis analysis;
    if (tables) {
        analysis = spc700::find_tables(ram, entries);
        settings.listing.tables = &analysis;
        for (const spc700::DispatchTable& table : analysis.tables) {
            require(table.entry_count > 0 && !table.targets.empty(), "a table has an entry", "");
            for (std::uint32_t byte = table.address; byte < table.address + table.entry_count * 2u;
                 ++byte) {
                require(byte < 0x10000 &&
                            !analysis.starts.contains(static_cast<std::uint16_t>(byte)),
                        "no instruction start in a table", "");
            }
            for (const std::uint16_t target : table.targets) {
                require(analysis.starts.contains(target) ||
                            std::any_of(analysis.tables.begin(), analysis.tables.end(),
                                        [&](const spc700::DispatchTable& other) {
                                            return target >= other.address &&
                                                   target < other.address + other.entry_count * 2u;
                                        }),
                        "every target followed", "");
            }
        }
    }
    // A table of data starts at or above 0200, holds no instruction start, meets no other table,
    // of data or dispatch, and is read by reached lines.
    std::uint32_t data_end = 0;
    for (const spc700::DataTable& table : analysis.data) {
        require(table.address >= 0x0200 && table.length > 0 && table.address >= data_end &&
                    table.address + std::uint32_t{table.length} <= 0x10000 &&
                    !table.readers.empty() && table.length % table.entry_size == 0,
                "a table of data in order, above 0200, read", "");
        data_end = table.address + std::uint32_t{table.length};
        // Its readers are reached: indexed reads, or for a table of pointers through pointers
        // the two reads of a word through ($d)+y, mov a,($d)+y / mov $e,a / inc y /
        // mov a,($d)+y.
        for (const std::uint16_t reader : table.readers) {
            require(analysis.starts.contains(reader), "a table of data read by reached lines", "");
            if (ram[reader] == 0xF7) {
                const bool first = std::binary_search(table.readers.begin(), table.readers.end(),
                                                      static_cast<std::uint16_t>(reader + 5));
                const auto low = static_cast<std::uint16_t>(first ? reader : reader - 5);
                require(table.entry_size == 2 && ram[low] == 0xF7 &&
                            ram[static_cast<std::uint16_t>(low + 2)] == 0xC4 &&
                            ram[static_cast<std::uint16_t>(low + 4)] == 0xFC &&
                            ram[static_cast<std::uint16_t>(low + 5)] == 0xF7 &&
                            ram[static_cast<std::uint16_t>(low + 6)] ==
                                ram[static_cast<std::uint16_t>(low + 1)],
                        "pointers through pointers read as a word through a pointer", "");
            }
        }
        for (std::uint32_t byte = table.address; byte < data_end; ++byte) {
            require(!analysis.starts.contains(static_cast<std::uint16_t>(byte)) &&
                        std::none_of(analysis.tables.begin(), analysis.tables.end(),
                                     [&](const spc700::DispatchTable& other) {
                                         return byte >= other.address &&
                                                byte < other.address + other.entry_count * 2u;
                                     }),
                    "no instruction start and no dispatch table in a table of data", "");
        }
    }
    const spc700::InstructionStarts starts =
        tables ? analysis.starts : spc700::find_instruction_starts(ram, entries);
    for (const std::uint16_t entry : entries) {
        require(starts.contains(entry), "every entry point recorded", "");
    }
    CheckedListing listing(starts, settings.pc, settings.stop);
    require(spc700::write_listing(ram, {settings.pc, settings.stop}, &starts, settings.listing,
                                  listing),
            "every line written", "");
    require(listing.ended(), "the run ends where the stop rule says", "");
    return 0;
}
