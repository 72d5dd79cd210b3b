// The tables of data: the bytes that the reached indexed reads read, once the rounds have found
// every dispatch table and the code that they reach.
#include "recognition.h"
#include "table_pointers.h"

#include <algorithm>
#include <array>

namespace spc700::table_analysis {

namespace {

// What one reached read reads: from its base plus the smallest index to its base plus the
// largest, within memory.
struct ReadSpan {
    std::uint32_t first;
    std::uint32_t end;
    std::uint16_t line;
};

} // namespace

// The tables of data that the reached indexed reads read, once the rounds are over. A read
// whose index every path bounds to at most 128 values reads from its base plus the smallest of
// them to its base plus the largest. Reads of the same first byte make one table, and so do reads
// one byte later over the same values, the high bytes of its words; a table ends before the next
// one's first byte, before a reached instruction, a dispatch table or a range of data, and
// outside the loaded bytes. None starts below 0200. The readers of a dispatch table read that
// table, not data. The targets of the tables of pointers among them may hold pointers in turn,
// which make tables of pointers of their own.
std::vector<DataTable> Recognition::data_tables() {
    std::vector<DataTable> found;
    const auto reads = flow_->reads();
    if (reads.empty()) {
        return found;
    }
    std::vector<std::uint16_t> dispatch_readers;
    for (const DispatchTable& table : tables_) {
        dispatch_readers.insert(dispatch_readers.end(), table.readers.begin(), table.readers.end());
    }
    std::sort(dispatch_readers.begin(), dispatch_readers.end());
    std::vector<ReadSpan> spans;
    std::vector<PathResult> results;
    for (const std::uint16_t read : reads) {
        if (std::binary_search(dispatch_readers.begin(), dispatch_readers.end(), read)) {
            continue;
        }
        // Only a base from which the index may reach a loaded byte at or above 0200 is worth
        // the search back.
        const std::uint32_t base = ram_.word_at(wrap(read + 1u));
        if (base + 0xFFu < lowest_table || base + 0xFFu < settings_.loaded.first ||
            !loaded(std::max<std::uint32_t>(base, settings_.loaded.first))) {
            continue;
        }
        const Register index_register = indexed_reads[ram_[read]];
        const std::optional<IndexValues> index =
            last_paths(read, index_register, results) ? combine(results) : std::nullopt;
        if (!index || index->values.size() > 128) {
            continue;
        }
        const std::uint32_t first = base + index->values.smallest();
        if (first < lowest_table || first >= spc_ram_size) {
            continue;
        }
        const std::uint32_t end =
            std::min<std::uint32_t>(base + index->values.largest() + 1u, spc_ram_size);
        spans.push_back({first, end, read});
    }
    const std::array<bool, 256> pointers = pointers_used(ram_, flow_->order());
    std::vector<PointerLoad> loads;
    std::sort(spans.begin(), spans.end(), [](const ReadSpan& a, const ReadSpan& b) {
        return a.first != b.first ? a.first < b.first : a.line < b.line;
    });
    for (std::size_t i = 0; i < spans.size();) {
        const std::uint32_t first = spans[i].first;
        std::uint32_t end = first;
        DataTable table;
        std::size_t next = i;
        for (; next < spans.size() && spans[next].first == first; ++next) {
            end = std::max(end, spans[next].end);
            table.readers.push_back(spans[next].line);
        }
        // The high bytes of a table of words: reads one byte later over the same index values
        // (mov a,!w+1+x after mov a,!w+x, or mov a,!w+x again after inc x).
        std::size_t high = next;
        std::uint32_t high_end = 0;
        for (; high < spans.size() && spans[high].first == first + 1; ++high) {
            high_end = std::max(high_end, spans[high].end);
        }
        if (high > next && high_end == end + 1) {
            for (; next < high; ++next) {
                table.readers.push_back(spans[next].line);
            }
            end = high_end;
            std::sort(table.readers.begin(), table.readers.end());
        }
        if (next < spans.size()) {
            end = std::min(end, spans[next].first);
        }
        std::uint32_t at = first;
        while (at < end && loaded(at) && !flow_->covers(wrap(at)) && !fence_.contains(wrap(at))) {
            ++at;
        }
        const std::size_t loads_before = loads.size();
        if (high_end != 0 && at > first + 1 &&
            pointer_loads(ram_, table.readers, pointers, found.size(), loads)) {
            // Its words, up to the first that points outside the loaded bytes.
            std::uint32_t word = first;
            for (; word + 1 < at; word += 2) {
                const std::uint16_t entry = ram_.word_at(wrap(word));
                if (!is_placeholder(entry) && !loaded(entry)) {
                    break;
                }
            }
            if (word > first) {
                at = word;
                table.entry_size = 2;
            } else {
                loads.resize(loads_before);
            }
        }
        if (at > first) {
            table.address = wrap(first);
            table.length = static_cast<std::uint16_t>(at - first);
            found.push_back(std::move(table));
        }
        i = next;
    }
    IndexSearch& search = flow_search();
    add_pointers_through_pointers(
        {ram_, *flow_, *round_edges_, search, roots_, fence_, settings_.loaded}, pointers,
        std::move(loads), found);
    return found;
}

} // namespace spc700::table_analysis
