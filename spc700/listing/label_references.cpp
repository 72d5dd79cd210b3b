// The references of a listing's label lines, whole: every line that each label line lists, not
// cut after four.
#include "../sound/sound_layout.h"
#include "label_layout.h"
#include "label_notes.h"
#include "labels.h"

#include "spc700/analysis.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace spc700 {

namespace {

using ReferenceNote = detail::LabelTable::ReferenceNote;

// The notes in ascending order of one of their addresses, those of the same address in the order
// they came in.
std::vector<ReferenceNote> sorted_by(const std::vector<ReferenceNote>& notes,
                                     std::uint16_t ReferenceNote::*key) {
    std::vector<std::uint32_t> first(spc_ram_size + 1, 0);
    for (const ReferenceNote& note : notes) {
        ++first[note.*key + 1u];
    }
    for (std::size_t address = 1; address < first.size(); ++address) {
        first[address] += first[address - 1];
    }
    std::vector<ReferenceNote> sorted(notes.size());
    for (const ReferenceNote& note : notes) {
        sorted[first[note.*key]++] = note;
    }
    return sorted;
}

} // namespace

std::vector<LabelReferences> listing_references(const SpcRam& ram, const ListingRange& range,
                                                const InstructionStarts* starts,
                                                const ListingSettings& settings,
                                                const SoundFile* sound) {
    std::vector<ReferenceNote> notes;
    const auto labelled = std::make_unique<detail::AddressBits>();
    detail::note_listing_references(ram, range, starts, settings, sound, notes, *labelled);
    // By labelled address, then by referring line: two stable counting sorts, by line and then
    // by address, which take time linear in the notes.
    notes = sorted_by(notes, &ReferenceNote::line);
    notes = sorted_by(notes, &ReferenceNote::target);
    std::vector<LabelReferences> references;
    auto note = notes.begin();
    labelled->for_each([&](std::uint16_t address) {
        while (note != notes.end() && note->target < address) {
            ++note;
        }
        LabelReferences& label = references.emplace_back();
        label.address = address;
        // Every reference as the label line lists it, each line once.
        for (; note != notes.end() && note->target == address; ++note) {
            label.referrers.push_back({note->line, note->kind});
        }
    });
    return references;
}

void detail::note_listing_references(const SpcRam& ram, const ListingRange& range,
                                     const InstructionStarts* starts,
                                     const ListingSettings& settings, const SoundFile* sound,
                                     std::vector<LabelTable::ReferenceNote>& notes,
                                     AddressBits& labelled) {
    const LabelledLayout laid(ram, range, settings);
    const Layout& layout = laid.layout();
    // A dump's data are known apart from code only where the program was followed.
    std::optional<SoundLayout> sound_layout;
    if (sound != nullptr && starts != nullptr) {
        sound_layout.emplace(*sound);
    }
    const SoundLayout* const known = sound_layout ? &*sound_layout : nullptr;
    const auto labels = std::make_unique<LabelTable>();
    labels->use_names(layout.users());
    labels->record_references(&notes);
    note_labels_apart(ram, range, starts, layout, known, *labels);
    for (std::uint32_t at = 0; at < spc_ram_size; ++at) {
        if (labels->labelled(static_cast<std::uint16_t>(at))) {
            labelled.insert(static_cast<std::uint16_t>(at));
        }
    }
}

} // namespace spc700
