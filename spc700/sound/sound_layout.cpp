// The layout of a dump's data in its listing.
#include "sound_layout.h"

#include <algorithm>

namespace spc700::detail {

namespace {

// Turns a parsed dump into one byte of marks per RAM address plus a list of sample names, which
// the class's lookups then read. The constructor does all the work, and its order matters: the
// echo buffer is marked first, then BRR blocks, then names, which need a block mark, and last the
// directory, which looks the sorted names up.
constexpr std::uint32_t brr_block_size = 9;
constexpr char hex_digits[] = "0123456789abcdef";

} // namespace

void SoundLayout::mark_boundaries(std::uint32_t first, std::uint32_t end) {
    marks_[first] |= boundary;
    // A range may end at 0x10000, one past the last mark: an echo buffer at F800 with a size of
    // 2048 does.
    if (end < spc_ram_size) {
        marks_[end] |= boundary;
    }
}

SoundLayout::SoundLayout(const SoundFile& sound) : marks_(spc_ram_size, 0) {
    if (sound.echo.writes_on) {
        marks_[sound.echo.start] = echo_head | pinned;
        mark_boundaries(sound.echo.start, sound.echo.end());
        echo_size_ = sound.echo.size;
    }
    // Blocks in the order of the entries: a block that would cross one already marked stays
    // plain data.
    std::vector<bool> taken(spc_ram_size, false);
    for (const SampleEntry& entry : sound.entries) {
        if (!entry.valid) {
            continue;
        }
        for (std::uint32_t block = entry.start; block < entry.chain_end; block += brr_block_size) {
            if (mark_at(static_cast<std::uint16_t>(block)) == Mark::block) {
                continue;
            }
            const auto first = taken.begin() + block;
            // The test is per block, not per chain. With a one-block chain at 0200, a chain at
            // 0204 loses its first block but can still mark its second, at 020D.
            if (std::find(first, first + brr_block_size, true) != first + brr_block_size) {
                continue;
            }
            std::fill(first, first + brr_block_size, true);
            // The low two bits hold the Mark and the rest are flags, so only those two are
            // replaced.
            marks_[block] = static_cast<std::uint8_t>((marks_[block] & ~3u) |
                                                      static_cast<std::uint8_t>(Mark::block));
            mark_boundaries(block, block + brr_block_size);
        }
    }
    // Names: a start by the lowest entry that starts there, then loop points inside a chain.
    const auto name = [this](std::uint16_t address, std::size_t entry, bool loop) {
        // The first name given to an address stays, so a loop point that is also a sample's start
        // keeps the start's name.
        if ((marks_[address] & named) != 0 || mark_at(address) != Mark::block) {
            return;
        }
        marks_[address] |= named;
        // Entry 31 gives "brr_1f", size 6, or "brr_1f_loop", size 11.
        SampleName sample{address,
                          {'b', 'r', 'r', '_', hex_digits[entry >> 4 & 0x0F],
                           hex_digits[entry & 0x0F], '_', 'l', 'o', 'o', 'p', 0},
                          static_cast<std::uint8_t>(loop ? 11 : 6)};
        names_.push_back(sample);
    };
    for (std::size_t n = 0; n < sound.entries.size(); ++n) {
        if (sound.entries[n].valid) {
            name(sound.entries[n].start, n, false);
        }
    }
    for (std::size_t n = 0; n < sound.entries.size(); ++n) {
        const SampleEntry& entry = sound.entries[n];
        const bool in_chain = entry.loop >= entry.start && entry.loop < entry.chain_end &&
                              (entry.loop - entry.start) % brr_block_size == 0;
        if (entry.valid && in_chain) {
            name(entry.loop, n, true);
        }
    }
    // name_at searches by address, so this must precede its use below.
    std::sort(names_.begin(), names_.end(),
              [](const SampleName& a, const SampleName& b) { return a.address < b.address; });
    if (!sound.entries.empty()) {
        marks_[sound.directory] |= pinned;
    }
    // The directory's entries, each a line of its own; a word refers to a sample that is named.
    for (std::size_t n = 0; n < sound.entries.size(); ++n) {
        const auto at = static_cast<std::uint16_t>(sound.directory + 4 * n);
        marks_[at] =
            static_cast<std::uint8_t>((marks_[at] & ~3u) | static_cast<std::uint8_t>(Mark::entry));
        mark_boundaries(at, at + 4u);
        const SampleEntry& entry = sound.entries[n];
        if (entry.valid) {
            marks_[at] |= refers;
            // Any name at that address counts, even one that another entry gave.
            if (!name_at(entry.loop).empty()) {
                marks_[static_cast<std::uint16_t>(at + 2)] |= refers;
            }
        }
    }
}

std::string_view SoundLayout::name_at(std::uint16_t address) const {
    if ((marks_[address] & named) == 0) {
        return {};
    }
    // The named flag is set only together with an entry in names_, so the search finds it. The
    // view points into names_ and lives no longer than the layout.
    const auto found = std::lower_bound(
        names_.begin(), names_.end(), address,
        [](const SampleName& name, std::uint16_t value) { return name.address < value; });
    return std::string_view(found->text.data(), found->size);
}

} // namespace spc700::detail
