// The listing line: address column, byte column and the instruction text with its operands.
#include "spc700/spc700.h"

#include <cstring>

namespace spc700 {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Longest operand text: a memory-bit operand, "1fff,7".
constexpr std::size_t longest_operand = 6;

char* put_byte(char* out, std::uint8_t value) {
    out[0] = hex_digits[value >> 4];
    out[1] = hex_digits[value & 0x0F];
    return out + 2;
}

char* put_word(char* out, std::uint16_t value) {
    put_byte(out, static_cast<std::uint8_t>(value >> 8));
    put_byte(out + 2, static_cast<std::uint8_t>(value & 0xFF));
    return out + 4;
}

char* put_blanks(char* out, std::size_t count) {
    std::memset(out, ' ', count);
    return out + count;
}

// Addresses wrap at 16 bits, so an instruction that runs past FFFF reads its remaining bytes
// from the start of the image.
std::uint8_t byte_at(const SpcRam& ram, std::uint16_t pc, unsigned offset) {
    return ram[static_cast<std::uint16_t>(pc + offset)];
}

std::uint16_t word_at(const SpcRam& ram, std::uint16_t pc, unsigned offset) {
    return static_cast<std::uint16_t>(byte_at(ram, pc, offset) | byte_at(ram, pc, offset + 1) << 8);
}

// The text that replaces one operand marker; returns its size.
std::size_t format_operand(char (&text)[16], char kind, const Settings& settings, const SpcRam& ram,
                           std::uint8_t length, std::uint8_t offset) {
    const std::uint16_t pc = settings.pc;
    char* out = text;
    switch (kind) {
    case 'b':
        out = put_byte(out, byte_at(ram, pc, offset));
        break;
    case 'w':
        out = put_word(out, word_at(ram, pc, offset));
        break;
    case 'm': {
        // A memory bit: a 13-bit address below a 3-bit bit number.
        const std::uint16_t operand = word_at(ram, pc, offset);
        out = put_word(out, operand & 0x1FFF);
        *out++ = ',';
        *out++ = static_cast<char>('0' + (operand >> 13));
        break;
    }
    case 'r': {
        // The displacement counts from the byte after the instruction.
        const std::uint8_t stored = byte_at(ram, pc, offset);
        if (settings.rel) {
            const auto displacement = static_cast<std::int8_t>(stored);
            out = put_word(out, static_cast<std::uint16_t>(pc + length + displacement));
        } else {
            out = put_byte(out, stored);
        }
        break;
    }
    default:
        // Not a marker of the table's kinds: shown as written.
        *out++ = '*';
        *out++ = kind;
        break;
    }
    return static_cast<std::size_t>(out - text);
}

} // namespace

std::size_t format_line(LineBuffer& line, const Settings& settings, const SpcRam& ram,
                        std::uint8_t length, const char* template_text, OperandOffsets offsets) {
    const std::uint16_t pc = settings.pc;
    char* out = line.data();

    if (settings.addr) {
        out = put_word(out, pc);
        *out++ = ':';
        *out++ = ' ';
    }
    if (settings.hex) {
        // Three bytes wide whatever the length, then one blank before the text.
        const unsigned shown = length < 3 ? length : 3;
        for (unsigned i = 0; i < shown; ++i) {
            out = put_byte(out, byte_at(ram, pc, i));
            *out++ = ' ';
        }
        out = put_blanks(out, 3 * (3 - shown) + 1);
    }

    // A template that would not fit is cut short rather than overrun the line.
    const char* const last_start = line.data() + line.size() - 2 - longest_operand;
    std::size_t markers = 0;
    for (const char* c = template_text; *c != '\0' && out < last_start; ++c) {
        if (*c != '*') {
            *out++ = *c;
            continue;
        }
        const char kind = *++c;
        if (kind == '\0') {
            break;
        }
        // Markers past the fourth have no offset of their own and read the opcode byte.
        const std::uint8_t offset = markers < offsets.size() ? offsets[markers] : 0;
        ++markers;
        char text[16];
        const std::size_t size = format_operand(text, kind, settings, ram, length, offset);
        std::memcpy(out, text, size);
        out += size;
    }

    *out++ = '\r';
    *out++ = '\n';
    return static_cast<std::size_t>(out - line.data());
}

bool emit_line(Settings& settings, const SpcRam& ram, ListingStream& listing, std::uint8_t length,
               const char* template_text, OperandOffsets offsets) {
    LineBuffer line;
    const std::size_t size = format_line(line, settings, ram, length, template_text, offsets);
    const bool written = listing.write_line({line.data(), size});
    settings.pc = static_cast<std::uint16_t>(settings.pc + length);
    return written;
}

} // namespace spc700
