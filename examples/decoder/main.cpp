// Decodes a few SPC700 instructions from a byte array and prints each one's listing line and
// where its flow goes.
#include <spc700/spc700.h>

#include <cstdint>
#include <cstdio>
#include <span>

int main() {
    const std::uint8_t code[] = {0xE8, 0x12, 0x8F, 0x34, 0xF2, 0x3F, 0x00, 0x05, 0xD0, 0xFB, 0x6F};
    std::uint16_t address = 0x0400;
    for (std::span<const std::uint8_t> rest(code); !rest.empty();) {
        spc700::Instruction instruction;
        if (spc700::decode(rest, address, instruction) != spc700::DecodeStatus::ok) {
            std::puts("too short");
            return 1;
        }
        spc700::LineBuffer line;
        const std::size_t size = spc700::format_line(line, instruction, spc700::FormatSettings{});
        // The line ends in CR LF; print it without them.
        std::printf("%.*s", static_cast<int>(size - 2), line.data());
        if (instruction.has_target) {
            std::printf("  -> %04x", instruction.target);
        }
        std::puts(spc700::continues_to_next(instruction.flow) ? "" : "  (flow ends)");
        rest = rest.subspan(instruction.length);
        address = instruction.next_address();
    }
    return 0;
}
