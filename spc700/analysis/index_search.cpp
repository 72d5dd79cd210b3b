// The paths into a dispatch site, searched back and replayed, and the index they give.
#include "index_search.h"

#include <algorithm>

namespace spc700::table_analysis {

// Every path of at most search_depth instructions that ends at site, replayed: false when
// there are too many. With pointer, the word at that direct-page address is recorded. With
// per_call, the paths are counted apart for each call whose edge they take last (the calls
// into a routine that pops its return address are many): the calls with too many are
// left out, listed in failed_calls, and only all the paths together have a bound of their
// own.
bool IndexSearch::paths(std::uint16_t site, Register index, std::optional<std::uint8_t> pointer,
                        std::vector<PathResult>& results, bool per_call) {
    results.clear();
    failed_calls_.clear();
    visited_.clear();
    std::vector<Node>& stack = stack_;
    stack.assign(1, {site, 0, -1});
    std::array<std::uint16_t, search_depth + 1> path{};
    // How many of the path's addresses end in each low byte, for the look along it: path[0] to
    // path[held - 1] are counted.
    std::array<std::uint8_t, 256> low_bytes{};
    std::size_t held = 0;
    std::vector<std::pair<std::int32_t, std::size_t>> counts; // paths by call
    std::size_t total = 0;
    const auto failed = [&](std::int32_t call) {
        return std::find(failed_calls_.begin(), failed_calls_.end(), call) != failed_calls_.end();
    };
    while (!stack.empty()) {
        const Node node = stack.back();
        stack.pop_back();
        if (per_call && failed(node.call)) {
            continue;
        }
        for (; held > node.depth; --held) {
            --low_bytes[path[held - 1] & 0xFFu];
        }
        path[node.depth] = node.address;
        ++low_bytes[node.address & 0xFFu];
        held = node.depth + 1u;
        visited_.push_back(node.address);
        const bool constant = !pointer && node.depth > 0 && sets_constant(node.address, index);
        bool starts_here = node.depth == search_depth || roots_.contains(node.address) || constant;
        bool any = false;
        if (node.depth < search_depth && !constant) {
            const auto on_path = [&](std::uint16_t at) {
                return low_bytes[at & 0xFFu] != 0 &&
                       std::find(path.begin(), path.begin() + node.depth + 1, at) !=
                           path.begin() + node.depth + 1;
            };
            const auto deeper = static_cast<std::uint8_t>(node.depth + 1);
            // The instruction that falls into it; after a call's return nothing is known.
            for (std::uint16_t back = 1; back <= 3; ++back) {
                const std::uint16_t at = wrap(node.address - back);
                if (!flow_.starts().contains(at)) {
                    continue;
                }
                const OpcodeEntry& row = opcode_rows[ram_[at]];
                if (row.length != back ||
                    (!continues_to_next(row.flow) && !flow_.patched().contains(at))) {
                    continue;
                }
                if (is_call(row.flow)) {
                    starts_here = true;
                } else if (!on_path(at)) {
                    stack.push_back({at, deeper, node.call});
                    any = true;
                }
            }
            edges_.into(node.address, [&](std::uint16_t from) {
                if (!on_path(from)) {
                    const bool call_edge = is_call(opcode_rows[ram_[from]].flow);
                    stack.push_back({from, deeper, call_edge && node.call < 0 ? from : node.call});
                    any = true;
                }
            });
        }
        if (starts_here || !any) {
            if (++total > (per_call ? search_paths * 32 : search_paths)) {
                return false;
            }
            if (per_call) {
                auto count = std::find_if(counts.begin(), counts.end(),
                                          [&](const auto& c) { return c.first == node.call; });
                if (count == counts.end()) {
                    counts.emplace_back(node.call, 0);
                    count = counts.end() - 1;
                }
                if (++count->second > search_paths) {
                    failed_calls_.push_back(node.call);
                    std::erase_if(results,
                                  [&](const PathResult& r) { return r.group == node.call; });
                    continue;
                }
            }
            const std::size_t before = results.size();
            replay(std::span(path).first(node.depth + 1u), index, pointer, results);
            if (results.size() > before) {
                if (results.back().group == -2) {
                    results.back().group = node.call;
                }
                // Without a pointer, one path that does not know the index decides.
                if (!pointer && !known_index(results.back().index)) {
                    return false;
                }
            }
        }
    }
    return per_call ? !failed(-1) : true;
}

void IndexSearch::replay(std::span<const std::uint16_t> path, Register index,
                         std::optional<std::uint8_t> pointer, std::vector<PathResult>& results) {
    // Without a pointer only the index matters: the instructions after the last one that may
    // change it, or rule the path out, leave it as it is, and need no replay.
    std::size_t last = 1;
    if (!pointer) {
        const std::uint8_t bit = register_bit(index);
        while (last < path.size() && (register_changes[ram_[path[last]]] & bit) == 0) {
            ++last;
        }
        if (last == path.size()) {
            // Nothing on the path sets the index: it is as unknown as at the path's start.
            PathResult result;
            result.index = ValueSet::unknown();
            results.push_back(result);
            return;
        }
    }
    PathState state;
    for (std::size_t i = path.size() - 1; i >= last; --i) {
        // The paths of a search, and the searches from nearby sites, share their instructions:
        // each is decoded once for as long as its slot keeps it.
        const std::size_t slot = path[i] & (decoded_slots - 1u);
        if (decoded_at_[slot] != path[i]) {
            detail::decode_in_image(opcode_rows[ram_[path[i]]], ram_, path[i], decoded_[slot]);
            decoded_at_[slot] = path[i];
        }
        if (!step(decoded_[slot], path[i - 1], state)) {
            return; // a path that no values can take
        }
    }
    PathResult result;
    result.index = *state.reg(index);
    if (pointer) {
        const auto low = state.direct_byte(*pointer);
        const auto high = state.direct_byte(static_cast<std::uint8_t>(*pointer + 1));
        if (low && high) {
            result.pointer = *low | *high << 8;
        }
        result.call = state.last_call;
        result.back = state.last_return;
    }
    results.push_back(result);
}

std::optional<IndexValues> combine(std::span<const PathResult> results) {
    if (results.empty()) {
        return std::nullopt;
    }
    IndexValues index;
    for (const PathResult& result : results) {
        if (!known_index(result.index)) {
            return std::nullopt;
        }
        index.values.unite(result.index);
    }
    index.guarded = index.values.size() < 128;
    return index;
}

} // namespace spc700::table_analysis
