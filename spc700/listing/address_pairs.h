// Address pairs in immediates, as the listing with labels finds and names them.
#pragma once

#include "../table/opcode_table.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "spc700/record.h"

namespace spc700::detail {

// An address pair in immediates: two immediates that a listed stretch of code stores as one
// word in the direct page, its low byte at dp: "mov a,#lo" and "mov y,#hi" (either first) right
// before "movw $dp,ya", or "mov $dp,#lo" and "mov $dp+1,#hi" (either first), one line right after
// the other. Read from the image at the first line's address.
struct AddressPair {
    std::array<std::uint16_t, 3> lines{}; // the lines in order, the third only for movw
    std::size_t count = 0;
    std::uint16_t low_line = 0; // the line whose immediate is the low byte
    std::uint16_t address = 0;  // the word the two immediates form
    std::uint8_t dp = 0;        // where its low byte is stored
};

constexpr std::uint8_t mov_a_immediate = 0xE8;
constexpr std::uint8_t mov_y_immediate = 0x8D;
constexpr std::uint8_t mov_dp_immediate = 0x8F;
constexpr std::uint8_t movw_dp_ya = 0xDA;
// The last direct-page byte that a pair may store to: the I/O registers from 00f0 are never
// a pointer's place ("movw $f2,ya" writes the DSP).
constexpr std::uint8_t last_pair_dp = 0xEE;

inline AddressPair address_pair(const SpcRam& ram, std::uint16_t first) {
    const auto at = [&ram](std::uint32_t address) {
        return ram[static_cast<std::uint16_t>(address)];
    };
    AddressPair pair;
    if (at(first) == mov_dp_immediate) {
        const auto second = static_cast<std::uint16_t>(first + 3);
        const bool low_first = at(first + 2) < at(second + 2u);
        pair.lines = {first, second, 0};
        pair.count = 2;
        pair.low_line = low_first ? first : second;
        const std::uint16_t high_line = low_first ? second : first;
        pair.address = static_cast<std::uint16_t>(at(pair.low_line + 1u) | at(high_line + 1u) << 8);
        pair.dp = at(pair.low_line + 2u);
        return pair;
    }
    const auto second = static_cast<std::uint16_t>(first + 2);
    pair.lines = {first, second, static_cast<std::uint16_t>(first + 4)};
    pair.count = 3;
    pair.low_line = at(first) == mov_a_immediate ? first : second;
    const std::uint16_t high_line = pair.low_line == first ? second : first;
    pair.address = static_cast<std::uint16_t>(at(pair.low_line + 1u) | at(high_line + 1u) << 8);
    pair.dp = at(first + 5u);
    return pair;
}

// What an instruction's row lets it be in an address pair, as the listing names its immediate:
// an immediate into a or y before "movw $dp,ya", or an immediate into a direct-page byte.
enum class PairImmediate : std::uint8_t { none, into_register, into_direct_page };

constexpr PairImmediate pair_immediate(const OpcodeEntry& row) {
    const Operand& destination = row.operands[0];
    if (row.mnemonic != Mnemonic::mov || row.operands[1].kind != OperandKind::immediate) {
        return PairImmediate::none;
    }
    if (destination.kind == OperandKind::cpu_register &&
        (destination.cpu_register == Register::a || destination.cpu_register == Register::y)) {
        return PairImmediate::into_register;
    }
    const bool plain_direct_page = destination.kind == OperandKind::direct_page &&
                                   destination.index == Index::none &&
                                   destination.indirection == Indirection::none;
    return plain_direct_page ? PairImmediate::into_direct_page : PairImmediate::none;
}

static_assert(pair_immediate(opcode_rows[mov_a_immediate]) == PairImmediate::into_register &&
                  pair_immediate(opcode_rows[mov_y_immediate]) == PairImmediate::into_register &&
                  pair_immediate(opcode_rows[mov_dp_immediate]) == PairImmediate::into_direct_page,
              "the rows of a pair's immediates are the ones that the first pass finds pairs of");

// The pair's lines that an instruction of this kind follows in its pair: "mov $dp,#" three bytes
// after the first, an immediate into a register two.
constexpr std::uint16_t pair_line_distance(PairImmediate immediate) {
    return immediate == PairImmediate::into_direct_page ? 3 : 2;
}

// The opcodes whose operand reads a word through the direct page, "($dp)+y": a pair stored at
// such a dp is used as a pointer.
constexpr std::array<bool, 256> reads_through_dp = [] {
    std::array<bool, 256> rows{};
    for (std::size_t opcode = 0; opcode < rows.size(); ++opcode) {
        for (const Operand& operand : opcode_rows[opcode].operands) {
            rows[opcode] = rows[opcode] || (operand.kind == OperandKind::direct_page &&
                                            operand.indirection == Indirection::indirect_indexed);
        }
    }
    return rows;
}();

} // namespace spc700::detail
