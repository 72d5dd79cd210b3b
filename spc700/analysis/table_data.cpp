// The tables of data: the bytes that the reached indexed reads read, once the rounds have found
// every dispatch table and the code that they reach.
#include "recognition.h"

#include <algorithm>
#include <array>
#include <span>

namespace spc700::table_analysis {

namespace {

// What one reached read reads: from its base plus the smallest index to its base plus the
// largest, within memory.
struct ReadSpan {
    std::uint32_t first;
    std::uint32_t end;
    std::uint16_t line;
};

// The direct-page bytes that a reached instruction uses as a pointer: ($d)+y, read or written.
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

// Whether the two reads of a table of words load a pointer: the low byte's read, mov $d,a, an
// inc of its index register or nothing, the high byte's read and mov $d+1,a, one after another,
// where a reached instruction uses $d as a pointer.
bool loads_a_pointer(const SpcRam& ram, std::span<const std::uint16_t> readers,
                     const std::array<bool, 256>& pointers) {
    constexpr std::uint8_t mov_dp_a = 0xC4;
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
            return true;
        }
    }
    return false;
}

} // namespace

// The tables of data that the reached indexed reads read, once the rounds are over. A read
// whose index every path bounds to at most 128 values reads from its base plus the smallest of
// them to its base plus the largest. Reads of the same first byte make one table, and so do reads
// one byte later over the same values, the high bytes of its words; a table ends before the next
// one's first byte, before a reached instruction, a dispatch table or a range of data, and
// outside the loaded bytes. None starts below 0200. The readers of a dispatch table read that
// table, not data.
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
        if (high_end != 0 && at > first + 1 && loads_a_pointer(ram_, table.readers, pointers)) {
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
            }
        }
        if (at > first) {
            table.address = wrap(first);
            table.length = static_cast<std::uint16_t>(at - first);
            found.push_back(std::move(table));
        }
        i = next;
    }
    return found;
}

} // namespace spc700::table_analysis
