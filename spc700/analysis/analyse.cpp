// The one entry to the analysis: the follower that the settings call for, given what they hold.
#include "spc700/analysis.h"

#include <algorithm>

namespace spc700 {

bool ranges_follow_program(const Info& info) {
    return std::any_of(info.ranges.begin(), info.ranges.end(), [](const UserRange& range) {
        return range.type == RangeType::code || range.type == RangeType::jumptable;
    });
}

Analysis analyse(const SpcRam& ram, std::span<const std::uint16_t> entries,
                 const AnalysisSettings& settings) {
    Analysis analysis;
    if (settings.tables) {
        TableSettings recognition;
        recognition.loaded = settings.loaded;
        recognition.info = settings.info;
        recognition.fenced = settings.fenced;
        analysis.tables = find_tables(ram, entries, recognition);
        analysis.starts = analysis.tables->starts;
    } else if (settings.info != nullptr) {
        analysis.starts = find_instruction_starts(ram, entries, *settings.info, settings.fenced);
    } else if (!settings.fenced.empty()) {
        analysis.starts = find_instruction_starts(ram, entries, settings.fenced);
    } else {
        analysis.starts = find_instruction_starts(ram, entries);
    }
    if (settings.listed) {
        ListingSettings listing;
        listing.format.syntax = settings.syntax;
        listing.labels = true;
        listing.info = settings.info;
        listing.tables = analysis.tables ? &*analysis.tables : nullptr;
        analysis.references = listing_references(ram, *settings.listed, &analysis.starts, listing);
    }
    return analysis;
}

} // namespace spc700
