// The symbol lists of a listing with labels: the user's names that an asar source defines after
// its header, and the symbols of the listing for a symbol file.
#include "symbol_lists.h"

#include "../sound/sound_layout.h"
#include "label_layout.h"
#include "label_notes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace spc700 {

using detail::LabelledLayout;
using detail::LabelTable;
using detail::SoundLayout;
using detail::UserNames;

// The user's names that the source uses where no label line defines them: each referred-to
// address that no listed line labels, in a user's label's bytes. Each is written once, in the
// order of its address, as "Name = $xxxx" after the header.
bool detail::write_name_definitions(const LabelTable& labels, ListingStream& listing) {
    const UserNames* users = labels.users();
    if (users == nullptr) {
        return true;
    }
    std::vector<bool> used(users->info().labels.size());
    for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
        const auto address = static_cast<std::uint16_t>(at);
        if (labels.label_at_any(address) != ReferenceKind::none && !labels.labelled(address)) {
            if (const UserLabel* label = users->label_covering(address)) {
                used[static_cast<std::size_t>(label - users->info().labels.data())] = true;
            }
        }
    }
    std::vector<const UserLabel*> defined;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i]) {
            defined.push_back(&users->info().labels[i]);
        }
    }
    std::sort(defined.begin(), defined.end(),
              [](const UserLabel* a, const UserLabel* b) { return a->address < b->address; });
    for (const UserLabel* label : defined) {
        char* const start = listing.line_room().data();
        char* out = start + label->name.copy(start, 64);
        std::memcpy(out, " = $", 4);
        formatting::put_word(out + 4, label->address);
        std::memcpy(out + 8, "\r\n", 2);
        if (!listing.commit_line(static_cast<std::size_t>(out + 10 - start))) {
            return false;
        }
    }
    return true;
}

std::vector<Symbol> listing_symbols(const SpcRam& ram, const ListingRange& range,
                                    const InstructionStarts* starts,
                                    const ListingSettings& settings, const SoundFile* sound) {
    const LabelledLayout laid(ram, range, settings);
    const UserNames* const users = laid.users();
    // A dump's data are known apart from code only where the program was followed.
    std::optional<SoundLayout> sound_layout;
    if (sound != nullptr && starts != nullptr) {
        sound_layout.emplace(*sound);
    }
    const std::unique_ptr<LabelTable> labels = detail::note_labels(
        ram, range, starts, laid.layout(), sound_layout ? &*sound_layout : nullptr);
    std::vector<Symbol> symbols;
    std::vector<bool> shown(settings.info != nullptr ? settings.info->labels.size() : 0);
    for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
        const auto address = static_cast<std::uint16_t>(at);
        if (!labels->labelled(address)) {
            continue;
        }
        const std::string_view sample =
            sound_layout ? sound_layout->name_at(address) : std::string_view{};
        if (const UserLabel* label = users != nullptr ? users->label_at(address) : nullptr) {
            symbols.push_back({address, label->name, label->size, label->comment, label->aliases});
            shown[static_cast<std::size_t>(label - users->info().labels.data())] = true;
        } else if (!sample.empty()) {
            symbols.push_back({address, std::string(sample), 1, {}, {}});
        } else {
            const detail::LabelName name = labels->name_of(address);
            symbols.push_back({address, std::string(name.data(), name.size()), 1, {}, {}});
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i]) {
            const UserLabel& label = settings.info->labels[i];
            symbols.push_back(
                {label.address, label.name, label.size, label.comment, label.aliases});
        }
    }
    return symbols;
}

} // namespace spc700
