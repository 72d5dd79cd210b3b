// Decoding: the opcode's row of the table turns an instruction's bytes into a record.
#include "decoding.h"

#include <algorithm>
#include <utility>

namespace spc700 {

namespace {

using DecodeFunction = void (*)(const SpcRam&, std::uint16_t, Instruction&);

// One decoder per opcode, each compiled for its own row.
template <std::size_t... Opcodes>
constexpr std::array<DecodeFunction, 256> decoders_for(std::index_sequence<Opcodes...>) {
    return {&detail::decode_opcode<Opcodes>...};
}

constexpr std::array<DecodeFunction, 256> decoders = decoders_for(std::make_index_sequence<256>{});

} // namespace

Instruction decode(const SpcRam& ram, std::uint16_t address) {
    Instruction instruction;
    decoders[ram[address]](ram, address, instruction);
    return instruction;
}

DecodeStatus decode(std::span<const std::uint8_t> bytes, std::uint16_t address,
                    Instruction& instruction) {
    if (bytes.empty()) {
        return DecodeStatus::too_short;
    }
    const OpcodeEntry& row = opcode_rows[bytes[0]];
    if (bytes.size() < row.length) {
        return DecodeStatus::too_short;
    }
    std::array<std::uint8_t, 3> copied{};
    std::copy_n(bytes.begin(), row.length, copied.begin());
    detail::decode_row(row, detail::row_shapes[bytes[0]], copied, address, instruction);
    return DecodeStatus::ok;
}

} // namespace spc700
