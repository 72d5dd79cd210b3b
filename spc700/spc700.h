// The SPC700 listing core: the shared run types, the opcode table and the line formatter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace spc700 {

// The run settings, one record for the whole run.
struct Settings {
    std::uint16_t pc = 0x0000;   // address of the instruction to list next
    std::uint16_t load = 0x0000; // where the input's first byte goes in the image
    std::uint16_t stop = 0x0000; // 0000 stands for the top of memory
    bool stop_at_eof = true;     // the stop address follows the end of the loaded data
    bool rel = true;             // branch operands shown as absolute targets
    bool addr = true;            // address column shown
    bool hex = true;             // byte column shown
};

// The processor's whole 64 KB address space. Indexed only by 16-bit addresses, so no access
// can fall outside it.
inline constexpr std::size_t spc_ram_size = 0x10000;
using SpcRam = std::array<std::uint8_t, spc_ram_size>;

// How the bytes after the opcode feed a template's operand markers, in marker order.
enum class OperandLayout : std::uint8_t {
    implied,     // no operand byte
    byte1,       // one marker on pc+1
    word1,       // one marker on the word at pc+1, low byte first
    byte1_byte2, // first marker on pc+1, second on pc+2
    byte2_byte1, // first marker on pc+2, second on pc+1
};

// One row of the opcode table. "template" is a C++ keyword, hence template_text.
struct OpcodeEntry {
    const char* template_text; // the listing's text with "*b", "*w", "*m", "*r" operand markers
    std::uint8_t length;       // 1 to 3, the opcode byte included
    OperandLayout layout;
};

extern const std::array<OpcodeEntry, 256> opcode_table;

// Offsets from pc that the first to fourth operand markers read at.
using OperandOffsets = std::array<std::uint8_t, 4>;

// The operand offsets of each layout, in marker order; unused positions are 0.
constexpr OperandOffsets operand_offsets(OperandLayout layout) {
    switch (layout) {
    case OperandLayout::implied:
        return {0, 0, 0, 0};
    case OperandLayout::byte1:
    case OperandLayout::word1:
        return {1, 0, 0, 0};
    case OperandLayout::byte1_byte2:
        return {1, 2, 0, 0};
    case OperandLayout::byte2_byte1:
        return {2, 1, 0, 0};
    }
    return {0, 0, 0, 0};
}

// Room for one listing line: the columns, the instruction text and CR LF.
inline constexpr std::size_t line_capacity = 4096;
using LineBuffer = std::array<char, line_capacity>;

// Builds the line for the instruction at settings.pc, CR LF included, and returns its size.
// Reads nothing but the image; bytes past FFFF are taken from the start of the image.
std::size_t format_line(LineBuffer& line, const Settings& settings, const SpcRam& ram,
                        std::uint8_t length, const char* template_text, OperandOffsets offsets);

// Where the listing's lines go. The front end supplies a file; tests supply memory.
class ListingStream {
  public:
    // Takes one whole line; false when it could not be written.
    virtual bool write_line(std::string_view line) = 0;

  protected:
    ~ListingStream() = default;
};

// Formats the instruction at settings.pc, writes it to the listing in one write and advances
// pc by length, wrapping at 16 bits. Returns the result of the write.
bool emit_line(Settings& settings, const SpcRam& ram, ListingStream& listing, std::uint8_t length,
               const char* template_text, OperandOffsets offsets);

// Lists the instruction whose opcode the image holds at settings.pc.
bool disassemble_one(Settings& settings, const SpcRam& ram, ListingStream& listing);

} // namespace spc700
