// The references of a listing's label lines, whole: every line that each label line lists, not
// cut after four.
#include "labels.h"

#include "spc700/analysis.h"

#include <algorithm>
#include <vector>

namespace spc700 {

std::vector<LabelReferences> listing_references(const SpcRam& ram, const ListingRange& range,
                                                const InstructionStarts* starts,
                                                const ListingSettings& settings,
                                                const SoundFile* sound) {
    std::vector<detail::LabelTable::ReferenceNote> notes;
    const auto labelled = std::make_unique<detail::AddressBits>();
    detail::note_listing_references(ram, range, starts, settings, sound, notes, *labelled);
    // By labelled address and referring line, each line once, with its strongest kind.
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        return a.target != b.target ? a.target < b.target
               : a.line != b.line   ? a.line < b.line
                                    : a.kind > b.kind;
    });
    notes.erase(std::unique(notes.begin(), notes.end(),
                            [](const auto& a, const auto& b) {
                                return a.target == b.target && a.line == b.line;
                            }),
                notes.end());
    std::vector<LabelReferences> references;
    auto note = notes.begin();
    labelled->for_each([&](std::uint16_t address) {
        while (note != notes.end() && note->target < address) {
            ++note;
        }
        LabelReferences& label = references.emplace_back();
        label.address = address;
        for (; note != notes.end() && note->target == address; ++note) {
            label.referrers.push_back({note->line, note->kind});
        }
    });
    return references;
}

} // namespace spc700
