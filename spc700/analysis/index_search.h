// The search back from a dispatch site: every path that leads to it, replayed by path_values, and
// the index that the paths give together.
#pragma once

#include "table_flow.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace spc700::table_analysis {

// How far the search for the index looks back from a dispatch: paths of at most this many
// instructions, and at most this many paths; beyond them the index is unknown.
constexpr std::size_t search_depth = 28;
constexpr std::size_t search_paths = 400;

// Where each reached instruction that names a target goes: for a target, the instructions
// that go to it, in ascending order. Built from the pairs that the flow noted as it went, in
// buckets of sixty-four targets.
class Edges {
  public:
    explicit Edges(std::span<const std::uint32_t> pairs) : offsets_(buckets + 1, 0) {
        for (const std::uint32_t pair : pairs) {
            ++offsets_[(pair >> 16 >> bucket_bits) + 1];
            targets_.insert(static_cast<std::uint16_t>(pair >> 16));
        }
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            offsets_[i] += offsets_[i - 1];
        }
        pairs_.resize(pairs.size());
        std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
        for (const std::uint32_t pair : pairs) {
            pairs_[fill[pair >> 16 >> bucket_bits]++] = pair;
        }
        for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
            if (offsets_[bucket + 1] - offsets_[bucket] > 1) {
                std::sort(pairs_.begin() + offsets_[bucket], pairs_.begin() + offsets_[bucket + 1]);
            }
        }
    }
    // Calls f with each instruction that goes to target.
    template <typename F> void into(std::uint16_t target, F f) const {
        if (!targets_.contains(target)) {
            return; // most instructions are no instruction's target
        }
        // A bucket is sorted: its pairs into target lie together, from the first at or above
        // target << 16.
        const std::size_t bucket = target >> bucket_bits;
        const auto end = pairs_.begin() + offsets_[bucket + 1];
        for (auto pair = std::lower_bound(pairs_.begin() + offsets_[bucket], end,
                                          static_cast<std::uint32_t>(target) << 16);
             pair != end && *pair >> 16 == target; ++pair) {
            f(static_cast<std::uint16_t>(*pair));
        }
    }

  private:
    static constexpr unsigned bucket_bits = 6;
    static constexpr std::size_t buckets = spc_ram_size >> bucket_bits;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> pairs_; // target << 16 | source
    AddressSet targets_;               // the targets of the pairs
};

// For each opcode, the registers whose values its instruction may change or whose path it may
// rule out on a path of the search, as detail::may_change tells from its row: a bit for a, x and
// y, in that order. A call is none of them there: a path goes on from a call only into its
// routine, which changes no register (the instruction after a call starts its paths, as nothing
// is known after the return).
inline constexpr std::array<std::uint8_t, 256> register_changes = [] {
    std::array<std::uint8_t, 256> changes{};
    for (std::size_t opcode = 0; opcode < changes.size(); ++opcode) {
        const OpcodeEntry& row = opcode_rows[opcode];
        if (is_call(row.flow)) {
            continue;
        }
        changes[opcode] = static_cast<std::uint8_t>(detail::may_change(row, Register::a) |
                                                    detail::may_change(row, Register::x) << 1 |
                                                    detail::may_change(row, Register::y) << 2);
    }
    return changes;
}();

constexpr std::uint8_t register_bit(Register which) {
    return which == Register::a ? 1 : which == Register::x ? 2 : which == Register::y ? 4 : 7;
}

// What the paths into a dispatch give: for each path, the index register's values and, where
// asked for, the word that a direct-page pointer holds and the call whose edge the path took.
struct PathResult {
    ValueSet index;
    std::int32_t pointer = -1; // -1: unknown
    // With a pointer: the last call into the routine, -1 for none, and the address that it
    // returns to (-1 without a pointer).
    std::int32_t call = -1;
    std::int32_t back = -1;
    std::int32_t group = -2; // with per_call, the call whose edge the path took last
};

// Whether a path knows the index: a set of fewer than 128 values (constants, a guard's range),
// or every even value, built by asl a.
inline bool known_index(const ValueSet& index) { return index.size() < 128 || index.shifted; }

class IndexSearch {
  public:
    IndexSearch(const SpcRam& ram, const Flow& flow, const Edges& edges, const AddressSet& roots)
        : ram_(ram), flow_(flow), edges_(edges), roots_(roots) {}

    // Every path of at most search_depth instructions that ends at site, replayed: false when
    // there are too many. With pointer, the word at that direct-page address is recorded. With
    // per_call, the paths are counted apart for each call whose edge they take last (the calls
    // into a routine that pops its return address are many): the calls with too many are
    // left out, listed in failed_calls, and only all the paths together have a bound of their
    // own.
    bool paths(std::uint16_t site, Register index, std::optional<std::uint8_t> pointer,
               std::vector<PathResult>& results, bool per_call = false);

    // The calls whose paths were too many, by the last search with per_call.
    std::span<const std::int32_t> failed_calls() const { return failed_calls_; }
    // The instructions that the last search went through: its answer holds for as long as no
    // new way leads into any of them.
    std::span<const std::uint16_t> visited() const { return visited_; }

  private:
    // Whether the instruction at address loads the register with an immediate: whatever comes
    // before it on a path, the register then holds that value, so the path need go back no
    // further for it (what came before could only rule the path out).
    bool sets_constant(std::uint16_t address, Register which) const {
        const OpcodeEntry& row = opcode_rows[ram_[address]];
        return row.mnemonic == Mnemonic::mov && detail::is_register(row.operands[0], which) &&
               row.operands[1].kind == OperandKind::immediate;
    }

    void replay(std::span<const std::uint16_t> path, Register index,
                std::optional<std::uint8_t> pointer, std::vector<PathResult>& results);

    // A place that the search has yet to go back from.
    struct Node {
        std::uint16_t address;
        std::uint8_t depth;
        std::int32_t call; // the call whose edge the path took last going forward, or -1
    };

    const SpcRam& ram_;
    const Flow& flow_;
    const Edges& edges_;
    const AddressSet& roots_;
    std::vector<std::int32_t> failed_calls_;
    std::vector<std::uint16_t> visited_;
    std::vector<Node> stack_; // the search's, kept for the round's next one
    // The instructions decoded by the searches, each in the slot of its address's low bits,
    // and the address that each slot holds (-1: none yet).
    static constexpr std::size_t decoded_slots = 1024;
    std::vector<Instruction> decoded_ = std::vector<Instruction>(decoded_slots);
    std::vector<std::int32_t> decoded_at_ = std::vector<std::int32_t>(decoded_slots, -1);
};

// The index that all paths give: their values together, or nullopt where a path leaves it
// unknown without asl a having built it, or there are no paths.
struct IndexValues {
    ValueSet values;
    bool guarded = false; // fewer than 128 values
};

std::optional<IndexValues> combine(std::span<const PathResult> results);

} // namespace spc700::table_analysis
