// Decodes the SPC700 instructions of a byte array, one at a time as the library's instruction
// range gives them, and prints each one's listing line and where its flow goes.
#include <spc700/spc700.h>

#include <cstdint>
#include <cstdio>
#include <span>

int main() {
    const std::uint8_t code[] = {0xE8, 0x12, 0x8F, 0x34, 0xF2, 0x3F, 0x00, 0x05, 0xD0, 0xFB, 0x6F};
    // From 0400 to the end of the bytes: a stop of 0000 is the top of memory.
    for (const spc700::Instruction& instruction :
         spc700::instructions(std::span<const std::uint8_t>(code), {0x0400, 0x0000})) {
        spc700::LineBuffer line;
        const std::size_t size = spc700::format_line(line, instruction, spc700::FormatSettings{});
        // The line ends in CR LF; print it without them.
        std::printf("%.*s", static_cast<int>(size - 2), line.data());
        if (instruction.has_target) {
            std::printf("  -> %04x", instruction.target);
        }
        std::puts(spc700::continues_to_next(instruction.flow) ? "" : "  (flow ends)");
    }
    return 0;
}
