// The layout of a listing with labels, as its passes, its symbols and its references share it:
// the recognised tables laid over the image as the user's ranges, the tables' readers, and what
// the user's names and the asar source's room change in where lines start and end.
#pragma once

#include "../table/decoding.h"
#include "asar_source.h"
#include "user_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "spc700/listing.h"
#include "spc700/tables.h"

namespace spc700::detail {

// A recognised table of pointers to data: its bytes from start to end.
struct PointerTable {
    std::uint16_t start;
    std::uint32_t end;
};

// An instruction that reads a recognised table, and the table's start, which it refers to
// whatever its operand names.
struct TableReader {
    std::uint16_t line;
    std::uint16_t table;
    friend auto operator<=>(const TableReader&, const TableReader&) = default;
};

// The operand that a table's reader indexes, by its row: the word of jmp ($*w+x), and the source
// of the loads, compares and arithmetic from $*w+x and $*w+y into a register (mov a,$*w+x,
// cmp a,$*w+y); no_indexed_word for any other row.
inline constexpr std::uint8_t no_indexed_word = 0xFF;

constexpr std::uint8_t indexed_word_operand(const OpcodeEntry& row) {
    if (row.flow != FlowClass::indirect_jump && indexed_read_register(row) == Register::none) {
        return no_indexed_word;
    }
    for (std::uint8_t i = 0; i < row.operands.size(); ++i) {
        if (row.operands[i].kind == OperandKind::absolute && row.operands[i].index != Index::none) {
            return i;
        }
    }
    return no_indexed_word;
}

// The indexed word operand of each opcode's row, looked up once a line.
inline constexpr std::array<std::uint8_t, 256> indexed_word_operands = [] {
    std::array<std::uint8_t, 256> operands{};
    for (std::size_t opcode = 0; opcode < operands.size(); ++opcode) {
        operands[opcode] = indexed_word_operand(opcode_rows[opcode]);
    }
    return operands;
}();

// The table that the instruction at line reads through its indexed word operand, if any.
inline std::optional<std::uint16_t> indexed_table(std::span<const TableReader> readers,
                                                  std::uint16_t line, std::uint8_t opcode) {
    if (readers.empty() || indexed_word_operands[opcode] == no_indexed_word) {
        return std::nullopt;
    }
    const auto found = std::lower_bound(readers.begin(), readers.end(), TableReader{line, 0});
    if (found == readers.end() || found->line != line) {
        return std::nullopt;
    }
    return found->table;
}

// The recognised tables laid over a listing: the user's info, where given, with a jump table's
// range for each dispatch table, a range of bytes for each table of data (of addresses for a
// table of pointers), and the references of the instructions that read them, by line.
struct TableView {
    std::optional<Info> info;
    std::vector<TableReader> readers;
    std::vector<PointerTable> pointer_tables; // in ascending order

    explicit TableView(const ListingSettings& settings) {
        if (settings.tables == nullptr ||
            (settings.tables->tables.empty() && settings.tables->data.empty())) {
            return;
        }
        info = settings.info != nullptr ? *settings.info : Info{};
        for (const DispatchTable& table : settings.tables->tables) {
            UserRange range;
            range.start = table.address;
            range.end = static_cast<std::uint16_t>(table.address + table.entry_count * 2u - 1u);
            range.type = RangeType::jumptable;
            info->ranges.push_back(range);
            for (const std::uint16_t reader : table.readers) {
                readers.push_back({reader, table.address});
            }
        }
        for (const DataTable& table : settings.tables->data) {
            UserRange range;
            range.start = table.address;
            range.end = static_cast<std::uint16_t>(table.address + table.length - 1u);
            range.type = table.entry_size == 2 ? RangeType::addrtable : RangeType::bytetable;
            info->ranges.push_back(range);
            if (table.entry_size == 2) {
                pointer_tables.push_back(
                    {table.address, table.address + std::uint32_t{table.length}});
            }
            for (const std::uint16_t reader : table.readers) {
                readers.push_back({reader, table.address});
            }
        }
        std::sort(readers.begin(), readers.end());
    }
    // The info that the listing lays over the image.
    const Info* info_for(const ListingSettings& settings) const {
        return info ? &*info : settings.info;
    }
};

// What the user's names and ranges change in both passes of a listing with labels, with the
// asar source's room: where instructions must be written as data, where data lines end, and
// the lines of ranges of data.
class Layout {
  public:
    Layout(const detail::SourceRoom& room, const UserNames* users, std::uint16_t stop,
           std::span<const TableReader> readers = {},
           std::span<const PointerTable> pointer_tables = {})
        : room_(room), users_(users), stop_(stop), readers_(readers),
          pointer_tables_(pointer_tables) {}

    // Whether the line at address lies in a recognised table of pointers to data, whose
    // placeholders stay numbers.
    bool in_pointer_table(std::uint16_t address) const {
        const auto after =
            std::upper_bound(pointer_tables_.begin(), pointer_tables_.end(), address,
                             [](std::uint16_t at, const PointerTable& t) { return at < t.start; });
        return after != pointer_tables_.begin() && address < std::prev(after)->end;
    }

    // An instruction runs past the source's room, or into a range of data, where it is cut.
    template <bool WithUsers>
    std::uint32_t written_as_data_until(const SpcRam& ram, std::uint16_t address) const {
        std::uint32_t end = room_.written_as_data_until(address);
        if (WithUsers && !users_->is_data(address)) {
            const std::uint32_t reach =
                std::min<std::uint32_t>(address + opcode_rows[ram[address]].length, spc_ram_size);
            const std::uint32_t data = users_->next_data_start(address + 1u, reach);
            if (data < reach && (end == 0 || data < end)) {
                end = data;
            }
        }
        return end;
    }
    template <bool WithUsers>
    std::uint32_t data_end(std::uint16_t address, std::uint32_t end) const {
        return WithUsers ? users_->next_data_start(address + 1u, end) : end;
    }
    template <bool WithUsers, typename Labelled>
    detail::RangeLine range_line(std::uint16_t address, Labelled labelled) const {
        if constexpr (WithUsers) {
            return users_->range_line(address, stop_, labelled);
        } else {
            return {};
        }
    }
    const UserNames* users() const { return users_; }
    const detail::SourceRoom& room() const { return room_; }
    std::span<const TableReader> readers() const { return readers_; }

  private:
    const detail::SourceRoom& room_;
    const UserNames* users_;
    std::uint16_t stop_;
    std::span<const TableReader> readers_;
    std::span<const PointerTable> pointer_tables_;
};

// What both passes of a listing with labels are laid out by, built once from the settings: the
// asar source's room, the recognised tables laid over the listing as ranges, the user's names
// and the layout of them all.
class LabelledLayout {
  public:
    LabelledLayout(const SpcRam& ram, const ListingRange& range, const ListingSettings& settings)
        : room_(ram, range, settings.format.syntax), tables_(settings) {
        if (const Info* info = tables_.info_for(settings)) {
            users_.emplace(*info);
        }
        layout_.emplace(room_, users_ ? &*users_ : nullptr, range.stop, tables_.readers,
                        tables_.pointer_tables);
    }
    LabelledLayout(const LabelledLayout&) = delete;
    LabelledLayout& operator=(const LabelledLayout&) = delete;

    const Layout& layout() const { return *layout_; }
    const UserNames* users() const { return users_ ? &*users_ : nullptr; }

  private:
    detail::SourceRoom room_;
    TableView tables_;
    std::optional<UserNames> users_;
    std::optional<Layout> layout_;
};

// The word at address, low byte first.
inline std::uint16_t word_at(const SpcRam& ram, std::uint32_t address) {
    return ram.word_at(static_cast<std::uint16_t>(address));
}

} // namespace spc700::detail
