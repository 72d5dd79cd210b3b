// The hexadecimal digits of bytes and words, as the listing's lines and its label lines write
// them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace spc700::formatting {

// The two digits of every byte value, so that a byte costs one lookup.
inline constexpr std::array<std::array<char, 2>, 256> byte_digits = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t value = 0; value < pairs.size(); ++value) {
        pairs[value] = {digits[value >> 4], digits[value & 0x0F]};
    }
    return pairs;
}();

inline void put_byte(char* out, std::uint8_t value) {
    std::memcpy(out, byte_digits[value].data(), 2);
}

inline void put_word(char* out, std::uint16_t value) {
    put_byte(out, static_cast<std::uint8_t>(value >> 8));
    put_byte(out + 2, static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace spc700::formatting
