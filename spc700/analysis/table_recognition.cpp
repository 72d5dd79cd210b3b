// Following a sound driver through its tables: the flow of the program, rounds of recognition
// over it (dispatch sites, the index that reaches them, which path_values replays, the table that
// the index reads), and the bounds of each table. Every rule is fixed and the README states it; the
// same image and entry points always give the same tables.
#include "../table/decoding.h"
#include "path_values.h"
#include "user_ranges.h"

#include "spc700/flow.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <vector>

namespace spc700 {

namespace {

using AddressSet = InstructionStarts;
using detail::is_call;
using detail::PathState;
using detail::ValueSet;

// How far the search for the index looks back from a dispatch: paths of at most this many
// instructions, and at most this many paths; beyond them the index is unknown.
constexpr std::size_t search_depth = 28;
constexpr std::size_t search_paths = 400;
// How far the search for the ret of a pushed return looks ahead, in instructions.
constexpr std::size_t return_search_steps = 256;
// How far a routine that pops its return address may read its table before the jmp ($w+x).
constexpr std::size_t straight_line_steps = 16;
constexpr int max_rounds = 32;

constexpr std::uint16_t wrap(std::uint32_t address) { return static_cast<std::uint16_t>(address); }

bool is_branch(FlowClass flow) {
    return flow == FlowClass::conditional_branch || flow == FlowClass::always_branch;
}

// The target that the instruction at address names, read from its row, or none.
std::optional<std::uint16_t> target_of(const SpcRam& ram, std::uint16_t address) {
    std::uint16_t target = 0;
    if (detail::target_in_image(opcode_rows[ram[address]], ram, address, target)) {
        return target;
    }
    return std::nullopt;
}

// The addresses that an instruction writes and that its operands name outright, for the rule of
// patched branches: the first operand of a store or a read-modify-write to an absolute or
// direct-page address, or a memory bit's address; two for the word instructions.
struct Writes {
    std::array<std::uint16_t, 2> addresses{};
    std::size_t count = 0;
};

constexpr Writes known_writes(const Instruction& instruction) {
    Writes writes;
    if (instruction.operand_count == 0) {
        return writes;
    }
    const Operand& first = instruction.operands[0];
    switch (instruction.mnemonic) {
    case Mnemonic::mov1:
    case Mnemonic::not1:
        if (first.kind == OperandKind::memory_bit) {
            writes.addresses[writes.count++] = first.value;
        }
        return writes;
    case Mnemonic::mov:
    case Mnemonic::inc:
    case Mnemonic::dec:
    case Mnemonic::asl:
    case Mnemonic::lsr:
    case Mnemonic::rol:
    case Mnemonic::ror:
    case Mnemonic::set1:
    case Mnemonic::clr1:
    case Mnemonic::tset1:
    case Mnemonic::tclr1:
    case Mnemonic::or_:
    case Mnemonic::and_:
    case Mnemonic::eor:
    case Mnemonic::adc:
    case Mnemonic::sbc:
    case Mnemonic::dbnz:
    case Mnemonic::movw:
    case Mnemonic::incw:
    case Mnemonic::decw:
        break;
    default:
        return writes;
    }
    if ((first.kind != OperandKind::direct_page && first.kind != OperandKind::absolute) ||
        first.index != Index::none || first.indirection != Indirection::none) {
        return writes;
    }
    writes.addresses[writes.count++] = first.value;
    if (instruction.mnemonic == Mnemonic::movw || instruction.mnemonic == Mnemonic::incw ||
        instruction.mnemonic == Mnemonic::decw) {
        writes.addresses[writes.count++] = wrap(first.value + 1u);
    }
    return writes;
}

// How each opcode's written address is read from its bytes, for the flow, which does not decode
// whole records: none, a direct-page byte, an absolute word, or a memory bit's 13 bits; and
// whether the byte after it is written too.
struct WriteForm {
    OperandKind kind = OperandKind::none;
    std::uint8_t offset = 0;
    bool pair = false;
};

constexpr std::array<WriteForm, 256> write_forms = [] {
    std::array<WriteForm, 256> forms{};
    for (std::size_t opcode = 0; opcode < forms.size(); ++opcode) {
        const Writes writes = known_writes(detail::row_prototype(opcode));
        if (writes.count != 0) {
            const OpcodeEntry& row = opcode_rows[opcode];
            forms[opcode] = {row.operands[0].kind, operand_offsets(row.layout)[0],
                             writes.count == 2};
        }
    }
    return forms;
}();

// ---------------------------------------------------------------------------------------------
// One round's flow: the instructions reached from the entry points, the bytes they cover, the
// addresses that reached stores write, and the branches that those stores patch.

class Flow {
  public:
    // fencing says whether the fence holds any address yet, which spares the plain walk its
    // tests.
    Flow(const SpcRam& ram, const AddressSet& fence, const bool& fencing, const AddressSet& popping)
        : ram_(ram), fence_(fence), fencing_(fencing), popping_(popping) {
        worklist_.reserve(spc_ram_size);
    }

    // Follows the program from address, as far as it goes.
    void follow_from(std::uint16_t address) {
        follow(address);
        run();
    }

    const AddressSet& starts() const { return starts_; }
    const AddressSet& patched() const { return patched_; }
    // Whether a reached instruction holds the byte at address.
    bool covers(std::uint16_t address) const {
        for (std::uint16_t back = 0; back < 3; ++back) {
            const std::uint16_t at = wrap(address - back);
            if (starts_.contains(at) && opcode_rows[ram_[at]].length > back) {
                return true;
            }
        }
        return false;
    }
    // The reached instructions whose opcode may dispatch through a table: jmp ($w+x) and the
    // loads of a pushed return, in the order reached.
    std::span<const std::uint16_t> sites() const { return sites_; }

  private:
    void follow(std::uint16_t address) {
        if (starts_.contains(address)) {
            return;
        }
        const std::uint8_t length = opcode_rows[ram_[address]].length;
        if (fencing_) {
            for (std::uint8_t i = 0; i < length; ++i) {
                if (fence_.contains(wrap(address + i))) {
                    return;
                }
            }
        }
        starts_.insert(address);
        worklist_.push_back(address);
    }

    void run() {
        while (!worklist_.empty()) {
            const std::uint16_t address = worklist_.back();
            worklist_.pop_back();
            const std::uint8_t opcode = ram_[address];
            const OpcodeEntry& row = opcode_rows[opcode];
            std::uint16_t target = 0;
            const bool targeted = detail::target_in_image(row, ram_, address, target);
            const bool pops = targeted && is_call(row.flow) && popping_.contains(target);
            if (continues_to_next(row.flow) && !pops) {
                follow(wrap(address + row.length));
            }
            if (targeted) {
                follow(target);
            }
            if (write_forms[opcode].kind != OperandKind::none) {
                note_writes(address);
            }
            if (is_branch(row.flow) && (written_.contains(address) ||
                                        written_.contains(wrap(address + row.length - 1u)))) {
                patch(address);
            }
            if (opcode == 0x1F || opcode == 0xF5 || opcode == 0xF6 || opcode == 0xF7) {
                sites_.push_back(address);
            }
        }
    }

    // The addresses that the instruction at address writes, which has a write form.
    void note_writes(std::uint16_t address) {
        const WriteForm& form = write_forms[ram_[address]];
        const std::uint8_t low = ram_[wrap(address + form.offset)];
        Writes writes;
        if (form.kind == OperandKind::direct_page) {
            writes.addresses[0] = low;
        } else {
            const auto word = static_cast<std::uint16_t>(low | ram_[wrap(address + 2u)] << 8);
            writes.addresses[0] = form.kind == OperandKind::memory_bit ? word & 0x1FFF : word;
        }
        writes.count = 1;
        if (form.pair) {
            writes.addresses[writes.count++] = wrap(writes.addresses[0] + 1u);
        }
        for (std::size_t i = 0; i < writes.count; ++i) {
            const std::uint16_t written = writes.addresses[i];
            if (written_.contains(written)) {
                continue;
            }
            written_.insert(written);
            // The opcode of a branch, or the displacement, its last byte.
            for (std::uint16_t back = 0; back < 3; ++back) {
                const std::uint16_t at = wrap(written - back);
                if (!starts_.contains(at)) {
                    continue;
                }
                const OpcodeEntry& branch = opcode_rows[ram_[at]];
                if (is_branch(branch.flow) && (back == 0 || back == branch.length - 1)) {
                    patch(at);
                }
            }
        }
    }

    // A patched branch goes both ways, whatever it is.
    void patch(std::uint16_t address) {
        if (patched_.contains(address)) {
            return;
        }
        patched_.insert(address);
        follow(wrap(address + opcode_rows[ram_[address]].length));
        if (const std::optional<std::uint16_t> target = target_of(ram_, address)) {
            follow(*target);
        }
    }

    const SpcRam& ram_;
    const AddressSet& fence_;
    const bool& fencing_;
    const AddressSet& popping_;
    AddressSet starts_;
    AddressSet written_;
    AddressSet patched_;
    std::vector<std::uint16_t> worklist_;
    std::vector<std::uint16_t> sites_;
};

// ---------------------------------------------------------------------------------------------
// The search back from a dispatch.

// Where each reached instruction that names a target goes: for a target, the instructions
// that go to it, in ascending order.
class Edges {
  public:
    Edges(const SpcRam& ram, const AddressSet& starts) : offsets_(spc_ram_size + 1, 0) {
        for (std::uint32_t at = starts.first_in(0, spc_ram_size); at < spc_ram_size;
             at = starts.first_in(at + 1, spc_ram_size)) {
            if (const auto target = target_of(ram, wrap(at))) {
                ++offsets_[*target + 1u];
            }
        }
        for (std::size_t i = 1; i < offsets_.size(); ++i) {
            offsets_[i] += offsets_[i - 1];
        }
        sources_.resize(offsets_.back());
        std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
        for (std::uint32_t at = starts.first_in(0, spc_ram_size); at < spc_ram_size;
             at = starts.first_in(at + 1, spc_ram_size)) {
            if (const auto target = target_of(ram, wrap(at))) {
                sources_[fill[*target]++] = wrap(at);
            }
        }
    }
    std::span<const std::uint16_t> into(std::uint16_t target) const {
        return std::span<const std::uint16_t>(sources_).subspan(
            offsets_[target], offsets_[target + 1u] - offsets_[target]);
    }

  private:
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint16_t> sources_;
};

// What the paths into a dispatch give: for each path, the index register's values and, where
// asked for, the word that a direct-page pointer holds and the call whose edge the path took.
struct PathResult {
    ValueSet index;
    std::int32_t pointer = -1; // -1: unknown
    std::int32_t call = -1;    // the last call into the routine, -1 for none
    std::int32_t back = -1;    // the address that call returns to
    std::int32_t group = -2;   // with per_call, the call whose edge the path took last
};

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
               std::vector<PathResult>& results, bool per_call = false) {
        results.clear();
        failed_calls_.clear();
        struct Node {
            std::uint16_t address;
            std::uint8_t depth;
            std::int32_t call; // the call whose edge the path took last going forward, or -1
        };
        std::vector<Node> stack{{site, 0, -1}};
        std::array<std::uint16_t, search_depth + 1> path{};
        std::vector<std::pair<std::int32_t, std::size_t>> counts; // paths by call
        std::size_t total = 0;
        const auto failed = [&](std::int32_t call) {
            return std::find(failed_calls_.begin(), failed_calls_.end(), call) !=
                   failed_calls_.end();
        };
        while (!stack.empty()) {
            const Node node = stack.back();
            stack.pop_back();
            if (per_call && failed(node.call)) {
                continue;
            }
            path[node.depth] = node.address;
            bool starts_here = node.depth == search_depth || roots_.contains(node.address);
            bool any = false;
            if (node.depth < search_depth) {
                const auto on_path = [&](std::uint16_t at) {
                    return std::find(path.begin(), path.begin() + node.depth + 1, at) !=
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
                for (const std::uint16_t from : edges_.into(node.address)) {
                    if (!on_path(from)) {
                        const bool call_edge = is_call(opcode_rows[ram_[from]].flow);
                        stack.push_back(
                            {from, deeper, call_edge && node.call < 0 ? from : node.call});
                        any = true;
                    }
                }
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
                replay(std::span(path).first(node.depth + 1u), index, pointer, results);
                if (!results.empty() && results.back().group == -2) {
                    results.back().group = node.call;
                }
            }
        }
        return per_call ? !failed(-1) : true;
    }

    // The calls whose paths were too many, by the last search with per_call.
    std::span<const std::int32_t> failed_calls() const { return failed_calls_; }

  private:
    void replay(std::span<const std::uint16_t> path, Register index,
                std::optional<std::uint8_t> pointer, std::vector<PathResult>& results) const {
        PathState state;
        for (std::size_t i = path.size() - 1; i > 0; --i) {
            Instruction instruction;
            detail::decode_in_image(opcode_rows[ram_[path[i]]], ram_, path[i], instruction);
            if (!step(instruction, path[i - 1], state)) {
                return; // a path that no values can take
            }
        }
        PathResult result;
        result.index = *state.reg(index);
        if (pointer) {
            const auto low = state.page_byte(*pointer);
            const auto high = state.page_byte(static_cast<std::uint8_t>(*pointer + 1));
            if (low && high) {
                result.pointer = *low | *high << 8;
            }
        }
        result.call = state.last_call;
        result.back = state.last_return;
        results.push_back(result);
    }

    const SpcRam& ram_;
    const Flow& flow_;
    const Edges& edges_;
    const AddressSet& roots_;
    std::vector<std::int32_t> failed_calls_;
};

// The index that all paths give: their values together, or nullopt where a path leaves it
// unknown without asl a having built it, or there are no paths.
struct IndexValues {
    ValueSet values;
    bool guarded = false; // fewer than 128 values
};

std::optional<IndexValues> combine(std::span<const PathResult> results) {
    if (results.empty()) {
        return std::nullopt;
    }
    IndexValues index;
    bool all_shifted = true;
    for (const PathResult& result : results) {
        index.values.unite(result.index);
        all_shifted = all_shifted && result.index.shifted;
    }
    index.guarded = index.values.size() < 128;
    if (!index.guarded && !all_shifted) {
        return std::nullopt;
    }
    return index;
}

// ---------------------------------------------------------------------------------------------
// The recognition.

std::vector<std::uint16_t> addresses_in(const AddressSet& set) {
    std::vector<std::uint16_t> addresses;
    for (std::uint32_t at = set.first_in(0, spc_ram_size); at < spc_ram_size;
         at = set.first_in(at + 1, spc_ram_size)) {
        addresses.push_back(wrap(at));
    }
    return addresses;
}

// A table that a dispatch may read: its slots at base + each index value.
struct Candidate {
    DispatchForm form;
    std::uint16_t dispatch;
    std::uint16_t base;
    IndexValues index;
    std::vector<std::uint16_t> readers;
    std::uint16_t start() const { return wrap(base + index.values.smallest()); }
};

class Recognition {
  public:
    Recognition(const SpcRam& ram, std::span<const std::uint16_t> entries,
                const TableSettings& settings)
        : ram_(ram), settings_(settings) {
        for (const std::uint16_t entry : entries) {
            add_root(entry);
        }
        if (settings.info != nullptr) {
            detail::visit_user_ranges(
                ram, *settings.info, [this](std::uint16_t entry) { add_root(entry); },
                [this](const AddressRange& data) { fence_range(data.first, data.end); });
        }
        for (const AddressRange& range : settings.fenced) {
            fence_range(range.first, std::min<std::uint32_t>(range.end, spc_ram_size));
        }
        for (const AddressRange& range : settings.read_as_data) {
            for (std::uint32_t at = range.first;
                 at < std::min<std::uint32_t>(range.end, spc_ram_size); ++at) {
                table_room_.insert(wrap(at));
            }
        }
        given_fence_ = fence_;
        given_table_room_ = table_room_;
        given_fencing_ = fencing_;
        given_roots_ = root_list_.size();
        given_root_set_ = roots_;
    }

    TableAnalysis run() {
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
        analysis.starts = flow_->starts();
        std::sort(
            tables_.begin(), tables_.end(),
            [](const DispatchTable& a, const DispatchTable& b) { return a.address < b.address; });
        analysis.tables = std::move(tables_);
        analysis.patched_branches = addresses_in(flow_->patched());
        analysis.popping_routines = addresses_in(popping_);
        return analysis;
    }

  private:
    void add_root(std::uint16_t address) {
        if (!roots_.contains(address)) {
            roots_.insert(address);
            root_list_.push_back(address);
        }
    }
    void fence_range(std::uint32_t first, std::uint32_t end) {
        for (std::uint32_t at = first; at < end; ++at) {
            fence_.insert(wrap(at));
            fencing_ = true;
        }
    }
    // Whether a table's byte may not lie at address: fenced, other than by what a run read.
    bool closed_to_tables(std::uint32_t address) const {
        return fence_.contains(wrap(address)) && !table_room_.contains(wrap(address));
    }
    // Fences a table's byte, which no other table may hold then.
    void fence_table_byte(std::uint32_t address) {
        fence_.insert(wrap(address));
        table_room_.remove(wrap(address));
        fencing_ = true;
    }
    // Tables never start in the direct page or the stack's page, where a pointer would be.
    static constexpr std::uint32_t lowest_table = 0x0200;

    bool loaded(std::uint32_t address) const {
        return address >= settings_.loaded.first && address < settings_.loaded.end &&
               address < spc_ram_size;
    }

    // Forgets every table and what it added, and follows the program afresh.
    void start_again() {
        tables_.clear();
        fence_ = given_fence_;
        table_room_ = given_table_room_;
        fencing_ = given_fencing_;
        roots_ = given_root_set_;
        root_list_.resize(given_roots_);
        done_ = {};
        inline_done_ = {};
        recompute();
    }

    void recompute() {
        flow_ = std::make_unique<Flow>(ram_, fence_, fencing_, popping_);
        for (const std::uint16_t root : root_list_) {
            flow_->follow_from(root);
        }
        for (const std::uint16_t start : settings_.followed) {
            flow_->follow_from(start);
        }
        popping_changed_ = false;
    }

    // One round: every dispatch site of the flow, its candidates bounded and accepted in a fixed
    // order. True when it found something new.
    bool recognise() {
        // The sites first, by the shape of their code alone; the search back is only built
        // where there is one.
        std::vector<std::pair<std::uint16_t, Shape>> sites;
        for (const std::uint16_t site : flow_->sites()) {
            if (const Shape shape = shape_at(site); shape != Shape::none && !done_.contains(site)) {
                sites.emplace_back(site, shape);
            }
        }
        std::sort(sites.begin(), sites.end());
        const AddressSet& starts = flow_->starts();
        if (sites.empty()) {
            return false;
        }
        const Edges edges(ram_, starts);
        IndexSearch search(ram_, *flow_, edges, roots_);
        std::vector<Candidate> candidates;
        std::vector<PathResult> results;
        bool found = false;
        for (const auto& [site, shape] : sites) {
            found = find_candidates(site, shape, search, results, candidates) || found;
        }
        // Tables that a guard bounds first, then by address.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) {
                             if (a.index.guarded != b.index.guarded) {
                                 return a.index.guarded;
                             }
                             return a.start() < b.start();
                         });
        // Where the other tables that the round's dispatches read start.
        std::vector<std::uint16_t> table_starts;
        for (const Candidate& candidate : candidates) {
            table_starts.push_back(candidate.start());
        }
        std::sort(table_starts.begin(), table_starts.end());
        if (popping_changed_) {
            return true; // the round starts again with the routine known
        }
        for (const Candidate& candidate : candidates) {
            found = accept(candidate, table_starts) || found;
        }
        return found;
    }

    // The shapes of code that dispatch through a table.
    enum class Shape : std::uint8_t {
        none,
        indexed_jump,   // mov x,a or mov x,#n, then jmp ($w+x)
        pushed_return,  // mov a,$w+1+r / push a / mov a,$w+r / push a, then a ret
        pointer_return, // mov a,($d)+y / push a / decw $d / mov a,($d)+y / push a, then a ret
        pointer_jump,   // mov a,($d)+y, then a jmp ($w+x) in a straight line
    };

    Shape shape_at(std::uint16_t site) const {
        const std::uint8_t opcode = ram_[site];
        if (opcode == 0x1F) {
            const bool set_x = at_start(wrap(site - 1u), 0x5D) || at_start(wrap(site - 2u), 0xCD);
            const std::uint16_t base = ram_.word_at(wrap(site + 1u));
            return set_x && base >= lowest_table && loaded(base) ? Shape::indexed_jump
                                                                 : Shape::none;
        }
        if (opcode == 0xF5 || opcode == 0xF6) {
            const std::uint16_t high = ram_.word_at(wrap(site + 1u));
            return at_start(wrap(site + 3u), 0x2D) && at_start(wrap(site + 4u), opcode) &&
                           ram_.word_at(wrap(site + 5u)) == wrap(high - 1u) &&
                           at_start(wrap(site + 7u), 0x2D) && returns_to_pushed(wrap(site + 8u))
                       ? Shape::pushed_return
                       : Shape::none;
        }
        if (opcode == 0xF7) {
            const std::uint8_t pointer = ram_[wrap(site + 1u)];
            const bool decrements =
                (at_start(wrap(site + 3u), 0x1A) || at_start(wrap(site + 3u), 0x8B)) &&
                ram_[wrap(site + 4u)] == pointer;
            if (at_start(wrap(site + 2u), 0x2D) && decrements && at_start(wrap(site + 5u), 0xF7) &&
                ram_[wrap(site + 6u)] == pointer && at_start(wrap(site + 7u), 0x2D) &&
                returns_to_pushed(wrap(site + 8u))) {
                return Shape::pointer_return;
            }
            return reaches_indexed_jump(wrap(site + 2u)) ? Shape::pointer_jump : Shape::none;
        }
        return Shape::none;
    }

    bool at_start(std::uint16_t address, std::uint8_t opcode) const {
        return flow_->starts().contains(address) && ram_[address] == opcode;
    }

    // The candidates of a dispatch site; true when the site named a new popping routine.
    bool find_candidates(std::uint16_t site, Shape shape, IndexSearch& search,
                         std::vector<PathResult>& results, std::vector<Candidate>& candidates) {
        switch (shape) {
        case Shape::indexed_jump:
            if (search.paths(site, Register::x, std::nullopt, results)) {
                if (const auto index = combine(results)) {
                    candidates.push_back({DispatchForm::indexed_jump,
                                          site,
                                          ram_.word_at(wrap(site + 1u)),
                                          *index,
                                          {site}});
                }
            }
            return false;
        case Shape::pushed_return: {
            const Register index = ram_[site] == 0xF5 ? Register::x : Register::y;
            const auto base = wrap(ram_.word_at(wrap(site + 1u)) - 1u);
            if (search.paths(site, index, std::nullopt, results)) {
                if (const auto values = combine(results)) {
                    candidates.push_back({DispatchForm::pushed_return,
                                          site,
                                          base,
                                          *values,
                                          {site, wrap(site + 4u)}});
                }
            }
            return false;
        }
        case Shape::pointer_return:
        case Shape::pointer_jump:
            return pointer_candidates(site, shape == Shape::pointer_return, search, results,
                                      candidates);
        default:
            return false;
        }
    }

    // mov a,($d)+y: a pushed return through a pointer that the paths set to one constant, or an
    // inline table after each call into a routine that took its return address into $d.
    bool pointer_candidates(std::uint16_t site, bool pushed, IndexSearch& search,
                            std::vector<PathResult>& results, std::vector<Candidate>& candidates) {
        const std::uint8_t pointer = ram_[wrap(site + 1u)];
        if (!search.paths(site, Register::y, pointer, results, !pushed) || results.empty()) {
            return false;
        }
        // The paths that come in through a call decide whether the routine takes its return
        // address: on every one of them the pointer is the address that the call returns to,
        // and there is one. The paths that start inside the routine (after a call's return, at
        // an entry point, or in bytes that the flow has yet to learn are no code) know no stack.
        // A pointer of one known constant on every path is a pushed return's.
        bool through_call = false;
        bool all_return = true;
        bool all_same = true;
        for (const PathResult& result : results) {
            if (result.call >= 0) {
                through_call = true;
                all_return = all_return && result.pointer >= 0 && result.pointer == result.back;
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
                if (const auto index = combine(through); index && !inline_done_.contains(at)) {
                    candidates.push_back({DispatchForm::inline_table,
                                          at,
                                          static_cast<std::uint16_t>(through.front().back),
                                          *index,
                                          {at}});
                }
            }
            return named;
        }
        if (pushed && all_same) {
            if (const auto index = combine(results)) {
                candidates.push_back(
                    {DispatchForm::pushed_return_pointer,
                     site,
                     wrap(static_cast<std::uint32_t>(results.front().pointer) - 1u),
                     *index,
                     {site, wrap(site + 5u)}});
            }
        }
        return false;
    }

    // Whether a ret takes the address that two pushes left, searching ahead from from across
    // routines: through fall-through, branches and jumps, over calls, counting pushes and pops;
    // a pop of the pushed address ends a path.
    bool returns_to_pushed(std::uint16_t from) const {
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

    // Whether a jmp ($w+x) follows from within a straight line of reached instructions.
    bool reaches_indexed_jump(std::uint16_t from) const {
        for (std::size_t i = 0; i < straight_line_steps; ++i) {
            if (!flow_->starts().contains(from)) {
                return false;
            }
            const std::uint8_t opcode = ram_[from];
            if (opcode == 0x1F) {
                return true;
            }
            if (opcode_rows[opcode].flow != FlowClass::falls_through) {
                return false;
            }
            from = wrap(from + opcode_rows[opcode].length);
        }
        return false;
    }

    // Whether the program may go to entry: loaded, not inside a reached instruction, and its
    // instruction in no data or table, this one included (its slots so far, from start to end).
    bool can_be_code(std::uint16_t entry, std::uint16_t start, std::uint32_t end) const {
        if (!loaded(entry) || fence_.contains(entry) ||
            (flow_->covers(entry) && !flow_->starts().contains(entry))) {
            return false;
        }
        // Nor may its instruction run into a table, this one included.
        const std::uint8_t length = opcode_rows[ram_[entry]].length;
        for (std::uint8_t i = 0; i < length; ++i) {
            const std::uint32_t at = entry + i;
            if (at >= spc_ram_size || fence_.contains(wrap(at)) || (at >= start && at < end)) {
                return false;
            }
        }
        return true;
    }

    // Bounds the candidate's table and, when it has an entry, accepts it: its entries followed,
    // its bytes fenced. True when accepted.
    bool accept(const Candidate& candidate, std::span<const std::uint16_t> table_starts) {
        unsigned first_index = candidate.index.values.smallest();
        const unsigned last_index =
            candidate.index.guarded ? candidate.index.values.largest() : 254u;
        if (((last_index - first_index) & 1) != 0) {
            return false;
        }
        for (unsigned v = first_index; v <= last_index; ++v) {
            if (candidate.index.values.contains(v) && ((v - first_index) & 1) != 0) {
                return false; // an index between words
            }
        }
        // A slot that would hold the dispatching instruction's own bytes is one that the index
        // never takes (a base less 2 for an index from 1, the table right after the jump).
        const std::uint32_t dispatch_end =
            candidate.dispatch + std::uint32_t{opcode_rows[ram_[candidate.dispatch]].length};
        while (first_index <= last_index) {
            const std::uint32_t slot = candidate.base + first_index;
            if (slot + 1 < candidate.dispatch || slot >= dispatch_end) {
                break;
            }
            first_index += 2;
        }
        const auto start = wrap(candidate.base + first_index);
        if (first_index > last_index || start < lowest_table || !loaded(start) ||
            flow_->covers(start) || closed_to_tables(start)) {
            return false;
        }
        DispatchTable table;
        table.address = start;
        table.form = candidate.form;
        table.dispatch = candidate.dispatch;
        table.readers = candidate.readers;
        std::uint32_t lowest_target = spc_ram_size;
        // Another dispatch's table ends this one, whatever its words look like.
        const auto next_table = std::upper_bound(table_starts.begin(), table_starts.end(), start);
        const std::uint32_t table_end =
            next_table == table_starts.end() ? spc_ram_size : *next_table;
        std::uint32_t end = start;    // past the last slot accepted
        std::uint32_t fenced = start; // past the last slot fenced
        for (unsigned index = first_index; index <= last_index; index += 2) {
            const std::uint32_t slot = start + (index - first_index);
            if (slot + 1 >= spc_ram_size || !loaded(slot) || !loaded(slot + 1) ||
                flow_->covers(wrap(slot)) || flow_->covers(wrap(slot + 1)) ||
                closed_to_tables(slot) || closed_to_tables(slot + 1) || slot >= lowest_target ||
                slot + 1 >= table_end) {
                break;
            }
            const std::uint16_t entry = ram_.word_at(wrap(slot));
            if (is_placeholder(entry) || !candidate.index.values.contains(index)) {
                if (candidate.index.guarded) {
                    end = slot + 2;
                }
                continue;
            }
            if (!can_be_code(entry, start, slot + 2)) {
                break;
            }
            end = slot + 2;
            for (; fenced < end; ++fenced) {
                fence_table_byte(fenced);
            }
            if (entry > start) {
                lowest_target = std::min<std::uint32_t>(lowest_target, entry);
            }
            table.targets.push_back(entry);
            add_root(entry);
            flow_->follow_from(entry);
        }
        if (table.targets.empty()) {
            return false;
        }
        // A guarded table keeps its placeholders at the end; they are data too.
        for (; fenced < end; ++fenced) {
            fence_table_byte(fenced);
        }
        table.entry_count = static_cast<std::uint16_t>((end - start) / 2);
        if (candidate.form == DispatchForm::inline_table) {
            inline_done_.insert(candidate.dispatch);
        } else {
            done_.insert(candidate.dispatch);
        }
        tables_.push_back(std::move(table));
        return true;
    }

    const SpcRam& ram_;
    const TableSettings& settings_;
    AddressSet roots_;
    std::vector<std::uint16_t> root_list_;
    AddressSet fence_;   // no instruction is decoded here: the tables and the data ranges
    AddressSet popping_; // routines that take their return address
    AddressSet done_;    // dispatch sites whose table is known
    AddressSet inline_done_;
    bool fencing_ = false;
    // What the entry points, the user's ranges and the fenced ranges give, before any table.
    AddressSet given_fence_;
    // The fenced bytes where a table may lie all the same: a run's data.
    AddressSet table_room_;
    AddressSet given_table_room_;
    bool given_fencing_ = false;
    std::size_t given_roots_ = 0;
    AddressSet given_root_set_;
    bool popping_changed_ = false;
    std::unique_ptr<Flow> flow_;
    std::vector<DispatchTable> tables_;
};

} // namespace

TableAnalysis find_tables(const SpcRam& ram, std::span<const std::uint16_t> entries,
                          const TableSettings& settings) {
    return Recognition(ram, entries, settings).run();
}

} // namespace spc700
