// The tables of pointers to data and the pointers that their targets hold in turn.
#include "table_pointers.h"

#include <algorithm>

namespace spc700::table_analysis {

std::array<bool, 256> pointers_used(const SpcRam& ram, std::span<const std::uint16_t> order) {
    std::array<bool, 256> used{};
    for (const std::uint16_t at : order) {
        const OpcodeEntry& row = opcode_rows[ram[at]];
        for (const Operand& operand : row.operands) {
            if (operand.kind == OperandKind::direct_page &&
                operand.indirection == Indirection::indirect_indexed) {
                used[ram[wrap(at + 1u)]] = true;
            }
        }
    }
    return used;
}

bool pointer_loads(const SpcRam& ram, std::span<const std::uint16_t> readers,
                   const std::array<bool, 256>& pointers, std::size_t table,
                   std::vector<PointerLoad>& loads) {
    constexpr std::uint8_t mov_dp_a = 0xC4;
    bool any = false;
    for (const std::uint16_t low : readers) {
        const std::uint16_t store = wrap(low + 3u);
        if (ram[store] != mov_dp_a) {
            continue;
        }
        const std::uint8_t pair = ram[wrap(store + 1u)];
        std::uint16_t high = wrap(store + 2u);
        const OpcodeEntry& between = opcode_rows[ram[high]];
        const Register index = indexed_reads[ram[low]];
        if (between.mnemonic == Mnemonic::inc && between.operand_count() == 1 &&
            detail::is_register(between.operands[0], index)) {
            high = wrap(high + 1u);
        }
        if (pointers[pair] && std::binary_search(readers.begin(), readers.end(), high) &&
            ram[wrap(high + 3u)] == mov_dp_a &&
            ram[wrap(high + 4u)] == static_cast<std::uint8_t>(pair + 1u)) {
            loads.push_back({store, wrap(high + 3u), pair, table});
            any = true;
        }
    }
    return any;
}

namespace {

// Whether the instruction at address is mov $d,a: the direct-page byte that it stores a into.
std::optional<std::uint8_t> stores_a(const SpcRam& ram, std::uint16_t address) {
    const OpcodeEntry& row = opcode_rows[ram[address]];
    const Operand& first = row.operands[0];
    if (row.mnemonic == Mnemonic::mov && row.operand_count() == 2 &&
        first.kind == OperandKind::direct_page && first.index == Index::none &&
        first.indirection == Indirection::none &&
        detail::is_register(row.operands[1], Register::a)) {
        return ram[wrap(address + 1u)];
    }
    return std::nullopt;
}

// Whether the instruction at address writes a byte of the direct-page pair at pair by name: a
// store or read-modify-write to its direct-page or absolute address, a memory bit there, or a
// word instruction on the byte before it.
bool writes_pair(const SpcRam& ram, std::uint16_t address, std::uint8_t pair) {
    const WriteForm& form = write_forms[ram[address]];
    if (form.kind == OperandKind::none) {
        return false;
    }
    const std::uint8_t low = ram[wrap(address + form.offset)];
    std::uint32_t written = low;
    if (form.kind != OperandKind::direct_page) {
        written = low | std::uint32_t{ram[wrap(address + form.offset + 1u)]} << 8;
        if (form.kind == OperandKind::memory_bit) {
            written &= 0x1FFFu;
        }
    }
    const auto in_pair = [pair](std::uint32_t at) {
        return at == pair || at == static_cast<std::uint8_t>(pair + 1u);
    };
    if (form.kind == OperandKind::direct_page) {
        return in_pair(written) || (form.pair && in_pair(static_cast<std::uint8_t>(written + 1u)));
    }
    return in_pair(written) || (form.pair && in_pair(written + 1u));
}

// A word read through a pointer into another pair: mov a,($d)+y / mov $e,a / inc y /
// mov a,($d)+y / mov $e+1,a, the two pairs apart, where a reached instruction uses $e as a
// pointer.
struct WordRead {
    std::uint16_t site; // the first read
    std::uint8_t from;  // d
    std::uint8_t into;  // e
};

std::vector<WordRead> word_reads(const SpcRam& ram, const Flow& flow,
                                 const std::array<bool, 256>& pointers) {
    std::vector<WordRead> found;
    for (const std::uint16_t site : flow.order()) {
        if (parts[ram[site]] != Part::load_through_pointer) {
            continue;
        }
        const std::uint8_t from = ram[wrap(site + 1u)];
        const std::optional<std::uint8_t> into = stores_a(ram, wrap(site + 2u));
        const OpcodeEntry& between = opcode_rows[ram[wrap(site + 4u)]];
        const std::uint16_t high = wrap(site + 5u);
        if (!into || *into == 0xFF || from == 0xFF || *into == from || *into == from + 1 ||
            *into + 1 == from || !pointers[*into] || between.mnemonic != Mnemonic::inc ||
            between.operand_count() != 1 ||
            !detail::is_register(between.operands[0], Register::y) || ram[high] != ram[site] ||
            ram[wrap(high + 1u)] != from ||
            stores_a(ram, wrap(high + 2u)) != static_cast<std::uint8_t>(*into + 1u)) {
            continue;
        }
        bool reached = true;
        for (const unsigned offset : {2u, 4u, 5u, 7u}) {
            reached = reached && flow.starts().contains(wrap(site + offset));
        }
        if (reached) {
            found.push_back({site, from, *into});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const WordRead& a, const WordRead& b) { return a.site < b.site; });
    return found;
}

// The search back from a read through a pointer for the loads of its pair.
class LoadSearch {
  public:
    explicit LoadSearch(const PointerFlow& program) : program_(program) {}

    // Whether every way back from site through the reached instructions meets the low store of
    // one of loads (all of the same pair) before another instruction that writes the pair by
    // name, an entry point, the return of a call, an instruction that nothing is known to lead
    // into, or the search's bound. The loads met are given in met.
    bool loads_met(std::uint16_t site, std::span<const PointerLoad> loads,
                   std::vector<std::size_t>& met) {
        met.clear();
        for (const std::uint16_t at : touched_) {
            seen_.remove(at);
        }
        touched_.clear();
        stack_.clear();
        const std::uint8_t pair = loads.front().pair;
        const auto visit = [&](std::uint16_t at) {
            if (!seen_.contains(at)) {
                seen_.insert(at);
                touched_.push_back(at);
                stack_.push_back(at);
            }
        };
        // The site itself only reads the pair: the search starts from the ways into it, unless
        // the program may start there.
        seen_.insert(site);
        touched_.push_back(site);
        bool ok = !program_.roots.contains(site) && predecessors(site, visit);
        while (ok && !stack_.empty()) {
            const std::uint16_t at = stack_.back();
            stack_.pop_back();
            if (touched_.size() > pointer_search_steps) {
                return false;
            }
            const auto load = std::find_if(loads.begin(), loads.end(), [at](const PointerLoad& l) {
                return l.low_store == at || l.high_store == at;
            });
            if (load != loads.end() && load->low_store == at) {
                met.push_back(static_cast<std::size_t>(load - loads.begin()));
                continue;
            }
            if ((load == loads.end() && writes_pair(program_.ram, at, pair)) ||
                program_.roots.contains(at)) {
                return false;
            }
            ok = predecessors(at, visit);
        }
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end()), met.end());
        return ok && !met.empty();
    }

  private:
    // Calls visit with each reached instruction that may go to address, as the search back from
    // a dispatch finds them: false where there is none, or the way in is a call's return.
    template <typename Visit> bool predecessors(std::uint16_t address, Visit visit) const {
        bool any = false;
        for (std::uint16_t back = 1; back <= 3; ++back) {
            const std::uint16_t at = wrap(address - back);
            if (!program_.flow.starts().contains(at)) {
                continue;
            }
            const OpcodeEntry& row = opcode_rows[program_.ram[at]];
            if (row.length != back ||
                (!continues_to_next(row.flow) && !program_.flow.patched().contains(at))) {
                continue;
            }
            if (is_call(row.flow)) {
                return false;
            }
            visit(at);
            any = true;
        }
        program_.edges.into(address, [&](std::uint16_t from) {
            visit(from);
            any = true;
        });
        return any;
    }

    const PointerFlow& program_;
    AddressSet seen_;
    std::vector<std::uint16_t> touched_;
    std::vector<std::uint16_t> stack_;
};

// What one read through a pointer reads at one target: the words from first to end.
struct WordSpan {
    std::uint32_t first;
    std::uint32_t end;
    std::uint16_t site;
};

} // namespace

// The words that a reached word read through a pointer reads at each place that the pointer may
// hold, where the program uses the pair it loads as a pointer in turn. The read's y must take
// fewer than 128 values, none ff and none one apart from another, on every path into it; every
// way back from it must meet the loads of its pointer; the words at each target of the tables
// that those loads read, at the offsets that y takes (each run two apart one table), make a table
// of pointers, bounded as a table of pointers read through an index is.
void add_pointers_through_pointers(const PointerFlow& program,
                                   const std::array<bool, 256>& pointers,
                                   std::vector<PointerLoad> loads, std::vector<DataTable>& tables) {
    if (loads.empty()) {
        return;
    }
    const std::vector<WordRead> reads = word_reads(program.ram, program.flow, pointers);
    if (reads.empty()) {
        return;
    }
    const auto loaded = [&program](std::uint32_t address) {
        return address >= program.loaded.first && address < program.loaded.end &&
               address < spc_ram_size;
    };
    // The bytes of the tables so far: a table of pointers through pointers ends before them.
    AddressSet taken;
    for (const DataTable& table : tables) {
        for (std::uint32_t at = table.address; at < table.address + std::uint32_t{table.length};
             ++at) {
            taken.insert(wrap(at));
        }
    }
    std::sort(loads.begin(), loads.end(), [](const PointerLoad& a, const PointerLoad& b) {
        return a.pair != b.pair ? a.pair < b.pair : a.low_store < b.low_store;
    });
    LoadSearch search(program);
    std::vector<PathResult> results;
    std::vector<std::size_t> met;
    std::vector<std::uint16_t> targets;
    std::vector<WordSpan> spans;
    for (const WordRead& read : reads) {
        const auto same = std::equal_range(
            loads.begin(), loads.end(), PointerLoad{0, 0, read.from, 0},
            [](const PointerLoad& a, const PointerLoad& b) { return a.pair < b.pair; });
        if (same.first == same.second) {
            continue;
        }
        const std::span<const PointerLoad> of_pair(same.first, same.second);
        if (!search.loads_met(read.site, of_pair, met)) {
            continue;
        }
        const std::optional<IndexValues> index =
            program.search.paths(read.site, Register::y, std::nullopt, results) ? combine(results)
                                                                                : std::nullopt;
        if (!index || !index->guarded || index->values.contains(0xFF)) {
            continue;
        }
        bool apart = true;
        index->values.each([&](unsigned y) { apart = apart && !index->values.contains(y + 1); });
        if (!apart) {
            continue;
        }
        targets.clear();
        for (const std::size_t m : met) {
            const DataTable& table = tables[of_pair[m].table];
            for (std::uint32_t at = table.address;
                 at + 1 < table.address + std::uint32_t{table.length}; at += 2) {
                const std::uint16_t entry = program.ram.word_at(wrap(at));
                if (!is_placeholder(entry)) {
                    targets.push_back(entry);
                }
            }
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        for (const std::uint16_t target : targets) {
            // The offsets in runs two apart: each run is one table's words.
            std::int32_t run_first = -1, run_last = -1;
            const auto close = [&] {
                if (run_first >= 0) {
                    spans.push_back({target + static_cast<std::uint32_t>(run_first),
                                     target + static_cast<std::uint32_t>(run_last) + 2u,
                                     read.site});
                }
            };
            index->values.each([&](unsigned y) {
                const auto value = static_cast<std::int32_t>(y);
                if (run_last >= 0 && value == run_last + 2) {
                    run_last = value;
                    return;
                }
                close();
                run_first = run_last = value;
            });
            close();
        }
    }
    std::sort(spans.begin(), spans.end(), [](const WordSpan& a, const WordSpan& b) {
        return a.first != b.first ? a.first < b.first : a.site < b.site;
    });
    // Each bounded as a table of pointers read through an index is.
    const std::size_t before = tables.size();
    for (std::size_t i = 0; i < spans.size();) {
        const std::uint32_t first = spans[i].first;
        std::uint32_t end = first;
        DataTable table;
        table.entry_size = 2;
        std::size_t next = i;
        for (; next < spans.size() && spans[next].first == first; ++next) {
            end = std::max(end, spans[next].end);
            table.readers.push_back(spans[next].site);
            table.readers.push_back(wrap(spans[next].site + 5u));
        }
        i = next;
        if (next < spans.size()) {
            end = std::min(end, spans[next].first);
        }
        if (first < 0x0200 || end > spc_ram_size) {
            continue;
        }
        std::uint32_t at = first;
        while (at < end && loaded(at) && !program.flow.covers(wrap(at)) &&
               !program.fence.contains(wrap(at)) && !taken.contains(wrap(at))) {
            ++at;
        }
        std::uint32_t word = first;
        for (; word + 1 < at; word += 2) {
            const std::uint16_t entry = program.ram.word_at(wrap(word));
            if (!is_placeholder(entry) && !loaded(entry)) {
                break;
            }
        }
        if (word == first) {
            continue;
        }
        table.address = wrap(first);
        table.length = static_cast<std::uint16_t>(word - first);
        std::sort(table.readers.begin(), table.readers.end());
        table.readers.erase(std::unique(table.readers.begin(), table.readers.end()),
                            table.readers.end());
        tables.push_back(std::move(table));
    }
    if (tables.size() == before) {
        return;
    }
    std::sort(tables.begin(), tables.end(),
              [](const DataTable& a, const DataTable& b) { return a.address < b.address; });
}

} // namespace spc700::table_analysis
