// Decoding: the opcode's row of the table turns an instruction's bytes into a record.
#include "decoding.h"

#include "spc700/decode.h"

#include <algorithm>

namespace spc700 {

// Decodes one instruction, either from the image through row records built at compile time, or
// from a byte span straight through the opcode's row.
constinit const std::array<detail::RowRecord, 256> detail::row_records = [] {
    std::array<RowRecord, 256> records{};
    for (std::size_t opcode = 0; opcode < records.size(); ++opcode) {
        records[opcode] = row_record(opcode);
    }
    return records;
}();

Instruction decode(const SpcRam& ram, std::uint16_t address) {
    Instruction instruction;
    detail::decode_at(ram, address, instruction);
    return instruction;
}

// With no image to read, tcall and brk get their vector but no target: tcall 1 yields vector FFDC
// and has_target false. On too_short the record is left untouched.
DecodeStatus decode(std::span<const std::uint8_t> bytes, std::uint16_t address,
                    Instruction& instruction) {
    if (bytes.empty()) {
        return DecodeStatus::too_short;
    }
    const OpcodeEntry& row = opcode_rows[bytes[0]];
    if (bytes.size() < row.length) {
        return DecodeStatus::too_short;
    }
    // Bytes past the instruction's length stay zero here, whereas the image form records all three
    // bytes it fetched.
    std::array<std::uint8_t, 3> copied{};
    std::copy_n(bytes.begin(), row.length, copied.begin());
    detail::decode_row(row, copied, address, instruction);
    return DecodeStatus::ok;
}

} // namespace spc700
