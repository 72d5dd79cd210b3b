// The table recognition: rounds of flow and recognition over it (table_recognition.cpp), the
// dispatch sites by their code and the candidates that their paths give (table_sites.cpp), the
// bounds of each table (table_bounds.cpp) and the tables of data that indexed reads read
// (table_data.cpp). Every rule is fixed and the manual states it; the same image and entry
// points always give the same tables.
#pragma once

#include "index_search.h"
#include "user_ranges.h"

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace spc700::table_analysis {

// How far the search for the ret of a pushed return looks ahead, in instructions.
constexpr std::size_t return_search_steps = 256;
// How far a routine that pops its return address may read its table before the jmp ($w+x).
constexpr std::size_t straight_line_steps = 16;
constexpr int max_rounds = 32;

// The addresses in the set, in ascending order.
inline std::vector<std::uint16_t> addresses_in(const AddressSet& set) {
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

    TableAnalysis run();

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
    void start_again();

    // The searches of the rounds so far whose instructions no new way leads into keep their
    // answers: a round's flow only grows, by new instructions, patched branches and roots.
    struct Search {
        std::uint16_t site;
        Register index;
        std::int16_t pointer; // -1: none
        bool per_call;
        bool ok;
        std::vector<PathResult> results;
        std::vector<std::uint16_t> visited;
    };

    void forget_changed_searches();
    void note_kept_sites();

    // The paths into site, as IndexSearch::paths gives them, from an earlier round where its
    // answer still holds.
    bool paths(std::uint16_t site, Register index, std::optional<std::uint8_t> pointer,
               std::vector<PathResult>& results, bool per_call = false);

    // The paths into a reached read once the rounds are over, for its table of data: those of
    // an earlier round's search where its answer still holds, or else of a search of the last
    // flow, which is not kept, as nothing follows it.
    bool last_paths(std::uint16_t site, Register index, std::vector<PathResult>& results);

    // The search back over the edges of the flow as it stands, gathered again once the flow
    // has grown.
    IndexSearch& flow_search();

    // Follows the program afresh from the roots; the searches so far are forgotten unless
    // the caller tells which of them still hold.
    void recompute(bool keep_searches = false);

    void refuse(std::uint16_t dispatch, Refusal reason) { refused_.push_back({dispatch, reason}); }

    // One round: every dispatch site of the flow, its candidates bounded and accepted in a fixed
    // order. True when it found something new.
    bool recognise();

    // The shapes of code that dispatch through a table.
    enum class Shape : std::uint8_t {
        none,
        indexed_jump,   // jmp ($w+x), whatever sets x before it
        pushed_return,  // mov a,$w+1+r / push a / mov a,$w+r / push a, then a ret
        pointer_return, // mov a,($d)+y / push a / decw $d / mov a,($d)+y / push a, then a ret
        pointer_jump,   // mov a,($d)+y, then a jmp ($w+x) in a straight line
    };

    Shape shape_at(std::uint16_t site) const;

    bool at_start(std::uint16_t address, Part part) const;

    // The candidates of a dispatch site; true when the site named a new popping routine.
    bool find_candidates(std::uint16_t site, Shape shape, std::vector<PathResult>& results,
                         std::vector<Candidate>& candidates);

    // mov a,($d)+y: a pushed return through a pointer that the paths set to one constant, or an
    // inline table after each call into a routine that took its return address into $d.
    bool pointer_candidates(std::uint16_t site, bool pushed, std::vector<PathResult>& results,
                            std::vector<Candidate>& candidates);

    // Whether a ret takes the address that two pushes left, searching ahead from from across
    // routines: through fall-through, branches and jumps, over calls, counting pushes and pops;
    // a pop of the pushed address ends a path.
    bool returns_to_pushed(std::uint16_t from) const;

    // Whether a jmp ($w+x) follows from within a straight line of reached instructions, after
    // the load of the word's high byte through the same pointer: the first load is the site.
    bool reaches_indexed_jump(std::uint16_t from, std::uint8_t pointer) const;

    // Whether the program may go to entry: loaded, not inside a reached instruction, and its
    // instruction in no data or table, this one included (its slots so far, from start to end).
    bool can_be_code(std::uint16_t entry, std::uint16_t start, std::uint32_t end) const;

    // Bounds the candidate's table and, when it has an entry, accepts it: its entries followed,
    // its bytes fenced. True when accepted.
    bool accept(const Candidate& candidate, std::span<const std::uint16_t> table_starts);

    // The tables of data that the reached indexed reads read, once the rounds are over.
    std::vector<DataTable> data_tables();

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
    std::vector<Search> searches_;
    AddressSet kept_sites_; // the sites of the searches kept
    bool rounds_over_ = false;
    std::vector<RefusedSite> refused_; // by the round so far
    // The round's search back from its sites, over the edges of its flow, once one is needed.
    std::optional<Edges> round_edges_;
    std::optional<IndexSearch> round_search_;
    // The flow that they were gathered from: which of the flows followed afresh, and how many
    // instructions it had reached (it only grows).
    std::size_t flows_ = 0;
    std::size_t searched_flow_ = 0;
    std::size_t searched_size_ = 0;
    std::size_t seen_starts_ = 0;
    std::size_t seen_patched_ = 0;
    std::size_t seen_roots_ = 0;
};

} // namespace spc700::table_analysis
