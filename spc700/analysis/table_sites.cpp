// The dispatch sites of the table recognition: the shapes of code that may dispatch through a
// table, the ret that takes a pushed address, and the candidates that the paths into a site give.
#include "recognition.h"

#include <algorithm>

namespace spc700::table_analysis {

Recognition::Shape Recognition::shape_at(std::uint16_t site) const {
    const Part part = parts[ram_[site]];
    if (part == Part::indexed_jump) {
        // Whatever sets x: the paths that reach the jump tell its values.
        return Shape::indexed_jump;
    }
    if (part == Part::load_indexed_x || part == Part::load_indexed_y) {
        const std::uint16_t high = ram_.word_at(wrap(site + 1u));
        return at_start(wrap(site + 3u), Part::push_a) && at_start(wrap(site + 4u), part) &&
                       ram_.word_at(wrap(site + 5u)) == wrap(high - 1u) &&
                       at_start(wrap(site + 7u), Part::push_a) && returns_to_pushed(wrap(site + 8u))
                   ? Shape::pushed_return
                   : Shape::none;
    }
    if (part == Part::load_through_pointer) {
        const std::uint8_t pointer = ram_[wrap(site + 1u)];
        const bool decrements =
            at_start(wrap(site + 3u), Part::decrement) && ram_[wrap(site + 4u)] == pointer;
        if (at_start(wrap(site + 2u), Part::push_a) && decrements &&
            at_start(wrap(site + 5u), Part::load_through_pointer) &&
            ram_[wrap(site + 6u)] == pointer && at_start(wrap(site + 7u), Part::push_a) &&
            returns_to_pushed(wrap(site + 8u))) {
            return Shape::pointer_return;
        }
        return reaches_indexed_jump(wrap(site + 2u), pointer) ? Shape::pointer_jump : Shape::none;
    }
    return Shape::none;
}

bool Recognition::at_start(std::uint16_t address, Part part) const {
    return flow_->starts().contains(address) && parts[ram_[address]] == part;
}

// The candidates of a dispatch site; true when the site named a new popping routine.
bool Recognition::find_candidates(std::uint16_t site, Shape shape, std::vector<PathResult>& results,
                                  std::vector<Candidate>& candidates) {
    switch (shape) {
    case Shape::indexed_jump: {
        const std::uint16_t base = ram_.word_at(wrap(site + 1u));
        const auto index =
            paths(site, Register::x, std::nullopt, results) ? combine(results) : std::nullopt;
        if (!index) {
            refuse(site, Refusal::index_not_bounded);
        } else if (base < lowest_table || !loaded(base)) {
            // One value through a base in RAM is a jump through a pointer, not a table.
            if (index->values.size() > 1) {
                refuse(site,
                       base < lowest_table ? Refusal::table_below_0200 : Refusal::table_not_loaded);
            }
        } else {
            candidates.push_back({DispatchForm::indexed_jump, site, base, *index, {site}});
        }
        return false;
    }
    case Shape::pushed_return: {
        const Register index =
            parts[ram_[site]] == Part::load_indexed_x ? Register::x : Register::y;
        const auto base = wrap(ram_.word_at(wrap(site + 1u)) - 1u);
        const auto values =
            paths(site, index, std::nullopt, results) ? combine(results) : std::nullopt;
        if (values) {
            candidates.push_back(
                {DispatchForm::pushed_return, site, base, *values, {site, wrap(site + 4u)}});
        } else {
            refuse(site, Refusal::index_not_bounded);
        }
        return false;
    }
    case Shape::pointer_return:
    case Shape::pointer_jump:
        return pointer_candidates(site, shape == Shape::pointer_return, results, candidates);
    default:
        return false;
    }
}

// mov a,($d)+y: a pushed return through a pointer that the paths set to one constant, or an
// inline table after each call into a routine that took its return address into $d.
bool Recognition::pointer_candidates(std::uint16_t site, bool pushed,
                                     std::vector<PathResult>& results,
                                     std::vector<Candidate>& candidates) {
    const std::uint8_t pointer = ram_[wrap(site + 1u)];
    if (!paths(site, Register::y, pointer, results, !pushed) || results.empty()) {
        return false;
    }
    // The paths that come in through a call decide whether the routine takes its return
    // address: on every one of them the pointer is the address that the call returns to,
    // and there is one. The paths that start inside the routine (after a call's return, at
    // an entry point, or in bytes that the flow has yet to learn are no code) know no stack.
    // A pointer of one known constant on every path is a pushed return's.
    // A path on which the pointer is unknown came through bytes that left P or the stack
    // unknown (often the words after another call into the routine, decoded while it was not
    // yet known to take its return address): it refuses nothing where another path through
    // the same call knows the pointer.
    std::vector<std::int32_t> known_calls;
    for (const PathResult& result : results) {
        if (result.call >= 0 && result.pointer >= 0) {
            known_calls.push_back(result.call);
        }
    }
    std::sort(known_calls.begin(), known_calls.end());
    bool through_call = false;
    bool all_return = true;
    bool all_same = true;
    for (const PathResult& result : results) {
        if (result.call >= 0) {
            through_call = true;
            all_return = all_return &&
                         (result.pointer >= 0 ? result.pointer == result.back
                                              : std::binary_search(known_calls.begin(),
                                                                   known_calls.end(), result.call));
        }
        all_same = all_same && result.pointer >= 0 && result.pointer == results.front().pointer;
    }
    if (through_call && all_return) {
        bool named = false;
        std::vector<std::int32_t> calls;
        for (const PathResult& result : results) {
            if (result.call >= 0 &&
                std::find(calls.begin(), calls.end(), result.call) == calls.end()) {
                calls.push_back(result.call);
            }
        }
        std::sort(calls.begin(), calls.end());
        for (const std::int32_t call : calls) {
            const auto at = static_cast<std::uint16_t>(call);
            const std::optional<std::uint16_t> routine = target_of(ram_, at);
            if (!routine) {
                continue;
            }
            if (!popping_.contains(*routine)) {
                // The call falls through no more; its table is bounded once the flow
                // knows it.
                popping_.insert(*routine);
                popping_changed_ = true;
                named = true;
                continue;
            }
            std::vector<PathResult> through;
            for (const PathResult& result : results) {
                if (result.call == call) {
                    through.push_back(result);
                }
            }
            if (inline_done_.contains(at)) {
                continue;
            }
            if (const auto index = combine(through)) {
                candidates.push_back({DispatchForm::inline_table,
                                      at,
                                      static_cast<std::uint16_t>(through.front().back),
                                      *index,
                                      {at}});
            } else {
                refuse(at, Refusal::index_not_bounded);
            }
        }
        return named;
    }
    if (pushed && !all_same) {
        refuse(site, Refusal::pointer_not_known);
    } else if (pushed) {
        if (const auto index = combine(results)) {
            candidates.push_back({DispatchForm::pushed_return_pointer,
                                  site,
                                  wrap(static_cast<std::uint32_t>(results.front().pointer) - 1u),
                                  *index,
                                  {site, wrap(site + 5u)}});
        } else {
            refuse(site, Refusal::index_not_bounded);
        }
    }
    return false;
}

// Whether a ret takes the address that two pushes left, searching ahead from from across
// routines: through fall-through, branches and jumps, over calls, counting pushes and pops;
// a pop of the pushed address ends a path.
bool Recognition::returns_to_pushed(std::uint16_t from) const {
    struct Step {
        std::uint16_t address;
        std::uint8_t depth;
    };
    std::vector<Step> work{{from, 0}};
    std::vector<Step> seen;
    while (!work.empty() && seen.size() < return_search_steps) {
        const Step step = work.back();
        work.pop_back();
        if (!flow_->starts().contains(step.address) ||
            std::any_of(seen.begin(), seen.end(), [&](const Step& s) {
                return s.address == step.address && s.depth == step.depth;
            })) {
            continue;
        }
        seen.push_back(step);
        const OpcodeEntry& row = opcode_rows[ram_[step.address]];
        std::uint8_t depth = step.depth;
        if (row.mnemonic == Mnemonic::ret) {
            if (depth == 0) {
                return true;
            }
            continue;
        }
        if (row.mnemonic == Mnemonic::push) {
            if (depth == 8) {
                continue;
            }
            ++depth;
        } else if (row.mnemonic == Mnemonic::pop) {
            if (depth == 0) {
                continue;
            }
            --depth;
        }
        if (continues_to_next(row.flow)) {
            work.push_back({wrap(step.address + row.length), depth});
        }
        if (!is_call(row.flow)) {
            if (const auto target = target_of(ram_, step.address)) {
                work.push_back({*target, depth});
            }
        }
    }
    return false;
}

// Whether a jmp ($w+x) follows from within a straight line of reached instructions, after
// the load of the word's high byte through the same pointer: the first load is the site.
bool Recognition::reaches_indexed_jump(std::uint16_t from, std::uint8_t pointer) const {
    bool high = false;
    for (std::size_t i = 0; i < straight_line_steps; ++i) {
        if (!flow_->starts().contains(from)) {
            return false;
        }
        const std::uint8_t opcode = ram_[from];
        if (parts[opcode] == Part::indexed_jump) {
            return high;
        }
        high = high ||
               (parts[opcode] == Part::load_through_pointer && ram_[wrap(from + 1u)] == pointer);
        if (opcode_rows[opcode].flow != FlowClass::falls_through) {
            return false;
        }
        from = wrap(from + opcode_rows[opcode].length);
    }
    return false;
}

} // namespace spc700::table_analysis
