// The listing line: address column, byte column and the instruction text with its operands.
#include "spc700/spc700.h"

#include <cstring>

namespace spc700 {

namespace {

// The two digits of every byte value, so that a byte costs one lookup.
constexpr std::array<std::array<char, 2>, 256> byte_digits = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t value = 0; value < pairs.size(); ++value) {
        pairs[value] = {digits[value >> 4], digits[value & 0x0F]};
    }
    return pairs;
}();

// Operand texts are built in a buffer of this size and copied whole, which is one fixed-size
// move; only the text's own characters are kept.
constexpr std::size_t operand_capacity = 16;

char* put_byte(char* out, std::uint8_t value) {
    std::memcpy(out, byte_digits[value].data(), 2);
    return out + 2;
}

char* put_word(char* out, std::uint16_t value) {
    put_byte(out, static_cast<std::uint8_t>(value >> 8));
    put_byte(out + 2, static_cast<std::uint8_t>(value & 0xFF));
    return out + 4;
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
std::size_t format_operand(char (&text)[operand_capacity], char kind, const Settings& settings,
                           const SpcRam& ram, std::uint8_t length, std::uint8_t offset) {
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
        // Three "xx " slots whatever the length, then one blank: ten characters, the slots of
        // a short instruction left blank.
        std::memcpy(out, "          ", 10);
        const unsigned shown = length < 3 ? length : 3;
        for (unsigned i = 0; i < shown; ++i) {
            put_byte(out + 3 * i, byte_at(ram, pc, i));
        }
        out += 10;
    }

    // A template that would not fit is cut short rather than overrun the line: there is always
    // room for one more operand buffer and the CR LF.
    const char* const last_start = line.data() + line.size() - 2 - operand_capacity;
    std::size_t markers = 0;
    const char* c = template_text;
    while (out < last_start) {
        const char character = *c++;
        if (character == '\0') {
            break;
        }
        if (character != '*') {
            *out++ = character;
            continue;
        }
        const char kind = *c++;
        if (kind == '\0') {
            break;
        }
        // Markers past the fourth have no offset of their own and read the opcode byte.
        const std::uint8_t offset = markers < offsets.size() ? offsets[markers] : 0;
        ++markers;
        char text[operand_capacity] = {};
        const std::size_t size = format_operand(text, kind, settings, ram, length, offset);
        std::memcpy(out, text, sizeof text);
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
