// The one entry to the analysis: the follower that the settings call for, given what they hold.
#include "spc700/analysis.h"

#include <algorithm>
#include <optional>

namespace spc700 {

bool ranges_follow_program(const Info& info) {
    return std::any_of(info.ranges.begin(), info.ranges.end(), [](const UserRange& range) {
        return range.type == RangeType::code || range.type == RangeType::jumptable;
    });
}

Analysis analyse(const SpcRam& ram, std::span<const std::uint16_t> entries,
                 const AnalysisSettings& settings) {
    Analysis analysis;
    // A run adds its executed starts to the entries and its data to the fences.
    std::optional<RunFlowInputs> run_inputs;
    std::span<const AddressRange> fenced = settings.fenced;
    // The table analysis follows the executed starts without taking them for entry points.
    std::span<const std::uint16_t> static_entries = entries;
    std::vector<std::uint16_t> run_starts;
    if (settings.run != nullptr) {
        run_inputs = run_flow_inputs(*settings.run, settings.fenced, settings.info);
        run_starts = run_inputs->entries;
        run_inputs->entries.insert(run_inputs->entries.begin(), entries.begin(), entries.end());
        entries = run_inputs->entries;
        fenced = run_inputs->fenced;
    }
    if (settings.tables) {
        TableSettings recognition;
        recognition.loaded = settings.loaded;
        recognition.info = settings.info;
        recognition.fenced = fenced;
        // A table that the program reads through is data to the run, and stays a table.
        if (settings.run != nullptr) {
            recognition.read_as_data = run_inputs->read_as_data;
            recognition.followed = run_starts;
        }
        analysis.tables = find_tables(ram, static_entries, recognition);
        if (settings.run != nullptr) {
            analysis.tables->starts =
                settle_run_starts(analysis.tables->starts, *settings.run, ram);
        }
        analysis.starts = analysis.tables->starts;
    } else {
        if (settings.info != nullptr) {
            analysis.starts = find_instruction_starts(ram, entries, *settings.info, fenced);
        } else if (!fenced.empty()) {
            analysis.starts = find_instruction_starts(ram, entries, fenced);
        } else {
            analysis.starts = find_instruction_starts(ram, entries);
        }
        if (settings.run != nullptr) {
            analysis.starts = settle_run_starts(analysis.starts, *settings.run, ram);
        }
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
