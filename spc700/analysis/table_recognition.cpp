// Following a sound driver through its tables: rounds of flow and recognition over it until
// nothing new is found, with the searches that the rounds share.
#include "recognition.h"

#include <algorithm>

namespace spc700::table_analysis {

// Forgets every table and what it added, and follows the program afresh.
void Recognition::start_again() {
    // The searches so far keep their answers where the new flow leads into their instructions
    // as the old one did: only what the two flows do not share, and the roots that the tables
    // added, may change a search.
    const AddressSet old_starts = flow_->starts();
    const AddressSet old_patched = flow_->patched();
    const std::vector<std::uint16_t> old_order(flow_->order().begin(), flow_->order().end());
    const std::vector<std::uint16_t> old_patched_order(flow_->patched_order().begin(),
                                                       flow_->patched_order().end());
    const std::vector<std::uint16_t> added_roots(
        root_list_.begin() + static_cast<std::ptrdiff_t>(given_roots_), root_list_.end());
    tables_.clear();
    fence_ = given_fence_;
    table_room_ = given_table_room_;
    fencing_ = given_fencing_;
    roots_ = given_root_set_;
    root_list_.resize(given_roots_);
    done_ = {};
    inline_done_ = {};
    recompute(true);
    AddressSet touched;
    const auto touch_ways_from = [&](std::uint16_t at, bool patched) {
        const OpcodeEntry& row = opcode_rows[ram_[at]];
        if (patched || continues_to_next(row.flow)) {
            touched.insert(wrap(at + row.length));
        }
        if (const auto target = target_of(ram_, at)) {
            touched.insert(*target);
        }
    };
    // The addresses that one flow holds and the other does not, either way: each flow's list
    // of them against the other's set.
    const auto differ = [&](std::span<const std::uint16_t> old_list, const AddressSet& old_set,
                            std::span<const std::uint16_t> new_list, const AddressSet& new_set,
                            bool patched) {
        for (const std::uint16_t at : old_list) {
            if (!new_set.contains(at)) {
                touch_ways_from(at, patched);
            }
        }
        for (const std::uint16_t at : new_list) {
            if (!old_set.contains(at)) {
                touch_ways_from(at, patched);
            }
        }
    };
    differ(old_order, old_starts, flow_->order(), flow_->starts(), false);
    differ(old_patched_order, old_patched, flow_->patched_order(), flow_->patched(), true);
    for (const std::uint16_t root : added_roots) {
        touched.insert(root);
    }
    std::erase_if(searches_, [&](const Search& search) {
        return std::any_of(search.visited.begin(), search.visited.end(),
                           [&](std::uint16_t at) { return touched.contains(at); });
    });
    note_kept_sites();
}

void Recognition::forget_changed_searches() {
    AddressSet touched;
    bool any = false;
    const auto touch = [&](std::uint16_t address) {
        touched.insert(address);
        any = true;
    };
    const auto order = flow_->order();
    for (std::size_t i = seen_starts_; i < order.size(); ++i) {
        const std::uint16_t at = order[i];
        const OpcodeEntry& row = opcode_rows[ram_[at]];
        // An instruction that does not go on to the next is no way into it (unless a store
        // patches it, which the patched branches below tell).
        if (continues_to_next(row.flow)) {
            touch(wrap(at + row.length));
        }
        if (const auto target = target_of(ram_, at)) {
            touch(*target);
        }
    }
    seen_starts_ = order.size();
    const auto patched = flow_->patched_order();
    for (std::size_t i = seen_patched_; i < patched.size(); ++i) {
        touch(wrap(patched[i] + opcode_rows[ram_[patched[i]]].length));
    }
    seen_patched_ = patched.size();
    for (std::size_t i = seen_roots_; i < root_list_.size(); ++i) {
        touch(root_list_[i]);
    }
    seen_roots_ = root_list_.size();
    if (any) {
        std::erase_if(searches_, [&](const Search& search) {
            return std::any_of(search.visited.begin(), search.visited.end(),
                               [&](std::uint16_t at) { return touched.contains(at); });
        });
        note_kept_sites();
    }
}

void Recognition::note_kept_sites() {
    kept_sites_ = {};
    for (const Search& known : searches_) {
        kept_sites_.insert(known.site);
    }
}

// The paths into site, as IndexSearch::paths gives them, from an earlier round where its
// answer still holds.
bool Recognition::paths(std::uint16_t site, Register index, std::optional<std::uint8_t> pointer,
                        std::vector<PathResult>& results, bool per_call) {
    const std::int16_t key = pointer ? std::int16_t{*pointer} : std::int16_t{-1};
    if (kept_sites_.contains(site)) {
        for (const Search& known : searches_) {
            if (known.site == site && known.index == index && known.pointer == key &&
                known.per_call == per_call) {
                results = known.results;
                return known.ok;
            }
        }
    }
    IndexSearch& search = flow_search();
    const bool ok = search.paths(site, index, pointer, results, per_call);
    const auto visited = search.visited();
    // A search that failed needs no paths kept: its answer alone is used.
    searches_.push_back({site, index, key, per_call, ok, ok ? results : std::vector<PathResult>{},
                         std::vector<std::uint16_t>(visited.begin(), visited.end())});
    kept_sites_.insert(site);
    return ok;
}

bool Recognition::last_paths(std::uint16_t site, Register index, std::vector<PathResult>& results) {
    if (!rounds_over_) {
        // What the last round's growth changed is forgotten first.
        forget_changed_searches();
        rounds_over_ = true;
    }
    if (kept_sites_.contains(site)) {
        for (const Search& known : searches_) {
            if (known.site == site && known.index == index && known.pointer < 0 &&
                !known.per_call) {
                results = known.results;
                return known.ok;
            }
        }
    }
    return flow_search().paths(site, index, std::nullopt, results);
}

IndexSearch& Recognition::flow_search() {
    if (!round_search_ || searched_flow_ != flows_ || searched_size_ != flow_->order().size()) {
        round_search_.reset();
        round_edges_.emplace(flow_->edges());
        round_search_.emplace(ram_, *flow_, *round_edges_, roots_);
        searched_flow_ = flows_;
        searched_size_ = flow_->order().size();
    }
    return *round_search_;
}

void Recognition::recompute(bool keep_searches) {
    if (!keep_searches) {
        searches_.clear();
        kept_sites_ = {};
    }
    round_search_.reset();
    round_edges_.reset();
    flow_ = std::make_unique<Flow>(ram_, fence_, fencing_, popping_);
    ++flows_;
    for (const std::uint16_t root : root_list_) {
        flow_->follow_from(root);
    }
    for (const std::uint16_t start : settings_.followed) {
        flow_->follow_from(start);
    }
    // What the rounds add comes after this.
    seen_starts_ = flow_->order().size();
    seen_patched_ = flow_->patched_order().size();
    seen_roots_ = root_list_.size();
    popping_changed_ = false;
}

// One round: every dispatch site of the flow, its candidates bounded and accepted in a fixed
// order. True when it found something new.
bool Recognition::recognise() {
    refused_.clear();
    // The sites first, by the shape of their code alone; the search back is only built
    // where there is one.
    std::vector<std::pair<std::uint16_t, Shape>> sites;
    for (const std::uint16_t site : flow_->sites()) {
        if (const Shape shape = shape_at(site); shape != Shape::none && !done_.contains(site)) {
            sites.emplace_back(site, shape);
        }
    }
    std::sort(sites.begin(), sites.end());
    if (sites.empty()) {
        return false;
    }
    forget_changed_searches();
    // The edges are gathered for the first search that no earlier round answered, and again
    // only once the flow has grown.
    std::vector<Candidate> candidates;
    std::vector<PathResult> results;
    bool found = false;
    for (const auto& [site, shape] : sites) {
        // Once a routine is found to take its return address the round starts again, and of
        // what the rest of it finds only the other such routines outlive it.
        if (popping_changed_ && shape != Shape::pointer_return && shape != Shape::pointer_jump) {
            continue;
        }
        found = find_candidates(site, shape, results, candidates) || found;
    }
    if (popping_changed_) {
        return true; // the round starts again with the routine known
    }
    // Tables that a guard bounds first, then by address.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         if (a.index.guarded != b.index.guarded) {
                             return a.index.guarded;
                         }
                         return a.start() < b.start();
                     });
    // Where the other tables that the round's dispatches read start, and the data that other
    // reached reads read, from its base plus the smallest index, where every path bounds it.
    std::vector<std::uint16_t> table_starts;
    std::vector<std::uint16_t> readers;
    for (const Candidate& candidate : candidates) {
        table_starts.push_back(candidate.start());
        readers.insert(readers.end(), candidate.readers.begin(), candidate.readers.end());
    }
    for (const DispatchTable& table : tables_) {
        readers.insert(readers.end(), table.readers.begin(), table.readers.end());
    }
    std::sort(readers.begin(), readers.end());
    if (!candidates.empty()) {
        // A read matters only where what it may read (its base and the 255 bytes after it) meets
        // a candidate's 256 bytes.
        std::vector<std::uint16_t> starts = table_starts;
        std::sort(starts.begin(), starts.end());
        const auto near = [&starts](std::uint32_t base) {
            const auto after =
                std::lower_bound(starts.begin(), starts.end(), base > 0x100 ? base - 0x100 : 0u);
            return after != starts.end() && *after <= base + 0xFFu;
        };
        for (const std::uint16_t read : flow_->reads()) {
            if (!near(ram_.word_at(wrap(read + 1u))) ||
                std::binary_search(readers.begin(), readers.end(), read)) {
                continue;
            }
            const Register index = indexed_reads[ram_[read]];
            if (const auto values =
                    paths(read, index, std::nullopt, results) ? combine(results) : std::nullopt;
                values && values->guarded) {
                table_starts.push_back(
                    wrap(ram_.word_at(wrap(read + 1u)) + values->values.smallest()));
            }
        }
    }
    std::sort(table_starts.begin(), table_starts.end());
    for (const Candidate& candidate : candidates) {
        found = accept(candidate, table_starts) || found;
    }
    return found;
}

TableAnalysis Recognition::run() {
    recompute();
    for (int round = 0; round < max_rounds; ++round) {
        const bool found = recognise();
        if (popping_changed_) {
            // The calls into a routine that pops its return address fell through into its
            // words until now, and what the flow found there may have bounded the tables so
            // far: everything starts again from the entry points, with the routine known.
            start_again();
            continue;
        }
        if (!found) {
            break;
        }
    }
    TableAnalysis analysis;
    analysis.data = data_tables();
    analysis.starts = flow_->starts();
    std::sort(tables_.begin(), tables_.end(),
              [](const DispatchTable& a, const DispatchTable& b) { return a.address < b.address; });
    analysis.tables = std::move(tables_);
    analysis.patched_branches = addresses_in(flow_->patched());
    analysis.popping_routines = addresses_in(popping_);
    // The refusals of the last round, but for a dispatch that another form followed.
    std::sort(refused_.begin(), refused_.end(),
              [](const RefusedSite& a, const RefusedSite& b) { return a.dispatch < b.dispatch; });
    for (const RefusedSite& site : refused_) {
        const bool followed =
            std::any_of(analysis.tables.begin(), analysis.tables.end(),
                        [&](const DispatchTable& t) { return t.dispatch == site.dispatch; });
        if (!followed &&
            (analysis.refused.empty() || analysis.refused.back().dispatch != site.dispatch)) {
            analysis.refused.push_back(site);
        }
    }
    return analysis;
}

} // namespace spc700::table_analysis

namespace spc700 {

TableAnalysis find_tables(const SpcRam& ram, std::span<const std::uint16_t> entries,
                          const TableSettings& settings) {
    return table_analysis::Recognition(ram, entries, settings).run();
}

} // namespace spc700
