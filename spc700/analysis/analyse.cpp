// The one entry to the analysis: the follower that the settings call for, given what they hold.
#include "spc700/analysis.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace spc700 {

bool ranges_follow_program(const Info& info) {
    return std::any_of(info.ranges.begin(), info.ranges.end(), [](const UserRange& range) {
        return range.type == RangeType::code || range.type == RangeType::jumptable;
    });
}

namespace {

// The run's data bytes that no other fence holds: the fences of its inputs without those that
// the same record gives without its data.
std::vector<AddressRange> read_as_data_only(const RunRecord& run, const RunFlowInputs& inputs,
                                            std::span<const AddressRange> fenced,
                                            const Info* info) {
    const auto without_data = std::make_unique<RunRecord>();
    without_data->executed_as_image = run.executed_as_image;
    without_data->instruction_bytes = run.instruction_bytes;
    const std::vector<AddressRange> others = run_flow_inputs(*without_data, fenced, info).fenced;
    const auto other = std::make_unique<InstructionStarts>();
    for (const AddressRange& range : others) {
        for (std::uint32_t at = range.first; at < range.end; ++at) {
            other->insert(static_cast<std::uint16_t>(at));
        }
    }
    std::vector<AddressRange> data;
    for (const AddressRange& range : inputs.fenced) {
        for (std::uint32_t at = range.first; at < range.end; ++at) {
            if (!run.data_bytes.contains(static_cast<std::uint16_t>(at)) ||
                other->contains(static_cast<std::uint16_t>(at))) {
                continue;
            }
            if (!data.empty() && data.back().end == at) {
                ++data.back().end;
            } else {
                data.push_back({static_cast<std::uint16_t>(at), at + 1});
            }
        }
    }
    return data;
}

} // namespace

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
        std::vector<AddressRange> read_as_data;
        if (settings.run != nullptr) {
            read_as_data =
                read_as_data_only(*settings.run, *run_inputs, settings.fenced, settings.info);
            recognition.read_as_data = read_as_data;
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
