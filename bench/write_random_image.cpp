// Writes a random image of the benchmarks to standard output:
//   ondrix_write_random_image [SEED]
// without SEED the fixed one; SEED is a decimal number from 1 to 4294967295.
#include "random_image.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    std::uint32_t seed = ondrix_bench::fixed_seed;
    if (argc > 1) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(argv[1], &end, 10);
        if (argc > 2 || *end != '\0' || value == 0 || value > 0xFFFFFFFFu) {
            std::fputs("usage: ondrix_write_random_image [SEED from 1 to 4294967295]\n", stderr);
            return 2;
        }
        seed = static_cast<std::uint32_t>(value);
    }
    const spc700::SpcRam ram = ondrix_bench::random_image(seed);
    const auto bytes = ram.bytes();
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
