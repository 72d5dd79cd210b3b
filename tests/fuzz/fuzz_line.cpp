// Fuzzes the decoder and line formatter: any image, start address and columns.
#include "fuzz_check.h"
#include "spc700/spc700.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Keeps the last line; its buffer holds one line, so each is drained as soon as it is taken.
class LastLine final : public spc700::BufferedListing<spc700::line_capacity> {
  public:
    LastLine() = default;
    std::string text;
    int count = 0;

  private:
    bool drain(std::span<const char> line) override {
        text.assign(line.data(), line.size());
        ++count;
        return true;
    }
};

} // namespace

// Input: the start address (low byte first), a byte of column and comment flags, then the bytes
// placed in the image from the start address on, wrapping at FFFF.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ondrix_fuzz::require;
    if (size < 3) {
        return 0;
    }
    std::uint16_t pc = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    spc700::FormatSettings format;
    format.address_column = (data[2] & 1) != 0;
    format.byte_column = (data[2] & 2) != 0;
    format.branch_targets = (data[2] & 4) != 0;
    format.register_comment = (data[2] & 8) != 0;

    static spc700::SpcRam ram;
    ram.fill(0xFF);
    const std::size_t placed = size - 3 < spc700::spc_ram_size ? size - 3 : spc700::spc_ram_size;
    for (std::size_t i = 0; i < placed; ++i) {
        ram[static_cast<std::uint16_t>(pc + i)] = data[3 + i];
    }

    LastLine listing;
    for (int n = 0; n < 64; ++n) {
        const std::uint16_t address = pc;
        const std::uint8_t length = spc700::decode(ram, address).length;
        spc700::disassemble_one(pc, ram, format, listing);
        require(listing.count == n + 1, "one line per instruction", listing.text);
        const std::size_t text_column =
            (format.address_column ? 6U : 0U) + (format.byte_column ? 10U : 0U);
        std::string_view line = listing.text;
        std::string uncommented;
        // A register comment stands after the text padded to 18 characters; the line before it
        // is checked as any other.
        const std::size_t comment = text_column + 18;
        if (format.register_comment && line.size() > comment + 6 &&
            line.substr(comment, 4) == "  ; ") {
            const std::string_view names = line.substr(comment + 4, line.size() - comment - 6);
            require(!names.empty() && names.back() != ' ', "names in the comment", line);
            for (const char c : names) {
                require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == ' ',
                        "names in the comment", line);
            }
            uncommented = std::string(line.substr(0, comment));
            uncommented.erase(uncommented.find_last_not_of(' ') + 1);
            uncommented += "\r\n";
            line = uncommented;
        }
        ondrix_fuzz::check_line(line, format.address_column, address);
        require(length >= 1 && length <= 3, "1 to 3 bytes", listing.text);
        require(pc == static_cast<std::uint16_t>(address + length), "pc advanced by the length",
                listing.text);
        // The instruction text starts at the same column on every line.
        const std::string_view text = line.substr(text_column);
        require(!text.empty() && text[0] >= 'a' && text[0] <= 'z', "text column", listing.text);
    }
    return 0;
}
