// The analysis of an image in one call: which follower reads the program and what it is told,
// chosen in one place for every caller, and what the listing with labels makes of its result.
#pragma once

#include "spc700/flow.h"
#include "spc700/info.h"
#include "spc700/listing.h"
#include "spc700/machine.h"
#include "spc700/record.h"
#include "spc700/references.h"
#include "spc700/sound.h"
#include "spc700/tables.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace spc700 {

// One line that a label line lists: the address where the line starts, and the kind of its
// reference to the labelled address (data, location or subroutine).
struct Referrer {
    std::uint16_t line = 0;
    ReferenceKind kind = ReferenceKind::none;

    friend bool operator==(const Referrer&, const Referrer&) = default;
};

// A labelled address of a listing and every line that refers to it, in ascending order of
// their addresses, each once; none for a
// name of the user's that no line refers to.
struct LabelReferences {
    std::uint16_t address = 0;
    std::vector<Referrer> referrers;

    friend bool operator==(const LabelReferences&, const LabelReferences&) = default;
};

// What the analysis is told beyond the image and the entry points.
struct AnalysisSettings {
    // The bytes that were loaded: with tables, entries and tables outside them are refused and a
    // table ends at their end. The flow analysis alone follows the program wherever it goes.
    AddressRange loaded{0x0000, spc_ram_size};
    // The user's names and ranges, or nullptr: the start of each code range and each entry of a
    // jump table are entry points too, and no instruction is decoded in a range of data. It
    // outlives the call.
    const Info* info = nullptr;
    // Ranges of data that no instruction is decoded in, whatever reaches them: a dump's
    // directory, samples and echo buffer.
    std::span<const AddressRange> fenced;
    // The program is followed through the tables that it dispatches through as well.
    bool tables = false;
    // What a run of the machine did, or nullptr: its executed starts are entry points, its data
    // bytes fenced, both winning over the fences above but not over the user's ranges, and a
    // start found otherwise that overlaps an executed instruction is dropped. It outlives the
    // call.
    const RunRecord* run = nullptr;
    // The listing whose label lines the analysis gathers, with labels, in syntax: its range.
    // Without one, the analysis gathers no references.
    std::optional<ListingRange> listed;
    Syntax syntax = Syntax::listing;
};

// The program as the analysis found it.
struct Analysis {
    // The addresses at which instructions start.
    InstructionStarts starts;
    // With settings.tables, the tables followed (their starts are starts above); else none.
    std::optional<TableAnalysis> tables;
    // Given settings.listed, each labelled address of that listing with labels, in ascending
    // order, and every line that its label line lists, not cut after four.
    std::vector<LabelReferences> references;
};

// Whether the user's ranges call for the program to be followed: code ranges and jump tables.
bool ranges_follow_program(const Info& info);

// Follows the program of the image from entries: through its tables with settings.tables
// (find_tables), else as the flow analysis does (find_instruction_starts), with the user's
// ranges and the fenced ranges wherever they are given. The listing lists it with
// ListingSettings::tables pointing at the result's tables.
Analysis analyse(const SpcRam& ram, std::span<const std::uint16_t> entries,
                 const AnalysisSettings& settings = {});

// The label lines of the listing with labels that write_listing writes for range with settings
// (labels on whatever settings.labels says), a dump's too when given: each labelled address in
// ascending order with every line that refers to it, as its label line lists them, not cut
// after four.
std::vector<LabelReferences> listing_references(const SpcRam& ram, const ListingRange& range,
                                                const InstructionStarts* starts,
                                                const ListingSettings& settings,
                                                const SoundFile* sound = nullptr);

} // namespace spc700
